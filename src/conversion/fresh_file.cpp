#include "conversion/fresh_file.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace lumi {

FreshFile& FreshFile::operator=(FreshFile&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = other.fd_;
        path_ = std::move(other.path_);
        other.fd_ = -1;
    }
    return *this;
}

FreshFile::~FreshFile() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

int FreshFile::Release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

std::optional<FreshFile> CreateFreshFile(const std::string& stem, const std::string& suffix) {
    std::string path = stem + suffix;
    // O_EXCL with O_CREAT refuses any existing name, a dangling link included.
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
        return FreshFile(fd, std::move(path));
    }
    if (errno != EEXIST) {
        return std::nullopt;
    }
    std::string pattern = stem + "-XXXXXX" + suffix;
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    // mkostemps creates the file exclusively with mode 0600 and retries other random parts.
    fd = ::mkostemps(buffer.data(), static_cast<int>(suffix.size()), O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    return FreshFile(fd, std::string(buffer.data()));
}

bool CreatePrivateFile(const std::string& path) {
    return ReplaceWithPrivateFile(path).has_value();
}

std::optional<FreshFile> ReplaceWithPrivateFile(const std::string& path) {
    ::unlink(path.c_str());
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        return std::nullopt;
    }
    // The umask may have taken bits off (the owner's write bit, say).
    if (::fchmod(fd, 0600) != 0) {
        ::close(fd);
        ::unlink(path.c_str());
        return std::nullopt;
    }
    return FreshFile(fd, path);
}

} // namespace lumi
