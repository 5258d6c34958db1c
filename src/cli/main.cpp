#include "cli/check_command.h"
#include "cli/config_command.h"
#include "cli/contacts_command.h"
#include "cli/convert_command.h"
#include "cli/cover_command.h"
#include "cli/history_command.h"
#include "cli/numbers_command.h"
#include "cli/prefs_command.h"
#include "cli/report_command.h"
#include "cli/send_command.h"
#include "platform/dump_protection.h"

#include <clocale>
#include <iostream>
#include <string>
#include <vector>

namespace {

int Usage() {
    std::cerr << "usage: lumidesk-cli config show|set ...\n"
                 "       lumidesk-cli send DOCUMENT --to NUMBER ... (see 'lumidesk-cli send')\n"
                 "       lumidesk-cli check\n"
                 "       lumidesk-cli prefs show|set ...\n"
                 "       lumidesk-cli contacts list|sync|add|edit|remove ...\n"
                 "       lumidesk-cli convert JOBFILE [--dither|--threshold] [--keep]\n"
                 "       lumidesk-cli numbers FILE [--field N] [--delimiter C]\n"
                 "       lumidesk-cli report ID -o FILE.pdf\n"
                 "       lumidesk-cli history [--limit N] [--json] | show ID | export FILE.csv\n"
                 "       lumidesk-cli resend ID [--all]\n"
                 "       lumidesk-cli cover NAME|FILE.svg -o OUT.png [--subject TEXT] ...\n";
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    // The locale's character set is the program's ANSI character set.
    std::setlocale(LC_ALL, "");
    // Most commands read the saved password into memory.
    lumi::KeepMemoryPrivate();
    if (argc < 2) {
        return Usage();
    }
    const std::string verb = argv[1];
    const std::vector<std::string> rest(argv + 2, argv + argc);
    if (verb == "config") {
        return lumi::cli::RunConfigCommand(rest);
    }
    if (verb == "send") {
        return lumi::cli::RunSendCommand(rest);
    }
    if (verb == "check") {
        return lumi::cli::RunCheckCommand(rest);
    }
    if (verb == "prefs") {
        return lumi::cli::RunPrefsCommand(rest);
    }
    if (verb == "contacts") {
        return lumi::cli::RunContactsCommand(rest);
    }
    if (verb == "numbers") {
        return lumi::cli::RunNumbersCommand(rest);
    }
    if (verb == "report") {
        return lumi::cli::RunReportCommand(rest);
    }
    if (verb == "cover") {
        return lumi::cli::RunCoverCommand(rest);
    }
    if (verb == "convert") {
        return lumi::cli::RunConvertCommand(rest);
    }
    if (verb == "history") {
        return lumi::cli::RunHistoryCommand(rest);
    }
    if (verb == "resend") {
        return lumi::cli::RunResendCommand(rest);
    }
    return Usage();
}
