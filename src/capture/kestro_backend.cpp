// kestro: the CUPS backend of the Lumidesk fax printer. CUPS runs it as root with the job's
// PDF; it renders the pages as the printing user into that user's spool folder, where the
// session agent finds the job. It never reaches into a desktop session. A PDF of more pages than
// the queue allows is counted from the job's document itself, as the user, while CUPS's filters
// still work on it: the queue, which runs one job at a time, is not held for them.
#include "capture/pdf_capture.h"
#include "capture/print_account.h"
#include "capture/print_options.h"
#include "capture/spool_folder.h"
#include "capture/spooled_document.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace lumi::capture;

// Exit codes CUPS reads from a backend.
constexpr int kBackendOk = 0;
constexpr int kBackendFailed = 1;
constexpr int kBackendHold = 3;
constexpr int kBackendStop = 4;
constexpr int kBackendCancel = 5;

// The signals the parent waits for: a cancel from CUPS and the renderer's end. They stay
// blocked in the parent and are taken by sigwaitinfo, so none can slip in between a check and
// the wait.
sigset_t WaitedSignals() {
    sigset_t set;
    ::sigemptyset(&set);
    ::sigaddset(&set, SIGTERM);
    ::sigaddset(&set, SIGCHLD);
    return set;
}

void OnChild(int) {}

int Refuse(int code, const std::string& message) {
    std::fprintf(stderr, "ERROR: %s\n", message.c_str());
    return code;
}

bool IsDecimal(const std::string& text) {
    return !text.empty() && text.size() <= 10 &&
           text.find_first_not_of("0123456789") == std::string::npos;
}

// The job's document as printed, opened while still root (the print system's files are not the
// user's to read), for a job whose pages may be counted from it while the filters still make
// the print data: a job of the filters (no file argument), its document a PDF, its options
// keeping the page count. -1 for any other job, or when the document cannot be had.
int OpenDocumentToCount(int argc, char** argv) {
    const char* type = std::getenv("CONTENT_TYPE");
    const char* requestRoot = std::getenv("CUPS_REQUESTROOT");
    if (argc != 6 || !type || std::string_view(type) != "application/pdf" || !requestRoot ||
        !OptionsKeepPageCount(argv[5])) {
        return -1;
    }
    const auto path = SpooledDocumentPath(requestRoot, argv[1]);
    return path ? OpenSpooledDocument(*path) : -1;
}

// Whether the process, a child of the scheduler, writes into the pipe of that name.
bool WritesInto(pid_t pid, pid_t scheduler, const std::string& pipeName) {
    const std::string process = "/proc/" + std::to_string(pid);
    char stat[512] = {};
    const int statFd = ::open((process + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
    const ssize_t got = statFd < 0 ? -1 : ::read(statFd, stat, sizeof stat - 1);
    if (statFd >= 0) {
        ::close(statFd);
    }
    // "pid (name) state ppid ...": the name may hold anything but ends at the last ')'.
    const std::string_view fields(stat, got > 0 ? static_cast<std::size_t>(got) : 0);
    const std::size_t nameEnd = fields.rfind(')');
    if (nameEnd == std::string_view::npos || nameEnd + 4 > fields.size() ||
        std::atoi(std::string(fields.substr(nameEnd + 4)).c_str()) != scheduler) {
        return false;
    }
    DIR* fds = ::opendir((process + "/fd").c_str());
    if (!fds) {
        return false;
    }
    bool writes = false;
    while (const dirent* entry = ::readdir(fds)) {
        char target[64] = {};
        if (entry->d_name[0] == '.' ||
            ::readlinkat(::dirfd(fds), entry->d_name, target, sizeof target - 1) < 0 ||
            pipeName != target) {
            continue;
        }
        // The write end: "flags:" in octal with O_WRONLY (1) set.
        char info[256] = {};
        const int infoFd =
            ::open((process + "/fdinfo/" + entry->d_name).c_str(), O_RDONLY | O_CLOEXEC);
        const ssize_t taken = infoFd < 0 ? -1 : ::read(infoFd, info, sizeof info - 1);
        if (infoFd >= 0) {
            ::close(infoFd);
        }
        const char* flags = taken > 0 ? std::strstr(info, "flags:") : nullptr;
        if (flags && (std::strtoul(flags + 6, nullptr, 8) & O_ACCMODE) == O_WRONLY) {
            writes = true;
            break;
        }
    }
    ::closedir(fds);
    return writes;
}

// Stops the filter that still makes the print data of a job refused before it was read: CUPS
// starts a queue's next job only once every process of this one has ended, and the filter (CUPS's
// pdftopdf) would otherwise work through the whole of a long document that nobody reads. It is
// the process the scheduler started beside this one that holds the other end of this backend's
// input pipe; a process that cannot be told for it is left alone.
void StopPrintDataWriter() {
    struct stat input {};
    if (::fstat(STDIN_FILENO, &input) != 0 || !S_ISFIFO(input.st_mode)) {
        return;
    }
    const std::string pipeName = "pipe:[" + std::to_string(input.st_ino) + "]";
    const pid_t self = ::getpid();
    const pid_t scheduler = ::getppid();
    DIR* proc = ::opendir("/proc");
    if (!proc) {
        return;
    }
    while (const dirent* entry = ::readdir(proc)) {
        const std::string name = entry->d_name;
        if (!IsDecimal(name)) {
            continue;
        }
        const pid_t pid = static_cast<pid_t>(std::stol(name));
        if (pid == self || pid == scheduler || pid <= 1) {
            continue;
        }
        // Held first, so that the signal reaches the process that was checked and no other
        // that took its number meanwhile.
        const int handle = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
        if (handle >= 0 && WritesInto(pid, scheduler, pipeName)) {
            ::syscall(SYS_pidfd_send_signal, handle, SIGTERM, nullptr, 0);
        }
        if (handle >= 0) {
            ::close(handle);
        }
    }
    ::closedir(proc);
}

// Runs in the forked child, already as the printing user.
int RenderAsUser(int pdfFd, int documentFd, const UserFolder& folder, const std::string& jobId,
                 const std::string& title, const std::string& options, int pageLimit) {
    ::umask(077);
    CaptureRequest request;
    request.folder = folder.path;
    request.folderFd = folder.fd;
    request.jobId = jobId;
    request.title = title;
    request.resolution = ResolutionFromOptions(options);
    request.pageLimit = pageLimit;
    request.documentFd = documentFd;
    // A backstop beside the capture's own clock, inherited by Ghostscript: the processor time
    // of the longest job the page limit allows.
    const rlim_t cpuSeconds =
        static_cast<rlim_t>(request.timeBaseSeconds) +
        static_cast<rlim_t>(request.timePerPageSeconds) * static_cast<rlim_t>(pageLimit);
    const rlimit cpu{cpuSeconds, cpuSeconds + 10};
    ::setrlimit(RLIMIT_CPU, &cpu);
    // Progress only: pdftopdf, the last filter before this backend, already reports every
    // page for CUPS's page accounting, so PAGE: lines here would count each page twice.
    request.pageDone = [](int page) {
        std::fprintf(stderr, "INFO: Page %d ready\n", page);
        std::fflush(stderr);
    };
    std::fprintf(stderr, "INFO: Rendering the pages\n");
    std::fflush(stderr);
    const CaptureOutcome outcome = CapturePdf(pdfFd, request);
    switch (outcome.status) {
    case CaptureStatus::Done:
        std::fprintf(stderr, "INFO: %d page(s) ready for faxing\n", outcome.pages);
        return kBackendOk;
    case CaptureStatus::Transient:
        return Refuse(kBackendHold, outcome.message);
    case CaptureStatus::Permanent:
        break;
    }
    return Refuse(kBackendCancel, outcome.message);
}

// Removes what a stopped renderer left, as the printing user: only in that user's folder,
// following no link.
void ClearAfterRenderer(const PrintAccount& account, bool asRoot, const UserFolder& folder,
                        const std::string& jobId) {
    std::fflush(stderr);
    const pid_t cleaner = ::fork();
    if (cleaner == 0) {
        if (asRoot && !DropToAccount(account)) {
            std::_Exit(kBackendFailed);
        }
        ClearUnfinishedJob(folder.fd, jobId);
        std::_Exit(kBackendOk);
    }
    int ignored = 0;
    while (cleaner > 0 && ::waitpid(cleaner, &ignored, 0) < 0 && errno == EINTR) {
    }
}

int RunJob(int argc, char** argv) {
    const std::string jobId = argv[1];
    if (!IsDecimal(jobId)) {
        return Refuse(kBackendCancel, "the job id \"" + jobId + "\" is not a number");
    }
    int pdfFd = STDIN_FILENO;
    if (argc == 7) {
        // Opened while still root: CUPS's spool files are not the user's to read.
        pdfFd = ::open(argv[6], O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (pdfFd < 0) {
            return Refuse(kBackendCancel, std::string("cannot open the print file ") + argv[6]);
        }
    }
    const auto settings = SettingsFromDeviceUri(std::getenv("DEVICE_URI"));
    if (!settings) {
        return Refuse(kBackendStop, "the device URI must be kestro: or kestro:/absolute/path "
                                    "(letters, digits, '_', '-' only), optionally followed by "
                                    "?pages=N (the most pages of a job, 1 to 999999)");
    }
    const auto account = FindPrintAccount(argv[2]);
    if (!account) {
        return Refuse(kBackendCancel, std::string("the user \"") + argv[2] +
                                          "\" has no personal account here to receive faxes");
    }
    const bool asRoot = ::geteuid() == 0;
    if (!asRoot && account->uid != ::getuid()) {
        return Refuse(kBackendCancel,
                      "not running as root, so only jobs of the own user are taken");
    }
    const UserFolder folder = OpenUserFolder(settings->root, account->uid, account->gid, asRoot);
    if (folder.fd < 0) {
        // A spool root that is wrong would fail every user's job: the queue stops with the
        // message and the jobs wait until an administrator puts the root right.
        return Refuse(folder.rootWrong   ? kBackendStop
                      : folder.transient ? kBackendHold
                                         : kBackendCancel,
                      folder.error);
    }

    const int documentFd = OpenDocumentToCount(argc, argv);

    // Ghostscript, should it outlive the renderer, comes to this process, which then waits for
    // it to end before it clears the job's files.
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    std::fflush(stderr);
    const pid_t child = ::fork();
    if (child < 0) {
        return Refuse(kBackendHold, "cannot start the renderer");
    }
    if (child > 0 && documentFd >= 0) {
        ::close(documentFd);
    }
    // The renderer leads a process group of its own, so that a cancel reaches Ghostscript too;
    // set on both sides of the fork, so that it holds before a cancel can arrive.
    ::setpgid(child == 0 ? 0 : child, 0);
    if (child == 0) {
        ::signal(SIGTERM, SIG_DFL);
        ::signal(SIGCHLD, SIG_DFL);
        const sigset_t waited = WaitedSignals();
        ::sigprocmask(SIG_UNBLOCK, &waited, nullptr);
        if (asRoot && !DropToAccount(*account)) {
            std::fprintf(stderr, "ERROR: cannot take the identity of %s\n", account->name.c_str());
            std::_Exit(kBackendCancel);
        }
        // Ghostscript must take no options or library paths from the job's environment, nor
        // CUPS's private temporary folder (the capture gives it a folder of the job's own).
        ::clearenv();
        ::setenv("PATH", "/usr/bin:/bin", 1);
        ::setenv("LC_ALL", "C", 1);
        const std::string options = argv[5];
        std::fflush(stderr);
        std::_Exit(
            RenderAsUser(pdfFd, documentFd, folder, jobId, argv[3], options, settings->pageLimit));
    }
    int status = 0;
    bool cancelled = false;
    bool rendererEnded = false;
    const sigset_t waited = WaitedSignals();
    for (;;) {
        const int signal = ::sigwaitinfo(&waited, nullptr);
        if (signal == SIGTERM && !cancelled) {
            // A cancelled job: the renderer and its Ghostscript go too, and what they had begun
            // is cleared once they have ended.
            ::kill(-child, SIGTERM);
            cancelled = true;
            continue;
        }
        // Reaps the renderer and whatever of its group it left to this process.
        pid_t ended = 0;
        int endedStatus = 0;
        while ((ended = ::waitpid(-1, &endedStatus, WNOHANG)) > 0) {
            if (ended == child) {
                status = endedStatus;
                rendererEnded = true;
            }
        }
        if (ended < 0 && errno == ECHILD) {
            if (!rendererEnded) {
                return Refuse(kBackendHold, "lost the renderer");
            }
            break;
        }
        if (rendererEnded) {
            // A Ghostscript that outlived its renderer must not write on after the clean-up.
            ::kill(-child, SIGKILL);
        }
    }
    if (cancelled || !WIFEXITED(status)) {
        ClearAfterRenderer(*account, asRoot, folder, jobId);
    }
    if (cancelled) {
        std::fprintf(stderr, "INFO: Cancelled\n");
        return kBackendOk; // CUPS no longer waits for an answer
    }
    if (WIFEXITED(status)) {
        const int code = WEXITSTATUS(status);
        if (code != kBackendOk && argc == 6) {
            StopPrintDataWriter();
        }
        return code == kBackendOk || code == kBackendHold || code == kBackendCancel
                   ? code
                   : Refuse(kBackendHold, "the renderer ended unexpectedly");
    }
    return Refuse(kBackendHold, "the renderer ended by signal " + std::to_string(WTERMSIG(status)));
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 1) {
        std::printf("direct kestro \"Lumidesk Kestro\" \"Lumidesk fax printer\"\n");
        return kBackendOk;
    }
    if (argc != 6 && argc != 7) {
        std::fprintf(stderr, "Usage: %s job-id user title copies options [file]\n", argv[0]);
        return kBackendFailed;
    }
    // A handler, so that the renderer's end is kept pending rather than dropped as ignored.
    struct sigaction action {};
    action.sa_handler = OnChild;
    ::sigaction(SIGCHLD, &action, nullptr);
    const sigset_t waited = WaitedSignals();
    ::sigprocmask(SIG_BLOCK, &waited, nullptr);
    return RunJob(argc, argv);
}
