#pragma once

#include <string>
#include <vector>

namespace lumi {

// Runs a program with its arguments (arguments[0] is the program's path; no shell, no PATH
// search) and waits for it without a time limit. The child sees no terminal: its standard input,
// output and error go to /dev/null. Returns the exit status, or -1 when it could not be started
// or did not exit normally.
int RunHiddenAndWait(const std::vector<std::string>& arguments);

} // namespace lumi
