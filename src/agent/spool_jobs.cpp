/*
 * Finds, checks and claims spool jobs. A job file is named title, "__ps__", then a digit id, and a
 * claimed one also ends in ".taken". CheckSpoolFolder vets the folder itself. ListSpoolJobs
 * returns the regular job files, oldest first. JobLock holds an open-file-description write lock
 * through its descriptor. ClaimSpoolJob takes that lock before renaming to ".taken", so a claim is
 * locked before it becomes visible under its claimed name.
 */
#include "agent/spool_jobs.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>

namespace lumi {

namespace {

constexpr std::string_view kTitleEnd = "__ps__";
constexpr std::string_view kTakenSuffix = ".taken";

// The id is what follows the last marker: "Report__ps__42" qualifies, while "Report__ps__" (empty
// id) and "a__ps__1__ps__x" do not.
bool EndsWithJobId(std::string_view name) {
    const auto marker = name.rfind(kTitleEnd);
    if (marker == std::string_view::npos) {
        return false;
    }
    const std::string_view id = name.substr(marker + kTitleEnd.size());
    return !id.empty() &&
           std::all_of(id.begin(), id.end(), [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace

std::string SpoolFolderOf(const std::string& root, uid_t uid) {
    std::string folder = root;
    // Trailing slashes are trimmed but a lone "/" is kept: "/var/spool/" with uid 1000 gives
    // "/var/spool/1000", "/" gives "/1000".
    while (folder.size() > 1 && folder.back() == '/') {
        folder.pop_back();
    }
    if (folder != "/") {
        folder += '/';
    }
    return folder + std::to_string(uid);
}

SpoolFolderState CheckSpoolFolder(const std::string& folder, uid_t owner) {
    struct stat st {};
    // lstat, so a link in the folder's place is NotAFolder rather than whatever it points to.
    if (::lstat(folder.c_str(), &st) != 0) {
        return errno == ENOENT ? SpoolFolderState::Missing : SpoolFolderState::Unreadable;
    }
    if (!S_ISDIR(st.st_mode)) {
        return SpoolFolderState::NotAFolder;
    }
    if (st.st_uid != owner) {
        return SpoolFolderState::ForeignOwner;
    }
    // Masking with 07777 also counts setuid, setgid and sticky bits, so any of them makes the
    // folder OpenToOthers.
    if ((st.st_mode & 07777) != 0700) {
        return SpoolFolderState::OpenToOthers;
    }
    return SpoolFolderState::Ready;
}

JobNameKind KindOfJobName(std::string_view name) {
    // Hidden names are never jobs.
    if (name.empty() || name.front() == '.') {
        return JobNameKind::None;
    }
    if (EndsWithJobId(name)) {
        return JobNameKind::Complete;
    }
    // "Report__ps__42.taken" is Taken; "Report__ps__42.pdf" is None.
    if (name.ends_with(kTakenSuffix) &&
        EndsWithJobId(name.substr(0, name.size() - kTakenSuffix.size()))) {
        return JobNameKind::Taken;
    }
    return JobNameKind::None;
}

std::optional<std::vector<SpoolJob>> ListSpoolJobs(const std::string& folder) {
    // O_NOFOLLOW refuses a link in the folder's place; nullopt tells callers the folder could not
    // be read, unlike an empty list.
    const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dirFd < 0) {
        return std::nullopt;
    }
    // fdopendir owns dirFd from here on; closedir closes it, so close is called by hand only when
    // fdopendir fails.
    DIR* dir = ::fdopendir(dirFd);
    if (dir == nullptr) {
        ::close(dirFd);
        return std::nullopt;
    }
    std::vector<SpoolJob> jobs;
    while (const dirent* entry = ::readdir(dir)) {
        const JobNameKind kind = KindOfJobName(entry->d_name);
        if (kind == JobNameKind::None) {
            continue;
        }
        struct stat st {};
        // A link or a folder under a job's name is not a job the backend wrote.
        if (::fstatat(dirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(st.st_mode)) {
            continue;
        }
        jobs.push_back({entry->d_name, kind, st.st_mtim});
    }
    ::closedir(dir);
    // Oldest modification first, by seconds then nanoseconds; the name breaks ties so the order is
    // stable.
    std::sort(jobs.begin(), jobs.end(), [](const SpoolJob& a, const SpoolJob& b) {
        return std::tie(a.modified.tv_sec, a.modified.tv_nsec, a.name) <
               std::tie(b.modified.tv_sec, b.modified.tv_nsec, b.name);
    });
    return jobs;
}

JobLock::Try JobLock::TryTake(const std::string& path, std::optional<JobLock>& lock) {
    const int fd = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        // Any open failure, not only a vanished file, is reported as Gone.
        return Try::Gone;
    }
    // An open-file-description lock, not flock: Lumidesk flocks the job file itself while it
    // converts it, and the two kinds do not meet.
    struct flock whole {};
    // l_start and l_len stay zero from value-initialization, which covers the whole file.
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    int rc = 0;
    // Retried only on EINTR.
    while ((rc = ::fcntl(fd, F_OFD_SETLK, &whole)) != 0 && errno == EINTR) {
    }
    if (rc != 0) {
        // EAGAIN and EACCES mean another open file description holds the lock; any other error
        // counts as Gone.
        const bool held = errno == EAGAIN || errno == EACCES;
        ::close(fd);
        return held ? Try::Held : Try::Gone;
    }
    lock.emplace(JobLock(fd));
    return Try::Ours;
}

bool JobLock::handDownToChild() const {
    const int flags = ::fcntl(fd_, F_GETFD);
    // Clears close-on-exec, so a child started afterwards inherits the descriptor and with it the
    // lock, which lasts until its last descriptor closes.
    return flags >= 0 && ::fcntl(fd_, F_SETFD, flags & ~FD_CLOEXEC) == 0;
}

JobLock& JobLock::operator=(JobLock&& other) noexcept {
    if (this != &other) {
        // The old descriptor is closed first, releasing its lock unless a child still shares it.
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

JobLock::~JobLock() {
    if (fd_ >= 0) {
        ::close(fd_); // a child that inherited the descriptor keeps the lock
    }
}

std::optional<std::string> ClaimSpoolJob(const std::string& folder, const std::string& name,
                                         std::optional<JobLock>* lock) {
    const std::string from = folder + '/' + name;
    std::optional<JobLock> held;
    // With no lock wanted, the file is renamed without locking.
    if (lock != nullptr && JobLock::TryTake(from, held) != JobLock::Try::Ours) {
        return std::nullopt;
    }
    std::string to = from + std::string(kTakenSuffix);
    // RENAME_NOREPLACE: a claim never overwrites a job another run still holds.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) {
        // On failure held goes out of scope and its lock is released.
        return std::nullopt;
    }
    if (lock != nullptr) {
        *lock = std::move(held);
    }
    return to;
}

} // namespace lumi
