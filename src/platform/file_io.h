#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace lumi {

// Reads a whole file; nothing when it cannot be opened or is larger than maxBytes.
std::optional<std::string> ReadWholeFile(const std::string& path, std::size_t maxBytes = 64u << 20);

// Reads from a descriptor (a file, a pipe) until its end; nothing on a read error or when there
// is more than maxBytes.
std::optional<std::string> ReadToEnd(int fd, std::size_t maxBytes = 64u << 20);

bool FileExists(const std::string& path);

// Writes all of bytes to fd, going on after short writes and interruptions; false (errno set) when
// a write fails.
bool WriteAllBytes(int fd, std::string_view bytes);

// Writes bytes to path so that readers see either the old file or the new one, never a mix:
// the bytes go to a temporary file beside it, are flushed to disk, and the temporary file is then
// renamed over path. An existing file keeps its permission bits; a new one gets newFileMode.
// beforeRename, when given, runs between writing and renaming; returning false abandons the
// write (the temporary file is removed and path is untouched). The temporary file is named
// ".<name>.<pid>.XXXXXX" after the writing process, so that one left by a writer that died can be
// told from one still being written (removeStale).
struct AtomicWriteOptions {
    mode_t newFileMode = 0600;
    std::function<bool()> beforeRename;
    // Remove the temporaries of earlier writes of the same file whose writers are gone first.
    bool removeStale = false;
};
bool WriteFileAtomically(const std::string& path, const std::string& bytes,
                         const AtomicWriteOptions& options = {});

// Removes the temporaries that writes of path left behind when their writers died: files of this
// user beside path named as WriteFileAtomically names them, whose process no longer runs, or, for
// names without a process id (as older versions made them), that have not changed for an hour.
// Anything else, of another name or another owner, is left alone.
void RemoveStaleTemporaries(const std::string& path);

// True when no process with this id runs any more (kill(pid, 0) says ESRCH); a process of
// another user counts as running.
bool ProcessIsGone(pid_t pid);

// Removes the files in folder that match: ours (same owner as the process), regular, and either
// named after a process that is gone (writerOf gives its id) or, for names that match without one
// (writerOf gives 0), unchanged for an hour. writerOf gives nothing for names that are not ours.
void RemoveStaleFiles(const std::string& folder,
                      const std::function<std::optional<pid_t>(std::string_view name)>& writerOf);

} // namespace lumi
