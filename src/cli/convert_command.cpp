#include "cli/convert_command.h"

#include "conversion/conversion_run.h"
#include "conversion/job_cleanup.h"
#include "conversion/job_file.h"
#include "core/startup.h"
#include "platform/file_io.h"
#include "platform/unicode.h"

#include <climits>
#include <cstdlib>
#include <iostream>
#include <unistd.h>

namespace lumi::cli {

namespace {

int Usage() {
    std::cerr << "usage: lumidesk-cli convert JOBFILE [--dither|--threshold] [--keep]\n";
    return 2;
}

// Start-up makes the program folder the current directory: a relative job path is made absolute
// before that.
std::string Absolute(const std::string& path) {
    if (!path.empty() && path.front() == '/') {
        return path;
    }
    char cwd[PATH_MAX];
    if (!::getcwd(cwd, sizeof cwd)) {
        return path;
    }
    return std::string(cwd) + "/" + path;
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
    const std::u16string jobPath = Utf8ToUtf16(Absolute(job));
    if (!IsJobFile(jobPath)) {
        std::cerr << "lumidesk-cli: " << job << " is not a print job file\n";
        return 1;
    }

    AppContext context;
    FaxSession session;
    RunStartUpSteps(context, session);
    if (dithering >= 0) {
        session.dithering = dithering;
        session.threshold = 1 - dithering;
    }
    session.documentPath = jobPath;
    BlockingConversionView view;
    StartConversion(&context, view);

    const std::string document = Utf16ToUtf8(session.documentPath);
    const bool made = FileExists(document);
    if (!keep) {
        DeleteJobFiles(session, jobPath, /*deleteFinalDocument=*/false);
    }
    if (!made) {
        std::cerr << "lumidesk-cli: no fax document was made from " << job << "\n";
        return 1;
    }
    std::cout << "document: " << document << "\n"
              << "pages: " << PageCountFromFileName(session.documentPath) << "\n";
    return 0;
}

} // namespace lumi::cli
