/*
 * Helpers that keep every command's conventions for start-up warnings, help, the version text and
 * wrong use.
 */
#include "cli/command_line.h"

#include "core/startup.h"

#include <algorithm>
#include <iostream>

namespace lumi::cli {

void RunStartUp(AppContext& context, FaxSession& session) {
    const std::string problem = SettingsPresetProblemText(RunStartUpSteps(context, session));
    if (!problem.empty()) {
        std::cerr << "lumidesk-cli: " << problem << "\n";
    }
}

std::string VersionText() {
    return std::string("lumidesk-cli ") + LUMIDESK_VERSION;
}

bool AsksForHelp(const std::vector<std::string>& args) {
    // "-h" counts only as the first argument; "--help" counts anywhere.
    return (!args.empty() && (args[0] == "-h" || args[0] == "--help")) ||
           std::find(args.begin(), args.end(), "--help") != args.end();
}

int ShowHelp(std::string_view usage) {
    std::cout << usage << std::flush;
    // 1 when writing the usage to standard output failed.
    return std::cout ? 0 : 1;
}

int WrongUse(std::string_view usage, const std::string& problem) {
    if (!problem.empty()) {
        std::cerr << "lumidesk-cli: " << problem << "\n";
    }
    std::cerr << usage;
    return 2;
}

std::string NotTaken(const std::string& arg, std::initializer_list<std::string_view> valueOptions) {
    if (std::find(valueOptions.begin(), valueOptions.end(), arg) != valueOptions.end()) {
        return arg + " needs a value";
    }
    // A lone "-" is not taken as an option and reads as an unexpected argument; an empty argument
    // is shown as "".
    if (arg.size() > 1 && arg[0] == '-') {
        return "unknown option " + arg;
    }
    return "unexpected argument " + (arg.empty() ? std::string("\"\"") : arg);
}

} // namespace lumi::cli
