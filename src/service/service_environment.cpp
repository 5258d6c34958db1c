/*
 * Builds the single process-wide environment on first call, together with a steady-clock pauser
 * that lives as long.
 */
#include "service/service_environment.h"

namespace lumi {

ServiceEnvironment& TheServiceEnvironment() {
    static SteadyPauser pauser;
    static ServiceEnvironment environment{&TheExchangeBuffer(), &TheLanguageTable(), {}, &pauser};
    return environment;
}

} // namespace lumi
