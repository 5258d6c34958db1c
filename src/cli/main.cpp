/*
 * Entry point of the terminal program. It sets the locale and memory protection, then gives the
 * first argument to one function from a fixed command table, passing it the remaining arguments.
 * Help, --version and unknown verbs are answered before any command runs. The report and cover
 * verbs are handed to the drawing program instead of running in this process.
 */
#include "cli/check_command.h"
#include "cli/command_line.h"
#include "cli/config_command.h"
#include "cli/contacts_command.h"
#include "cli/convert_command.h"
#include "cli/drawing_program.h"
#include "cli/history_command.h"
#include "cli/numbers_command.h"
#include "cli/prefs_command.h"
#include "cli/send_command.h"
#include "platform/dump_protection.h"

#include <clocale>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::string_view kUsage =
    "usage: lumidesk-cli config show|set ...\n"
    "       lumidesk-cli send DOCUMENT --to NUMBER ... (see 'lumidesk-cli send --help')\n"
    "       lumidesk-cli check\n"
    "       lumidesk-cli prefs show|set ...\n"
    "       lumidesk-cli contacts list|sync|add|edit|remove ...\n"
    "       lumidesk-cli convert DOCUMENT [--dither|--threshold] [--keep]\n"
    "       lumidesk-cli numbers FILE [--field N] [--delimiter C]\n"
    "       lumidesk-cli report ID -o FILE.pdf\n"
    "       lumidesk-cli history [--limit N] [--json] | show ID | export FILE.csv\n"
    "       lumidesk-cli resend ID [--all]\n"
    "       lumidesk-cli cover NAME|FILE.svg -o OUT.png [--subject TEXT] ...\n"
    "       lumidesk-cli help [COMMAND] | COMMAND --help | --version\n";

using Command = int (*)(const std::vector<std::string>&);

// The commands that draw run in the drawing program, which alone loads Qt.
int RunReport(const std::vector<std::string>& args) {
    return lumi::cli::RunInDrawingProgram("report", args);
}
int RunCover(const std::vector<std::string>& args) {
    return lumi::cli::RunInDrawingProgram("cover", args);
}

struct NamedCommand {
    std::string_view name;
    Command run;
};

// Find walks this table in order and takes the first name that matches. Each name appears once, so
// the order of the entries does not change which command runs.
constexpr NamedCommand kCommands[] = {
    {"config", lumi::cli::RunConfigCommand},
    {"send", lumi::cli::RunSendCommand},
    {"check", lumi::cli::RunCheckCommand},
    {"prefs", lumi::cli::RunPrefsCommand},
    {"contacts", lumi::cli::RunContactsCommand},
    {"numbers", lumi::cli::RunNumbersCommand},
    {"report", RunReport},
    {"cover", RunCover},
    {"convert", lumi::cli::RunConvertCommand},
    {"history", lumi::cli::RunHistoryCommand},
    {"resend", lumi::cli::RunResendCommand},
};

// Linear search by exact name. Returns nullptr when no entry matches, and each caller checks for
// that.
Command Find(std::string_view name) {
    for (const auto& command : kCommands) {
        if (command.name == name) {
            return command.run;
        }
    }
    return nullptr;
}

} // namespace

int main(int argc, char** argv) {
    // The locale's character set is the program's ANSI character set.
    std::setlocale(LC_ALL, "");
    // Most commands read the saved password into memory.
    lumi::KeepMemoryPrivate();
    // With no verb at all, only the usage text can be shown.
    if (argc < 2) {
        return lumi::cli::WrongUse(kUsage);
    }
    const std::string verb = argv[1];
    // Everything after the verb, in order. The vector is empty when argc is 2.
    const std::vector<std::string> rest(argv + 2, argv + argc);
    // A bare "help" behaves like --help. "help" followed by arguments is handled further down.
    if (verb == "--help" || verb == "-h" || (verb == "help" && rest.empty())) {
        return lumi::cli::ShowHelp(kUsage);
    }
    if (verb == "--version") {
        return lumi::cli::ShowHelp(lumi::cli::VersionText() + "\n");
    }
    if (verb == "help") {
        // "help COMMAND" is "COMMAND --help".
        const Command command = rest.size() == 1 ? Find(rest[0]) : nullptr;
        // A command is looked up only when exactly one name follows "help". Otherwise, or when the
        // name is unknown, rest[0] is named in the error.
        return command ? command({"--help"})
                       : lumi::cli::WrongUse(kUsage, "no such command: " + rest[0]);
    }
    if (const Command command = Find(verb)) {
        return command(rest);
    }
    // An argument starting with '-' and longer than one character is reported as an option. For
    // example "-x" is reported as an option, while a lone "-" is reported as an unknown command.
    return lumi::cli::WrongUse(kUsage, verb.size() > 1 && verb[0] == '-'
                                           ? "unknown option " + verb
                                           : "unknown command " + verb);
}
