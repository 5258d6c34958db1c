/*
 * Resolves the per-user folders (profile, configuration, data, documents, temporary) for whichever
 * user the calling thread acts for. A thread-local identity set by SetThreadIdentity turns every
 * lookup away from the process environment: OwnEnvPath then yields nothing, so paths come from the
 * identity's home and the fixed defaults. XdgFolder combines an environment override or a
 * home-relative fallback with the "lumidesk" subfolder and can create it through MakeFolders.
 * FindTempFolder checks the type, owner and mode of the /tmp fallback before accepting it.
 */
#include "platform/known_folders.h"

#include "platform/file_io.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lumi {

namespace {

// Empty for threads acting as the process's own user; being thread_local, setting it on one thread
// leaves the other threads' answers unchanged.
thread_local std::optional<UserIdentity> tThreadIdentity;

// An environment variable that describes this thread's user: only when the thread acts as the
// process's own user, and only an absolute path.
std::optional<std::string> OwnEnvPath(const char* name) {
    if (tThreadIdentity) {
        return std::nullopt;
    }
    const char* value = std::getenv(name);
    if (!value || value[0] != '/') {
        return std::nullopt;
    }
    return std::string(value);
}

uid_t ThreadUid() {
    return tThreadIdentity ? tThreadIdentity->uid : ::geteuid();
}

std::string StripSlashes(std::string path) {
    // A lone "/" is kept so the root stays a path: "/a//" becomes "/a", while "/" stays "/".
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

std::optional<std::string> XdgFolder(const char* variable, const char* fallbackUnderHome,
                                     bool create) {
    std::optional<std::string> base = OwnEnvPath(variable);
    if (!base) {
        const auto home = ProfileFolder();
        if (!home) {
            return std::nullopt;
        }
        base = *home + fallbackUnderHome;
    }
    // With home "/home/u" and fallback "/.config" the base is "/home/u/.config", giving
    // "/home/u/.config/lumidesk".
    const std::string folder = StripSlashes(*base) + "/lumidesk";
    if (create && !MakeFolders(folder, 0700)) {
        return std::nullopt;
    }
    return folder;
}

bool IsFolder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// XDG_DOCUMENTS_DIR from user-dirs.dirs: "$HOME/Documents" or an absolute path, in quotes.
std::optional<std::string> UserDirsDocuments(const std::string& home) {
    // A thread with an identity ignores XDG_CONFIG_HOME and reads the file under its own home's
    // .config.
    const std::string config = OwnEnvPath("XDG_CONFIG_HOME").value_or(home + "/.config");
    const auto text = ReadWholeFile(StripSlashes(config) + "/user-dirs.dirs", 1 << 20);
    if (!text) {
        return std::nullopt;
    }
    std::size_t start = 0;
    while (start < text->size()) {
        auto end = text->find('\n', start);
        if (end == std::string::npos) {
            end = text->size();
        }
        std::string_view line(text->data() + start, end - start);
        start = end + 1;
        constexpr std::string_view key = "XDG_DOCUMENTS_DIR=\"";
        // Only a line starting exactly with the key counts, so lines with leading blanks or other
        // keys are skipped; the first matching line decides.
        if (line.substr(0, key.size()) != key) {
            continue;
        }
        line.remove_prefix(key.size());
        const auto quote = line.find('"');
        if (quote == std::string_view::npos) {
            return std::nullopt;
        }
        line = line.substr(0, quote);
        // "$HOME/Docs" with home "/home/u" gives "/home/u/Docs"; an unclosed quote or a relative
        // value gives nothing.
        if (line.substr(0, 5) == "$HOME") {
            return StripSlashes(home + std::string(line.substr(5)));
        }
        if (!line.empty() && line.front() == '/') {
            return StripSlashes(std::string(line));
        }
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace

std::optional<std::string> HomeOfUser(uid_t uid) {
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf may report no limit (-1), in which case a 16384-byte buffer holds the entry's
    // strings.
    std::string buf(size > 0 ? static_cast<std::size_t>(size) : 16384, '\0');
    struct passwd pw {};
    struct passwd* found = nullptr;
    if (::getpwuid_r(uid, &pw, buf.data(), buf.size(), &found) != 0 || !found || !pw.pw_dir ||
        pw.pw_dir[0] != '/') {
        return std::nullopt;
    }
    return std::string(pw.pw_dir);
}

void SetThreadIdentity(std::optional<UserIdentity> identity) {
    tThreadIdentity = std::move(identity);
}

const std::optional<UserIdentity>& ThreadIdentity() {
    return tThreadIdentity;
}

bool MakeFolders(const std::string& path, mode_t mode) {
    if (path.empty() || path.front() != '/') {
        return false;
    }
    std::size_t pos = 1;
    // Each prefix is made in turn: "/a/b" tries "/a" and then "/a/b". An existing prefix (EEXIST)
    // is passed over even when it is not a folder, which is why the final IsFolder check decides
    // the result.
    while (pos <= path.size()) {
        auto next = path.find('/', pos);
        if (next == std::string::npos) {
            next = path.size();
        }
        const std::string part = path.substr(0, next);
        if (::mkdir(part.c_str(), mode) != 0 && errno != EEXIST) {
            return false;
        }
        pos = next + 1;
    }
    return IsFolder(path);
}

std::optional<std::string> ProfileFolder() {
    // An identity's home is used as given, but it must be absolute; neither the environment nor
    // the user database is consulted for it.
    if (tThreadIdentity) {
        if (tThreadIdentity->home.empty() || tThreadIdentity->home.front() != '/') {
            return std::nullopt;
        }
        return StripSlashes(tThreadIdentity->home);
    }
    if (auto home = OwnEnvPath("HOME")) {
        return StripSlashes(*home);
    }
    return HomeOfUser(::geteuid());
}

std::optional<std::string> ApplicationDataFolder(bool create) {
    return XdgFolder("XDG_CONFIG_HOME", "/.config", create);
}

std::vector<std::string> SystemConfigFolders() {
    std::vector<std::string> folders;
    // "/a/:rel::/b" gives "/a/lumidesk" and "/b/lumidesk": empty and relative entries are dropped
    // and the order is kept.
    const char* list = tThreadIdentity ? nullptr : std::getenv("XDG_CONFIG_DIRS");
    std::string_view rest = list ? list : "";
    while (!rest.empty()) {
        const std::size_t colon = rest.find(':');
        const std::string entry(rest.substr(0, colon));
        rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
        if (!entry.empty() && entry[0] == '/') {
            folders.push_back(StripSlashes(entry) + "/lumidesk");
        }
    }
    if (folders.empty()) {
        folders.push_back("/etc/xdg/lumidesk");
    }
    return folders;
}

std::optional<std::string> UserDataFolder(bool create) {
    return XdgFolder("XDG_DATA_HOME", "/.local/share", create);
}

std::optional<std::string> DocumentsFolder() {
    const auto home = ProfileFolder();
    if (!home) {
        return std::nullopt;
    }
    // The user-dirs entry is used only when it names an existing folder.
    if (auto docs = UserDirsDocuments(*home); docs && IsFolder(*docs)) {
        return docs;
    }
    if (IsFolder(*home + "/Documents")) {
        return *home + "/Documents";
    }
    return home;
}

std::optional<std::string> TempFolder() {
    return FindTempFolder().path;
}

TempFolderResult FindTempFolder() {
    TempFolderResult result;
    // stat follows links, so a runtime directory reached through a link is accepted when it leads
    // to a folder.
    if (auto runtime = OwnEnvPath("XDG_RUNTIME_DIR"); runtime && IsFolder(*runtime)) {
        result.path = StripSlashes(*runtime) + "/";
        return result;
    }
    // The owner check below compares against the thread's uid, which is the identity's when one is
    // set.
    const uid_t uid = ThreadUid();
    const std::string folder = "/tmp/lumidesk-" + std::to_string(uid);
    const std::string named = "the private temporary folder " + folder;
    // An existing path passes this step whatever it is; only the lstat checks below decide whether
    // it is accepted.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        result.problem = named + " could not be made: " + std::strerror(errno);
        return result;
    }
    // Someone else may have made it first: only a real folder of ours, closed to others, will do.
    struct stat st {};
    // lstat is used, so a symbolic link at this path is refused as not a folder instead of being
    // followed.
    if (::lstat(folder.c_str(), &st) != 0) {
        result.problem = named + " cannot be examined: " + std::strerror(errno);
    } else if (!S_ISDIR(st.st_mode)) {
        result.problem = named + " is not a folder (someone else put something else there)";
    } else if (st.st_uid != uid) {
        result.problem = named + " belongs to another user (uid " + std::to_string(st.st_uid) +
                         "); remove it or set XDG_RUNTIME_DIR";
    } else if ((st.st_mode & 077) != 0) {
        char mode[8];
        // Only the permission bits are shown, for example 0755 for a folder others can read.
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
        result.problem = named + " is open to other users (mode " + mode + ")";
    } else {
        result.path = folder + "/";
    }
    return result;
}

} // namespace lumi
