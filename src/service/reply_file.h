#pragma once

#include "platform/file_lock.h"

#include <optional>
#include <string>
#include <string_view>

namespace lumi {

// "result.xml" in the thread's user's application-data folder: every reply is stored there and
// read back by element path.

// The path of "result.xml" (the folder created when missing); nothing when there is no such
// folder.
std::optional<std::string> ResultFilePath();

// Writes reply (up to its first zero byte) to "result.xml", replacing it. Returns the path, or
// nothing when the file could not be written (then the old file stays as it was).
std::optional<std::string> SaveReply(std::string_view reply);

// Held around each exchange and its reads of "result.xml": several running instances of the
// program share that file. Nothing when the lock file cannot be opened; the caller then goes on
// without it.
std::optional<FileLock> LockResultFile();

} // namespace lumi
