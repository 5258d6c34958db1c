#include "monitorsetup/port_options.h"

namespace lumi::monitorsetup {

ParsedPortOptions ParsePortOptions(const std::vector<std::string>& args) {
    PortOptions options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--help" || arg == "-h") {
            options.action = PortAction::Help;
        } else if (arg == "--remove") {
            options.action = PortAction::Remove;
        } else if (arg == "--device-uri" || arg == "--ppd") {
            if (i + 1 >= args.size() || args[i + 1].empty()) {
                return {std::nullopt, arg + " needs a value"};
            }
            (arg == "--ppd" ? options.ppdPath : options.deviceUri) = args[++i];
        } else {
            return {std::nullopt, "unknown argument: " + arg};
        }
    }
    return {options, {}};
}

} // namespace lumi::monitorsetup
