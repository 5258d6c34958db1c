#include "conversion/conversion_run.h"

#include "conversion/conversion_files.h"
#include "conversion/fax_document_check.h"
#include "conversion/fresh_file.h"
#include "conversion/job_file.h"
#include "platform/child_process.h"
#include "platform/desktop_identity.h"
#include "platform/file_io.h"
#include "platform/known_folders.h"
#include "platform/unicode.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace lumi {

namespace {

// The whole job file through an already open descriptor; nothing when it cannot be read or is
// larger than maxBytes.
std::optional<std::string> ReadOpenFile(int fd, std::size_t maxBytes) {
    std::string bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return std::nullopt;
        }
        if (n == 0) {
            return bytes;
        }
        if (bytes.size() + static_cast<std::size_t>(n) > maxBytes) {
            return std::nullopt;
        }
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
}

// True when the page files of two images ("<image>_<k>", "<image>_<k>.tif") may have the same
// names or one image may be the other's page file.
bool SharesPageFileNames(const std::string& a, const std::string& b) {
    if (a.empty() || b.empty()) {
        return false;
    }
    return a == b || a.rfind(b + "_", 0) == 0 || b.rfind(a + "_", 0) == 0;
}

void End(ConversionView* view, const ConversionOutcome& outcome) {
    if (view) {
        view->ConversionEnded(outcome);
    }
}

// The job file, open and locked for the whole run: a second run on the same job (another
// instance, another lumidesk-cli) is refused instead of making and deleting page files under
// the same names at the same time.
class OpenJob {
public:
    explicit OpenJob(const std::string& path)
        : fd_(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)) {
        struct stat st {};
        if (fd_ >= 0 && (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode))) {
            ::close(fd_);
            fd_ = -1;
        }
        if (fd_ >= 0) {
            int locked;
            do {
                locked = ::flock(fd_, LOCK_EX | LOCK_NB);
            } while (locked != 0 && errno == EINTR);
            busy_ = locked != 0 && errno == EWOULDBLOCK;
        }
    }
    OpenJob(const OpenJob&) = delete;
    OpenJob& operator=(const OpenJob&) = delete;
    ~OpenJob() {
        if (fd_ >= 0) {
            ::close(fd_); // and the lock goes with it
        }
    }

    int fd() const { return fd_; }
    bool busy() const { return busy_; }

private:
    int fd_ = -1;
    bool busy_ = false;
};

} // namespace

int ConversionWorker(FaxSession* session, ConversionView* view, const ConversionTools& tools) {
    if (!session) {
        return 0;
    }
    // This thread works as the process's own user: it may have inherited the desktop user's
    // file-system identity from the thread that started it.
    EndImpersonation();
    const ChildRunner run = tools.run ? tools.run : ChildRunner(RunHiddenAndWait);

    const std::string jobPath = Utf16ToUtf8(session->documentPath);
    const OpenJob job(jobPath);
    // Without a profile folder the user's private temporary folder serves, never shared /tmp.
    std::optional<std::string> folder = ProfileFolder();
    if (!folder) {
        folder = TempFolder();
    }
    const std::string workBase = folder ? WorkBasePath(*folder, ::getpid()) : std::string();
    session->jobFilePath = session->documentPath;
    session->documentPath = Utf8ToUtf16(workBase);
    if (job.busy()) {
        End(view, ConversionOutcome::Failed(ConversionFailure::JobBusy));
        return 0;
    }
    if (job.fd() < 0 || workBase.empty()) {
        End(view, ConversionOutcome::Failed(ConversionFailure::JobUnreadable));
        return 0;
    }
    const std::optional<std::string> bytes = ReadOpenFile(job.fd(), tools.maxJobBytes);
    if (!bytes) {
        End(view, ConversionOutcome::Failed(ConversionFailure::JobUnreadable));
        return 0;
    }

    // Page files are made and deleted beside each image: only images in the job's own folder
    // are taken, so a job file cannot make us write or delete files anywhere else.
    const std::string jobFolder = RealFolderOf(jobPath);
    std::int64_t total = 0;
    // The pages the entries give: an entry whose count reads 0 (or less) still gives one page,
    // though it adds nothing to the total that names the document.
    std::int64_t expected = 0;
    std::int64_t entryIndex = 1;
    std::vector<std::string> entryDocuments;
    std::optional<PageSize> pageTooLarge; // of the first entry refused for it
    // tiffcp joins an entry's pages while the next entry's pages are made. The thread is joined
    // before anything it uses goes away (jthread, declared last).
    EntryPages finishing;
    EntryResult finished;
    std::string finishingImage;
    std::jthread finisher;
    auto collect = [&] {
        if (finisher.joinable()) {
            finisher.join();
        }
        if (finished.documentMade) {
            entryDocuments.push_back(finishing.document);
        }
        finishing = EntryPages{};
        finished = EntryResult{};
    };
    {
        const std::vector<JobEntry> entries = ReadJobEntries(JobTextFromBytes(*bytes));
        for (const JobEntry& entry : entries) {
            total = std::min<std::int64_t>(total + std::max(entry.pageCount, 0),
                                           std::numeric_limits<std::int32_t>::max());
            expected += std::max(entry.pageCount, 1);
            const std::string image = Utf16ToUtf8(entry.imagePath);
            if (!jobFolder.empty() && RealFolderOf(image) == jobFolder) {
                // Page files are named after the image: an entry whose names could meet those of
                // the entry still being joined (the same image listed twice) waits for it.
                if (SharesPageFileNames(image, finishingImage)) {
                    collect();
                }
                finishingImage = image;
                EntryPages pages = MakeEntryPages(*session, entryIndex, entry.imagePath,
                                                  entry.pageCount, tools.limits);
                if (pages.pageTooLarge && !pageTooLarge) {
                    pageTooLarge = pages.pageTooLarge;
                }
                collect();
                finishing = std::move(pages);
                try {
                    finisher = std::jthread([&finishing, &finished, &run] {
                        try {
                            finished = FinishEntry(finishing, run);
                        } catch (const std::exception&) {
                            // no document from this entry
                        }
                    });
                } catch (const std::system_error&) {
                    finished = FinishEntry(finishing, run);
                }
            }
            ++entryIndex;
            if (session->sourceImageCount < std::numeric_limits<std::int32_t>::max()) {
                ++session->sourceImageCount;
            }
            if (session->sourceImagesSeen == 0) {
                session->sourceImagesSeen = 1;
                const std::u16string prefix = SourceImagePrefix(entry.imagePath);
                if (!prefix.empty()) {
                    session->sourceImagePrefix = prefix;
                }
            }
            if (view) {
                view->ConversionProgress(static_cast<int>(
                    std::min<std::int64_t>(entryIndex - 1, std::numeric_limits<int>::max())));
            }
        }
    }

    collect();

    // A document of an earlier run under the same name must not pass for this run's. The name
    // is made anew as a file private to the user (0600), and tiffcp writes into it.
    const std::string finalDocument = FinalDocumentName(workBase, total);
    ::unlink(finalDocument.c_str());
    if (!entryDocuments.empty() && CreatePrivateFile(finalDocument)) {
        run(MergeToolArguments(Utf16ToUtf8(session->tiffcpPath), entryDocuments, finalDocument));
    }
    for (const auto& document : entryDocuments) {
        ::unlink(document.c_str());
    }
    // Only a document that holds every page, each of them decodable, is handed on: a short one
    // is removed, so that nothing can send it.
    ConversionOutcome outcome;
    outcome.pagesExpected = expected;
    if (expected == 0) {
        outcome.failure = ConversionFailure::NoPages;
    } else {
        const FaxDocumentPages found = CheckFaxDocument(finalDocument);
        outcome.pagesMade = found.wholePages;
        if (!found.whole || found.pages != expected) {
            outcome.failure = ConversionFailure::PagesMissing;
            ::unlink(finalDocument.c_str());
        }
    }
    // The document lacks that entry's pages: the user is told why.
    if (pageTooLarge && outcome.failure == ConversionFailure::PagesMissing) {
        outcome.failure = ConversionFailure::PageTooLarge;
        outcome.pageWidth = pageTooLarge->width;
        outcome.pageHeight = pageTooLarge->height;
        outcome.pageLimit = tools.limits.maxPagePixels;
    }
    session->documentPath = Utf8ToUtf16(finalDocument);
    End(view, outcome);
    return 0;
}

int StartConversion(AppContext* context, ConversionView& view, const ConversionTools& tools) {
    if (!context || !context->faxSession) {
        return 0;
    }
    FaxSession* session = context->faxSession;
    if (!IsJobFile(session->documentPath)) {
        return 0;
    }
    view.ConversionStarted();
    std::thread worker;
    try {
        worker = std::thread([session, &view, &tools] {
            try {
                ConversionWorker(session, &view, tools);
            } catch (const std::exception&) {
                // Out of memory, most likely: the window must still end.
                view.ConversionEnded(ConversionOutcome::Failed(ConversionFailure::PagesMissing));
            }
        });
    } catch (const std::system_error&) {
        // No thread to be had: nothing is converted, and the window ends.
        view.ConversionEnded(ConversionOutcome::Failed(ConversionFailure::PagesMissing));
    }
    view.WaitForEnd();
    // Even when the user cancelled: the record is read only after the worker has finished.
    if (worker.joinable()) {
        worker.join();
    }
    return 0;
}

int RerunConversion(AppContext* context, const std::vector<std::u16string>& commandLine,
                    ConversionView& view, const ConversionTools& tools) {
    if (!context || !context->faxSession || commandLine.size() < 2) {
        return 0;
    }
    context->faxSession->documentPath = commandLine[1];
    return StartConversion(context, view, tools);
}

} // namespace lumi
