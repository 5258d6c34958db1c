#include "conversion/conversion_run.h"

#include "conversion/conversion_files.h"
#include "conversion/fax_document_check.h"
#include "conversion/fax_document_writer.h"
#include "conversion/fresh_file.h"
#include "conversion/job_file.h"
#include "platform/child_process.h"
#include "platform/desktop_identity.h"
#include "platform/file_io.h"
#include "platform/known_folders.h"
#include "platform/unicode.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <map>
#include <mutex>
#include <sched.h>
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

// The pages of the run into the document in their order: the page threads of the entries hand
// them on in any order, and each goes in as soon as every page before it is in, so the document is
// done moments after the last page. Once a page is missing the document cannot be whole: it is
// removed, and the pages after it are only counted and their files deleted.
class PageJoiner {
public:
    PageJoiner(FaxDocumentWriter& document, ConversionView* view)
        : document_(document), view_(view) {}

    // Page `index` of the run is made (any thread).
    void Ready(std::int64_t index, const PageFiles& files) {
        std::lock_guard lock(mutex_);
        ++made_;
        if (broken_) {
            Delete(files);
            return;
        }
        ready_.emplace(index, files);
        Join();
    }

    // The pages from begin to end that have not come are missing (the thread of their entry,
    // once they can come no more). The range may be huge: only the pages that came are looked at.
    void Close(std::int64_t begin, std::int64_t end) {
        std::lock_guard lock(mutex_);
        const std::int64_t from = std::max(begin, next_);
        if (from < end) {
            const auto came = std::distance(ready_.lower_bound(from), ready_.lower_bound(end));
            if (came != end - from) {
                Break();
            }
        }
    }

    // No page can go in: the pages are only counted.
    void Refuse() {
        std::lock_guard lock(mutex_);
        Break();
    }

    // An entry's pages came, but its picture did not decode whole: they are not its pages after
    // all, and the document cannot be whole.
    void Disown(std::int64_t pages) {
        std::lock_guard lock(mutex_);
        made_ -= pages;
        Break();
    }

    std::int64_t made() const {
        std::lock_guard lock(mutex_);
        return made_;
    }
    std::int64_t joined() const {
        std::lock_guard lock(mutex_);
        return joined_;
    }
    bool broken() const {
        std::lock_guard lock(mutex_);
        return broken_;
    }

private:
    void Join() {
        for (auto page = ready_.find(next_); !broken_ && page != ready_.end();
             page = ready_.find(next_)) {
            if (document_.AppendPage(page->second.tiff)) {
                ++joined_;
                if (view_) {
                    view_->ConversionProgress(static_cast<int>(
                        std::min<std::int64_t>(joined_, std::numeric_limits<int>::max())));
                }
            } else {
                Break();
            }
            Delete(page->second);
            ready_.erase(page);
            ++next_;
        }
    }

    void Break() {
        if (!broken_) {
            broken_ = true;
            document_.Abandon();
            for (const auto& [index, files] : ready_) {
                Delete(files);
            }
            ready_.clear();
        }
    }

    static void Delete(const PageFiles& files) {
        ::unlink(files.tiff.c_str());
        if (!files.strip.empty()) {
            ::unlink(files.strip.c_str());
        }
    }

    FaxDocumentWriter& document_;
    ConversionView* const view_;
    mutable std::mutex mutex_;
    std::map<std::int64_t, PageFiles> ready_; // made, waiting for a page before them
    std::int64_t next_ = 0;                   // the next page to go in
    std::int64_t made_ = 0;
    std::int64_t joined_ = 0;
    bool broken_ = false;
};

// One worker for each core this process may run on (a process bound to fewer cores by taskset
// or a container gets fewer).
unsigned CoreCount() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) {
        return static_cast<unsigned>(CPU_COUNT(&set));
    }
    return std::max(std::thread::hardware_concurrency(), 1u);
}

} // namespace

int ConversionWorker(FaxSession* session, ConversionView* view, const ConversionTools& tools) {
    if (!session) {
        return 0;
    }
    // This thread works as the process's own user: it may have inherited the desktop user's
    // file-system identity from the thread that started it.
    EndImpersonation();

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

    const std::vector<JobEntry> entries = ReadJobEntries(JobTextFromBytes(*bytes));
    std::int64_t total = 0;
    // The pages the entries give: an entry whose count reads 0 (or less) still gives one page,
    // though it adds nothing to the total that names the document.
    std::int64_t expected = 0;
    for (const JobEntry& entry : entries) {
        total = std::min<std::int64_t>(total + std::max(entry.pageCount, 0),
                                       std::numeric_limits<std::int32_t>::max());
        expected += std::max(entry.pageCount, 1);
    }
    // A document of an earlier run under the same name must not pass for this run's: the name
    // is made anew as a file private to the user (0600), and the pages are written into it as
    // they are made.
    const std::string finalDocument = FinalDocumentName(workBase, total);
    FaxDocumentWriter document;
    std::optional<FreshFile> documentFile;
    if (!entries.empty()) {
        documentFile = ReplaceWithPrivateFile(finalDocument);
    } else {
        ::unlink(finalDocument.c_str());
    }
    const bool documentOpen = documentFile && document.Open(std::move(*documentFile));
    PageJoiner joiner(document, view);
    if (!documentOpen) {
        joiner.Refuse();
    }

    // Page files are made and deleted beside each image: only images in the job's own folder
    // are taken, so a job file cannot make us write or delete files anywhere else.
    const std::string jobFolder = RealFolderOf(jobPath);
    std::vector<std::int64_t> firstPages; // of each entry, in the document
    std::vector<bool> taken;
    std::int64_t pagesBefore = 0;
    std::size_t entriesTaken = 0;
    for (const JobEntry& entry : entries) {
        firstPages.push_back(pagesBefore);
        pagesBefore += std::max(entry.pageCount, 1);
        taken.push_back(!jobFolder.empty() &&
                        RealFolderOf(Utf16ToUtf8(entry.imagePath)) == jobFolder);
        entriesTaken += taken.back() ? 1 : 0;
    }
    // A picture is decoded row after row on one thread: the cores are shared between several
    // entries at once, each with page workers of its own, two decoded pages a worker at most.
    const unsigned workers = tools.workers > 0 ? tools.workers : CoreCount();
    const auto entryThreads =
        static_cast<unsigned>(std::clamp<std::size_t>(entriesTaken, 1, workers));
    PageWork work;
    work.workers = std::max(workers / entryThreads, 1u);
    work.coding = PageCoding::Group3TwoD;
    if (view) {
        work.stop = [view] {
            return view->StopRequested();
        };
    }
    std::mutex mutex;
    std::map<std::size_t, PageSize> tooLarge; // by entry
    std::size_t nextEntry = 0;
    auto convertEntries = [&] {
        for (;;) {
            std::size_t e;
            {
                std::lock_guard lock(mutex);
                e = nextEntry++;
            }
            if (e >= entries.size()) {
                return;
            }
            const JobEntry& entry = entries[e];
            const std::int64_t firstPage = firstPages[e];
            if (taken[e] && !(view && view->StopRequested())) {
                PageWork entryWork = work;
                if (tools.beforePage) {
                    entryWork.beforePage = [&tools, firstPage](std::uint32_t index) {
                        tools.beforePage(firstPage + index);
                    };
                }
                std::atomic<std::int64_t> pagesMade{0};
                try {
                    const EntryCut cut = MakePages(
                        *session, entry.imagePath, entry.pageCount, tools.limits, entryWork,
                        [&joiner, &pagesMade, firstPage](std::uint32_t index,
                                                         const PageFiles& files) {
                            // Each page is decoded once, on the thread that made it, so that
                            // the document need not be decoded again after its last page.
                            const FaxDocumentPages page = CheckFaxDocument(files.tiff);
                            if (!page.whole || page.pages != 1) {
                                ::unlink(files.tiff.c_str());
                                ::unlink(files.strip.c_str());
                                return; // missing
                            }
                            // Only the page TIFF goes into the document: the strip need not
                            // wait on disk for the pages before it.
                            ::unlink(files.strip.c_str());
                            pagesMade.fetch_add(1, std::memory_order_relaxed);
                            joiner.Ready(firstPage + index, PageFiles{{}, files.tiff});
                        });
                    // A picture that does not decode whole gives no page at all, whatever rows
                    // came before the fault.
                    if (!cut.decoded) {
                        joiner.Disown(pagesMade.load());
                    }
                    if (cut.pageTooLarge) {
                        std::lock_guard lock(mutex);
                        tooLarge.emplace(e, *cut.pageTooLarge);
                    }
                } catch (const std::exception&) {
                    // Out of memory, most likely: the entry's pages that did not come are missing.
                }
            }
            // Every page of the entry that was made is in by now: the others are missing.
            joiner.Close(firstPage, firstPage + std::max(entry.pageCount, 1));
        }
    };
    {
        std::vector<std::jthread> helpers;
        for (unsigned i = 1; i < entryThreads; ++i) {
            try {
                helpers.emplace_back(convertEntries);
            } catch (const std::system_error&) {
                break; // fewer entries at once
            }
        }
        convertEntries();
    } // the helpers are joined here
    for (const JobEntry& entry : entries) {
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
    }
    // Of the first entry refused for it.
    std::optional<PageSize> pageTooLarge;
    if (!tooLarge.empty()) {
        pageTooLarge = tooLarge.begin()->second;
    }

    // Only a document that holds every page, each of them decodable, is handed on: a short one
    // is removed, so that nothing can send it.
    ConversionOutcome outcome;
    outcome.pagesExpected = expected;
    outcome.pagesMade = joiner.made();
    if (expected == 0) {
        outcome.failure = ConversionFailure::NoPages;
    } else if (view && view->StopRequested()) {
        document.Abandon();
        outcome.failure = ConversionFailure::Stopped;
    } else if (joiner.broken() || joiner.joined() != expected || !document.Finish()) {
        document.Abandon();
        outcome.failure = ConversionFailure::PagesMissing;
    } else {
        // The pages were decoded as they were made; their coded strips came in as they were.
        const FaxDocumentPages found = CheckFaxDocument(finalDocument, PageCheck::Layout);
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
