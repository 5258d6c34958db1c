#include "capture/page_write_back.h"

#include "platform/child_process.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace lumi::capture {

void StartWriteBack(int folderFd, const std::string& name) {
    UniqueFd fd(::openat(folderFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (fd.get() >= 0) {
        ::sync_file_range(fd.get(), 0, 0, SYNC_FILE_RANGE_WRITE);
    }
}

PageWriteBack::PageWriteBack(int folderFd, std::string prefix)
    : folderFd_(folderFd), prefix_(std::move(prefix)),
      watch_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    // Watched through the open folder, so that it is the very folder the images go to.
    const std::string path = "/proc/self/fd/" + std::to_string(folderFd_);
    if (watch_.get() >= 0 && ::inotify_add_watch(watch_.get(), path.c_str(), IN_CLOSE_WRITE) < 0) {
        watch_ = UniqueFd();
    }
}

void PageWriteBack::takeEvents() {
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(watch_.get(), buffer, sizeof buffer);
        if (got <= 0) {
            return;
        }
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            if (event->len == 0) {
                continue;
            }
            const std::string name(event->name, ::strnlen(event->name, event->len));
            if (name.starts_with(prefix_) && name.ends_with(".part")) {
                StartWriteBack(folderFd_, name);
            }
        }
    }
}

int PageWriteBack::WaitFor(pid_t child, const std::function<bool()>& keepGoing) {
    // Through syscall: Debian 12's glibc declares pidfd_open without C linkage for C++.
    UniqueFd ended(watch_.get() >= 0 ? static_cast<int>(::syscall(SYS_pidfd_open, child, 0)) : -1);
    if (ended.get() < 0) {
        return WaitForChild(child);
    }
    pollfd watched[2] = {{watch_.get(), POLLIN, 0}, {ended.get(), POLLIN, 0}};
    bool killed = false;
    for (;;) {
        const int ready = ::poll(watched, 2, keepGoing ? 1000 : -1);
        if (ready < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        if (watched[0].revents & POLLIN) {
            takeEvents();
        }
        if (watched[1].revents != 0) {
            break;
        }
        if (keepGoing && !killed && !keepGoing()) {
            ::kill(child, SIGKILL);
            killed = true;
        }
    }
    takeEvents();
    return WaitForChild(child);
}

} // namespace lumi::capture
