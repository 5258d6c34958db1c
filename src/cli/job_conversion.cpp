/*
 * Converts one print job through the program's own start-up and conversion path, using an
 * AppContext and FaxSession that belong to this object alone. The constructor does all the work
 * and keeps the outcome. document() and deleteJobFiles() only read the records the constructor
 * left behind.
 */
#include "cli/job_conversion.h"

#include "cli/command_line.h"
#include "conversion/conversion_run.h"
#include "conversion/job_cleanup.h"
#include "core/startup.h"
#include "platform/file_io.h"
#include "platform/unicode.h"

#include <climits>
#include <unistd.h>

namespace lumi::cli {

std::string AbsolutePath(const std::string& path) {
    if (!path.empty() && path.front() == '/') {
        return path;
    }
    char cwd[PATH_MAX];
    if (!::getcwd(cwd, sizeof cwd)) {
        return path;
    }
    return std::string(cwd) + "/" + path;
}

JobConversion::JobConversion(const std::string& jobPath, int dithering)
    : jobPath_(Utf8ToUtf16(jobPath)) {
    RunStartUp(context_, session_);
    if (dithering >= 0) {
        session_.dithering = dithering;
        // The two settings are set as opposites: dithering 1 gives threshold 0, and dithering 0
        // gives threshold 1.
        session_.threshold = 1 - dithering;
    }
    session_.documentPath = jobPath_;
    BlockingConversionView view;
    StartConversion(&context_, view);
    outcome_ = view.lastOutcome();
}

std::optional<std::string> JobConversion::document() const {
    const std::string document = Utf16ToUtf8(session_.documentPath);
    // A document counts only when three things hold: the conversion succeeded, the session's
    // document path moved away from the job's own path, and that file exists on disk.
    if (!outcome_.ok() || session_.documentPath.view() == jobPath_ || !FileExists(document)) {
        return std::nullopt;
    }
    return document;
}

void JobConversion::deleteJobFiles(bool deleteFinalDocument) const {
    DeleteJobFiles(session_, jobPath_, deleteFinalDocument);
}

} // namespace lumi::cli
