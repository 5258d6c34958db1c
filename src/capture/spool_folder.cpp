#include "capture/spool_folder.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lumi::capture {

namespace {

constexpr std::string_view kScheme = "kestro:";

bool IsPlainPathCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' ||
           c == '_' || c == '-';
}

UserFolder Refused(std::string error, bool transient = false) {
    UserFolder folder;
    folder.error = std::move(error);
    folder.transient = transient;
    return folder;
}

bool TransientErrno(int error) {
    return error == ENOSPC || error == EDQUOT || error == EIO;
}

} // namespace

std::optional<std::string> SpoolRootFromDeviceUri(const char* uri) {
    if (uri == nullptr || *uri == '\0') {
        return std::string(kDefaultSpoolRoot);
    }
    std::string_view text(uri);
    if (!text.starts_with(kScheme)) {
        return std::nullopt;
    }
    std::string path(text.substr(kScheme.size()));
    if (path.empty()) {
        return std::string(kDefaultSpoolRoot);
    }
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

UserFolder OpenUserFolder(const std::string& root, uid_t uid, gid_t gid, bool asRoot) {
    constexpr int kDirectoryFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    int rootFd = ::open(root.c_str(), kDirectoryFlags);
    if (rootFd < 0 && errno == ENOENT && ::mkdir(root.c_str(), 0755) == 0) {
        rootFd = ::open(root.c_str(), kDirectoryFlags);
    }
    if (rootFd < 0) {
        const int error = errno;
        return Refused("the spool folder " + root +
                           " cannot be opened as a folder: " + std::strerror(error),
                       TransientErrno(error));
    }
    struct stat st {};
    if (::fstat(rootFd, &st) != 0 || (asRoot && (st.st_uid != 0 || (st.st_mode & 022) != 0))) {
        ::close(rootFd);
        return Refused("the spool folder " + root +
                       " must belong to root and be writable by nobody else");
    }

    const std::string name = std::to_string(uid);
    const std::string path = root + "/" + name;
    bool created = false;
    if (::mkdirat(rootFd, name.c_str(), 0700) == 0) {
        created = true;
    } else if (errno != EEXIST) {
        const int error = errno;
        ::close(rootFd);
        return Refused("cannot create " + path + ": " + std::strerror(error),
                       TransientErrno(error));
    }
    const int fd = ::openat(rootFd, name.c_str(), kDirectoryFlags);
    const int openError = errno;
    ::close(rootFd);
    if (fd < 0) {
        return Refused(path + " is not a real folder (" + std::strerror(openError) + ")");
    }
    if (created && ((asRoot && ::fchown(fd, uid, gid) != 0) || ::fchmod(fd, 0700) != 0)) {
        const int error = errno;
        ::close(fd);
        return Refused("cannot hand " + path + " to its user: " + std::strerror(error));
    }
    if (::fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != uid ||
        (st.st_mode & 07777) != 0700) {
        ::close(fd);
        return Refused(path + " must be a folder owned by uid " + name + " with mode 0700");
    }
    UserFolder folder;
    folder.fd = fd;
    folder.path = path;
    return folder;
}

} // namespace lumi::capture
