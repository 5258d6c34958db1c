// lumidesk-cli-draw: the commands of lumidesk-cli that draw with Qt (cover, report), which
// lumidesk-cli hands over to it, and the cover of a send ("cover-document"). Not meant to be run
// by hand; its messages are lumidesk-cli's.
#include "cli/command_line.h"
#include "cli/cover_command.h"
#include "cli/report_command.h"
#include "platform/dump_protection.h"

#include <algorithm>
#include <clocale>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "");
    lumi::KeepMemoryPrivate();
    const std::string verb = argc >= 2 ? argv[1] : "";
    const std::vector<std::string> rest(argv + std::min(argc, 2), argv + argc);
    if (verb == "cover") {
        return lumi::cli::RunCoverCommand(rest);
    }
    if (verb == "report") {
        return lumi::cli::RunReportCommand(rest);
    }
    if (verb == "cover-document") {
        return lumi::cli::RunCoverDocumentCommand(rest);
    }
    return lumi::cli::WrongUse("usage: lumidesk-cli cover ... | report ... (run through "
                               "lumidesk-cli)\n");
}
