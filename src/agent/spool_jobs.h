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

// Claims a complete job by renaming it to <name>.taken in the same folder; the claimed path, or
// nothing when the rename failed (another agent took it first, or it is gone).
std::optional<std::string> ClaimSpoolJob(const std::string& folder, const std::string& name);

} // namespace lumi
