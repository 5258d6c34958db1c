#pragma once

#include <string>
#include <vector>

namespace lumi {

// Runs a program with its arguments (arguments[0] is the program's path; no shell, no PATH
// search) and waits for it without a time limit. The child sees no terminal: its standard input,
// output and error go to /dev/null. Returns the exit status, or -1 when it could not be started
// or did not exit normally.
int RunHiddenAndWait(const std::vector<std::string>& arguments);

// Where a child started by RunInFolderAndWait works: the open folder (a descriptor) becomes its
// current directory, so relative names the caller passes resolve inside that very folder even if
// its path changes meanwhile.
struct ChildSetup {
    int workingFolderFd = -1; // -1: the caller's own current directory
};

// RunHiddenAndWait with the child's current directory taken from setup.
int RunInFolderAndWait(const std::vector<std::string>& arguments, const ChildSetup& setup);

} // namespace lumi
