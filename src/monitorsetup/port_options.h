#pragma once

#include <optional>
#include <string>
#include <vector>

namespace lumi::monitorsetup {

enum class PortAction { Register, Remove, Help };

// What one run of lumiport is asked to do. Empty deviceUri / ppdPath mean the defaults.
struct PortOptions {
    PortAction action = PortAction::Register;
    std::string deviceUri;
    std::string ppdPath;
    bool force = false; // take over or remove a queue named Kestro that is not ours
};

struct ParsedPortOptions {
    std::optional<PortOptions> options; // nothing when the command line is not understood
    std::string error;                  // says what was not understood
};

ParsedPortOptions ParsePortOptions(const std::vector<std::string>& args);

} // namespace lumi::monitorsetup
