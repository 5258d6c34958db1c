/*
 * Runs the kestro backend program the way CUPS does, with job id, user, title, copies, options and
 * an optional file, under a chosen environment, and checks what it leaves in a spool root. Most
 * tests need root because the backend drops to the printing user. KestroBackendTest skips when not
 * root, ensures the test account, makes a 3-page PDF and names a spool root inside a CaptureFolder
 * without creating it. After each run the tests read the exit code (0 done, 4 queue stopped, 5 job
 * cancelled, as CUPS's backend codes), the INFO and ERROR lines on standard error, and the names,
 * owners and modes in root/uid. RunningBackend and ProcessesWorkingIn let one test cancel a long
 * job midway.
 */
#include "capture_test_support.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace lumi::test {
namespace {

// The account jobs are printed as; EnsureTestUser creates it in SetUp when it does not exist.
constexpr const char* kPrintUser = "lumidesk-print1";

// The backend as CUPS starts it: job id, user, title, copies, options and the file, with the
// device URI naming a spool root of the test's own.
ProgramRun RunBackend(const std::string& root, const std::string& user, const std::string& file,
                      const std::string& deviceUri = {}) {
    // Job id 12 and the title "Quarterly report" reappear in the expected job name "Quarterly
    // report__ps__12". A caller-given deviceUri replaces the default kestro:root entirely, which
    // is how the URI tests add a query or an odd path.
    return RunProgram({KESTRO_PATH, "12", user, "Quarterly report", "1", "", file},
                      {"DEVICE_URI=" + (deviceUri.empty() ? "kestro:" + root : deviceUri),
                       "PATH=/usr/bin:/bin", "CUPS_SERVERBIN=/usr/lib/cups"});
}

class KestroBackendTest : public ::testing::Test {
protected:
    // A skip leaves the fixture half set up, so the derived fixture checks IsSkipped before going
    // on. The spool root is only named here and never made, so each test decides whether it exists
    // and in what state.
    void SetUp() override {
        if (::geteuid() != 0) {
            GTEST_SKIP() << "the backend's privilege drop is tested as root";
        }
        uid_ = EnsureTestUser(kPrintUser);
        // EnsureTestUser returns 0 when the account cannot be had, so this also fails when the
        // account could not be created.
        ASSERT_GE(uid_, 1000u);
        pdf_ = work_.path() + "/input.pdf";
        MakePdf(pdf_, 3);
        root_ = work_.path() + "/spool";
    }

    // The per-user folder under the root, named by the numeric uid rather than the account name.
    std::string UserFolder() const { return root_ + "/" + std::to_string(uid_); }

    CaptureFolder work_;
    std::string pdf_;
    std::string root_;
    uid_t uid_ = 0;
};

// Called with no arguments, a CUPS backend prints its discovery line: device class, scheme, make
// and model, and description. No environment and no root are needed, so this test runs without
// root.
TEST(KestroDiscoveryTest, WithoutArgumentsItNamesItsDevice) {
    const ProgramRun run = RunProgram({KESTRO_PATH}, {});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, "direct kestro \"Lumidesk Kestro\" \"Lumidesk fax printer\"\n");
}

TEST_F(KestroBackendTest, RendersAsThePrintingUserIntoTheirOwnFolder) {
    const ProgramRun run = RunBackend(root_, kPrintUser, pdf_);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.err.find("INFO: Page 3 ready"), std::string::npos) << run.err;
    // CUPS counts the pages from pdftopdf's reports; a second count here would double them.
    EXPECT_EQ(run.err.find("PAGE:"), std::string::npos) << run.err;

    // The user folder must be a real directory owned by the printing user and closed to everyone
    // else. Every file in it, the job file and one image per page named job_<id>_<page>, must
    // belong to that user with mode 0600.
    const FileFacts folder = Facts(UserFolder());
    EXPECT_TRUE(folder.directory);
    EXPECT_EQ(folder.owner, uid_);
    EXPECT_EQ(folder.mode, 0700u);
    // The list is in FolderNames' sorted order, where "Quarterly…" comes first because 'Q' sorts
    // before 'j'.
    const std::vector<std::string> expected = {"Quarterly report__ps__12", "job_12_1", "job_12_2",
                                               "job_12_3"};
    EXPECT_EQ(FolderNames(UserFolder()), expected);
    for (const std::string& name : expected) {
        const FileFacts file = Facts(UserFolder() + "/" + name);
        EXPECT_EQ(file.owner, uid_) << name;
        EXPECT_EQ(file.mode, 0600u) << name;
    }
}

TEST_F(KestroBackendTest, TakesThePdfFromStandardInputWithoutAFileArgument) {
    // Only five arguments follow the program. Without a file argument the backend must read the
    // PDF from standard input, which RunProgram fills from pdf_.
    const ProgramRun run = RunProgram({KESTRO_PATH, "13", kPrintUser, "From a pipe", "1", ""},
                                      {"DEVICE_URI=kestro:" + root_}, pdf_);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(
        FolderNames(UserFolder()),
        (std::vector<std::string>{"From a pipe__ps__13", "job_13_1", "job_13_2", "job_13_3"}));
}

// If honoured, GS_OPTIONS would make Ghostscript start at page 3. Getting all three images shows
// the variable did not reach it.
TEST_F(KestroBackendTest, GhostscriptTakesNoOptionsFromTheJobsEnvironment) {
    const ProgramRun run = RunProgram({KESTRO_PATH, "14", kPrintUser, "All pages", "1", "", pdf_},
                                      {"DEVICE_URI=kestro:" + root_, "GS_OPTIONS=-dFirstPage=3"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(FolderNames(UserFolder()),
              (std::vector<std::string>{"All pages__ps__14", "job_14_1", "job_14_2", "job_14_3"}));
}

// Started as the printing user rather than as root, the backend cannot switch to another account.
// A job for lumidesk-print2 must therefore be cancelled with exit 5 and nothing written. The root
// is created and handed to the user first, because the CaptureFolder belongs to root with mode
// 0755 and the user could not create the root inside it.
TEST_F(KestroBackendTest, NotRunAsRootItTakesOnlyJobsOfItsOwnUser) {
    const uid_t other = EnsureTestUser("lumidesk-print2");
    ASSERT_GE(other, 1000u);
    const passwd* account = ::getpwuid(uid_);
    ASSERT_NE(account, nullptr);
    ASSERT_EQ(::mkdir(root_.c_str(), 0755), 0);
    ASSERT_EQ(::chown(root_.c_str(), uid_, account->pw_gid), 0);
    // Runs the backend with this uid and the account's primary gid, so it starts as the printing
    // user itself.
    const ChildStart self{uid_, account->pw_gid};
    const std::vector<std::string> environment = {"DEVICE_URI=kestro:" + root_};

    const ProgramRun foreign = RunProgram(
        {KESTRO_PATH, "15", "lumidesk-print2", "x", "1", "", pdf_}, environment, {}, self);
    EXPECT_EQ(foreign.exitCode, 5);
    EXPECT_EQ(foreign.err.rfind("ERROR: ", 0), 0u) << foreign.err;
    EXPECT_TRUE(FolderNames(root_).empty());

    const ProgramRun own =
        RunProgram({KESTRO_PATH, "16", kPrintUser, "x", "1", "", pdf_}, environment, {}, self);
    ASSERT_EQ(own.exitCode, 0) << own.err;
    // Here the job file x__ps__16 sorts last, after the job_ names, because 'x' comes after 'j'.
    EXPECT_EQ(FolderNames(UserFolder()),
              (std::vector<std::string>{"job_16_1", "job_16_2", "job_16_3", "x__ps__16"}));
}

TEST_F(KestroBackendTest, ACancelStopsTheRenderingAndLeavesNoJob) {
    // A cancel ends with exit 0 rather than an error. Any names left in the folder must start with
    // a dot, as the in-progress .part files do, and never be a finished job file or page image.
    ChildStart cancelled;
    cancelled.terminatePending = true;
    const ProgramRun run = RunProgram({KESTRO_PATH, "17", kPrintUser, "x", "1", "", pdf_},
                                      {"DEVICE_URI=kestro:" + root_}, {}, cancelled);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.err.find("INFO: Cancelled"), std::string::npos) << run.err;
    for (const std::string& name : FolderNames(UserFolder())) {
        EXPECT_EQ(name.front(), '.') << name << " looks like a job";
    }
}

// The backend started as CUPS starts it and left running, so that it can be cancelled midway.
class RunningBackend {
public:
    // argv and envp point into the caller's strings, which are used only by the child's execve
    // before this constructor returns. The child's standard input and output go to /dev/null while
    // standard error stays the test's, and 127 marks a failed execve.
    RunningBackend(const std::vector<std::string>& arguments,
                   const std::vector<std::string>& environment) {
        std::vector<char*> argv;
        for (const std::string& argument : arguments) {
            argv.push_back(const_cast<char*>(argument.c_str()));
        }
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (const std::string& variable : environment) {
            envp.push_back(const_cast<char*>(variable.c_str()));
        }
        envp.push_back(nullptr);
        pid_ = ::fork();
        if (pid_ == 0) {
            const int quiet = ::open("/dev/null", O_RDWR);
            ::dup2(quiet, STDIN_FILENO);
            ::dup2(quiet, STDOUT_FILENO);
            ::execve(argv[0], argv.data(), envp.data());
            ::_exit(127);
        }
    }
    // A backend still running when the object dies, for instance after a failed assertion, is
    // killed and reaped so it does not outlive the test.
    ~RunningBackend() {
        if (pid_ > 0 && !ended_) {
            ::kill(pid_, SIGKILL);
            Wait();
        }
    }

    pid_t pid() const { return pid_; }

    // Polls without blocking. Once the child is reaped the result is kept, because a second
    // waitpid on the same pid would find no child.
    bool Ended() {
        int status = 0;
        if (!ended_ && ::waitpid(pid_, &status, WNOHANG) == pid_) {
            Keep(status);
        }
        return ended_;
    }

    // Its exit code, or -1 when it did not exit.
    int Wait() {
        int status = 0;
        // Blocks until the child ends, unless Ended has already reaped it, in which case the kept
        // exit code is returned.
        if (!ended_ && ::waitpid(pid_, &status, 0) == pid_) {
            Keep(status);
        }
        return exitCode_;
    }

private:
    // A death by signal records -1, so Wait() returning 0 in the cancel test means the backend
    // handled SIGTERM itself and exited normally.
    void Keep(int status) {
        ended_ = true;
        exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    pid_t pid_ = -1;
    bool ended_ = false;
    int exitCode_ = -1;
};

// The processes that work in the folder (their current directory), Ghostscript among them.
int ProcessesWorkingIn(const std::string& folder) {
    int count = 0;
    // Every /proc entry is tried. Entries that are not processes, and processes whose cwd cannot
    // be read (gone or not permitted), set the error and are skipped, so the non-throwing
    // read_symlink overload is used.
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::error_code error;
        const auto cwd = std::filesystem::read_symlink(entry.path() / "cwd", error);
        // The paths are compared as written, so folder must have the form the kernel reports, with
        // no trailing slash or dot parts.
        if (!error && cwd == folder) {
            ++count;
        }
    }
    return count;
}

TEST_F(KestroBackendTest, ACancelWhileRenderingLeavesNothingOfTheJob) {
    const std::string longPdf = work_.path() + "/long.pdf";
    // 200 pages give the renderers enough work to be caught in the middle of the job.
    MakePdf(longPdf, 200);
    RunningBackend backend({KESTRO_PATH, "18", kPrintUser, "Long", "1", "", longPdf},
                           {"DEVICE_URI=kestro:" + root_});
    ASSERT_GT(backend.pid(), 0);
    // Cancelled once every Ghostscript (one for each processor, here at most two) has drawn a
    // page of its share and works on the next.
    cpu_set_t usable;
    CPU_ZERO(&usable);
    ASSERT_EQ(::sched_getaffinity(0, sizeof usable, &usable), 0);
    const int renderers = std::min(CPU_COUNT(&usable), 2);
    // drawing becomes true once every renderer's share has an in-progress file for its second
    // page, .job_18_<part>_2.part. At that point its first page is done and it is working on the
    // next.
    const auto drawing = [&] {
        for (int part = 1; part <= renderers; ++part) {
            const std::string second =
                UserFolder() + "/.job_18_" + std::to_string(part) + "_2.part";
            if (::access(second.c_str(), F_OK) != 0) {
                return false;
            }
        }
        return true;
    };
    // Polls every 2 ms and stops early if the backend ends on its own; the next assertion turns
    // that case into a failure instead of a hang.
    while (!backend.Ended() && !drawing()) {
        ::usleep(2000);
    }
    ASSERT_FALSE(backend.Ended()) << "the job ended before it could be cancelled";
    // At least one process per renderer must be working in the folder before the cancel, so the
    // zero count afterwards shows they were stopped, not that none ever ran.
    EXPECT_GE(ProcessesWorkingIn(UserFolder()), renderers);

    ASSERT_EQ(::kill(backend.pid(), SIGTERM), 0);

    // Exit 0 after SIGTERM: the cancelled job is not a failure. After it the folder must be empty,
    // with no .part files left, and no process may still work in it.
    EXPECT_EQ(backend.Wait(), 0);
    EXPECT_EQ(FolderNames(UserFolder()), std::vector<std::string>{});
    EXPECT_EQ(ProcessesWorkingIn(UserFolder()), 0);
}

struct RefusedUser {
    const char* name;
    std::string user;
};

class KestroRefusedUserTest : public KestroBackendTest,
                              public ::testing::WithParamInterface<RefusedUser> {};

// Each refused account name must give exit 5 with a message starting with ERROR:.
TEST_P(KestroRefusedUserTest, CancelsTheJobWithAMessage) {
    const ProgramRun run = RunBackend(root_, GetParam().user, pdf_);
    EXPECT_EQ(run.exitCode, 5);
    EXPECT_EQ(run.err.rfind("ERROR: ", 0), 0u) << run.err;
    // Nothing is made for an account that may not receive jobs, not even the spool root.
    struct stat st {};
    // lstat failing on the root shows the account was checked before any folder was made.
    EXPECT_NE(::lstat(root_.c_str(), &st), 0);
}

// The rows cover an unknown name, root, the system accounts daemon and nobody, and an empty user
// argument.
INSTANTIATE_TEST_SUITE_P(Users, KestroRefusedUserTest,
                         ::testing::Values(RefusedUser{"Unknown", "no-such-user-here"},
                                           RefusedUser{"Root", "root"},
                                           RefusedUser{"SystemAccount", "daemon"},
                                           RefusedUser{"Nobody", "nobody"},
                                           RefusedUser{"Empty", ""}),
                         [](const auto& info) { return info.param.name; });

// A symlink at root/uid points to a folder the user owns with mode 0700, which would pass the
// owner and mode checks if followed. The backend must refuse it, leave the link in place and write
// nothing into its target.
TEST_F(KestroBackendTest, RefusesASymlinkPlantedAsTheUsersFolder) {
    ASSERT_EQ(::mkdir(root_.c_str(), 0755), 0);
    const std::string elsewhere = work_.path() + "/elsewhere";
    ASSERT_EQ(::mkdir(elsewhere.c_str(), 0700), 0);
    ASSERT_EQ(::chown(elsewhere.c_str(), uid_, static_cast<gid_t>(-1)), 0);
    ASSERT_EQ(::symlink(elsewhere.c_str(), UserFolder().c_str()), 0);

    const ProgramRun run = RunBackend(root_, kPrintUser, pdf_);

    EXPECT_EQ(run.exitCode, 5);
    EXPECT_EQ(run.err.rfind("ERROR: ", 0), 0u) << run.err;
    EXPECT_TRUE(Facts(UserFolder()).symlink);
    EXPECT_TRUE(FolderNames(elsewhere).empty());
}

struct WrongFolder {
    const char* name;
    bool ownedByUser;
    mode_t mode;
};

class KestroWrongFolderTest : public KestroBackendTest,
                              public ::testing::WithParamInterface<WrongFolder> {};

TEST_P(KestroWrongFolderTest, RefusesAFolderWithTheWrongOwnerOrMode) {
    ASSERT_EQ(::mkdir(root_.c_str(), 0755), 0);
    // mkdir's mode is reduced by the umask, so chmod sets the exact mode afterwards.
    ASSERT_EQ(::mkdir(UserFolder().c_str(), GetParam().mode), 0);
    ASSERT_EQ(::chmod(UserFolder().c_str(), GetParam().mode), 0);
    if (GetParam().ownedByUser) {
        ASSERT_EQ(::chown(UserFolder().c_str(), uid_, static_cast<gid_t>(-1)), 0);
    }
    const ProgramRun run = RunBackend(root_, kPrintUser, pdf_);
    EXPECT_EQ(run.exitCode, 5);
    EXPECT_EQ(run.err.rfind("ERROR: ", 0), 0u) << run.err;
    EXPECT_TRUE(FolderNames(UserFolder()).empty());
}

// OwnedByRoot has the right mode but the wrong owner. OpenToOthers has the right owner, but group
// and others can read and enter it.
INSTANTIATE_TEST_SUITE_P(Folders, KestroWrongFolderTest,
                         ::testing::Values(WrongFolder{"OwnedByRoot", false, 0700},
                                           WrongFolder{"OpenToOthers", true, 0755}),
                         [](const auto& info) { return info.param.name; });

TEST_F(KestroBackendTest, MakesAMissingRootThatEveryUserCanPassWhateverTheUmask) {
    // CUPS starts backends under a umask that takes group and other bits away.
    const mode_t saved = ::umask(077);
    const ProgramRun run = RunBackend(root_, kPrintUser, pdf_);
    ::umask(saved);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    struct stat st {};
    ASSERT_EQ(::lstat(root_.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(st.st_gid, 0u);
    EXPECT_EQ(st.st_mode & 07777, 0755u);
}

struct WrongRoot {
    const char* name;
    mode_t mode;
    bool ownedByUser;
    bool symlink; // the root is a symlink to a folder that would pass
};

class KestroWrongRootTest : public KestroBackendTest,
                            public ::testing::WithParamInterface<WrongRoot> {};

// Each row makes the root wrong in one way. Each must stop the queue with exit 4 and a message
// naming the root, while the backend neither writes into it nor changes its mode.
TEST_P(KestroWrongRootTest, StopsTheQueueSayingWhatIsWrong) {
    const WrongRoot& row = GetParam();
    // For the Symlink row a real folder is created elsewhere and root_ becomes a link to it, so
    // the checks below look at that target.
    const std::string folder = row.symlink ? work_.path() + "/real" : root_;
    ASSERT_EQ(::mkdir(folder.c_str(), row.mode), 0);
    // As in the folder test, chmod undoes the umask's effect on mkdir's mode.
    ASSERT_EQ(::chmod(folder.c_str(), row.mode), 0);
    if (row.ownedByUser) {
        ASSERT_EQ(::chown(folder.c_str(), uid_, static_cast<gid_t>(-1)), 0);
    }
    if (row.symlink) {
        ASSERT_EQ(::symlink(folder.c_str(), root_.c_str()), 0);
    }
    const ProgramRun run = RunBackend(root_, kPrintUser, pdf_);
    EXPECT_EQ(run.exitCode, 4);
    EXPECT_EQ(run.err.rfind("ERROR: the spool folder " + root_, 0), 0u) << run.err;
    EXPECT_TRUE(FolderNames(folder).empty());
    const FileFacts facts = Facts(folder);
    // Comparing with the row's own mode shows the backend did not repair or tighten a wrong root.
    EXPECT_EQ(facts.mode, row.mode);
}

INSTANTIATE_TEST_SUITE_P(Roots, KestroWrongRootTest,
                         ::testing::Values(WrongRoot{"OnlyForRoot", 0700, false, false},
                                           WrongRoot{"GroupWritable", 0775, false, false},
                                           WrongRoot{"OwnedByAUser", 0755, true, false},
                                           WrongRoot{"Symlink", 0755, false, true}),
                         [](const auto& info) { return info.param.name; });

TEST_F(KestroBackendTest, ADeviceUriWithAnOddPathStopsTheQueue) {
    // The URI's path goes through ".." out of the spool root. The queue must stop before anything
    // is made, and lstat on root_ confirms nothing was created.
    const ProgramRun run = RunBackend(root_, kPrintUser, pdf_, "kestro:" + root_ + "/../etc");
    EXPECT_EQ(run.exitCode, 4);
    EXPECT_EQ(run.err.rfind("ERROR: ", 0), 0u) << run.err;
    struct stat st {};
    EXPECT_NE(::lstat(root_.c_str(), &st), 0);
}

// The queue's page limit comes from its device URI; a job over it is cancelled before any
// page is rendered, with a message saying by how much.
struct PageLimitRow {
    const char* name;
    std::string query;
    int exitCode;
    std::string message; // the start of the error; empty: none
    // The sorted names expected in the user's folder afterwards; checked only when the queue is
    // not stopped.
    std::vector<std::string> left;
};

class KestroPageLimitTest : public KestroBackendTest,
                            public ::testing::WithParamInterface<PageLimitRow> {};

TEST_P(KestroPageLimitTest, ComesFromTheDeviceUri) {
    const PageLimitRow& row = GetParam();
    const ProgramRun run = RunBackend(root_, kPrintUser, pdf_, "kestro:" + root_ + row.query);
    EXPECT_EQ(run.exitCode, row.exitCode) << run.err;
    if (row.message.empty()) {
        EXPECT_EQ(run.err.find("ERROR:"), std::string::npos) << run.err;
    } else {
        EXPECT_NE(run.err.find("ERROR: " + row.message), std::string::npos) << run.err;
    }
    // Exit 4 means the URI itself was rejected, so not even the root may exist. Otherwise the
    // user's folder is compared, and it is empty for a refused job.
    if (row.exitCode == 4) {
        struct stat st {};
        EXPECT_NE(::lstat(root_.c_str(), &st), 0);
    } else {
        EXPECT_EQ(FolderNames(UserFolder()), row.left);
    }
}

// With the 3-page PDF, ?pages=2 refuses the job, and the message works out 3 - 2 = 1 page too
// many. ?pages=3 accepts it exactly. Zero, a non-number and an unknown query key each make the URI
// invalid and stop the queue.
INSTANTIATE_TEST_SUITE_P(
    Limits, KestroPageLimitTest,
    ::testing::Values(
        PageLimitRow{"Over",
                     "?pages=2",
                     5,
                     "the document has 3 pages, 1 more than the 2 pages a fax may have",
                     {}},
        PageLimitRow{"AtTheLimit",
                     "?pages=3",
                     0,
                     "",
                     {"Quarterly report__ps__12", "job_12_1", "job_12_2", "job_12_3"}},
        PageLimitRow{"Zero", "?pages=0", 4, "the device URI", {}},
        PageLimitRow{"NotANumber", "?pages=many", 4, "the device URI", {}},
        PageLimitRow{"OtherSetting", "?copies=2", 4, "the device URI", {}}),
    [](const auto& info) { return info.param.name; });

struct NotAPdf {
    const char* name;
    std::string bytes; // "@FOLDER@": the user's spool folder
};

class KestroNotAPdfTest : public KestroBackendTest,
                          public ::testing::WithParamInterface<NotAPdf> {};

TEST_P(KestroNotAPdfTest, IsCancelledAndLeavesNoJob) {
    std::string bytes = GetParam().bytes;
    // The placeholder is replaced by the real user folder, whose path depends on the account's
    // uid, so the planted file would land exactly where the test looks.
    if (const std::size_t at = bytes.find("@FOLDER@"); at != std::string::npos) {
        // 8 is the length of "@FOLDER@".
        bytes.replace(at, 8, UserFolder());
    }
    const std::string file = work_.path() + "/letter";
    {
        FILE* out = std::fopen(file.c_str(), "w");
        ASSERT_NE(out, nullptr);
        // fputs writes up to the first NUL; neither row contains one.
        std::fputs(bytes.c_str(), out);
        std::fclose(out);
    }
    const ProgramRun run = RunBackend(root_, kPrintUser, file);
    EXPECT_EQ(run.exitCode, 5);
    EXPECT_NE(run.err.find("ERROR: "), std::string::npos) << run.err;
    // Nothing it asked for happened either: the program would leave a file in the folder.
    EXPECT_TRUE(FolderNames(UserFolder()).empty());
}

// The second row has "%PDF-1.4" only inside a PostScript comment on its second line. Run as
// PostScript, its file operator would create a file named planted in the user's folder.
INSTANTIATE_TEST_SUITE_P(
    Data, KestroNotAPdfTest,
    ::testing::Values(NotAPdf{"Text", "Dear customer,\n"},
                      // Raw PostScript (lp -o raw) that names a PDF header in a comment.
                      NotAPdf{
                          "PostScriptNamingAPdf",
                          "%!PS\n% %PDF-1.4\n(@FOLDER@/planted) (w) file closefile showpage\n"}),
    [](const auto& info) { return info.param.name; });

// A job of CUPS's filters (no file argument), its document as printed in CUPS's request folder
// and on standard input the print data the filters made of it. The document has 3 pages and the
// print data 1 (as page ranges would make of it), the queue allows 2: whether the job is refused
// tells which of the two was counted. The document is counted only when it is the PDF CUPS names
// and the options keep its page count.
struct SpooledRow {
    const char* name;
    std::string options;
    std::string document; // "pdf": a 3-page PDF; "text"; "link": a link to a 3-page PDF; "": none
    std::string contentType;
    bool requestRoot;  // CUPS_REQUESTROOT given
    bool fileArgument; // the print data named by a file argument, as for a job without filters
    bool refused;      // else the 1-page print data becomes the job
};

class KestroSpooledDocumentTest : public KestroBackendTest,
                                  public ::testing::WithParamInterface<SpooledRow> {
protected:
    // IsSkipped guards against a skip in the base SetUp, after which the fixture's fields are
    // unset. The document is named d00012-001, the request file name CUPS uses for job 12's first
    // document, which matches the job id the test passes.
    void SetUp() override {
        KestroBackendTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        requests_ = work_.path() + "/requests";
        ASSERT_EQ(::mkdir(requests_.c_str(), 0710), 0);
        document_ = requests_ + "/d00012-001";
        printData_ = work_.path() + "/filtered.pdf";
        MakePdf(printData_, 1);
    }

    // Every run gets a page limit of 2, and by default a PDF content type and the request folder,
    // so each row changes one input from the case where the document is counted.
    std::vector<std::string> Environment(const std::string& contentType = "application/pdf",
                                         bool requestRoot = true) const {
        std::vector<std::string> environment = {"DEVICE_URI=kestro:" + root_ + "?pages=2",
                                                "PATH=/usr/bin:/bin",
                                                "CONTENT_TYPE=" + contentType};
        if (requestRoot) {
            environment.push_back("CUPS_REQUESTROOT=" + requests_);
        }
        return environment;
    }

    std::string requests_;
    std::string document_;
    std::string printData_;
};

// 3 pages against a limit of 2 is 1 too many. Seeing this message means the 3-page document was
// counted, not the 1-page print data.
const std::string kDocumentOver =
    "ERROR: the document has 3 pages, 1 more than the 2 pages a fax may have";

TEST_P(KestroSpooledDocumentTest, IsCountedWhenTheFiltersKeepItsPages) {
    const SpooledRow& row = GetParam();
    // The text has three pages separated by form feeds, and the link points at a real 3-page PDF.
    // For these rows, being plain text or a link must keep the document from being counted.
    if (row.document == "pdf") {
        MakePdf(document_, 3);
    } else if (row.document == "text") {
        FILE* out = std::fopen(document_.c_str(), "w");
        ASSERT_NE(out, nullptr);
        std::fputs("one\ftwo\fthree\n", out);
        std::fclose(out);
    } else if (row.document == "link") {
        MakePdf(work_.path() + "/elsewhere.pdf", 3);
        ASSERT_EQ(::symlink((work_.path() + "/elsewhere.pdf").c_str(), document_.c_str()), 0);
    }
    std::vector<std::string> arguments = {KESTRO_PATH, "12", kPrintUser,
                                          "Spooled",   "1",  row.options};
    if (row.fileArgument) {
        arguments.push_back(printData_);
    }
    // With a file argument, standard input is /dev/null; otherwise the print data arrives on
    // standard input.
    const ProgramRun run = RunProgram(arguments, Environment(row.contentType, row.requestRoot),
                                      row.fileArgument ? std::string() : printData_);

    if (row.refused) {
        EXPECT_EQ(run.exitCode, 5) << run.err;
        EXPECT_NE(run.err.find(kDocumentOver), std::string::npos) << run.err;
        EXPECT_EQ(FolderNames(UserFolder()), std::vector<std::string>{});
    } else {
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(FolderNames(UserFolder()),
                  (std::vector<std::string>{"Spooled__ps__12", "job_12_1"}));
    }
}

// Only APdfOverTheLimit and WithCopies count the document, since their options keep its pages.
// Page ranges, two pages a sheet and odd pages only change the count. A text document, another
// content type, no request root, a link, no document and a file argument each leave the 1-page
// print data as what is counted.
INSTANTIATE_TEST_SUITE_P(
    Documents, KestroSpooledDocumentTest,
    ::testing::Values(
        SpooledRow{"APdfOverTheLimit", "number-up=1 job-uuid=urn:uuid:1", "pdf", "application/pdf",
                   true, false, true},
        SpooledRow{"WithCopies", "copies=2", "pdf", "application/pdf", true, false, true},
        SpooledRow{"WithPageRanges", "page-ranges=1", "pdf", "application/pdf", true, false, false},
        SpooledRow{"TwoPagesASheet", "number-up=2", "pdf", "application/pdf", true, false, false},
        SpooledRow{"OddPagesOnly", "page-set=odd", "pdf", "application/pdf", true, false, false},
        SpooledRow{"NotAPdf", "", "text", "application/pdf", true, false, false},
        SpooledRow{"TypedOtherwise", "", "pdf", "text/plain", true, false, false},
        SpooledRow{"NoRequestFolder", "", "pdf", "application/pdf", false, false, false},
        SpooledRow{"ALinkInItsPlace", "", "link", "application/pdf", true, false, false},
        SpooledRow{"NoDocument", "", "", "application/pdf", true, false, false},
        SpooledRow{"WithoutFilters", "", "pdf", "application/pdf", true, true, false}),
    [](const auto& info) { return info.param.name; });

// Refused before its print data has ended, the job does not wait for the rest: the process still
// writing it (CUPS's filter, started by the scheduler beside the backend; here one of the
// test's, beside the backend it starts) is stopped, as CUPS starts the queue's next job only
// once it has ended.
TEST_F(KestroSpooledDocumentTest, RefusedFromItsDocumentItStopsTheFilterStillWriting) {
    MakePdf(document_, 3);
    int ends[2];
    // O_CLOEXEC keeps both ends out of any program exec'd later. The forked writer keeps its
    // inherited write end open and never writes, so the print data never ends.
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    const pid_t writer = ::fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        ::close(ends[0]);
        // Only so that a backend waiting for the print data's end fails the test instead of
        // hanging it.
        ::alarm(300);
        // The writer only waits in pause, holding the write end open, until a signal ends it.
        for (;;) {
            ::pause();
        }
    }
    ::close(ends[1]);

    // The input path reaches the pipe's read end through /proc/self/fd, so the backend reads a
    // stream whose writer never finishes.
    const ProgramRun run = RunProgram({KESTRO_PATH, "12", kPrintUser, "Spooled", "1", ""},
                                      Environment(), "/proc/self/fd/" + std::to_string(ends[0]));
    ::close(ends[0]);
    // A signal sent first decides how the writer ends.
    ::kill(writer, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(writer, &status, 0), writer);

    EXPECT_EQ(run.exitCode, 5) << run.err;
    EXPECT_NE(run.err.find(kDocumentOver), std::string::npos) << run.err;
    EXPECT_EQ(FolderNames(UserFolder()), std::vector<std::string>{});
    // SIGTERM as the cause, rather than the test's SIGKILL or the alarm's SIGALRM, shows the
    // backend stopped the writer before the test did.
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
}

} // namespace
} // namespace lumi::test
