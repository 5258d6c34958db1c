#include "cli/config_command.h"
#include "cli/convert_command.h"

#include <clocale>
#include <iostream>
#include <string>
#include <vector>

namespace {

int Usage() {
    std::cerr << "usage: lumidesk-cli config show|set ...\n"
                 "       lumidesk-cli convert JOBFILE [--dither|--threshold] [--keep]\n";
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    // The locale's character set is the program's ANSI character set.
    std::setlocale(LC_ALL, "");
    if (argc < 2) {
        return Usage();
    }
    const std::string verb = argv[1];
    const std::vector<std::string> rest(argv + 2, argv + argc);
    if (verb == "config") {
        return lumi::cli::RunConfigCommand(rest);
    }
    if (verb == "convert") {
        return lumi::cli::RunConvertCommand(rest);
    }
    return Usage();
}
