/*
 * Waits for one or more child processes while starting each finished image in a watched folder on
 * its way to disk. The constructor sets up an inotify watch for files closed after writing.
 * WaitForAll polls that watch together with a pidfd for each child: it drains watch events, reaps
 * each child whose pidfd turns readable, and kills those still running once one fails or keepGoing
 * answers false. When no watch could be made, watch_ holds -1 and poll passes over it.
 */
#include "capture/page_write_back.h"

#include "platform/child_process.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace lumi::capture {

// SYNC_FILE_RANGE_WRITE only queues the file's dirty pages for write-out and returns at once; a
// name that cannot be opened, such as a link, is skipped silently.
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
        // Dropping the descriptor leaves watch_ at -1, so watching() reports false and the caller
        // starts the images itself.
        watch_ = UniqueFd();
    }
}

void PageWriteBack::takeEvents() {
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(watch_.get(), buffer, sizeof buffer);
        // The watch is non-blocking, so EAGAIN (no more events) ends the draining the same way an
        // error does.
        if (got <= 0) {
            return;
        }
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            // Each record is the fixed header plus len bytes of name padded with nulls; strnlen
            // below trims the padding.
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
    return WaitForAll({child}, keepGoing);
}

int PageWriteBack::WaitForAll(const std::vector<pid_t>& children,
                              const std::function<bool()>& keepGoing) {
    int firstFailure = 0;
    // Keeps the first nonzero status in reaping order: statuses 0, 256 and 9 give 256.
    const auto ended = [&firstFailure](int status) {
        if (firstFailure == 0) {
            firstFailure = status;
        }
    };
    std::vector<UniqueFd> handles;
    for (const pid_t child : children) {
        // Through syscall: Debian 12's glibc declares pidfd_open without C linkage for C++.
        handles.emplace_back(static_cast<int>(::syscall(SYS_pidfd_open, child, 0)));
    }
    // Without every pidfd, children are awaited one by one with blocking waits, with no image
    // events, no keepGoing and no killing.
    if (std::any_of(handles.begin(), handles.end(),
                    [](const UniqueFd& fd) { return fd.get() < 0; })) {
        for (const pid_t child : children) {
            ended(WaitForChild(child));
        }
        return firstFailure;
    }
    std::vector<bool> running(children.size(), true);
    std::size_t left = children.size();
    bool killed = false;
    const auto killRunning = [&] {
        for (std::size_t i = 0; i < children.size(); ++i) {
            if (running[i]) {
                ::kill(children[i], SIGKILL);
            }
        }
        killed = true;
    };
    // The folder watch first; poll passes over the entries of -1 (no watch, a child reaped).
    std::vector<pollfd> watched(children.size() + 1);
    watched[0] = {watch_.get(), POLLIN, 0};
    while (left > 0) {
        for (std::size_t i = 0; i < children.size(); ++i) {
            watched[i + 1] = {running[i] ? handles[i].get() : -1, POLLIN, 0};
        }
        // With keepGoing, poll wakes at least once a second so it is asked even when nothing
        // happens; without it, poll blocks until an image closes or a child ends.
        const int ready = ::poll(watched.data(), watched.size(), keepGoing ? 1000 : -1);
        if (ready < 0) {
            if (errno == EINTR) {
                continue;
            }
            // Any other poll error leaves the loop, and the children still running are reaped
            // below by blocking waits.
            break;
        }
        if (watched[0].revents & POLLIN) {
            takeEvents();
        }
        for (std::size_t i = 0; i < children.size(); ++i) {
            if (running[i] && watched[i + 1].revents != 0) {
                ended(WaitForChild(children[i]));
                running[i] = false;
                --left;
            }
        }
        // killed keeps SIGKILL from being sent again each round; the killed children are reaped as
        // their pidfds turn readable.
        if (!killed && left > 0 && (firstFailure != 0 || (keepGoing && !keepGoing()))) {
            killRunning();
        }
    }
    // Catches images closed between the last poll and the children's exit.
    takeEvents();
    for (std::size_t i = 0; i < children.size(); ++i) {
        if (running[i]) {
            ended(WaitForChild(children[i]));
        }
    }
    return firstFailure;
}

} // namespace lumi::capture
