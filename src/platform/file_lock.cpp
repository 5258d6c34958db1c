/*
 * Takes exclusive flock locks on a lock file or on a folder, either waiting or not, and keeps each
 * lock in a move-only FileLock that owns the descriptor. Acquire waits for the lock. TryAcquire
 * and TryAcquireFolder open their target and hand the descriptor to TryLock, which closes it on
 * any failure, so a descriptor stays open only while its lock is held.
 */
#include "platform/file_lock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace lumi {

std::optional<FileLock> FileLock::Acquire(const std::string& lockPath) {
    const int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        return std::nullopt;
    }
    // An interrupted wait is retried; any other flock error gives up and closes the descriptor.
    while (::flock(fd, LOCK_EX) != 0) {
        if (errno != EINTR) {
            ::close(fd);
            return std::nullopt;
        }
    }
    return FileLock(fd);
}

FileLock::Try FileLock::TryAcquire(const std::string& lockPath, std::optional<FileLock>& lock) {
    return TryLock(::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600), lock);
}

FileLock::Try FileLock::TryAcquireFolder(const std::string& folder, std::optional<FileLock>& lock) {
    return TryLock(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW), lock);
}

FileLock::Try FileLock::TryLock(int fd, std::optional<FileLock>& lock) {
    if (fd < 0) {
        return Try::Failed;
    }
    int rc = 0;
    while ((rc = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    if (rc != 0) {
        // EWOULDBLOCK is the only error that means another open already holds the lock.
        const bool held = errno == EWOULDBLOCK;
        ::close(fd);
        return held ? Try::HeldElsewhere : Try::Failed;
    }
    lock.emplace(FileLock(fd));
    return Try::Ours;
}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
    if (this != &other) {
        // Closing the old descriptor releases the lock this object held before it takes over the
        // other's.
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

FileLock::~FileLock() {
    if (fd_ >= 0) {
        ::close(fd_); // closing the last descriptor of the open file releases the lock
    }
}

} // namespace lumi
