#include "platform/child_process.h"

#include <cerrno>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace lumi {

int RunHiddenAndWait(const std::vector<std::string>& arguments) {
    return RunInFolderAndWait(arguments, {});
}

int RunInFolderAndWait(const std::vector<std::string>& arguments, const ChildSetup& setup) {
    if (arguments.empty() || arguments[0].empty()) {
        return -1;
    }
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (const auto& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    if (::posix_spawn_file_actions_init(&actions) != 0) {
        return -1;
    }
    bool prepared = true;
    for (int fd : {0, 1, 2}) {
        prepared =
            prepared && ::posix_spawn_file_actions_addopen(&actions, fd, "/dev/null",
                                                           fd == 0 ? O_RDONLY : O_WRONLY, 0) == 0;
    }
    if (setup.workingFolderFd >= 0) {
        prepared = prepared &&
                   ::posix_spawn_file_actions_addfchdir_np(&actions, setup.workingFolderFd) == 0;
    }
    pid_t pid = -1;
    const int started =
        prepared ? ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) : -1;
    ::posix_spawn_file_actions_destroy(&actions);
    if (started != 0) {
        return -1;
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            return -1;
        }
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace lumi
