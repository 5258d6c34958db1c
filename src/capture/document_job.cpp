/*
 * Turns a file the user opened into a print job in a new folder. MakeDocumentJob opens the file
 * without blocking on a FIFO, requires a regular file and sorts it by its first bytes. It then
 * makes a folder with mkdtemp and hands the descriptor to CaptureImage or CapturePdf. The
 * DocumentJob owns that folder from the moment it exists, so a failure after mkdtemp removes the
 * folder when the job object drops.
 */
#include "capture/document_job.h"

#include "capture/pdf_capture.h"
#include "conversion/image_decode.h"
#include "platform/unique_fd.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace lumi::capture {

DocumentKind DocumentKindOf(std::string_view head) {
    // A PDF is found anywhere in the first 1024 bytes, PostScript only at the start, and PDF is
    // checked first, so "%!PS…%PDF-" counts as Pdf.
    if (head.substr(0, 1024).find("%PDF-") != std::string_view::npos) {
        return DocumentKind::Pdf;
    }
    if (head.starts_with("%!")) {
        return DocumentKind::PostScript;
    }
    if (HasImageSignature(reinterpret_cast<const unsigned char*>(head.data()), head.size())) {
        return DocumentKind::Picture;
    }
    return DocumentKind::Other;
}

// remove_all with an error_code does not throw, so a failed removal never escapes the destructor.
DocumentJob::~DocumentJob() {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
}

namespace {

// The document's name without folder and last extension: "Quarterly report.pdf" → "Quarterly
// report".
std::string TitleOf(const std::string& document) {
    // With no '/', npos + 1 wraps to 0 and the whole string stays; a name such as ".profile" keeps
    // its leading dot because dot must be above 0.
    std::string name = document.substr(document.find_last_of('/') + 1);
    const std::size_t dot = name.find_last_of('.');
    if (dot != std::string::npos && dot > 0) {
        name.erase(dot);
    }
    return name;
}

DocumentJobResult Failed(std::string error) {
    DocumentJobResult result;
    result.error = std::move(error);
    return result;
}

} // namespace

DocumentJobResult MakeDocumentJob(const std::string& document, const std::string& parentFolder,
                                  const std::string& ghostscript) {
    // Not blocking: a FIFO named as the document must not hang the program.
    UniqueFd input(::open(document.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat st {};
    if (input.get() < 0 || ::fstat(input.get(), &st) != 0) {
        return Failed("cannot open " + document + ": " + std::strerror(errno));
    }
    if (!S_ISREG(st.st_mode)) {
        return Failed(document + " is not a file");
    }
    ::fcntl(input.get(), F_SETFL, 0);
    char head[1024];
    // pread leaves the file position untouched, so the capture reads the same descriptor from its
    // start; a file shorter than 1024 bytes gives a shorter head.
    const ssize_t got = ::pread(input.get(), head, sizeof head, 0);
    if (got < 0) {
        return Failed("cannot read " + document + ": " + std::strerror(errno));
    }
    const DocumentKind kind = DocumentKindOf(std::string_view(head, static_cast<std::size_t>(got)));
    if (kind == DocumentKind::Other) {
        return Failed(document + " is neither a PDF, a PostScript file nor a picture");
    }
    const auto failed = [kind](std::string error) {
        DocumentJobResult result = Failed(std::move(error));
        result.kind = kind;
        return result;
    };

    std::string parent = parentFolder;
    // A lone "/" is kept, so "/tmp/" gives "/tmp/document-XXXXXX" and "/" gives
    // "//document-XXXXXX".
    while (parent.size() > 1 && parent.back() == '/') {
        parent.pop_back();
    }
    std::string pattern = parent + "/document-XXXXXX";
    if (!::mkdtemp(pattern.data())) {
        return failed("cannot make a folder in " + parent + ": " + std::strerror(errno));
    }
    auto job = std::make_unique<DocumentJob>(pattern);

    CaptureRequest request;
    request.folder = job->folder();
    // One job per folder: its number only has to be a number.
    request.jobId = std::to_string(1);
    request.title = TitleOf(document);
    request.ghostscript = ghostscript;
    request.acceptPostScript = true;
    const CaptureOutcome outcome = kind == DocumentKind::Picture
                                       ? CaptureImage(input.get(), request)
                                       : CapturePdf(input.get(), request);
    if (!outcome.done()) {
        return failed(outcome.message);
    }
    job->jobFile_ = outcome.jobFile;
    DocumentJobResult result;
    result.kind = kind;
    result.job = std::move(job);
    return result;
}

} // namespace lumi::capture
