#include "capture/pdf_capture.h"

#include "capture/job_listing.h"
#include "capture/page_write_back.h"
#include "capture/safe_title.h"
#include "conversion/quiet_tiff.h"
#include "platform/child_process.h"
#include "platform/file_io.h"
#include "platform/unique_fd.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <sched.h>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace lumi::capture {

namespace {

// Below this much free space a failed render is taken for a full disk (one A4 page at 204 dpi
// grey is about 4 MB).
constexpr unsigned long long kLowSpaceBytes = 16ull << 20;

// The least a job may always use of its folder's disk for its page images.
constexpr unsigned long long kSpaceFloorBytes = 64ull << 20;

// Ghostscript's standard output, in its temporary folder, and the lines there that give the page
// counts of the print data and of the job's document as printed.
constexpr const char* kReportName = "report";
constexpr const char* kPagesLine = "kestro-pages ";
constexpr const char* kDocumentPagesLine = "kestro-document-pages ";

// A PostScript procedure: whether a page (its dictionary) is larger than A3 (842 x 1191 points)
// either way round, by its MediaBox times its UserUnit.
constexpr const char* kLargePage =
    "/large-page { dup type /dicttype ne { pop false } { "
    "dup /UserUnit known { dup /UserUnit get } { 1 } ifelse exch "
    "dup /MediaBox known { /MediaBox get aload pop 3 -1 roll sub abs 3 1 roll exch sub abs "
    "2 copy gt { exch } if 2 index mul exch 2 index mul 843 gt exch 1192 gt or exch pop } "
    "{ pop pop false } ifelse } ifelse } def ";

// A document is shared among several Ghostscript processes only in runs of at least so many
// pages: for fewer, another process's start-up and its reading of the document cost about what
// it would save. Nor are there ever more processes than this: beyond it the disk is the limit.
constexpr int kPagesPerRenderer = 4;
constexpr int kMostRenderers = 8;

// How much of the input's start is kept to judge its kind.
constexpr std::size_t kHeaderWindow = 1024;

CaptureOutcome Failure(CaptureStatus status, std::string message) {
    CaptureOutcome outcome;
    outcome.status = status;
    outcome.message = std::move(message);
    return outcome;
}

// Failures of the disk that may pass: the job is kept for another try.
bool IsTransientErrno(int error) {
    return error == ENOSPC || error == EDQUOT || error == EIO || error == ENOMEM ||
           error == EAGAIN || error == EINTR;
}

CaptureOutcome ErrnoFailure(const std::string& what, int error) {
    return Failure(IsTransientErrno(error) ? CaptureStatus::Transient : CaptureStatus::Permanent,
                   what + ": " + std::strerror(error));
}

bool IsDecimal(std::string_view text) {
    return !text.empty() && text.size() <= 10 &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool IsFitFolder(std::string_view folder) {
    if (folder.size() < 2 || folder.front() != '/' || folder.size() > 400) {
        return false;
    }
    return std::none_of(folder.begin(), folder.end(), [](char c) {
        return c == '.' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
    });
}

std::vector<std::string> FolderNames(int folderFd) {
    std::vector<std::string> names;
    const int fd = ::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return names;
    }
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return names;
    }
    while (const dirent* entry = ::readdir(dir)) {
        names.emplace_back(entry->d_name);
    }
    ::closedir(dir);
    return names;
}

// Ghostscript's own temporary folder for a job: its only place beside the job's files.
std::string GhostscriptFolderName(const std::string& jobId) {
    return ".job_" + jobId + ".tmp.part";
}

// The copy of the job's document as printed, for counting its pages.
std::string DocumentName(const std::string& jobId) {
    return ".job_" + jobId + ".document.part";
}

// The job's own temporary names: ".job_<id>_<k>.part", ".job_<id>.pdf.part",
// ".job_<id>.document.part", ".job_<id>.tmp.part" (a folder) and ".<title>__ps__<id>.part".
bool IsTemporaryOf(const std::string& name, const std::string& jobId) {
    return name.starts_with(".") && name.ends_with(".part") &&
           (name.starts_with(".job_" + jobId + "_") || name == ".job_" + jobId + ".pdf.part" ||
            name == DocumentName(jobId) || name == GhostscriptFolderName(jobId) ||
            name.ends_with("__ps__" + jobId + ".part"));
}

// Removes a file, or a folder with everything in it, without following a link anywhere.
void RemoveEntry(int folderFd, const std::string& name, int depth = 0) {
    if (::unlinkat(folderFd, name.c_str(), 0) == 0 || errno != EISDIR || depth > 8) {
        return;
    }
    const int fd =
        ::openat(folderFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
        for (const std::string& inner : FolderNames(fd)) {
            if (inner != "." && inner != "..") {
                RemoveEntry(fd, inner, depth + 1);
            }
        }
        ::close(fd);
    }
    ::unlinkat(folderFd, name.c_str(), AT_REMOVEDIR);
}

// A job of the same id already waits (or is being sent): its names must not be reused.
bool IsJobOf(const std::string& name, const std::string& jobId) {
    return name.starts_with("job_" + jobId + "_") || name.ends_with("__ps__" + jobId) ||
           name.ends_with("__ps__" + jobId + ".taken");
}

void RemoveTemporaries(int folderFd, const std::string& jobId) {
    for (const std::string& name : FolderNames(folderFd)) {
        if (IsTemporaryOf(name, jobId)) {
            RemoveEntry(folderFd, name);
        }
    }
}

// The file a rendering job keeps locked for as long as it works, so that another job can tell
// its temporaries from those of a job that no one renders any more.
std::string LockName(const std::string& jobId) {
    return ".job_" + jobId + ".lock.part";
}

// The job id a temporary name belongs to, if it is one of a job's temporaries.
std::optional<std::string> TemporaryJobId(const std::string& name) {
    if (!name.starts_with(".") || !name.ends_with(".part")) {
        return std::nullopt;
    }
    std::string id;
    if (name.starts_with(".job_")) {
        const std::size_t end = name.find_first_not_of("0123456789", 5);
        if (end == std::string::npos || (name[end] != '_' && name[end] != '.')) {
            return std::nullopt;
        }
        id = name.substr(5, end - 5);
    } else if (const std::size_t at = name.rfind("__ps__"); at != std::string::npos) {
        id = name.substr(at + 6, name.size() - 5 - (at + 6));
    }
    if (!IsDecimal(id)) {
        return std::nullopt;
    }
    return id;
}

// Opens a job's lock file as it is (no link followed, nothing created); -1 when it has none.
UniqueFd OpenLock(int folderFd, const std::string& jobId) {
    UniqueFd fd(::openat(folderFd, LockName(jobId).c_str(),
                         O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st {};
    if (fd.get() >= 0 && (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))) {
        return UniqueFd();
    }
    return fd;
}

// Removes every temporary of a job whose lock no one holds, the lock file last (held meanwhile,
// so that a job of that id starting now waits and then makes a lock file of its own). False
// when the job is still rendered.
bool RemoveUnlockedTemporaries(int folderFd, const std::string& jobId) {
    UniqueFd lock = OpenLock(folderFd, jobId);
    if (lock.get() >= 0 && ::flock(lock.get(), LOCK_EX | LOCK_NB) != 0) {
        return false;
    }
    RemoveTemporaries(folderFd, jobId);
    if (lock.get() >= 0) {
        ::unlinkat(folderFd, LockName(jobId).c_str(), 0);
    }
    return true;
}

// Temporaries of other jobs: those of a job whose lock is free go at once, its renderer ended
// (cancelled, killed); those of a job still rendered stay. Temporaries without a lock file are
// taken for a cancelled render once a day old.
void RemoveStaleTemporaries(int folderFd, const std::string& ownId) {
    constexpr time_t kStaleSeconds = 24 * 60 * 60;
    std::set<std::string> locked;
    std::set<std::string> ids;
    for (const std::string& name : FolderNames(folderFd)) {
        if (const auto id = TemporaryJobId(name); id && *id != ownId) {
            ids.insert(*id);
        }
    }
    for (const std::string& id : ids) {
        if (OpenLock(folderFd, id).get() >= 0 && !RemoveUnlockedTemporaries(folderFd, id)) {
            locked.insert(id);
        }
    }
    const time_t now = ::time(nullptr);
    for (const std::string& name : FolderNames(folderFd)) {
        const bool ours = name.starts_with(".") && name.ends_with(".part") &&
                          (name.starts_with(".job_") || name.find("__ps__") != std::string::npos);
        const auto id = TemporaryJobId(name);
        struct stat st {};
        if (ours && !(id && (*id == ownId || locked.contains(*id))) &&
            ::fstatat(folderFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            st.st_mtime + kStaleSeconds < now) {
            RemoveEntry(folderFd, name);
        }
    }
}

// The lock a job holds while it renders: taken before any temporary of the job is made, its
// file removed once the job is finished or given up.
class JobLock {
public:
    JobLock() = default;
    JobLock(const JobLock&) = delete;
    JobLock& operator=(const JobLock&) = delete;
    ~JobLock() {
        if (fd_.get() >= 0) {
            ::unlinkat(folderFd_, name_.c_str(), 0);
        }
    }

    // 0 or the errno. Waits while another holds it (a job clearing this id's leftovers).
    int Take(int folderFd, const std::string& jobId) {
        const std::string name = LockName(jobId);
        for (int attempt = 0; attempt < 8; ++attempt) {
            UniqueFd fd(::openat(folderFd, name.c_str(),
                                 O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
            if (fd.get() < 0) {
                return errno;
            }
            while (::flock(fd.get(), LOCK_EX) != 0) {
                if (errno != EINTR) {
                    return errno;
                }
            }
            struct stat held {};
            struct stat named {};
            if (::fstat(fd.get(), &held) != 0 || !S_ISREG(held.st_mode)) {
                return EEXIST;
            }
            // The one who held it may have removed the file meanwhile: then a new one is made.
            if (::fstatat(folderFd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
                named.st_ino == held.st_ino && named.st_dev == held.st_dev) {
                folderFd_ = folderFd;
                name_ = name;
                fd_ = std::move(fd);
                return 0;
            }
        }
        return EAGAIN;
    }

private:
    int folderFd_ = -1;
    std::string name_;
    UniqueFd fd_;
};

// Renames without replacing a file that is there; links and unlinks where the file system does
// not know RENAME_NOREPLACE. Returns 0 or the errno.
int MoveIntoPlace(int folderFd, const std::string& from, const std::string& to) {
    if (::renameat2(folderFd, from.c_str(), folderFd, to.c_str(), RENAME_NOREPLACE) == 0) {
        return 0;
    }
    if (errno != EINVAL && errno != ENOSYS) {
        return errno;
    }
    if (::linkat(folderFd, from.c_str(), folderFd, to.c_str(), 0) != 0) {
        return errno;
    }
    ::unlinkat(folderFd, from.c_str(), 0);
    return 0;
}

// What the copied input must be.
enum class InputKind {
    Pdf,
    PdfOrPostScript,
    Any, // a picture: the conversion judges it
};

// Copies the input into the folder, so that Ghostscript (which must seek in a PDF) reads a file
// of the user's own, and checks its kind. startsAsPdf tells whether it begins with the PDF header
// itself, the only input that goes to the PDF interpreter alone. While the copy waits for input,
// watchFd (when given) is watched too: once it is readable giveUp is asked, and the copy stops
// unfinished (*gaveUp set) when it answers true, or goes on without watching it.
CaptureOutcome CopyInput(int pdfFd, int folderFd, const std::string& name, InputKind kind,
                         bool* startsAsPdf = nullptr, int watchFd = -1,
                         const std::function<bool()>& giveUp = {}, bool* gaveUp = nullptr) {
    UniqueFd out(::openat(folderFd, name.c_str(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (out.get() < 0) {
        return ErrnoFailure("cannot create the print data copy", errno);
    }
    std::vector<char> buffer(1 << 16);
    std::string head;
    unsigned long long total = 0;
    for (;;) {
        if (watchFd >= 0) {
            pollfd watched[2] = {{pdfFd, POLLIN, 0}, {watchFd, POLLIN, 0}};
            if (::poll(watched, 2, -1) < 0) {
                if (errno == EINTR) {
                    continue;
                }
                watchFd = -1;
            } else if (watched[1].revents != 0) {
                if (giveUp && giveUp()) {
                    *gaveUp = true;
                    return Failure(CaptureStatus::Permanent,
                                   "the print data was not read to its end");
                }
                watchFd = -1;
            }
            if (watchFd >= 0 && watched[0].revents == 0) {
                continue;
            }
        }
        const ssize_t n = ::read(pdfFd, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return ErrnoFailure("cannot read the print data", errno);
        }
        if (n == 0) {
            break;
        }
        if (head.size() < kHeaderWindow) {
            head.append(buffer.data(),
                        std::min<std::size_t>(static_cast<std::size_t>(n), kHeaderWindow));
        }
        if (!WriteAllBytes(out.get(),
                           std::string_view(buffer.data(), static_cast<std::size_t>(n)))) {
            return ErrnoFailure("cannot store the print data", errno);
        }
        total += static_cast<unsigned long long>(n);
    }
    if (total == 0) {
        return Failure(CaptureStatus::Permanent, "the print job holds no data");
    }
    const bool strictPdf = head.starts_with("%PDF-");
    if (startsAsPdf) {
        *startsAsPdf = strictPdf;
    }
    // Print data is a PDF only from its first byte: anything else, even with a PDF header
    // further on, may be a PostScript program.
    if (kind == InputKind::Pdf && !strictPdf) {
        return Failure(CaptureStatus::Permanent,
                       "the print data is not a PDF document (it does not begin with %PDF-)");
    }
    // A document the user opened directly may be PostScript, or a PDF after some bytes.
    const bool pdfFurtherOn = head.find("%PDF-") != std::string::npos;
    if (kind == InputKind::PdfOrPostScript && !strictPdf && !pdfFurtherOn &&
        !head.starts_with("%!")) {
        return Failure(CaptureStatus::Permanent, "the document is neither PDF nor PostScript");
    }
    CaptureOutcome ok;
    ok.status = CaptureStatus::Done;
    return ok;
}

// The text as a PostScript string literal, parentheses included.
std::string PostScriptString(std::string_view text) {
    std::string literal = "(";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '(' || c == ')' || c == '\\') {
            literal += '\\';
            literal += c;
        } else if (byte < 0x20 || byte >= 0x7F) {
            char octal[5];
            std::snprintf(octal, sizeof octal, "\\%03o", byte);
            literal += octal;
        } else {
            literal += c;
        }
    }
    return literal + ")";
}

// Ghostscript's environment: the caller's, with every temporary folder it knows pointed at the
// job's own.
std::vector<std::string> GhostscriptEnvironment(const std::string& temporaryFolder) {
    std::vector<std::string> environment;
    for (char** entry = environ; entry && *entry; ++entry) {
        const std::string_view variable(*entry);
        if (!variable.starts_with("TMPDIR=") && !variable.starts_with("TEMP=") &&
            !variable.starts_with("TMP=")) {
            environment.emplace_back(variable);
        }
    }
    for (const char* name : {"TMPDIR=", "TEMP=", "TMP="}) {
        environment.push_back(name + temporaryFolder);
    }
    return environment;
}

bool LowOnSpace(int folderFd) {
    struct statvfs vfs {};
    return ::fstatvfs(folderFd, &vfs) == 0 &&
           static_cast<unsigned long long>(vfs.f_bavail) * vfs.f_frsize < kLowSpaceBytes;
}

// The most the page images of a job may take: half the free space, at least kSpaceFloorBytes.
unsigned long long SpaceBudget(int folderFd, unsigned long long configured) {
    if (configured > 0) {
        return configured;
    }
    struct statvfs vfs {};
    const unsigned long long free =
        ::fstatvfs(folderFd, &vfs) == 0
            ? static_cast<unsigned long long>(vfs.f_bavail) * vfs.f_frsize
            : 0;
    return std::max(free / 2, kSpaceFloorBytes);
}

std::string Mebibytes(unsigned long long bytes) {
    return std::to_string((bytes + (1ull << 20) - 1) >> 20) + " MiB";
}

// A duration for a message, in seconds with one decimal.
std::string Seconds(std::chrono::steady_clock::duration duration) {
    const long long tenths =
        std::chrono::duration_cast<std::chrono::milliseconds>(duration).count() / 100;
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " s";
}

bool IsRegularFile(int folderFd, const std::string& name) {
    struct stat st {};
    return ::fstatat(folderFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode);
}

// True when the file is a whole page image as Ghostscript writes them here: an 8-bit grey TIFF
// whose every strip lies within the file. Ghostscript does not always notice a write that fell
// short.
bool IsWholePageImage(int folderFd, const std::string& name) {
    UniqueFd fd(::openat(folderFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0) {
        return false;
    }
    const TiffOpenOptions options = QuietTiffOptions();
    if (!options) {
        return false;
    }
    // Opened by descriptor through a copy, which libtiff closes with the image.
    const int own = ::fcntl(fd.get(), F_DUPFD_CLOEXEC, 0);
    TIFF* tif = own < 0 ? nullptr : TIFFFdOpenExt(own, name.c_str(), "rm", options.get());
    if (!tif) {
        if (own >= 0) {
            ::close(own);
        }
        return false;
    }
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint16_t bits = 0;
    std::uint16_t samples = 0;
    bool whole = TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width) == 1 &&
                 TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height) == 1 && width > 0 && height > 0 &&
                 TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits) == 1 &&
                 TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples) == 1 && bits == 8 &&
                 samples == 1 && !TIFFIsTiled(tif);
    const auto size = static_cast<std::uint64_t>(st.st_size);
    const std::uint32_t strips = whole ? TIFFNumberOfStrips(tif) : 0;
    whole = whole && strips > 0;
    for (std::uint32_t k = 0; whole && k < strips; ++k) {
        int error = 0;
        const std::uint64_t offset = TIFFGetStrileOffsetWithErr(tif, k, &error);
        const std::uint64_t count = error ? 0 : TIFFGetStrileByteCountWithErr(tif, k, &error);
        whole = !error && count > 0 && offset <= size && count <= size - offset;
    }
    TIFFClose(tif);
    return whole;
}

// Makes the image the user's alone and puts it on disk before anything names it.
int SealFile(int folderFd, const std::string& name) {
    UniqueFd fd(::openat(folderFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (fd.get() < 0) {
        return errno;
    }
    if (::fchmod(fd.get(), 0600) != 0 || ::fsync(fd.get()) != 0) {
        return errno;
    }
    return 0;
}

class JobBuilder {
public:
    JobBuilder(int folderFd, const CaptureRequest& request)
        : folderFd_(folderFd), request_(request) {}

    // Leaves nothing of an unfinished job behind.
    ~JobBuilder() {
        if (finished_) {
            return;
        }
        for (const std::string& name : placed_) {
            ::unlinkat(folderFd_, name.c_str(), 0);
        }
        RemoveTemporaries(folderFd_, request_.jobId);
    }

    // Checks that the job's names are free and clears what earlier runs left.
    CaptureOutcome Prepare() {
        const std::string& id = request_.jobId;
        for (const std::string& name : FolderNames(folderFd_)) {
            if (IsJobOf(name, id)) {
                return Failure(CaptureStatus::Transient,
                               "a job numbered " + id + " still waits in " + request_.folder);
            }
        }
        if (const int error = lock_.Take(folderFd_, id)) {
            return ErrnoFailure("cannot lock the job's files", error);
        }
        RemoveTemporaries(folderFd_, id);
        RemoveStaleTemporaries(folderFd_, id);
        CaptureOutcome ok;
        ok.status = CaptureStatus::Done;
        return ok;
    }

    CaptureOutcome BuildFromImage(int imageFd) {
        if (CaptureOutcome prepared = Prepare(); !prepared.done()) {
            return prepared;
        }
        CaptureOutcome copied = CopyInput(imageFd, folderFd_, TemporaryImage(1, 1), InputKind::Any);
        if (!copied.done()) {
            return copied;
        }
        images_ = {TemporaryImage(1, 1)};
        return PlaceJob();
    }

    CaptureOutcome Build(int pdfFd) {
        const std::string& id = request_.jobId;
        if (CaptureOutcome prepared = Prepare(); !prepared.done()) {
            return prepared;
        }

        const std::string pdfName = ".job_" + id + ".pdf.part";
        // Ghostscript keeps its scratch files here, and -dSAFER lets it reach its temporary
        // folder: so it reaches no other file of the user's, as it would under /tmp.
        const std::string scratchName = GhostscriptFolderName(id);
        if (::mkdirat(folderFd_, scratchName.c_str(), 0700) != 0) {
            return ErrnoFailure("cannot make Ghostscript's temporary folder", errno);
        }
        // Ghostscript starts while the print data still arrives: its own start-up, a good part
        // of its time on a short document, overlaps the filters before this step. It is told
        // which file to render only once the copy is whole and checked.
        const bool countsDocument = CopyDocument();
        const unsigned long long budget = SpaceBudget(folderFd_, request_.spaceLimit);
        PageWriteBack writeBack(folderFd_, ".job_" + id + "_");
        // What Ghostscript prints (the page count among it) goes to a file in its own folder.
        const std::string reportName = scratchName + "/" + kReportName;
        UniqueFd report(::openat(folderFd_, reportName.c_str(),
                                 O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (report.get() < 0) {
            return ErrnoFailure("cannot make Ghostscript's report file", errno);
        }
        // Every renderer starts now, so that all their start-ups overlap the print data's
        // arrival; each is told its share of the pages once they are counted. The first alone
        // reports (the counts) and counts the document as printed.
        std::vector<ChildWithInput> renderers;
        const int wanted = RendererCount();
        for (int part = 1; part <= wanted; ++part) {
            std::optional<ChildWithInput> renderer = StartWithInput(
                RenderArguments(pdfName, part, part == 1 && countsDocument),
                {.workingFolderFd = folderFd_,
                 .environment = GhostscriptEnvironment(request_.folder + "/" + scratchName),
                 .outputFd = part == 1 ? report.get() : -1});
            if (!renderer) {
                break; // the pages are shared among those that did start
            }
            renderers.push_back(std::move(*renderer));
        }
        report = UniqueFd();
        if (renderers.empty()) {
            return Failure(CaptureStatus::Transient,
                           "Ghostscript (" + request_.ghostscript + ") could not be run");
        }
        // Ghostscript counts the document first and ends at once when it is over the limit: that
        // ends the wait for the rest of the print data.
        // Through syscall: Debian 12's glibc declares pidfd_open without C linkage for C++.
        const UniqueFd rendererEnded(
            countsDocument ? static_cast<int>(::syscall(SYS_pidfd_open, renderers.front().pid, 0))
                           : -1);
        const auto documentPages = [&] {
            return countsDocument ? ReportedPages(reportName, kDocumentPagesLine) : -1;
        };
        bool startsAsPdf = false;
        bool overLimit = false;
        CaptureOutcome copied = CopyInput(
            pdfFd, folderFd_, pdfName,
            request_.acceptPostScript ? InputKind::PdfOrPostScript : InputKind::Pdf, &startsAsPdf,
            rendererEnded.get(), [&] { return documentPages() > request_.pageLimit; }, &overLimit);
        // Its only program is this line. A PDF goes to the PDF interpreter itself, which runs
        // nothing of the file as PostScript (its "run" would take a file that begins with "%!"
        // for a program). Only a document the user opened directly may be a program, and the
        // first renderer runs it alone: its pages are known only as they come.
        const int parts = static_cast<int>(renderers.size());
        bool told = !overLimit && copied.done();
        std::vector<pid_t> pids;
        for (int part = 1; part <= parts; ++part) {
            ChildWithInput& renderer = renderers[static_cast<std::size_t>(part - 1)];
            const std::string command = startsAsPdf
                                            ? PdfProgram(PostScriptString(pdfName), part, parts)
                                        : part == 1 ? PostScriptString(pdfName) + " run\n"
                                                    : std::string();
            if (told && !command.empty() && !SendAllBytes(renderer.input.get(), command)) {
                told = false;
            }
            renderer.input = UniqueFd(); // end of its input: Ghostscript ends after the document
            pids.push_back(renderer.pid);
        }
        unsigned long long used = 0;
        int pagesKnown = 0;
        const auto started = std::chrono::steady_clock::now();
        const auto timeAllowed = [&] {
            if (pagesKnown <= 0 && startsAsPdf) {
                pagesKnown = std::max(0, ReportedPages(reportName, kPagesLine));
            }
            return std::chrono::seconds(request_.timeBaseSeconds) +
                   std::chrono::seconds(request_.timePerPageSeconds) *
                       std::max(pagesKnown, CountedImages());
        };
        // The first failure among them is the job's.
        const int status = writeBack.WaitForAll(pids, [&] {
            used = ImagesSize();
            return used <= budget && std::chrono::steady_clock::now() - started <= timeAllowed();
        });
        const auto took = std::chrono::steady_clock::now() - started;
        imagesUnderWay_ = writeBack.watching();
        // A document over the limit never makes a job, whatever the print data holds.
        if (const int pages = documentPages(); pages > request_.pageLimit) {
            return TooManyPages(pages);
        }
        if (!copied.done()) {
            return copied;
        }
        // Also what a renderer quicker than the checks left.
        used = std::max(used, ImagesSize());
        if (used > budget) {
            return Failure(CaptureStatus::Permanent,
                           "the pages rendered so far take " + Mebibytes(used) + ", " +
                               Mebibytes(used - budget) + " more than the " + Mebibytes(budget) +
                               " a job may use of the disk holding " + request_.folder +
                               " (half its free space, at least " + Mebibytes(kSpaceFloorBytes) +
                               ")");
        }
        if (const auto allowed = timeAllowed(); took > allowed) {
            return Failure(CaptureStatus::Permanent,
                           "rendering was stopped after " + Seconds(took) + ", " +
                               Seconds(took - allowed) + " more than the " + Seconds(allowed) +
                               " the job may take (" + std::to_string(request_.timeBaseSeconds) +
                               " s and " + std::to_string(request_.timePerPageSeconds) +
                               " s a page)");
        }
        if (told && status == 0 && startsAsPdf) {
            const int pages = ReportedPages(reportName, kPagesLine);
            if (pages < 0) {
                return Failure(CaptureStatus::Permanent,
                               "Ghostscript could not count the document's pages");
            }
            if (pages > request_.pageLimit) {
                return TooManyPages(pages);
            }
        }
        CaptureOutcome rendered = CheckRender(told ? status : -1, parts);
        if (!rendered.done()) {
            return rendered;
        }
        ::unlinkat(folderFd_, pdfName.c_str(), 0);
        ::unlinkat(folderFd_, DocumentName(id).c_str(), 0);
        RemoveEntry(folderFd_, scratchName);
        return PlaceJob();
    }

private:
    // The program for a PDF: it counts the pages first and prints the count, and renders them
    // only when there are no more than the limit allows. When a page is larger than A3 (either
    // way round) every page is scaled to fit A4, the fax page, rather than rendered at its own
    // size; other documents render at their pages' own sizes. Of parts renderers, this one
    // renders the part-th of as many even runs of pages as the document fills with at least
    // kPagesPerRenderer each (at least one run; a portfolio, whose documents are rendered one
    // after the other, is one run), and nothing when there are fewer runs. The runs keep the
    // pages' order, part after part.
    std::string PdfProgram(const std::string& file, int part, int parts) const {
        const std::string index = std::to_string(part - 1);
        const std::string most = std::to_string(parts);
        return std::string(kLargePage) + file + " (r) file runpdfbegin pdfpagecount dup dup (" +
               kPagesLine + ") print = flush " + std::to_string(request_.pageLimit) +
               " gt { quit } if false 1 1 pdfpagecount { pdfgetpage large-page or } for "
               "/PDFInfo where { /PDFInfo get dup type /dicttype eq { /Collection known } "
               "{ pop false } ifelse } { false } ifelse runpdfend "
               "/kestro-portfolio exch def "
               "{ /PDFFitPage true def << /PageSize [595 842] >> setpagedevice "
               "/FIXEDMEDIA true def } if /kestro-pages exch def "
               "/kestro-runs kestro-portfolio { 1 } { kestro-pages " +
               std::to_string(kPagesPerRenderer) + " idiv dup " + most + " gt { pop " + most +
               " } if dup 1 lt { pop 1 } if } ifelse def " + index +
               " kestro-runs ge { quit } if kestro-runs 1 gt { /FirstPage " + index +
               " kestro-pages mul kestro-runs idiv 1 add def /LastPage " + index +
               " 1 add kestro-pages mul kestro-runs idiv def } if " + file + " (r) file runpdf\n";
    }

    // How many Ghostscript processes may share the job's pages.
    int RendererCount() const {
        if (request_.renderers > 0) {
            return std::min(request_.renderers, kMostRenderers);
        }
        cpu_set_t usable;
        CPU_ZERO(&usable);
        const int processors =
            ::sched_getaffinity(0, sizeof usable, &usable) == 0 ? CPU_COUNT(&usable) : 1;
        return std::clamp(processors, 1, kMostRenderers);
    }

    // The page images begun so far, by every renderer.
    int CountedImages() const {
        int count = 0;
        const std::string prefix = ".job_" + request_.jobId + "_";
        for (const std::string& name : FolderNames(folderFd_)) {
            if (name.starts_with(prefix) && name.ends_with(".part") &&
                IsRegularFile(folderFd_, name)) {
                ++count;
            }
        }
        return count;
    }

    // The bytes the job's page images take so far.
    unsigned long long ImagesSize() const {
        unsigned long long total = 0;
        const std::string prefix = ".job_" + request_.jobId + "_";
        for (const std::string& name : FolderNames(folderFd_)) {
            struct stat st {};
            if (name.starts_with(prefix) && name.ends_with(".part") &&
                ::fstatat(folderFd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                S_ISREG(st.st_mode)) {
                total += static_cast<unsigned long long>(st.st_size);
            }
        }
        return total;
    }

    // The page count Ghostscript printed on the line that starts so, or -1.
    int ReportedPages(const std::string& reportName, std::string_view line) const {
        UniqueFd fd(::openat(folderFd_, reportName.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        // Warnings about a repaired file may come before the count.
        std::string buffer(1 << 16, '\0');
        const ssize_t got = fd.get() < 0 ? -1 : ::pread(fd.get(), buffer.data(), buffer.size(), 0);
        if (got <= 0) {
            return -1;
        }
        const std::string_view text(buffer.data(), static_cast<std::size_t>(got));
        const std::size_t at = text.find(line);
        if (at == std::string_view::npos) {
            return -1;
        }
        const std::size_t from = at + line.size();
        const std::size_t end = text.find('\n', from);
        const std::string_view digits =
            text.substr(from, end == std::string_view::npos ? 0 : end - from);
        return IsDecimal(digits) && digits.size() <= 9 ? std::stoi(std::string(digits)) : -1;
    }

    CaptureOutcome TooManyPages(int pages) const {
        return Failure(CaptureStatus::Permanent,
                       "the document has " + std::to_string(pages) + " pages, " +
                           std::to_string(pages - request_.pageLimit) + " more than the " +
                           std::to_string(request_.pageLimit) + " pages a fax may have");
    }

    // Ghostscript reads its program from standard input, after the one that counts the job's
    // document when there is one: it runs that one at once, while it still waits for the rest
    // (it runs nothing of its standard input before its end). -dSAFER lets it read no file but
    // the print data's copy and the document's (and its own resources), and write none but the
    // page images and those in its temporary folder.
    std::vector<std::string> RenderArguments(const std::string& pdfName, int part,
                                             bool countsDocument) const {
        std::vector<std::string> arguments = {
            request_.ghostscript,
            "-q",
            "-dSAFER",
            "-dBATCH",
            "-dNOPAUSE",
            // Without it a page that cannot be drawn or written (a full disk) is only left out.
            "-dPDFSTOPONERROR",
            // Grey TIFF pages in PackBits: a page of text takes a fiftieth of its raw bytes,
            // which every job writes to disk and syncs, and costs little to make or read.
            "-sDEVICE=tiffgray",
            "-sCompression=pack",
            request_.resolution == CaptureResolution::Fax204 ? "-r204x196" : "-r200",
            "--permit-file-read=" + pdfName,
            "-sOutputFile=.job_" + request_.jobId + "_" + std::to_string(part) + "_%d.part",
        };
        if (countsDocument) {
            arguments.push_back("--permit-file-read=" + DocumentName(request_.jobId));
            arguments.push_back("-c");
            arguments.push_back(DocumentProgram());
        }
        arguments.push_back("-");
        return arguments;
    }

    // Copies the job's document as printed (when the request has one that is a PDF from its
    // first byte) for Ghostscript to count its pages before anything else; false when there is
    // none to count, and the print data's own count decides alone.
    bool CopyDocument() {
        char header[5] = {};
        if (request_.documentFd < 0 ||
            ::pread(request_.documentFd, header, sizeof header, 0) != sizeof header ||
            std::string_view(header, sizeof header) != "%PDF-") {
            return false;
        }
        const std::string documentName = DocumentName(request_.jobId);
        if (!CopyInput(request_.documentFd, folderFd_, documentName, InputKind::Pdf).done()) {
            ::unlinkat(folderFd_, documentName.c_str(), 0);
            return false;
        }
        return true;
    }

    // Ghostscript's first program when it counts the document: it prints the page count (-1 for
    // a document it cannot count, which then changes nothing for what follows) and ends
    // Ghostscript when there are more pages than the limit allows.
    std::string DocumentProgram() const {
        return "/kestro-dicts countdictstack def { " +
               PostScriptString(DocumentName(request_.jobId)) +
               " (r) file runpdfbegin pdfpagecount runpdfend } stopped { clear { countdictstack "
               "kestro-dicts gt { end } { exit } ifelse } loop -1 } if dup (" +
               kDocumentPagesLine + ") print = flush " + std::to_string(request_.pageLimit) +
               " gt { quit } if";
    }

    // Judges Ghostscript's run by its exit status (-1: could not be run or told) and the images
    // its parts renderers left, which it takes in the pages' order.
    CaptureOutcome CheckRender(int status, int parts) {
        if (status < 0) {
            return Failure(CaptureStatus::Transient,
                           "Ghostscript (" + request_.ghostscript + ") could not be run");
        }
        if (status != 0) {
            if (LowOnSpace(folderFd_)) {
                return Failure(CaptureStatus::Transient,
                               "the disk holding " + request_.folder + " is full");
            }
            return Failure(CaptureStatus::Permanent,
                           "Ghostscript could not render the document (exit status " +
                               std::to_string(status) + ")");
        }
        for (int part = 1; part <= parts; ++part) {
            for (int k = 1; IsRegularFile(folderFd_, TemporaryImage(part, k)); ++k) {
                images_.push_back(TemporaryImage(part, k));
            }
        }
        const int pages = static_cast<int>(images_.size());
        if (pages == 0) {
            return Failure(CaptureStatus::Permanent, "the document has no pages");
        }
        if (pages > request_.pageLimit) {
            return TooManyPages(pages);
        }
        for (int k = 1; k <= pages; ++k) {
            if (!IsWholePageImage(folderFd_, images_[static_cast<std::size_t>(k - 1)])) {
                return LowOnSpace(folderFd_)
                           ? Failure(CaptureStatus::Transient,
                                     "the disk holding " + request_.folder + " is full")
                           : Failure(CaptureStatus::Permanent,
                                     "page " + std::to_string(k) + " was not rendered whole");
            }
        }
        CaptureOutcome ok;
        ok.status = CaptureStatus::Done;
        return ok;
    }

    CaptureOutcome PlaceJob() {
        const std::string& id = request_.jobId;
        std::vector<JobImage> images;
        // Images not yet started on their way to disk (no folder watch, or a picture copied
        // in) are started together, so that their writes overlap.
        const int pages = static_cast<int>(images_.size());
        for (int k = 1; !imagesUnderWay_ && k <= pages; ++k) {
            StartWriteBack(folderFd_, images_[static_cast<std::size_t>(k - 1)]);
        }
        for (int k = 1; k <= pages; ++k) {
            const std::string name = JobImageName(id, k);
            const std::string& temporary = images_[static_cast<std::size_t>(k - 1)];
            if (int error = SealFile(folderFd_, temporary)) {
                return ErrnoFailure("cannot store page " + std::to_string(k), error);
            }
            if (int error = MoveIntoPlace(folderFd_, temporary, name)) {
                return ErrnoFailure("cannot name page " + std::to_string(k), error);
            }
            placed_.push_back(name);
            images.push_back({request_.folder + "/" + name, 1});
            if (request_.pageDone) {
                request_.pageDone(k);
            }
        }
        const std::string jobName = JobFileName(SafeJobTitle(request_.title), id);
        const std::string temporary = "." + jobName + ".part";
        const std::string bytes = JobFileBytes(images);
        {
            UniqueFd out(::openat(folderFd_, temporary.c_str(),
                                  O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
            if (out.get() < 0) {
                return ErrnoFailure("cannot create the job file", errno);
            }
            if (::fchmod(out.get(), 0600) != 0 || !WriteAllBytes(out.get(), bytes) ||
                ::fsync(out.get()) != 0) {
                return ErrnoFailure("cannot write the job file", errno);
            }
        }
        if (int error = MoveIntoPlace(folderFd_, temporary, jobName)) {
            return ErrnoFailure("cannot name the job file", error);
        }
        placed_.push_back(jobName);
        // The renames themselves must survive a crash too.
        if (::fsync(folderFd_) != 0) {
            return ErrnoFailure("cannot store the job's folder", errno);
        }
        finished_ = true;
        CaptureOutcome outcome;
        outcome.status = CaptureStatus::Done;
        outcome.jobFile = request_.folder + "/" + jobName;
        outcome.pages = pages;
        return outcome;
    }

    // The k-th page image of the part-th renderer.
    std::string TemporaryImage(int part, int k) const {
        return ".job_" + request_.jobId + "_" + std::to_string(part) + "_" + std::to_string(k) +
               ".part";
    }

    int folderFd_;
    const CaptureRequest& request_;
    // Held until the destructor has cleared the job's temporaries.
    JobLock lock_;
    // The page images in the pages' order, under their temporary names.
    std::vector<std::string> images_;
    bool imagesUnderWay_ = false;
    std::vector<std::string> placed_;
    bool finished_ = false;
};

// A page image already named for the job: "job_<id>_<k>".
bool IsPlacedImageOf(const std::string& name, const std::string& jobId) {
    const std::string prefix = "job_" + jobId + "_";
    return name.starts_with(prefix) && IsDecimal(std::string_view(name).substr(prefix.size()));
}

} // namespace

namespace {

// Checks the request and runs build on a JobBuilder for its folder.
template <typename Build>
CaptureOutcome WithJobBuilder(const CaptureRequest& request, Build build) {
    if (!IsFitFolder(request.folder)) {
        return Failure(CaptureStatus::Permanent,
                       "the job folder must be an absolute path without '.': " + request.folder);
    }
    if (!IsDecimal(request.jobId)) {
        return Failure(CaptureStatus::Permanent, "the job id must be a decimal number");
    }
    if (request.ghostscript.empty() || request.ghostscript.front() != '/') {
        return Failure(CaptureStatus::Permanent, "Ghostscript must be named by an absolute path");
    }
    std::string folder = request.folder;
    while (folder.size() > 1 && folder.back() == '/') {
        folder.pop_back();
    }
    CaptureRequest normal = request;
    normal.folder = folder;
    UniqueFd own(request.folderFd < 0
                     ? ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)
                     : -1);
    const int folderFd = request.folderFd < 0 ? own.get() : request.folderFd;
    if (folderFd < 0) {
        return ErrnoFailure("cannot open " + folder, errno);
    }
    JobBuilder builder(folderFd, normal);
    return build(builder);
}

} // namespace

CaptureOutcome CapturePdf(int pdfFd, const CaptureRequest& request) {
    return WithJobBuilder(request, [pdfFd](JobBuilder& builder) { return builder.Build(pdfFd); });
}

CaptureOutcome CaptureImage(int imageFd, const CaptureRequest& request) {
    return WithJobBuilder(
        request, [imageFd](JobBuilder& builder) { return builder.BuildFromImage(imageFd); });
}

CaptureOutcome CapturePdfFile(const std::string& pdfPath, const CaptureRequest& request) {
    UniqueFd pdf(::open(pdfPath.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (pdf.get() < 0) {
        return ErrnoFailure("cannot open " + pdfPath, errno);
    }
    return CapturePdf(pdf.get(), request);
}

void ClearUnfinishedJob(int folderFd, const std::string& jobId) {
    if (folderFd < 0 || !IsDecimal(jobId) || !RemoveUnlockedTemporaries(folderFd, jobId)) {
        return;
    }
    const std::vector<std::string> names = FolderNames(folderFd);
    if (std::none_of(names.begin(), names.end(), [&jobId](const std::string& name) {
            return IsJobOf(name, jobId) && !IsPlacedImageOf(name, jobId);
        })) {
        // Images named already, but no job file lists them: the job was stopped while placing
        // them.
        for (const std::string& name : names) {
            if (IsPlacedImageOf(name, jobId)) {
                ::unlinkat(folderFd, name.c_str(), 0);
            }
        }
    }
}

} // namespace lumi::capture
