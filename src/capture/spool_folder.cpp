/*
 * Turns a queue's device URI into a spool root and a page limit, and opens or repairs the folders
 * under that root where each user's jobs are left. SettingsFromDeviceUri splits off the "?pages=N"
 * query and hands the rest to SpoolRootOfPath; SpoolRootFromDeviceUri keeps only the root.
 * OpenUserFolder opens the root by descriptor, checks or sets its owner and mode, then creates or
 * opens the "<uid>" folder relative to that descriptor, so a path swapped between steps is not
 * followed. A refusal comes back as a UserFolder with fd -1, a message, and flags saying whether a
 * retry may help or the root itself is unusable. RepairSpoolRoot gives the root the owner and mode
 * that OpenUserFolder demands.
 */
#include "capture/spool_folder.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lumi::capture {

namespace {

// The only URI scheme taken; whatever follows it is the spool path.
constexpr std::string_view kScheme = "kestro:";

// No '.' is allowed, so neither ".." nor any dotted name can appear in the root.
bool IsPlainPathCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' ||
           c == '_' || c == '-';
}

// O_NOFOLLOW makes open fail with ELOOP on a symbolic link, which OpenUserFolder reports as such;
// O_DIRECTORY refuses anything but a folder.
constexpr int kDirectoryFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// A refusal keeps fd at -1, the mark of an error.
UserFolder Refused(std::string error, bool transient = false, bool rootWrong = false) {
    UserFolder folder;
    folder.error = std::move(error);
    folder.transient = transient;
    folder.rootWrong = rootWrong;
    return folder;
}

std::string OctalMode(mode_t mode) {
    char text[8];
    // Only the permission bits, as four octal digits: mode 0755 gives "0755", mode 01777 gives
    // "1777".
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

// What is wrong with an opened spool root, for the message that stops the queue.
std::optional<std::string> RootFault(const std::string& root, const struct stat& st) {
    std::string fault;
    // Both faults join into one message, such as "belongs to uid 1000 and has mode 0775".
    if (st.st_uid != 0) {
        fault = "belongs to uid " + std::to_string(st.st_uid);
    }
    if ((st.st_mode & 07777) != 0755) {
        fault += (fault.empty() ? "has mode " : " and has mode ") + OctalMode(st.st_mode);
    }
    if (fault.empty()) {
        return std::nullopt;
    }
    return "the spool folder " + root + " " + fault +
           "; it must belong to root with mode 0755 (run lumiport to put it right)";
}

// Errors that may pass on their own: a full disk, an exceeded quota or an I/O error.
bool TransientErrno(int error) {
    return error == ENOSPC || error == EDQUOT || error == EIO;
}

// The spool root of a device URI without its query.
std::optional<std::string> SpoolRootOfPath(std::string_view text) {
    if (text.empty()) {
        return std::string(kDefaultSpoolRoot);
    }
    if (!text.starts_with(kScheme)) {
        return std::nullopt;
    }
    std::string path(text.substr(kScheme.size()));
    if (path.empty()) {
        return std::string(kDefaultSpoolRoot);
    }
    // The path must be absolute, at most 200 characters long and have no empty component.
    // "kestro:/var/spool/x/" passes and loses its trailing '/' below, while "kestro:/" stays "/"
    // and is refused.
    if (path.front() != '/' || path.size() > 200 || path.find("//") != std::string::npos ||
        !std::all_of(path.begin(), path.end(), IsPlainPathCharacter)) {
        return std::nullopt;
    }
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    if (path == "/") {
        return std::nullopt;
    }
    return path;
}

} // namespace

std::optional<DeviceSettings> SettingsFromDeviceUri(const char* uri) {
    DeviceSettings settings;
    std::string_view text(uri == nullptr ? "" : uri);
    // Only a query of exactly "pages=" and one to six digits is taken. "?pages=40" sets 40; "?",
    // "?pages=", "?pages=0", "?pages=40&x" or any other key refuse the whole URI. Six digits
    // always fit the int that stoi returns.
    if (const std::size_t mark = text.find('?'); mark != std::string_view::npos) {
        const std::string_view query = text.substr(mark + 1);
        text = text.substr(0, mark);
        constexpr std::string_view kPages = "pages=";
        const std::string_view value =
            query.starts_with(kPages) ? query.substr(kPages.size()) : std::string_view();
        if (value.empty() || value.size() > 6 ||
            !std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            return std::nullopt;
        }
        settings.pageLimit = std::stoi(std::string(value));
        if (settings.pageLimit < 1) {
            return std::nullopt;
        }
    }
    // The path is judged without its query; a null or empty URI gives the default root and the
    // default page limit.
    std::optional<std::string> root = SpoolRootOfPath(text);
    if (!root) {
        return std::nullopt;
    }
    settings.root = std::move(*root);
    return settings;
}

std::optional<std::string> SpoolRootFromDeviceUri(const char* uri) {
    std::optional<DeviceSettings> settings = SettingsFromDeviceUri(uri);
    if (!settings) {
        return std::nullopt;
    }
    return std::move(settings->root);
}

UserFolder OpenUserFolder(const std::string& root, uid_t uid, gid_t gid, bool asRoot) {
    int rootFd = ::open(root.c_str(), kDirectoryFlags);
    // Only a missing root is created; EEXIST from mkdir means another process made it meanwhile,
    // and the open is simply tried again.
    if (rootFd < 0 && errno == ENOENT) {
        if (::mkdir(root.c_str(), 0755) != 0 && errno != EEXIST) {
            const int error = errno;
            return Refused("cannot create the spool folder " + root + ": " + std::strerror(error),
                           TransientErrno(error), !TransientErrno(error));
        }
        // If this second open fails, its errno is reported below in the same way as a failed first
        // open.
        rootFd = ::open(root.c_str(), kDirectoryFlags);
        // CUPS runs backends under a umask of its own and with its group: owner and mode are set
        // outright, or the users' agents could not reach their folders.
        if (rootFd >= 0 &&
            ((asRoot && ::fchown(rootFd, 0, 0) != 0) || ::fchmod(rootFd, 0755) != 0)) {
            const int error = errno;
            ::close(rootFd);
            return Refused("cannot give the new spool folder " + root +
                               " owner and mode: " + std::strerror(error),
                           false, true);
        }
    }
    // ELOOP here comes from O_NOFOLLOW, so it is told as a symbolic link.
    if (rootFd < 0) {
        const int error = errno;
        return Refused("the spool folder " + root + " cannot be opened as a folder: " +
                           (error == ELOOP ? "it is a symbolic link" : std::strerror(error)),
                       TransientErrno(error), !TransientErrno(error));
    }
    struct stat st {};
    if (::fstat(rootFd, &st) != 0) {
        const int error = errno;
        ::close(rootFd);
        return Refused("cannot examine the spool folder " + root + ": " + std::strerror(error),
                       TransientErrno(error), !TransientErrno(error));
    }
    // The root's owner and mode are checked only when asRoot; any fault marks the root wrong, so
    // no job is taken.
    if (asRoot) {
        if (auto wrong = RootFault(root, st)) {
            ::close(rootFd);
            return Refused(*wrong, false, true);
        }
    }

    const std::string name = std::to_string(uid);
    const std::string path = root + "/" + name;
    bool created = false;
    // Made relative to the opened root, so the folder lands in the root checked above even if the
    // path changes meanwhile. The umask can narrow the 0700 asked for here, so a new folder gets
    // fchmod below; an existing one must already pass the final check.
    if (::mkdirat(rootFd, name.c_str(), 0700) == 0) {
        created = true;
    } else if (errno != EEXIST) {
        const int error = errno;
        ::close(rootFd);
        return Refused("cannot create " + path + ": " + std::strerror(error),
                       TransientErrno(error));
    }
    const int fd = ::openat(rootFd, name.c_str(), kDirectoryFlags);
    // errno is saved before close, which may change it.
    const int openError = errno;
    ::close(rootFd);
    if (fd < 0) {
        // A symbolic link or a non-folder in place of the user's folder fails here because of
        // O_NOFOLLOW and O_DIRECTORY.
        return Refused(path + " is not a real folder (" + std::strerror(openError) + ")");
    }
    if (created && ((asRoot && ::fchown(fd, uid, gid) != 0) || ::fchmod(fd, 0700) != 0)) {
        const int error = errno;
        ::close(fd);
        return Refused("cannot hand " + path + " to its user: " + std::strerror(error));
    }
    // The mode must be exactly 0700, so extra bits such as setgid also refuse the folder. The
    // owner must be uid, so without asRoot a folder made here passes only when the process itself
    // runs as that uid.
    if (::fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != uid ||
        (st.st_mode & 07777) != 0700) {
        ::close(fd);
        return Refused(path + " must be a folder owned by uid " + name + " with mode 0700");
    }
    // The caller owns fd and must close it.
    UserFolder folder;
    folder.fd = fd;
    folder.path = path;
    return folder;
}

std::optional<std::string> RepairSpoolRoot(const std::string& root) {
    struct stat st {};
    // lstat, so a symbolic link at the root is seen as one and not followed.
    if (::lstat(root.c_str(), &st) != 0) {
        if (errno != ENOENT) {
            return "cannot examine the spool folder " + root + ": " + std::strerror(errno);
        }
        // EEXIST is tolerated for a root created at the same moment; the checks after the open
        // still apply.
        if (::mkdir(root.c_str(), 0755) != 0 && errno != EEXIST) {
            return "cannot create the spool folder " + root + ": " + std::strerror(errno);
        }
    } else if (S_ISLNK(st.st_mode)) {
        return "the spool folder " + root + " is a symbolic link; it is left alone";
    } else if (!S_ISDIR(st.st_mode)) {
        return "the spool folder " + root + " is not a folder; it is left alone";
    }
    // Through the opened folder, so that nothing swapped in meanwhile is changed.
    const int fd = ::open(root.c_str(), kDirectoryFlags);
    if (fd < 0) {
        return "the spool folder " + root + " cannot be opened as a folder (" +
               std::strerror(errno) + "); it is left alone";
    }
    std::optional<std::string> error;
    // Each step runs only when the one before it succeeded, so a failed fchown leaves the mode
    // unchanged; the descriptor is closed on every path.
    if (::fstat(fd, &st) != 0) {
        error = "cannot examine the spool folder " + root + ": " + std::strerror(errno);
    } else if ((st.st_uid != 0 || st.st_gid != 0) && ::fchown(fd, 0, 0) != 0) {
        error = "cannot give the spool folder " + root + " to root: " + std::strerror(errno);
    } else if ((st.st_mode & 07777) != 0755 && ::fchmod(fd, 0755) != 0) {
        error = "cannot set mode 0755 on the spool folder " + root + ": " + std::strerror(errno);
    }
    ::close(fd);
    // nullopt when the root was already right or has been put right.
    return error;
}

} // namespace lumi::capture
