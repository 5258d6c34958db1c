#pragma once

#include <functional>
#include <optional>
#include <string>

namespace lumi {

// What became of a read-modify-write of a file.
struct FileUpdateResult {
    bool written = false; // the change is in the file (or there was nothing to change)
    std::string cause;    // why not, in words for the user
};

// The file a write of path changes: path itself, or, when path is a symbolic link, the file it
// leads to, so that the link stays where it is. Nothing (and cause) when a link cannot be written
// through safely: it leads nowhere, to something that is not a regular file, to a file of another
// user, or into a folder that others may change.
std::optional<std::string> WriteTargetOf(const std::string& path, std::string& cause);

// Reads path (nothing when there is no file), lets change make the new content from it, and
// writes that back atomically, all while holding the file's lock (".<name>.lock" beside the file
// written), so that read-modify-writes of the same file by any number of processes and threads
// follow one another and none undoes another's change. change gives nothing to leave the file as
// it is. A file that exists but cannot be read whole is never replaced. Stale temporaries of
// earlier writes are cleared on the way.
FileUpdateResult UpdateFileLocked(
    const std::string& path,
    const std::function<std::optional<std::string>(const std::optional<std::string>& current)>&
        change);

} // namespace lumi
