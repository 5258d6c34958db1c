/*
 * Starts programs with posix_spawn and collects their exit status. Spawn builds the file actions
 * that every entry point shares: standard input from a given descriptor or /dev/null, output and
 * error from ChildSetup or /dev/null, an optional working folder given as a descriptor, and every
 * descriptor from 3 upward closed. RunInFolderAndWait spawns and then blocks in WaitForChild.
 * StartWithInput instead hands the caller one end of a socketpair as the child's standard input;
 * the caller feeds it with SendAllBytes and must follow with WaitForChild.
 */
#include "platform/child_process.h"

#include <cerrno>
#include <fcntl.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>

// The caller's own environment, passed when ChildSetup gives none.
extern char** environ;

namespace lumi {

int RunHiddenAndWait(const std::vector<std::string>& arguments) {
    return RunInFolderAndWait(arguments, {});
}

namespace {

// The pointers borrow from arguments, so those strings must outlive the vector's use; the trailing
// null ends the list as exec requires.
std::vector<char*> ArgumentVector(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (const auto& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    return argv;
}

// Spawns with output and error on /dev/null unless the setup names descriptors for them, and
// standard input from inputFd (or /dev/null for -1). Returns the pid, or -1.
pid_t Spawn(const std::vector<std::string>& arguments, const ChildSetup& setup, int inputFd) {
    // argv[0] is used directly as the path, with no PATH search, so an empty one leaves nothing to
    // run.
    if (arguments.empty() || arguments[0].empty()) {
        return -1;
    }
    std::vector<char*> argv = ArgumentVector(arguments);
    posix_spawn_file_actions_t actions;
    if (::posix_spawn_file_actions_init(&actions) != 0) {
        return -1;
    }
    // Each action is added only while the earlier ones succeeded; one failure stops the spawn, so
    // no child starts with the caller's descriptors.
    bool prepared =
        inputFd < 0 ? ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0) == 0
                    : ::posix_spawn_file_actions_adddup2(&actions, inputFd, 0) == 0;
    prepared = prepared &&
               (setup.outputFd < 0
                    ? ::posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0) == 0
                    : ::posix_spawn_file_actions_adddup2(&actions, setup.outputFd, 1) == 0);
    prepared = prepared &&
               (setup.errorFd < 0
                    ? ::posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0) == 0
                    : ::posix_spawn_file_actions_adddup2(&actions, setup.errorFd, 2) == 0);
    if (setup.workingFolderFd >= 0) {
        prepared = prepared &&
                   ::posix_spawn_file_actions_addfchdir_np(&actions, setup.workingFolderFd) == 0;
    }
    // Last, after the folder was taken: a caller may hold descriptors it got from its own parent
    // (a print scheduler's channels) that the program must not reach.
    prepared = prepared && ::posix_spawn_file_actions_addclosefrom_np(&actions, 3) == 0;
    // Kept alive until posix_spawn returns, because its pointers borrow from setup.environment.
    std::vector<char*> environment;
    if (setup.environment) {
        environment = ArgumentVector(*setup.environment);
    }
    pid_t pid = -1;
    const int started = prepared ? ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(),
                                                 setup.environment ? environment.data() : environ)
                                 : -1;
    ::posix_spawn_file_actions_destroy(&actions);
    // posix_spawn reports failure as a nonzero error number rather than -1; any nonzero result
    // becomes -1 here.
    return started == 0 ? pid : -1;
}

} // namespace

int RunInFolderAndWait(const std::vector<std::string>& arguments, const ChildSetup& setup) {
    const pid_t pid = Spawn(arguments, setup, -1);
    return pid < 0 ? -1 : WaitForChild(pid);
}

std::optional<ChildWithInput> StartWithInput(const std::vector<std::string>& arguments,
                                             const ChildSetup& setup) {
    int ends[2];
    // SOCK_CLOEXEC keeps both ends out of other children; the child gets its end only through the
    // dup2 onto descriptor 0, which clears the flag on the copy.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
        return std::nullopt;
    }
    UniqueFd ours(ends[0]);
    // theirs is closed when this function returns, leaving the child as the only holder of that
    // end, so closing ours later gives the child end of file.
    UniqueFd theirs(ends[1]);
    // The child only reads: its end of the socket is made read-only for it.
    ::shutdown(theirs.get(), SHUT_WR);
    const pid_t pid = Spawn(arguments, setup, theirs.get());
    if (pid < 0) {
        return std::nullopt;
    }
    ChildWithInput child;
    child.pid = pid;
    child.input = std::move(ours);
    return child;
}

bool SendAllBytes(int input, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::send(input, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // A send of zero bytes counts as failure, so the loop cannot spin forever.
        if (n <= 0) {
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

int WaitForChild(pid_t pid) {
    int status = 0;
    // Retries when a signal interrupts the wait; any other error, such as ECHILD, gives -1.
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            return -1;
        }
    }
    // A child killed by a signal also gives -1, the same value as a child that could not be
    // started.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace lumi
