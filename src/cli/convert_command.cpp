#include "cli/convert_command.h"

#include "cli/job_conversion.h"
#include "conversion/job_file.h"
#include "core/startup.h"
#include "platform/unicode.h"

#include <iostream>

namespace lumi::cli {

namespace {

int Usage() {
    std::cerr << "usage: lumidesk-cli convert JOBFILE [--dither|--threshold] [--keep]\n";
    return 2;
}

} // namespace

int RunConvertCommand(const std::vector<std::string>& args) {
    std::string job;
    int dithering = -1;
    bool keep = false;
    for (const auto& arg : args) {
        if (arg == "--dither") {
            dithering = 1;
        } else if (arg == "--threshold") {
            dithering = 0;
        } else if (arg == "--keep") {
            keep = true;
        } else if (job.empty() && !arg.empty() && arg.front() != '-') {
            job = arg;
        } else {
            return Usage();
        }
    }
    if (job.empty()) {
        return Usage();
    }
    const std::string jobPath = AbsolutePath(job);
    if (const auto why = WhyFileCannotBeOpened(jobPath)) {
        std::cerr << "lumidesk-cli: cannot open " << job << ": " << *why << "\n";
        return 1;
    }
    if (!IsJobFile(Utf8ToUtf16(jobPath))) {
        std::cerr << "lumidesk-cli: " << job << " is not a print job file\n";
        return 1;
    }
    const JobConversion conversion(jobPath, dithering);
    const auto document = conversion.document();
    if (!keep) {
        conversion.deleteJobFiles(/*deleteFinalDocument=*/false);
    }
    if (!document) {
        std::cerr << "lumidesk-cli: no fax document was made from " << job << "\n";
        if (!conversion.outcome().ok()) {
            std::cerr << "lumidesk-cli: "
                      << Utf16ToUtf8(
                             ConversionFailureText(TheLanguageTable(), conversion.outcome()))
                      << "\n";
        }
        return 1;
    }
    std::cout << "document: " << *document << "\n"
              << "pages: " << PageCountFromFileName(conversion.session().documentPath) << "\n";
    return 0;
}

} // namespace lumi::cli
