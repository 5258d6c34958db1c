#pragma once

#include "platform/unique_fd.h"

#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace lumi {

// Runs a program with its arguments (arguments[0] is the program's path; no shell, no PATH
// search) and waits for it without a time limit. The child sees no terminal: its standard input,
// output and error go to /dev/null. Returns the exit status, or -1 when it could not be started
// or did not exit normally.
int RunHiddenAndWait(const std::vector<std::string>& arguments);

// Where a child started by RunInFolderAndWait works: the open folder (a descriptor) becomes its
// current directory, so relative names the caller passes resolve inside that very folder even if
// its path changes meanwhile. Every child gets descriptors 0 to 2 only, whatever the caller holds
// open without close-on-exec.
struct ChildSetup {
    int workingFolderFd = -1; // -1: the caller's own current directory
    // The child's whole environment ("NAME=value" each); none: the caller's own.
    std::optional<std::vector<std::string>> environment = std::nullopt;
    // Where the child's standard output goes (a descriptor); -1: /dev/null.
    int outputFd = -1;
    // Where the child's standard error goes (a descriptor); -1: /dev/null.
    int errorFd = -1;
};

// RunHiddenAndWait with the child's current directory taken from setup.
int RunInFolderAndWait(const std::vector<std::string>& arguments, const ChildSetup& setup);

// A running child whose standard input the caller writes. The input is one end of a stream
// socket, so writing after the child has ended fails with EPIPE instead of raising SIGPIPE
// (SendAllBytes); closing it gives the child end of file.
struct ChildWithInput {
    pid_t pid = -1;
    UniqueFd input;
};

// Starts a program as RunInFolderAndWait does, without waiting, its standard input connected to
// the returned descriptor (output and error where the setup says). The caller must WaitForChild.
std::optional<ChildWithInput> StartWithInput(const std::vector<std::string>& arguments,
                                             const ChildSetup& setup);

// Writes all bytes to a ChildWithInput's input; false with errno set when the child is gone.
bool SendAllBytes(int input, std::string_view bytes);

// Waits for a child started by StartWithInput: its exit status, or -1 when it did not exit
// normally.
int WaitForChild(pid_t pid);

} // namespace lumi
