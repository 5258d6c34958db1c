#include "platform/desktop_identity.h"

#include "platform/file_io.h"
#include "platform/unicode.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <dirent.h>
#include <limits.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace lumi {

namespace {

// The Linux counterparts of the Windows shell, one per desktop environment; comm keeps 15
// characters, so every name here fits.
constexpr std::array<std::string_view, 9> kDesktopShellNames = {
    "gnome-shell",  "plasmashell",  "xfce4-session", "xfdesktop", "cinnamon",
    "mate-session", "lxqt-session", "lxsession",     "budgie-wm",
};

// glibc's setgroups() changes every thread of the process; the system call changes only the
// calling one. 32-bit x86 keeps 16-bit ids under the old call number.
#ifdef SYS_setgroups32
constexpr long kSetGroupsCall = SYS_setgroups32;
#else
constexpr long kSetGroupsCall = SYS_setgroups;
#endif

constexpr std::size_t kSmallProcFile = 64 * 1024;

template <typename T> std::optional<T> ParseNumber(std::string_view text) {
    T value{};
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

std::string_view Trim(std::string_view text) {
    constexpr std::string_view space = " \t\n";
    const auto first = text.find_first_not_of(space);
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(space) - first + 1);
}

// The whitespace-separated words of text.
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

// What /proc/<pid>/status tells about a process.
struct ProcessStatus {
    bool alive = false;
    uid_t uid = 0;
    gid_t gid = 0;
    std::vector<gid_t> groups;
};

std::optional<ProcessStatus> ReadStatus(const std::string& dir) {
    const auto text = ReadWholeFile(dir + "/status", kSmallProcFile);
    if (!text) {
        return std::nullopt;
    }
    ProcessStatus status;
    bool haveState = false, haveUid = false, haveGid = false, haveGroups = false;
    std::size_t start = 0;
    while (start < text->size()) {
        auto end = text->find('\n', start);
        if (end == std::string::npos) {
            end = text->size();
        }
        const std::string_view line(text->data() + start, end - start);
        start = end + 1;
        const auto colon = line.find(':');
        if (colon == std::string_view::npos) {
            continue;
        }
        const std::string_view key = line.substr(0, colon);
        const auto words = Words(line.substr(colon + 1));
        if (key == "State" && !words.empty()) {
            // Zombies and dead tasks keep their entry for a while but no longer run a desktop.
            haveState = true;
            status.alive = words[0] != "Z" && words[0] != "X";
        } else if (key == "Uid" && !words.empty()) {
            const auto uid = ParseNumber<uid_t>(words[0]); // the real uid
            haveUid = uid.has_value();
            status.uid = uid.value_or(0);
        } else if (key == "Gid" && !words.empty()) {
            const auto gid = ParseNumber<gid_t>(words[0]);
            haveGid = gid.has_value();
            status.gid = gid.value_or(0);
        } else if (key == "Groups") {
            haveGroups = true;
            for (const auto word : words) {
                const auto group = ParseNumber<gid_t>(word);
                if (!group) {
                    return std::nullopt;
                }
                status.groups.push_back(*group);
            }
        }
    }
    if (!haveState || !haveUid || !haveGid || !haveGroups) {
        return std::nullopt;
    }
    return status;
}

std::optional<std::uint32_t> ReadSessionId(const std::string& dir) {
    const auto text = ReadWholeFile(dir + "/sessionid", kSmallProcFile);
    if (!text) {
        return std::nullopt;
    }
    return ParseNumber<std::uint32_t>(Trim(*text));
}

// How the session of a process is matched against ours.
struct SessionMatch {
    bool kernelKeepsSessions = true;
    std::uint32_t ours = 0;
};

std::optional<SessionMatch> OurSession(const std::string& procRoot) {
    const std::string self = procRoot + "/self";
    if (const auto id = ReadSessionId(self)) {
        return SessionMatch{true, *id};
    }
    struct stat st {};
    const bool noSessionFile = ::stat((self + "/sessionid").c_str(), &st) != 0 && errno == ENOENT;
    if (noSessionFile && ::stat((self + "/status").c_str(), &st) == 0) {
        return SessionMatch{false, 0}; // a kernel built without audit
    }
    return std::nullopt;
}

// The name a process goes by: the base name of its executable; its comm when the executable
// cannot be read (kernel threads, or not ours to inspect).
std::optional<std::string> ProcessName(const std::string& dir) {
    std::string target(PATH_MAX, '\0');
    const ssize_t length = ::readlink((dir + "/exe").c_str(), target.data(), target.size());
    if (length > 0 && static_cast<std::size_t>(length) < target.size()) {
        target.resize(static_cast<std::size_t>(length));
        // A shell whose binary was replaced by an update still runs it.
        constexpr std::string_view deleted = " (deleted)";
        if (target.ends_with(deleted)) {
            target.resize(target.size() - deleted.size());
        }
        const auto slash = target.rfind('/');
        std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
        if (!base.empty()) {
            return base;
        }
    }
    auto comm = ReadWholeFile(dir + "/comm", kSmallProcFile);
    if (!comm) {
        return std::nullopt;
    }
    while (!comm->empty() && comm->back() == '\n') {
        comm->pop_back();
    }
    return comm;
}

std::optional<UserIdentity> ShellIdentity(pid_t pid, const std::string& procRoot,
                                          const SessionMatch& session) {
    const std::string dir = procRoot + "/" + std::to_string(pid);
    const auto status = ReadStatus(dir);
    if (!status || !status->alive) {
        return std::nullopt;
    }
    if (session.kernelKeepsSessions && ReadSessionId(dir) != session.ours) {
        return std::nullopt;
    }
    const auto name = ProcessName(dir);
    if (!name || !IsDesktopShellName(*name)) {
        return std::nullopt;
    }
    // Without a home the user's folders cannot be named; the thread keeps its own rather than
    // writing as the user into the process's folders.
    auto home = HomeOfUser(status->uid);
    if (!home) {
        return std::nullopt;
    }
    return UserIdentity{status->uid, status->gid, status->groups, std::move(*home)};
}

// The ids of the process table, in ascending order as /proc lists them.
std::vector<pid_t> ProcessIds(const std::string& procRoot) {
    std::vector<pid_t> pids;
    DIR* dir = ::opendir(procRoot.c_str());
    if (!dir) {
        return pids;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const auto pid = ParseNumber<pid_t>(entry->d_name);
        if (pid && *pid > 0) {
            pids.push_back(*pid);
        }
    }
    ::closedir(dir);
    std::sort(pids.begin(), pids.end());
    return pids;
}

// A thread's file-system identity.
struct FsCredentials {
    uid_t uid = 0;
    gid_t gid = 0;
    std::vector<gid_t> groups;
};

// An invalid id changes nothing and reports the current one.
uid_t CurrentFsUid() {
    return static_cast<uid_t>(::setfsuid(static_cast<uid_t>(-1)));
}
gid_t CurrentFsGid() {
    return static_cast<gid_t>(::setfsgid(static_cast<gid_t>(-1)));
}

std::optional<std::vector<gid_t>> CurrentGroups() {
    const int count = ::getgroups(0, nullptr);
    if (count < 0) {
        return std::nullopt;
    }
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    const int read = ::getgroups(count, groups.data());
    if (read < 0) {
        return std::nullopt;
    }
    groups.resize(static_cast<std::size_t>(read));
    return groups;
}

std::optional<FsCredentials> CurrentCredentials() {
    auto groups = CurrentGroups();
    if (!groups) {
        return std::nullopt;
    }
    return FsCredentials{CurrentFsUid(), CurrentFsGid(), std::move(*groups)};
}

// The process's own supplementary groups, taken before main() while no thread impersonates:
// a thread started by an impersonating thread inherits the user's groups and cannot find the
// process's own on itself.
const std::optional<std::vector<gid_t>> gProcessGroups = CurrentGroups();

bool SetThreadGroups(const std::vector<gid_t>& groups) {
    return ::syscall(kSetGroupsCall, groups.size(), groups.empty() ? nullptr : groups.data()) == 0;
}

// Moves the calling thread from credentials from to to; on any refusal it is put back to from.
// setfsuid/setfsgid report no errors, so each change is read back.
bool ChangeCredentials(const FsCredentials& from, const FsCredentials& to) {
    const bool newGroups = from.groups != to.groups;
    if (newGroups && !SetThreadGroups(to.groups)) {
        return false;
    }
    ::setfsgid(to.gid);
    if (CurrentFsGid() != to.gid) {
        ::setfsgid(from.gid);
        if (newGroups) {
            SetThreadGroups(from.groups);
        }
        return false;
    }
    ::setfsuid(to.uid);
    if (CurrentFsUid() != to.uid) {
        ::setfsuid(from.uid);
        ::setfsgid(from.gid);
        if (newGroups) {
            SetThreadGroups(from.groups);
        }
        return false;
    }
    return true;
}

} // namespace

bool IsDesktopShellName(std::string_view name) {
    return std::any_of(
        kDesktopShellNames.begin(), kDesktopShellNames.end(),
        [name](std::string_view shell) { return EqualsIgnoreAsciiCase(name, shell); });
}

std::optional<UserIdentity> FindExplorerToken(pid_t pid, const std::string& procRoot) {
    const auto session = OurSession(procRoot);
    if (!session) {
        return std::nullopt;
    }
    return ShellIdentity(pid, procRoot, *session);
}

std::optional<UserIdentity> FindDesktopUser(const std::string& procRoot) {
    const auto session = OurSession(procRoot);
    if (!session) {
        return std::nullopt;
    }
    for (const pid_t pid : ProcessIds(procRoot)) {
        if (auto identity = ShellIdentity(pid, procRoot, *session)) {
            return identity;
        }
    }
    return std::nullopt;
}

void ImpersonateDesktopUser(const std::string& procRoot) {
    // Only a privileged process can take on another user, and an unprivileged one runs as its
    // user already.
    if (::geteuid() != 0) {
        return;
    }
    const auto user = FindDesktopUser(procRoot);
    if (!user) {
        return;
    }
    if (user->uid == ::geteuid()) {
        // The desktop user is the process's own: its folders are the ones it has without help.
        EndImpersonation();
        return;
    }
    ImpersonateUser(*user);
}

bool ImpersonateUser(const UserIdentity& identity) {
    const auto current = CurrentCredentials();
    if (!current || !ChangeCredentials(*current, {identity.uid, identity.gid, identity.groups})) {
        return false;
    }
    SetThreadIdentity(identity);
    return true;
}

bool EndImpersonation() {
    // Impersonation never touches the effective ids, so they still name the process's user.
    const auto current = CurrentCredentials();
    if (!current || !gProcessGroups ||
        !ChangeCredentials(*current, {::geteuid(), ::getegid(), *gProcessGroups})) {
        return false;
    }
    SetThreadIdentity(std::nullopt);
    return true;
}

} // namespace lumi
