#pragma once

namespace lumi {

// Keeps the process's memory, which holds the user's password, out of core files and away from
// other processes of the same user (ptrace, /proc/<pid>/mem): the process is made non-dumpable and
// its core size limit zero. True when both took effect.
bool KeepMemoryPrivate();

} // namespace lumi
