#pragma once

#include <string>
#include <vector>

namespace lumi::cli {

// "config show" and "config set KEY VALUE". Returns the process exit status.
int RunConfigCommand(const std::vector<std::string>& args);

} // namespace lumi::cli
