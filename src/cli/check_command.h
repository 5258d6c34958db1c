#pragma once

#include <string>
#include <vector>

namespace lumi::cli {

// "check": the Options window's connection check with the saved settings. Prints the service's
// answer; exit status 0 when the credentials were accepted.
int RunCheckCommand(const std::vector<std::string>& args);

} // namespace lumi::cli
