/*
 * Makes the process non-dumpable and sets its core file size limit to zero.
 */
#include "platform/dump_protection.h"

#include <sys/prctl.h>
#include <sys/resource.h>

namespace lumi {

bool KeepMemoryPrivate() {
    const rlimit none{0, 0};
    const bool noCore = ::setrlimit(RLIMIT_CORE, &none) == 0;
    return ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) == 0 && noCore;
}

} // namespace lumi
