/*
 * Helpers for the capture tests: temporary folders that delete themselves, test PDFs made by
 * running Ghostscript on generated PostScript, sorted folder listings and lstat facts, test
 * accounts created under a lock, and a runner that forks a program with redirected standard
 * streams. The runner can optionally switch the child to another identity and leave a SIGTERM
 * pending, then collects its exit code and both outputs.
 */
#include "capture_test_support.h"

#include "platform/child_process.h"

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <pwd.h>
#include <sstream>
#include <stdexcept>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace lumi::test {

// mkdtemp creates the folder with mode 0700; the chmod widens it to 0755 so other accounts can
// enter and list it.
CaptureFolder::CaptureFolder() {
    char pattern[] = "/tmp/lumidesk-capture-XXXXXX";
    if (!::mkdtemp(pattern)) {
        throw std::runtime_error("mkdtemp failed");
    }
    path_ = pattern;
    ::chmod(path_.c_str(), 0755);
}

// Errors are swallowed because a destructor must not throw.
CaptureFolder::~CaptureFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

// Writes an A4 page (595 by 842 points) for each number from 1 to pages, each showing "Page n" and
// a filled square, then has Ghostscript turn that into the PDF.
void MakePdf(const std::string& path, int pages) {
    const std::string source = path + ".ps";
    {
        std::ofstream ps(source);
        ps << "%!PS\n<< /PageSize [595 842] >> setpagedevice\n"
              "/Helvetica findfont 36 scalefont setfont\n"
           << "1 1 " << pages
           << " { /n exch def 72 720 moveto (Page ) show n 4 string cvs show\n"
              "  100 100 200 200 rectfill showpage } for\n";
    }
    const int status = RunHiddenAndWait({"/usr/bin/gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE",
                                         "-sDEVICE=pdfwrite", "-sOutputFile=" + path, source});
    // The PostScript source is removed before a failure is thrown, so no .ps file is left beside
    // the PDF.
    std::filesystem::remove(source);
    if (status != 0) {
        throw std::runtime_error("Ghostscript could not make the test PDF");
    }
}

void MakeNoisyPdf(const std::string& path, int pages) {
    const std::string source = path + ".ps";
    {
        // A picture of half the page's resolution, drawn over the whole page: at 200 dpi every
        // sample covers about two pixels each way, which no run-length coding shortens.
        constexpr int kWidth = 827;
        constexpr int kHeight = 1170;
        std::ofstream ps(source, std::ios::binary);
        ps << "%!PS\n<< /PageSize [595 842] >> setpagedevice\n";
        // A fixed xorshift32 seed makes every run produce the same bytes; the seed must be
        // nonzero, since zero would stay zero.
        std::uint32_t state = 2463534242u;
        // One 8-bit grey sample per image cell: 827 × 1170 = 967,590 bytes, refilled for each page
        // so the pages differ.
        std::string samples(std::size_t{kWidth} * kHeight, '\0');
        for (int page = 0; page < pages; ++page) {
            for (char& sample : samples) {
                state ^= state << 13;
                state ^= state >> 17;
                state ^= state << 5;
                sample = static_cast<char>(state >> 24);
            }
            // The matrix [w 0 0 -h 0 h] draws rows from the top down, and the raw samples follow
            // "currentfile image" directly, which is why the stream is opened in binary mode.
            ps << "gsave 595 842 scale " << kWidth << ' ' << kHeight << " 8 [" << kWidth << " 0 0 -"
               << kHeight << " 0 " << kHeight << "] currentfile image\n"
               << samples << "\ngrestore showpage\n";
        }
    }
    const int status = RunHiddenAndWait({"/usr/bin/gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE",
                                         "-sDEVICE=pdfwrite", "-sOutputFile=" + path, source});
    std::filesystem::remove(source);
    if (status != 0) {
        throw std::runtime_error("Ghostscript could not make the test PDF");
    }
}

// directory_iterator gives no set order, so the names are sorted to compare stably; it throws if
// the folder is missing.
std::vector<std::string> FolderNames(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// lstat reports a symlink itself rather than its target; if the call fails, the default FileFacts
// is returned.
FileFacts Facts(const std::string& path) {
    struct stat st {};
    FileFacts facts;
    if (::lstat(path.c_str(), &st) == 0) {
        facts.owner = st.st_uid;
        // 07777 keeps the permission bits together with the setuid, setgid and sticky bits.
        facts.mode = st.st_mode & 07777;
        facts.directory = S_ISDIR(st.st_mode);
        facts.symlink = S_ISLNK(st.st_mode);
    }
    return facts;
}

uid_t EnsureTestUser(const std::string& name) {
    if (const passwd* found = ::getpwnam(name.c_str())) {
        // An existing account with a uid below 1000 yields 0 rather than that system account's
        // uid.
        return found->pw_uid >= 1000 ? found->pw_uid : 0;
    }
    // Tests running at the same time add and remove accounts: the account files are changed by
    // one of them at a time, or an account added meanwhile may be written away again.
    const int lock =
        ::open("/tmp/lumidesk-test-accounts.lock", O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    // If the lock file cannot be opened, the account is added without the lock.
    if (lock >= 0) {
        ::flock(lock, LOCK_EX);
    }
    // Checked again under the lock, since another test may have added the account while this one
    // waited.
    if (::getpwnam(name.c_str()) == nullptr) {
        RunHiddenAndWait({"/usr/sbin/useradd", "--no-create-home", "--no-user-group", "--shell",
                          "/usr/sbin/nologin", "-K", "UID_MIN=1000", name});
    }
    // Closing the descriptor releases the flock.
    if (lock >= 0) {
        ::close(lock);
    }
    const passwd* made = ::getpwnam(name.c_str());
    return made && made->pw_uid >= 1000 ? made->pw_uid : 0;
}

namespace {

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

// argv[0] must be a full path because execve does not search PATH, and environment replaces the
// child's whole environment. Output goes to files in a temporary folder that is deleted once both
// have been read.
ProgramRun RunProgram(const std::vector<std::string>& arguments,
                      const std::vector<std::string>& environment, const std::string& inputPath,
                      const ChildStart& start) {
    CaptureFolder outputs;
    const std::string outPath = outputs.path() + "/out";
    const std::string errPath = outputs.path() + "/err";
    // These pointers point into arguments' strings, which outlive the fork and execve.
    std::vector<char*> argv;
    for (const auto& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const auto& variable : environment) {
        envp.push_back(const_cast<char*>(variable.c_str()));
    }
    envp.push_back(nullptr);
    ProgramRun run;
    const pid_t pid = ::fork();
    if (pid == 0) {
        // An empty inputPath gives the child /dev/null as standard input.
        const int in = ::open(inputPath.empty() ? "/dev/null" : inputPath.c_str(), O_RDONLY);
        const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // Exit code 126 marks a failed setup in the child and 127 a failed execve, so both differ
        // from the program's own codes.
        if (in < 0 || out < 0 || err < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 ||
            ::dup2(err, 2) < 0) {
            ::_exit(126);
        }
        // A uid of -1 keeps the current identity. Groups and gid are set before setuid, because
        // once the uid is dropped the process may no longer change them.
        if (start.uid != static_cast<uid_t>(-1) &&
            (::setgroups(0, nullptr) != 0 || ::setgid(start.gid) != 0 ||
             ::setuid(start.uid) != 0)) {
            ::_exit(126);
        }
        if (start.terminatePending) {
            // Blocked signals and a pending one both survive execve.
            sigset_t terminate;
            ::sigemptyset(&terminate);
            ::sigaddset(&terminate, SIGTERM);
            ::sigprocmask(SIG_BLOCK, &terminate, nullptr);
            ::raise(SIGTERM);
        }
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    int status = 0;
    // exitCode is set only on a normal exit; a failed fork or a death by signal leaves
    // ProgramRun's default.
    if (pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status)) {
        run.exitCode = WEXITSTATUS(status);
    }
    run.out = ReadAll(outPath);
    run.err = ReadAll(errPath);
    return run;
}

} // namespace lumi::test
