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

bool FileExists(const std::string& path);

// Writes all of bytes to fd, going on after short writes and interruptions; false (errno set) when
// a write fails.
bool WriteAllBytes(int fd, std::string_view bytes);

// Writes bytes to path so that readers see either the old file or the new one, never a mix:
// the bytes go to a temporary file beside it, are flushed to disk, and the temporary file is then
// renamed over path. An existing file keeps its permission bits; a new one gets newFileMode.
// beforeRename, when given, runs between writing and renaming; returning false abandons the
// write (the temporary file is removed and path is untouched).
struct AtomicWriteOptions {
    mode_t newFileMode = 0600;
    std::function<bool()> beforeRename;
};
bool WriteFileAtomically(const std::string& path, const std::string& bytes,
                         const AtomicWriteOptions& options = {});

} // namespace lumi
