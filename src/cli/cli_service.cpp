#include "cli/cli_service.h"

#include "core/startup.h"

#include <iostream>

namespace lumi::cli {

CliRecords::CliRecords() {
    RunStartUpSteps(context, session);
}

int Fail(int status, const std::string& text) {
    std::cerr << "lumidesk-cli: " << text << "\n";
    return status;
}

} // namespace lumi::cli
