/*
 * Routes SIGTERM and SIGINT through a pipe: the handler only writes one byte to the write end,
 * kept in a process-wide variable, and a QSocketNotifier on the read end wakes the event loop,
 * which drains the pipe and emits received(). The destructor stops the notifier, restores default
 * handling for both signals and closes both ends.
 */
#include "agent/termination_signals.h"

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace lumi {

namespace {

// The write end of the pipe, for the handler; one per process like the handlers themselves.
volatile sig_atomic_t gWriteFd = -1;

void OnSignal(int) {
    const int fd = gWriteFd;
    if (fd >= 0) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t n = ::write(fd, &byte, 1);
    }
}

} // namespace

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent) {
    int fds[2];
    // Non-blocking, so a full pipe never stalls the handler and the draining read returns once the
    // pipe is empty.
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
        // notifier_ stays null here and at the sigaction failure below, so installed() reports
        // false.
        return;
    }
    readFd_ = fds[0];
    gWriteFd = fds[1];
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    if (::sigaction(SIGTERM, &action, nullptr) != 0 || ::sigaction(SIGINT, &action, nullptr) != 0) {
        return;
    }
    notifier_ = std::make_unique<QSocketNotifier>(readFd_, QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, [this] {
        char buffer[16];
        // Reading until empty turns several signals that arrived before the loop ran into a single
        // received().
        while (::read(readFd_, buffer, sizeof buffer) > 0) {
        }
        emit received();
    });
}

TerminationSignals::~TerminationSignals() {
    notifier_.reset();
    ::signal(SIGTERM, SIG_DFL);
    ::signal(SIGINT, SIG_DFL);
    // The variable is cleared before the close so a handler can no longer pick up the descriptor.
    const int writeFd = gWriteFd;
    gWriteFd = -1;
    if (writeFd >= 0) {
        ::close(writeFd);
    }
    if (readFd_ >= 0) {
        ::close(readFd_);
    }
}

} // namespace lumi
