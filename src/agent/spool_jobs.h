#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace lumi {

// The print spool folder of one user, <root>/<uid>, and the jobs the backend leaves in it.

// What the check of a user's spool folder found.
enum class SpoolFolderState {
    Ready,        // a real folder of the user's, closed to everybody else
    Missing,      // not there yet: the first printed job creates it
    NotAFolder,   // a symbolic link or anything else that is not a plain folder
    ForeignOwner, // a folder of another user's
    OpenToOthers, // the user's folder, but others may read or write it
    Unreadable,   // lstat failed for another reason
};

std::string SpoolFolderOf(const std::string& root, uid_t uid);

// Checks the folder itself (lstat: a link is never followed).
SpoolFolderState CheckSpoolFolder(const std::string& folder, uid_t owner);

// How a file name in the spool folder counts.
enum class JobNameKind {
    None,     // not a job: partial files ('.' names), images, anything else
    Complete, // <title>__ps__<id>, written in full and waiting
    Taken,    // <title>__ps__<id>.taken, claimed by an agent
};
JobNameKind KindOfJobName(std::string_view name);

struct SpoolJob {
    std::string name;
    JobNameKind kind = JobNameKind::None;
    timespec modified{};
};

// The jobs (plain files only) in folder, in order of arrival: by modification time, then name.
// Nothing when the folder cannot be read.
std::optional<std::vector<SpoolJob>> ListSpoolJobs(const std::string& folder);

// The mark that a claim is alive: an exclusive open-file-description lock (F_OFD_SETLK) on the
// job file, held through an open descriptor of it. The lock lives as long as any copy of the
// descriptor, so a Lumidesk that inherits it keeps the claim alive after its agent is gone, and the
// lock dies with the last process that holds it (a killed agent or Lumidesk leaves no stale claim
// behind).
class JobLock {
public:
    enum class Try {
        Ours, // the lock is taken
        Held, // another process holds it: the job is being worked on
        Gone, // no such job file (any more), or it cannot be opened
    };
    // Takes the lock without waiting; lock holds it when the answer is Ours. Links are not
    // followed.
    static Try TryTake(const std::string& path, std::optional<JobLock>& lock);

    // Lets a program started next inherit the descriptor, and so the lock.
    bool handDownToChild() const;

    JobLock(JobLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    JobLock& operator=(JobLock&& other) noexcept;
    JobLock(const JobLock&) = delete;
    JobLock& operator=(const JobLock&) = delete;
    ~JobLock();

private:
    explicit JobLock(int fd) : fd_(fd) {}
    int fd_ = -1;
};

// Claims a complete job by renaming it to <name>.taken in the same folder; the claimed path, or
// nothing when the job is locked by another, or the rename failed (another agent took it first,
// or it is gone). When lock is given, the job is locked before the rename and the lock is handed
// over in it, so a claimed name is never seen without its lock.
std::optional<std::string> ClaimSpoolJob(const std::string& folder, const std::string& name,
                                         std::optional<JobLock>* lock = nullptr);

} // namespace lumi
