#pragma once

#include <optional>
#include <string>

namespace lumi {

// An exclusive advisory lock (flock) on a lock file, held while the object lives. Locks taken
// through separate opens exclude each other, so it serialises threads of one process as well as
// separate processes that share the same files.
class FileLock {
public:
    // Creates the lock file when missing (mode 0600) and waits until the lock is ours. Nothing
    // when the file cannot be opened.
    static std::optional<FileLock> Acquire(const std::string& lockPath);

    // What a try for the lock without waiting found.
    enum class Try { Ours, HeldElsewhere, Failed };
    // Takes the lock only when nobody holds it; lock holds it when the answer is Ours.
    static Try TryAcquire(const std::string& lockPath, std::optional<FileLock>& lock);
    // The same on a folder itself (it must exist; a link is not followed): one lock that every
    // process sees which sees the folder.
    static Try TryAcquireFolder(const std::string& folder, std::optional<FileLock>& lock);

    FileLock(FileLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    FileLock& operator=(FileLock&& other) noexcept;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    ~FileLock();

private:
    explicit FileLock(int fd) : fd_(fd) {}
    static Try TryLock(int fd, std::optional<FileLock>& lock);
    int fd_ = -1;
};

} // namespace lumi
