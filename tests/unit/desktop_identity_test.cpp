/*
 * Tests how the program picks the desktop user from the process table and lets one thread act as
 * that user for file access. Name matching, the per-process check and the whole-table search run
 * against a fake process table under a temporary folder, so vanished, malformed and session-less
 * entries can be set up at will. Observe, run on a thread of its own through OnOwnThread, records
 * the thread's reported identity, its application-data folder, the kernel's file-system ids and
 * the owner of a probe file it creates. Root-only tests create throw-away accounts, start copies
 * of sleep named as a shell under them in this test's audit session or a new one, and check the
 * real search, the thread switch and its ending.
 */
#include "platform/desktop_identity.h"
#include "platform/known_folders.h"
#include "temp_home.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <grp.h>
#include <latch>
#include <linux/capability.h>
#include <memory>
#include <pwd.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/file.h>
#include <sys/fsuid.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <tuple>
#include <unistd.h>

// The test's environment is handed on to the account tools it spawns.
extern char** environ;

namespace lumi {
namespace {

namespace fs = std::filesystem;
using test::ReadBytes;
using test::TempHome;
using test::WriteBytes;

// The session text these tests use for a process outside any audit session; the table cases pair
// it with set and unset sessions on either side.
constexpr const char* kUnsetSession = "4294967295";

// ---------------------------------------------------------------------------------------------
// Shared helpers

class TempDir {
public:
    // mkdtemp replaces the X's in place, hence the mutable string passed by its data. On failure
    // the constructor throws, so every TempDir stands for a folder it made.
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "lumidesk-desktop-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) {
            throw std::runtime_error("mkdtemp failed");
        }
        path_ = pattern;
    }
    // The error_code form keeps removal from throwing out of the destructor; a folder that cannot
    // be removed is left behind.
    ~TempDir() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    // Copies are deleted because two owners would remove the same folder twice.
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// Splits on spaces, tabs and newlines and never yields an empty word: "\t0\t0\t0\t0" gives four
// "0" words and an empty text gives none. When no separator follows the last word, find_first_of
// returns npos and min clamps the end to the text's size.
std::vector<std::string_view> Words(std::string_view text) {
    std::vector<std::string_view> words;
    std::size_t pos = 0;
    while ((pos = text.find_first_not_of(" \t\n", pos)) != std::string_view::npos) {
        const auto end = std::min(text.find_first_of(" \t\n", pos), text.size());
        words.push_back(text.substr(pos, end - pos));
        pos = end;
    }
    return words;
}

// The words after "key:" in a /proc status text.
std::vector<std::string_view> StatusField(const std::string& status, std::string_view key) {
    // Scans line by line and returns the words of the first line whose text is the key followed
    // straight by a colon, so "Uid" does not match a "Uidx:" line. "Groups:\t\n" has no words
    // after the colon, which gives the same empty result as a missing key.
    std::size_t start = 0;
    while (start < status.size()) {
        const auto end = std::min(status.find('\n', start), status.size());
        const std::string_view line(status.data() + start, end - start);
        // On the last line end equals the size, so start moves past it and the loop ends.
        start = end + 1;
        if (line.size() > key.size() && line.substr(0, key.size()) == key &&
            line[key.size()] == ':') {
            return Words(line.substr(key.size() + 1));
        }
    }
    return {};
}

// stoul throws on text that is not a number, such as "abc", so a caller meets an exception rather
// than a zero.
unsigned ToNumber(std::string_view word) {
    return static_cast<unsigned>(std::stoul(std::string(word)));
}

// A thread's file-system identity as the kernel reports it.
struct FsView {
    uid_t fsuid = 0;
    gid_t fsgid = 0;
    std::vector<gid_t> groups;
    bool operator==(const FsView&) const = default;
};

void PrintTo(const FsView& v, std::ostream* os) {
    *os << "fsuid " << v.fsuid << " fsgid " << v.fsgid << " groups";
    for (gid_t g : v.groups) {
        *os << ' ' << g;
    }
}

// Reads the calling thread's own status rather than the process's, because the file-system ids
// checked here can differ between threads. The fourth value of the Uid and Gid lines is the
// file-system id, after the real, effective and saved ids, and at throws if a line has fewer
// values. Groups are kept in the order the kernel lists them.
FsView ThreadFsView() {
    const std::string status = ReadBytes("/proc/thread-self/status");
    FsView view;
    view.fsuid = ToNumber(StatusField(status, "Uid").at(3));
    view.fsgid = ToNumber(StatusField(status, "Gid").at(3));
    for (const auto word : StatusField(status, "Groups")) {
        view.groups.push_back(ToNumber(word));
    }
    return view;
}

// What a thread sees and does as whoever it acts for.
struct ThreadOutcome {
    // Empty when ThreadIdentity reports no identity for the thread.
    std::optional<uid_t> identityUid;
    std::optional<std::string> appData;
    FsView fs;
    bool created = false;
    // The owner of the probe file; both ids stay zero when created is false.
    uid_t fileUid = 0;
    gid_t fileGid = 0;
};

// The counter is shared by all threads and calls, so each probe gets a new name and O_EXCL
// succeeds only when this call made the file; its owner then shows which ids the kernel applied
// for this thread. Without a folder, or when creation fails, created stays false.
ThreadOutcome Observe() {
    static std::atomic<int> counter{0};
    ThreadOutcome o;
    if (ThreadIdentity()) {
        o.identityUid = ThreadIdentity()->uid;
    }
    o.appData = ApplicationDataFolder(true);
    o.fs = ThreadFsView();
    if (o.appData) {
        const std::string path = *o.appData + "/probe-" + std::to_string(counter++);
        const int fd = ::open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
        struct stat st {};
        if (fd >= 0 && ::fstat(fd, &st) == 0) {
            o.created = true;
            o.fileUid = st.st_uid;
            o.fileGid = st.st_gid;
        }
        if (fd >= 0) {
            ::close(fd);
        }
    }
    return o;
}

// Runs f on a thread of its own, so that whatever f does to its thread's identity ends with it.
template <typename F> auto OnOwnThread(F f) -> decltype(f()) {
    // The result is filled on the new thread and read after join, which orders the write before
    // the read; the optional lets the result type do without a default constructor.
    std::optional<decltype(f())> result;
    std::thread thread([&] { result.emplace(f()); });
    thread.join();
    return std::move(*result);
}

// Uses the default process table, so the result depends on the real processes of the machine; only
// the root tests call it.
ThreadOutcome ImpersonateAndObserve() {
    return OnOwnThread([] {
        ImpersonateDesktopUser();
        return Observe();
    });
}

struct PasswdUser {
    uid_t uid = 0;
    gid_t gid = 0;
    std::string home;
};

// Some account of this machine other than uid; the fake process table lends it to its shells.
std::optional<PasswdUser> AnyOtherPasswdUser(uid_t uid) {
    std::optional<PasswdUser> found;
    ::setpwent();
    while (const passwd* pw = ::getpwent()) {
        if (pw->pw_uid != uid && pw->pw_dir && pw->pw_dir[0] == '/') {
            found = PasswdUser{pw->pw_uid, pw->pw_gid, pw->pw_dir};
            break;
        }
    }
    ::endpwent();
    return found;
}

// Counts up from a fixed high uid until getpwuid finds no entry, which gives a uid that no account
// owns.
uid_t UidWithoutPasswdEntry() {
    uid_t uid = 3999999000u;
    while (::getpwuid(uid)) {
        ++uid;
    }
    return uid;
}

// ---------------------------------------------------------------------------------------------
// A process table under a temporary folder, for cases that real processes cannot show on demand:
// entries that vanish between listing and reading, kernels without audit sessions, any order.

struct FakeProcess {
    // The defaults describe a live, sleeping shell in session 3 whose exe link and comm both name
    // a shell; each field that is emptied or set to false drops that file or line.
    std::optional<std::string> session = "3";
    std::optional<std::string> exe = "/usr/bin/gnome-shell";
    std::optional<std::string> comm = "gnome-shell";
    std::string state = "S (sleeping)";
    bool hasStatus = true;
    bool hasUid = true;
};

class FakeProcTree {
public:
    // dir_ is declared before root_, so it is built first and its path is ready when root_ is set.
    FakeProcTree() : root_(dir_.path() + "/proc") { fs::create_directories(root_); }
    const std::string& root() const { return root_; }

    // Our own entry; nullopt: a kernel that keeps no audit sessions.
    void SetSelf(std::optional<std::string> session) {
        // Our own entry runs as root with no groups. With no session only the status file exists,
        // as on a kernel without audit sessions.
        const std::string self = root_ + "/self";
        WriteBytes(self + "/status", "Name:\tlumidesk\nState:\tR (running)\nUid:\t0\t0\t0\t0\n"
                                     "Gid:\t0\t0\t0\t0\nGroups:\t\n");
        if (session) {
            WriteBytes(self + "/sessionid", *session);
        }
    }

    // Writes status in the kernel's layout, with the same id in all four Uid and Gid columns and
    // the groups separated by spaces. The Name line falls back to "x" when there is no comm. exe
    // becomes a symlink whose target text is the given path, so a " (deleted)" suffix can be set.
    void Add(pid_t pid, const FakeProcess& p, uid_t uid, gid_t gid,
             const std::vector<gid_t>& groups) {
        const std::string dir = root_ + "/" + std::to_string(pid);
        fs::create_directories(dir);
        if (p.hasStatus) {
            std::string status = "Name:\t" + p.comm.value_or("x") + "\nState:\t" + p.state + "\n";
            if (p.hasUid) {
                const std::string u = std::to_string(uid);
                status += "Uid:\t" + u + "\t" + u + "\t" + u + "\t" + u + "\n";
            }
            const std::string g = std::to_string(gid);
            status += "Gid:\t" + g + "\t" + g + "\t" + g + "\t" + g + "\nGroups:\t";
            for (gid_t group : groups) {
                status += std::to_string(group) + " ";
            }
            WriteBytes(dir + "/status", status + "\n");
        }
        if (p.session) {
            WriteBytes(dir + "/sessionid", *p.session);
        }
        if (p.exe) {
            fs::create_symlink(*p.exe, dir + "/exe");
        }
        if (p.comm) {
            WriteBytes(dir + "/comm", *p.comm + "\n");
        }
    }

    // A default shell of the user, whose only group is the user's gid.
    void AddShell(pid_t pid, const PasswdUser& user, std::string session) {
        FakeProcess p;
        p.session = std::move(session);
        Add(pid, p, user.uid, user.gid, {user.gid});
    }

    // A root bash process, which is in the given session but is never a shell.
    void AddOther(pid_t pid, std::string session) {
        FakeProcess p;
        p.session = std::move(session);
        p.exe = "/usr/bin/bash";
        p.comm = "bash";
        Add(pid, p, 0, 0, {});
    }

private:
    TempDir dir_;
    std::string root_;
};

// ---------------------------------------------------------------------------------------------
// Which names are a desktop shell

struct NameCase {
    const char* name;
    bool shell;
};

void PrintTo(const NameCase& c, std::ostream* os) {
    *os << '"' << c.name << '"';
}

class DesktopShellNameTest : public testing::TestWithParam<NameCase> {};

TEST_P(DesktopShellNameTest, RecognisesTheShellsOfTheDesktopsOnly) {
    EXPECT_EQ(IsDesktopShellName(GetParam().name), GetParam().shell) << GetParam().name;
}

// Names must match whole, apart from ASCII case: a longer name, a prefix, a trailing space and the
// empty string all fail.
INSTANTIATE_TEST_SUITE_P(
    Names, DesktopShellNameTest,
    testing::Values(NameCase{"gnome-shell", true}, NameCase{"plasmashell", true},
                    NameCase{"xfce4-session", true}, NameCase{"xfdesktop", true},
                    NameCase{"cinnamon", true}, NameCase{"mate-session", true},
                    NameCase{"lxqt-session", true}, NameCase{"lxsession", true},
                    NameCase{"budgie-wm", true}, NameCase{"GNOME-Shell", true},
                    NameCase{"CINNAMON", true},
                    // Only A to Z fold: the Unicode long s and dotless i do not.
                    NameCase{"plasma\u017Fhell", false}, NameCase{"c\u0131nnamon", false},
                    NameCase{"gnome-shell-calendar-server", false}, NameCase{"gnome-shel", false},
                    NameCase{"gnome-shell ", false}, NameCase{"explorer.exe", false},
                    NameCase{"bash", false}, NameCase{"", false}));

// ---------------------------------------------------------------------------------------------
// FindExplorerToken on one process

struct TokenCase {
    const char* label;
    // Our own session; nullopt leaves no sessionid file in self.
    std::optional<std::string> ourSession;
    FakeProcess process;
    // False gives the process a uid that no account has.
    bool withPasswdEntry;
    // Whether an identity is expected.
    bool taken;
};

void PrintTo(const TokenCase& c, std::ostream* os) {
    *os << c.label;
}

class FindExplorerTokenTest : public testing::TestWithParam<TokenCase> {};

// The default process with one change; the captureless lambdas of the cases convert to this
// function pointer.
FakeProcess With(void (*change)(FakeProcess&)) {
    FakeProcess p;
    change(p);
    return p;
}

TEST_P(FindExplorerTokenTest, TakesOnlyALiveShellOfOurSession) {
    const auto& c = GetParam();
    // Any account other than the test's own, so its uid and home differ from the test process's.
    const auto user = AnyOtherPasswdUser(::geteuid());
    if (!user) {
        GTEST_SKIP() << "needs a second account in the passwd database";
    }
    FakeProcTree tree;
    tree.SetSelf(c.ourSession);
    const uid_t uid = c.withPasswdEntry ? user->uid : UidWithoutPasswdEntry();
    // The identity must carry exactly this list as the status file gives it, while uid, gid and
    // home must match the passwd account.
    const std::vector<gid_t> groups = {user->gid, 4242, 4343};
    tree.Add(1234, c.process, uid, user->gid, groups);

    // The fake entry holds no home, so a home that matches can only come from the passwd entry.
    const auto identity = FindExplorerToken(1234, tree.root());

    ASSERT_EQ(identity.has_value(), c.taken);
    if (identity) {
        EXPECT_EQ(identity->uid, user->uid);
        EXPECT_EQ(identity->gid, user->gid);
        EXPECT_EQ(identity->groups, groups);
        EXPECT_EQ(identity->home, user->home);
    }
}

// A shell is taken when its session equals ours, including when both are unset or both are
// missing; any mismatch, or a session readable on only one side, rules it out. A readable exe link
// decides over comm, a " (deleted)" suffix is accepted, and comm counts only when there is no
// link. A zombie, a missing status, a missing Uid line or a uid with no account also rule a
// process out.
INSTANTIATE_TEST_SUITE_P(
    Cases, FindExplorerTokenTest,
    testing::Values(
        TokenCase{"ShellOfOurSession", "3", {}, true, true},
        TokenCase{"NameInOtherCase", "3",
                  With([](FakeProcess& p) { p.exe = "/opt/kde/bin/PlasmaShell"; }), true, true},
        TokenCase{"ExecutableReplacedByUpdate", "3",
                  With([](FakeProcess& p) { p.exe = "/usr/bin/xfce4-session (deleted)"; }), true,
                  true},
        TokenCase{"CommWhenExecutableUnreadable", "3", With([](FakeProcess& p) {
                      p.exe.reset();
                      p.comm = "cinnamon";
                  }),
                  true, true},
        TokenCase{"ExecutableDecidesOverComm", "3",
                  With([](FakeProcess& p) { p.exe = "/usr/bin/bash"; }), true, false},
        TokenCase{"OtherSession", "3", With([](FakeProcess& p) { p.session = "4"; }), true, false},
        TokenCase{"SessionUnreadable", "3", With([](FakeProcess& p) { p.session.reset(); }), true,
                  false},
        TokenCase{"BothOutsideAnySession", kUnsetSession,
                  With([](FakeProcess& p) { p.session = kUnsetSession; }), true, true},
        TokenCase{"OursUnsetTheirsSet", kUnsetSession, {}, true, false},
        TokenCase{"OursSetTheirsUnset", "3",
                  With([](FakeProcess& p) { p.session = kUnsetSession; }), true, false},
        TokenCase{"KernelWithoutAuditSessions", std::nullopt,
                  With([](FakeProcess& p) { p.session.reset(); }), true, true},
        TokenCase{"Zombie", "3", With([](FakeProcess& p) { p.state = "Z (zombie)"; }), true, false},
        TokenCase{"VanishedBeforeItsStatusWasRead", "3",
                  With([](FakeProcess& p) { p.hasStatus = false; }), true, false},
        TokenCase{"StatusWithoutUid", "3", With([](FakeProcess& p) { p.hasUid = false; }), true,
                  false},
        TokenCase{"UserWithoutPasswdEntry", "3", {}, false, false}),
    [](const testing::TestParamInfo<TokenCase>& info) { return std::string(info.param.label); });

// Without a self entry there is no session to compare, so even a shell of session 3 is not taken;
// pid 51 has no entry at all.
TEST(FindExplorerToken, NothingWhenOurOwnSessionCannotBeRead) {
    const auto user = AnyOtherPasswdUser(::geteuid());
    ASSERT_TRUE(user);
    FakeProcTree tree;
    tree.AddShell(50, *user, "3");
    EXPECT_FALSE(FindExplorerToken(50, tree.root())); // no "self" entry at all
    EXPECT_FALSE(FindExplorerToken(51, tree.root()));
}

// ---------------------------------------------------------------------------------------------
// The scan of the process table

enum class Place { OursFirst, OursLast };

void PrintTo(Place p, std::ostream* os) {
    *os << (p == Place::OursFirst ? "OursFirst" : "OursLast");
}

class ShellPlaceTest : public testing::TestWithParam<Place> {};

TEST_P(ShellPlaceTest, TakesTheShellOfOurSessionWhereverItStands) {
    // Any non-root account owns our shell, while a root shell of session 8 sits at the
    // neighbouring pid and root bash processes of session 7 stand before and after both.
    const auto ours = AnyOtherPasswdUser(0);
    ASSERT_TRUE(ours);
    const PasswdUser root{0, 0, "/root"};
    FakeProcTree tree;
    tree.SetSelf("7");
    tree.AddOther(1, "7");
    // 9 and 10: the list is in numeric order, not in the order of the names.
    const bool oursFirst = GetParam() == Place::OursFirst;
    // OursFirst puts our shell at 9 and the other session's at 10; OursLast swaps them.
    tree.AddShell(oursFirst ? 9 : 10, *ours, "7");
    tree.AddShell(oursFirst ? 10 : 9, root, "8");
    tree.AddOther(11, "7");

    const auto identity = FindDesktopUser(tree.root());

    ASSERT_TRUE(identity);
    EXPECT_EQ(identity->uid, ours->uid);
    EXPECT_EQ(identity->home, ours->home);
}

INSTANTIATE_TEST_SUITE_P(Places, ShellPlaceTest, testing::Values(Place::OursFirst, Place::OursLast),
                         [](const testing::TestParamInfo<Place>& info) {
                             return info.param == Place::OursFirst ? "OursFirst" : "OursLast";
                         });

TEST(FindDesktopUser, NothingWhenNoShellIsInOurSession) {
    const auto user = AnyOtherPasswdUser(0);
    ASSERT_TRUE(user);
    FakeProcTree tree;
    tree.SetSelf("7");
    tree.AddShell(20, *user, "8");
    // A root shell outside any session does not count when we have session 7.
    tree.AddShell(21, PasswdUser{0, 0, "/root"}, kUnsetSession);
    tree.AddOther(22, "7");
    EXPECT_FALSE(FindDesktopUser(tree.root()));
}

TEST(FindDesktopUser, SkipsEntriesThatVanishedOrMakeNoSense) {
    const auto user = AnyOtherPasswdUser(::geteuid());
    ASSERT_TRUE(user);
    FakeProcTree tree;
    tree.SetSelf("7");
    const std::string root = tree.root();
    fs::create_directories(root + "/30");        // gone between listing and reading
    fs::create_directories(root + "/31/status"); // status not a file
    // A Uid that is not a number.
    WriteBytes(root + "/32/status", "State:\tS\nUid:\tabc\t0\t0\t0\nGid:\t0\nGroups:\t\n");
    // A single-column Uid line and a group that is not a number.
    WriteBytes(root + "/33/status", "State:\tS\nUid:\t0\nGid:\t0\nGroups:\t1 x 2\n");
    WriteBytes(root + "/34", "not a process folder");
    fs::create_directories(root + "/gnome-shell");  // not a process id
    fs::create_symlink(root + "/35", root + "/35"); // a loop
    // The valid shell comes after every broken entry, so the scan must go on past each one.
    tree.AddShell(40, *user, "7");

    const auto identity = FindDesktopUser(root);

    ASSERT_TRUE(identity);
    EXPECT_EQ(identity->uid, user->uid);
}

TEST(FindDesktopUser, NothingWithoutAProcessTable) {
    TempDir dir;
    // A missing root gives nothing rather than an error.
    EXPECT_FALSE(FindDesktopUser(dir.path() + "/missing"));
}

// The thread keeps its identity and folders; what it sees is compared with the process's own.
void ExpectUnchanged(const ThreadOutcome& o, const TempHome& home, const FsView& own) {
    EXPECT_FALSE(o.identityUid);
    // Without an identity the folder stays under the temporary home.
    EXPECT_EQ(o.appData, home.home() + "/.config/lumidesk");
    EXPECT_EQ(o.fs, own);
    EXPECT_TRUE(o.created);
    // The probe is owned by the process's effective uid; its group is not checked.
    EXPECT_EQ(o.fileUid, ::geteuid());
}

TEST(ImpersonateDesktopUser, WithoutAShellTheThreadGoesOnAsItWas) {
    TempHome home;
    FakeProcTree tree;
    tree.SetSelf("7");
    tree.AddOther(1, "7");
    tree.AddOther(2, "7");
    fs::create_directories(tree.root() + "/3"); // vanished
    // The process's own view is read on the test's thread before the impersonating thread starts.
    const FsView own = ThreadFsView();

    const auto outcome = OnOwnThread([&] {
        ImpersonateDesktopUser(tree.root());
        return Observe();
    });

    ExpectUnchanged(outcome, home, own);
}

TEST(ImpersonateDesktopUser, AProcessThatIsTheDesktopUserKeepsItsOwnFolders) {
    // The shell runs as the process's own user: the folders stay what they are without help
    // (here $HOME, which the passwd home of the user would override).
    TempHome home;
    passwd* self = ::getpwuid(::geteuid());
    ASSERT_TRUE(self);
    FakeProcTree tree;
    tree.SetSelf("7");
    // The shell's user is the test's own account, with that account's passwd home, which the
    // folder must not switch to.
    tree.AddShell(5, PasswdUser{self->pw_uid, self->pw_gid, self->pw_dir}, "7");
    const FsView own = ThreadFsView();

    const auto outcome = OnOwnThread([&] {
        ImpersonateDesktopUser(tree.root());
        return Observe();
    });

    ExpectUnchanged(outcome, home, own);
}

// ---------------------------------------------------------------------------------------------
// Taking on an identity: all or nothing (needs root to change fs ids at all)

struct ChangeCase {
    const char* label;
    UserIdentity identity;
    bool taken;
};

void PrintTo(const ChangeCase& c, std::ostream* os) {
    *os << c.label;
}

class ImpersonateUserTest : public testing::TestWithParam<ChangeCase> {};

TEST_P(ImpersonateUserTest, TakesTheWholeIdentityOrLeavesTheThreadAlone) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "changing a thread's file-system identity needs root (CI runs as root)";
    }
    const auto& c = GetParam();
    // The view before is read on the test's thread. The view after is read on the thread that
    // tried the change, together with its identity, before that thread ends.
    const FsView before = ThreadFsView();

    const auto [taken, after, identity] = OnOwnThread([&] {
        const bool ok = ImpersonateUser(c.identity);
        return std::tuple(ok, ThreadFsView(), ThreadIdentity());
    });

    EXPECT_EQ(taken, c.taken);
    if (c.taken) {
        // A taken identity shows up exactly in the kernel's view: its uid, its gid and the groups
        // in the given order.
        EXPECT_EQ(after, (FsView{c.identity.uid, c.identity.gid, c.identity.groups}));
        ASSERT_TRUE(identity);
        EXPECT_EQ(identity->home, c.identity.home);
    } else {
        // A refusal leaves no step done: the view matches the process's and no identity is
        // recorded.
        EXPECT_EQ(after, before);
        EXPECT_FALSE(identity);
    }
}

// -1 converted to the id type. Each failing case puts it at one step, the groups, the gid or the
// uid, as its label says.
constexpr uid_t kBadId = static_cast<uid_t>(-1);

INSTANTIATE_TEST_SUITE_P(
    Cases, ImpersonateUserTest,
    testing::Values(
        ChangeCase{"Valid", {12345, 12346, {12346, 12347}, "/home/x"}, true},
        ChangeCase{"InvalidGroup", {12345, 12346, {12346, kBadId}, "/home/x"}, false},
        ChangeCase{"InvalidGidAfterTheGroups", {12345, kBadId, {12347}, "/home/x"}, false},
        ChangeCase{"InvalidUidAfterGidAndGroups", {kBadId, 12346, {12347}, "/home/x"}, false}),
    [](const testing::TestParamInfo<ChangeCase>& info) { return std::string(info.param.label); });

// ---------------------------------------------------------------------------------------------
// Real processes of real throw-away users (root only)

std::string FindTool(const std::string& name) {
    // Returns the first of these folders that holds an executable of that name, or an empty path
    // when none does, which SetUp treats as a reason to skip.
    for (const char* dir : {"/usr/sbin/", "/sbin/", "/usr/bin/", "/bin/"}) {
        if (::access((dir + name).c_str(), X_OK) == 0) {
            return dir + name;
        }
    }
    return {};
}

// argv points into args, which outlives the spawn. Output goes to /dev/null while errors are kept.
// Returns the exit status, or -1 when spawning or waiting fails or the tool does not exit
// normally.
int RunTool(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const auto& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    if (spawned != 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

// Tests run side by side as separate processes; the account tools refuse to work while another
// one holds the account files, so our own changes take turns.
class AccountFilesLock {
public:
    // Every test process opens the same file, and flock holds until the descriptor closes in the
    // destructor. O_NOFOLLOW refuses a symlink in the file's place. If opening fails, the change
    // goes ahead without the lock.
    AccountFilesLock()
        : fd_(::open("/tmp/lumidesk-test-accounts.lock", O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW,
                     0600)) {
        if (fd_ >= 0) {
            ::flock(fd_, LOCK_EX);
        }
    }
    ~AccountFilesLock() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    AccountFilesLock(const AccountFilesLock&) = delete;
    AccountFilesLock& operator=(const AccountFilesLock&) = delete;

private:
    int fd_;
};

class TestGroup {
public:
    // The group counts as made only when groupadd exits with 0, and only then is it deleted.
    explicit TestGroup(std::string name) : name_(std::move(name)) {
        AccountFilesLock lock;
        ok_ = RunTool({FindTool("groupadd"), "--system", name_}) == 0;
    }
    ~TestGroup() {
        if (ok_) {
            AccountFilesLock lock;
            RunTool({FindTool("groupdel"), name_});
        }
    }
    TestGroup(const TestGroup&) = delete;
    TestGroup& operator=(const TestGroup&) = delete;
    bool ok() const { return ok_; }
    const std::string& name() const { return name_; }

private:
    std::string name_;
    bool ok_ = false;
};

// A system account with a home of its own, removed again when the test ends however it ends.
class TestAccount {
public:
    TestAccount(std::string name, const std::string& home, const TestGroup* extraGroup)
        : name_(std::move(name)) {
        // -m and -d make the home at the given path and -U makes a group of the user's name;
        // extraGroup adds a supplementary group. ok_ needs the account made, found in passwd and
        // its groups listed. Cleanup follows created_, so a half-finished account is still
        // removed.
        std::vector<std::string> args = {FindTool("useradd"), "--system", "-m", "-d", home, "-U"};
        if (extraGroup) {
            args.insert(args.end(), {"-G", extraGroup->name()});
        }
        args.push_back(name_);
        AccountFilesLock lock;
        created_ = RunTool(args) == 0;
        const passwd* pw = created_ ? ::getpwnam(name_.c_str()) : nullptr;
        if (!pw) {
            return;
        }
        uid_ = pw->pw_uid;
        gid_ = pw->pw_gid;
        home_ = pw->pw_dir;
        // getgrouplist takes the room available in count and stores the real number there. More
        // than 64 groups give a negative result, and ok_ then stays false.
        int count = 64;
        groups_.resize(static_cast<std::size_t>(count));
        if (::getgrouplist(name_.c_str(), gid_, groups_.data(), &count) < 0) {
            return;
        }
        groups_.resize(static_cast<std::size_t>(count));
        // Sorted, which is the order ExpectActsAsA expects the kernel to report.
        std::sort(groups_.begin(), groups_.end());
        ok_ = true;
    }
    ~TestAccount() {
        if (created_) {
            AccountFilesLock lock;
            RunTool({FindTool("userdel"), "-r", name_});
            RunTool({FindTool("groupdel"), name_}); // where userdel keeps the user's group
        }
    }
    TestAccount(const TestAccount&) = delete;
    TestAccount& operator=(const TestAccount&) = delete;

    bool ok() const { return ok_; }
    uid_t uid() const { return uid_; }
    gid_t gid() const { return gid_; }
    const std::vector<gid_t>& groups() const { return groups_; }
    const std::string& home() const { return home_; }

private:
    std::string name_;
    bool created_ = false;
    bool ok_ = false;
    uid_t uid_ = 0;
    gid_t gid_ = 0;
    std::vector<gid_t> groups_;
    std::string home_;
};

enum class Session { Ours, OwnAuditSession };

// A process of account running exe. With Session::OwnAuditSession it sets its login uid before
// it drops root, which gives it an audit session of its own, as a login does.
class ShellProcess {
public:
    // The child's result comes back through a close-on-exec pipe. A successful exec closes the
    // write end and the parent reads end of file, while a failing step writes its step number and
    // errno and exits with 127.
    ShellProcess(const std::string& exe, const TestAccount& account, Session session) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) {
            error_ = "pipe2 failed";
            return;
        }
        // Everything the child needs is made before fork: after it only system calls run.
        const std::string loginUid = std::to_string(account.uid());
        const std::string name = fs::path(exe).filename().string();
        // The program is a copy of sleep, so this is how many seconds it runs, well past any test;
        // argv[0] is the bare file name.
        const std::string duration = "100000";
        char* const argv[] = {const_cast<char*>(name.c_str()), const_cast<char*>(duration.c_str()),
                              nullptr};
        const std::vector<gid_t>& groups = account.groups();
        const pid_t parent = ::getpid();
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(fds[0]);
            auto fail = [&](int step) {
                const int report[2] = {step, errno};
                [[maybe_unused]] const ssize_t written = ::write(fds[1], report, sizeof report);
                ::_exit(127);
            };
            if (session == Session::OwnAuditSession) {
                const int fd = ::open("/proc/self/loginuid", O_WRONLY | O_CLOEXEC);
                if (fd < 0 || ::write(fd, loginUid.data(), loginUid.size()) !=
                                  static_cast<ssize_t>(loginUid.size())) {
                    fail(kAuditStep);
                }
                ::close(fd);
            }
            // The groups and gid are set while the child is still root; after setuid it could no
            // longer change them.
            if (::setgroups(groups.size(), groups.data()) != 0) {
                fail(2);
            }
            if (::setgid(account.gid()) != 0) {
                fail(3);
            }
            if (::setuid(account.uid()) != 0) {
                fail(4);
            }
            // Set after the uid change, which clears it: dies with the test whatever happens.
            if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent) {
                fail(5);
            }
            ::execv(exe.c_str(), argv);
            fail(6);
        }
        ::close(fds[1]);
        if (pid_ < 0) {
            ::close(fds[0]);
            error_ = "fork failed";
            return;
        }
        int report[2] = {0, 0};
        ssize_t got;
        // Retries when a signal interrupts the read.
        do {
            got = ::read(fds[0], report, sizeof report);
        } while (got < 0 && errno == EINTR);
        ::close(fds[0]);
        // End of file without a report: the pipe closed on exec.
        if (got != 0) {
            ::waitpid(pid_, nullptr, 0);
            // The child failed and has been reaped, so pid_ becomes -1 and the destructor has
            // nothing to kill.
            pid_ = -1;
            // Step 1, the login uid, counts as a refusal rather than a failure, and StartShell
            // does not report it as an error.
            auditRefused_ = report[0] == kAuditStep;
            error_ = "child failed at step " + std::to_string(report[0]) + ": " +
                     std::strerror(report[1]);
        }
    }
    // Kills and reaps the shell; the fixture destroys its shells before it removes the accounts.
    ~ShellProcess() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    ShellProcess(const ShellProcess&) = delete;
    ShellProcess& operator=(const ShellProcess&) = delete;

    pid_t pid() const { return pid_; }
    const std::string& error() const { return error_; }
    bool auditRefused() const { return auditRefused_; }

private:
    static constexpr int kAuditStep = 1;
    pid_t pid_ = -1;
    std::string error_;
    bool auditRefused_ = false;
};

constexpr const char* kNoAuditSessions =
    "this machine will not give a process an audit session of its own (/proc/self/loginuid); "
    "the fake process table tests cover the case";

std::optional<std::string> SessionOf(const std::string& process) {
    const std::string text = ReadBytes("/proc/" + process + "/sessionid");
    // An empty read is treated as no session.
    return text.empty() ? std::nullopt : std::optional(text);
}

// Succeeds only when the whole uid was written and the session read afterwards is new and not the
// unset value; a kernel that refuses the write or keeps the old session gives false.
bool EnterOwnAuditSession() {
    const std::string before = SessionOf("self").value_or("");
    const int fd = ::open("/proc/self/loginuid", O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const std::string uid = std::to_string(::getuid());
    const bool written = ::write(fd, uid.data(), uid.size()) == static_cast<ssize_t>(uid.size());
    ::close(fd);
    const auto after = SessionOf("self");
    return written && after && *after != before && *after != "4294967295";
}

class DesktopUserRootTest : public testing::Test {
protected:
    void SetUp() override {
        if (::geteuid() != 0) {
            GTEST_SKIP() << "needs root: creates throw-away users and runs processes as them "
                            "(CI runs as root)";
        }
        for (const char* tool : {"useradd", "userdel", "groupadd", "groupdel"}) {
            if (FindTool(tool).empty()) {
                GTEST_SKIP() << "needs " << tool << " to create a throw-away user";
            }
        }
        // Shells started "in our session" must be in this test's session only: a root process
        // of another test running at the same time would otherwise take them for its desktop.
        // Setting the login uid gives this process an audit session of its own, as a login does.
        if (!EnterOwnAuditSession()) {
            GTEST_SKIP() << kNoAuditSessions;
        }
        // These are built only after the skips, so a skipped test creates nothing.
        home_.emplace();
        dir_.emplace();
        // The users must reach their homes and the shell program through the folder.
        fs::permissions(dir_->path(), fs::perms(0755));
        fs::create_directories(dir_->path() + "/bin");
        shellExe_ = dir_->path() + "/bin/gnome-shell";
        // A copy of sleep under a shell's name, so both the exe link and the comm of its processes
        // name a shell.
        fs::copy_file("/bin/sleep", shellExe_);
        fs::permissions(shellExe_, fs::perms(0755));

        // The pid keeps the names apart between test processes that run side by side.
        const std::string tag = std::to_string(::getpid());
        group_.emplace("lumitest" + tag + "g");
        ASSERT_TRUE(group_->ok()) << "groupadd failed";
        // Only A is in the extra group, so A's groups differ from B's.
        a_.emplace("lumitest" + tag + "a", dir_->path() + "/home-a", &*group_);
        b_.emplace("lumitest" + tag + "b", dir_->path() + "/home-b", nullptr);
        ASSERT_TRUE(a_->ok() && b_->ok()) << "useradd failed";
        // Read after EnterOwnAuditSession, so this is the new session that shells started in our
        // session carry.
        ownSession_ = SessionOf("self").value_or("");
        // The process's own view, used later by ExpectUnchanged.
        processFs_ = ThreadFsView();
    }

    // A shell of account; the test fails when it cannot be started, and is skipped when the
    // kernel will not give it an audit session of its own.
    const ShellProcess* StartShell(const TestAccount& account, Session session) {
        // Every shell is kept, even a failed one, so that AuditSessionsRefused can look at all of
        // them and each live shell ends with the fixture.
        shells_.push_back(std::make_unique<ShellProcess>(shellExe_, account, session));
        const ShellProcess& shell = *shells_.back();
        if (shell.pid() > 0) {
            return &shell;
        }
        if (!shell.auditRefused()) {
            ADD_FAILURE() << shell.error();
        }
        return nullptr;
    }

    bool AuditSessionsRefused() const {
        return std::any_of(shells_.begin(), shells_.end(),
                           [](const auto& shell) { return shell->auditRefused(); });
    }

    // A's shell in our session and B's in an audit session of its own, in the order asked for.
    bool ShellsOfAInOursAndBInItsOwn(bool aFirst, const ShellProcess** a, const ShellProcess** b) {
        // Turn 0 starts A when aFirst is true and B otherwise; the other shell starts in turn 1.
        for (int turn = 0; turn < 2; ++turn) {
            if ((turn == 0) == aFirst) {
                *a = StartShell(*a_, Session::Ours);
            } else {
                *b = StartShell(*b_, Session::OwnAuditSession);
            }
        }
        // Both pointers must be set, and a failed start leaves its pointer null.
        return *a && *b;
    }

    // Checks for A's uid and passwd home, A's gid and sorted groups in the kernel's view, and a
    // probe owned by A's uid and gid.
    void ExpectActsAsA(const ThreadOutcome& o) {
        EXPECT_EQ(o.identityUid, a_->uid());
        EXPECT_EQ(o.appData, a_->home() + "/.config/lumidesk");
        EXPECT_EQ(o.fs, (FsView{a_->uid(), a_->gid(), a_->groups()}));
        EXPECT_TRUE(o.created);
        EXPECT_EQ(o.fileUid, a_->uid());
        EXPECT_EQ(o.fileGid, a_->gid());
    }

    // These are optional so SetUp can build them in this order only after the skip checks.
    // Destruction runs in reverse, so the accounts go before their group and before the temporary
    // folders.
    std::optional<TempHome> home_;
    std::optional<TempDir> dir_;
    std::string shellExe_;
    std::optional<TestGroup> group_;
    std::optional<TestAccount> a_;
    std::optional<TestAccount> b_;
    std::string ownSession_;
    FsView processFs_;
    // Last, so the processes end before their users are removed.
    std::vector<std::unique_ptr<ShellProcess>> shells_;
};

TEST_F(DesktopUserRootTest, TheThreadActsAsTheShellsUserWhileOtherThreadsKeepTheProcesss) {
    const ShellProcess* shell = StartShell(*a_, Session::Ours);
    ASSERT_TRUE(shell);
    // The shell must share this test's session, or the search would not take it.
    ASSERT_EQ(SessionOf(std::to_string(shell->pid())), ownSession_);

    ThreadOutcome worker;
    ThreadOutcome main;
    // The latches keep the worker acting as A while the main thread observes, so both views are
    // taken at the same time.
    std::latch impersonated(1);
    std::latch mainLooked(1);
    std::thread thread([&] {
        ImpersonateDesktopUser();
        worker = Observe();
        impersonated.count_down();
        mainLooked.wait(); // still acting as the user while the main thread looks at itself
    });
    impersonated.wait();
    main = Observe();
    mainLooked.count_down();
    thread.join();

    ExpectActsAsA(worker);
    // A's extra group must be among the worker's groups; binary_search relies on the sorted list
    // that ExpectActsAsA has already checked.
    EXPECT_TRUE(std::binary_search(worker.fs.groups.begin(), worker.fs.groups.end(),
                                   ::getgrnam(group_->name().c_str())->gr_gid));
    struct stat folder {};
    // The application-data folder under A's home, made while acting as A, belongs to A.
    ASSERT_EQ(::stat((a_->home() + "/.config/lumidesk").c_str(), &folder), 0);
    EXPECT_EQ(folder.st_uid, a_->uid());
    // The main thread kept the process's identity while the worker still acted as A.
    ExpectUnchanged(main, *home_, processFs_);
}

enum class Order { OursFirst, OursSecond };

void PrintTo(Order o, std::ostream* os) {
    *os << (o == Order::OursFirst ? "OursFirst" : "OursSecond");
}

class DesktopUserOrderTest : public DesktopUserRootTest,
                             public testing::WithParamInterface<Order> {};

TEST_P(DesktopUserOrderTest, TakesTheShellOfOurSessionNeverTheOtherUsers) {
    const bool oursFirst = GetParam() == Order::OursFirst;
    const ShellProcess* a = nullptr;
    const ShellProcess* b = nullptr;
    const bool started = ShellsOfAInOursAndBInItsOwn(oursFirst, &a, &b);
    // B's shell needs an audit session of its own, and a kernel that refuses one skips the case
    // instead of failing it.
    if (AuditSessionsRefused()) {
        GTEST_SKIP() << kNoAuditSessions;
    }
    ASSERT_TRUE(started);
    ASSERT_EQ(SessionOf(std::to_string(a->pid())), ownSession_);
    ASSERT_NE(SessionOf(std::to_string(b->pid())), ownSession_);
    // The process list runs in pid order; the case is only shown when the pids came out so.
    ASSERT_EQ(a->pid() < b->pid(), oursFirst) << "pids wrapped around between the two starts";

    // On the real table A's shell is taken, with A's passwd home, and B's shell in another session
    // is not.
    const auto fromA = FindExplorerToken(a->pid());
    ASSERT_TRUE(fromA);
    EXPECT_EQ(fromA->uid, a_->uid());
    EXPECT_EQ(fromA->home, a_->home());
    EXPECT_FALSE(FindExplorerToken(b->pid()));

    // Whichever pid comes first, the thread acts as A.
    ExpectActsAsA(ImpersonateAndObserve());
}

INSTANTIATE_TEST_SUITE_P(Orders, DesktopUserOrderTest,
                         testing::Values(Order::OursFirst, Order::OursSecond),
                         [](const testing::TestParamInfo<Order>& info) {
                             return info.param == Order::OursFirst ? "OursFirst" : "OursSecond";
                         });

TEST_F(DesktopUserRootTest, NoShellInOurSessionChangesNothing) {
    const ShellProcess* a = StartShell(*a_, Session::OwnAuditSession);
    const ShellProcess* b = StartShell(*b_, Session::OwnAuditSession);
    if (AuditSessionsRefused()) {
        GTEST_SKIP() << kNoAuditSessions;
    }
    ASSERT_TRUE(a && b);
    ASSERT_NE(SessionOf(std::to_string(a->pid())), ownSession_);
    ASSERT_NE(SessionOf(std::to_string(b->pid())), ownSession_);

    // Both shells are in sessions of their own, so the search finds no user and the thread stays
    // as it was.
    EXPECT_FALSE(FindDesktopUser());
    ExpectUnchanged(ImpersonateAndObserve(), *home_, processFs_);
}

TEST_F(DesktopUserRootTest, AShellThatHasEndedIsNotTaken) {
    const ShellProcess* shell = StartShell(*a_, Session::Ours);
    ASSERT_TRUE(shell);
    // Killed but not reaped: still listed in /proc, as a process that ends mid-scan would be.
    ASSERT_EQ(::kill(shell->pid(), SIGKILL), 0);
    siginfo_t info{};
    // WNOWAIT leaves the zombie unreaped so it stays listed; the ShellProcess destructor reaps it
    // later.
    ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(shell->pid()), &info, WEXITED | WNOWAIT), 0);
    const std::string status = ReadBytes("/proc/" + std::to_string(shell->pid()) + "/status");
    // The first word of State is Z for a zombie.
    ASSERT_EQ(StatusField(status, "State").at(0), "Z");

    EXPECT_FALSE(FindExplorerToken(shell->pid()));
    ExpectUnchanged(ImpersonateAndObserve(), *home_, processFs_);
}

TEST_F(DesktopUserRootTest, EndsOnTheImpersonatingThreadAndOnThreadsItStarted) {
    ASSERT_TRUE(StartShell(*a_, Session::Ours));

    ThreadOutcome impersonating;
    ThreadOutcome inherited;
    ThreadOutcome childEnded;
    ThreadOutcome ended;
    bool childEndedOk = false;
    bool endedOk = false;
    std::thread thread([&] {
        ImpersonateDesktopUser();
        impersonating = Observe();
        // The child thread starts while its parent acts as A.
        std::thread child([&] {
            // Linux hands the fs ids on to the new thread, but not the folders.
            inherited.fs = ThreadFsView();
            inherited.identityUid =
                ThreadIdentity() ? std::optional(ThreadIdentity()->uid) : std::nullopt;
            // Ending on a thread that holds only the inherited file-system ids still succeeds and
            // restores the process's view.
            childEndedOk = EndImpersonation();
            childEnded = Observe();
        });
        child.join();
        // The impersonating thread then ends its own impersonation, after its child has joined.
        endedOk = EndImpersonation();
        ended = Observe();
    });
    thread.join();

    ExpectActsAsA(impersonating);
    EXPECT_EQ(inherited.fs.fsuid, a_->uid());
    EXPECT_FALSE(inherited.identityUid);
    EXPECT_TRUE(childEndedOk);
    ExpectUnchanged(childEnded, *home_, processFs_);
    EXPECT_TRUE(endedOk);
    ExpectUnchanged(ended, *home_, processFs_);
}

TEST_F(DesktopUserRootTest, AProcessNotRunningAsRootIsLeftAsItIs) {
    ASSERT_TRUE(StartShell(*a_, Session::Ours));
    // A process of user B in our session. It keeps every capability across the uid change, so
    // only the rule "not root: already the user" keeps it from taking A's identity.
    const std::vector<gid_t> groups = b_->groups();
    const pid_t child = ::fork();
    if (child == 0) {
        // Version 3 capability data comes in two 32-bit parts, hence the two structs.
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct caps[2]{};
        // PR_SET_KEEPCAPS keeps the permitted capabilities across setuid, and copying them into
        // effective afterwards leaves a non-root process still able to change its file-system ids.
        if (::prctl(PR_SET_KEEPCAPS, 1) != 0 || ::setgroups(groups.size(), groups.data()) != 0 ||
            ::setgid(b_->gid()) != 0 || ::setuid(b_->uid()) != 0 ||
            ::syscall(SYS_capget, &header, caps) != 0) {
            ::_exit(2);
        }
        for (auto& part : caps) {
            part.effective = part.permitted;
        }
        if (::syscall(SYS_capset, &header, caps) != 0) {
            ::_exit(2);
        }
        ImpersonateDesktopUser();
        // setfsuid and setfsgid given an invalid id change nothing and return the current one,
        // which must still be B's.
        const bool unchanged = !ThreadIdentity() &&
                               static_cast<uid_t>(::setfsuid(kBadId)) == b_->uid() &&
                               static_cast<gid_t>(::setfsgid(kBadId)) == b_->gid();
        ::_exit(unchanged ? 0 : 1);
    }
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the identity changed; 2: could not become user B";
}

} // namespace
} // namespace lumi
