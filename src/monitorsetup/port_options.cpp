/*
 * Turns lumiport's arguments into PortOptions in one left-to-right pass. Flags may come in any
 * order: a later --remove or --help overrides the action set earlier, and a repeated --ppd or
 * --device-uri keeps the last value. The first unknown argument or missing value ends the parse
 * with an error text and no options.
 */
#include "monitorsetup/port_options.h"

#include "capture/spool_folder.h"

namespace lumi::monitorsetup {

ParsedPortOptions ParsePortOptions(const std::vector<std::string>& args) {
    PortOptions options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--help" || arg == "-h") {
            options.action = PortAction::Help;
        } else if (arg == "--remove") {
            options.action = PortAction::Remove;
        } else if (arg == "--force") {
            options.force = true;
        } else if (arg == "--device-uri" || arg == "--ppd") {
            // The next argument is taken as the value whatever it looks like; only its absence or
            // emptiness is refused.
            if (i + 1 >= args.size() || args[i + 1].empty()) {
                return {std::nullopt, arg + " needs a value"};
            }
            (arg == "--ppd" ? options.ppdPath : options.deviceUri) = args[++i];
            // The backend would stop the queue at the first job for a URI it does not take.
            if (arg == "--device-uri" &&
                !capture::SpoolRootFromDeviceUri(options.deviceUri.c_str())) {
                return {std::nullopt, "--device-uri must be kestro: or kestro:/FOLDER (letters, "
                                      "digits, '/', '_' and '-'), optionally with ?pages=N: " +
                                          options.deviceUri};
            }
        } else {
            // Anything else, including a bare value without a flag before it, is an error.
            return {std::nullopt, "unknown argument: " + arg};
        }
    }
    return {options, {}};
}

} // namespace lumi::monitorsetup
