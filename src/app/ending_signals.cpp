/*
 * Brings the ending signals into the Qt event loop through a pipe. OnSignal writes one byte per
 * signal to the non-blocking write end, found through gWriteFd. The QSocketNotifier on the read
 * end drains the pipe on the GUI thread and calls ended_. The constructor sets up the pipe, then
 * the handlers, then the notifier, and the destructor undoes these steps in reverse.
 */
#include "app/ending_signals.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace lumi {

namespace {

constexpr std::array kSignals = {SIGTERM, SIGHUP, SIGINT};

// The write end of the pipe, for the handler.
volatile sig_atomic_t gWriteFd = -1;

// Because the pipe is non-blocking, a full pipe makes write fail instead of blocking inside the
// handler; the bytes already queued still wake the loop.
void OnSignal(int signal) {
    // write() is async-signal-safe; errno is the interrupted code's and stays as it was.
    const int savedErrno = errno;
    const int fd = gWriteFd;
    if (fd >= 0) {
        const unsigned char number = static_cast<unsigned char>(signal);
        [[maybe_unused]] const ssize_t n = ::write(fd, &number, 1);
    }
    errno = savedErrno;
}

} // namespace

EndingSignals::EndingSignals(std::function<void(int signal)> ended) : ended_(std::move(ended)) {
    int fds[2];
    // Returning here leaves notifier_ null, so installed() is false and no handler has been
    // changed.
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
        return;
    }
    readFd_ = fds[0];
    writeFd_ = fds[1];
    gWriteFd = writeFd_;
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : kSignals) {
        // Each former handling is stored at index set_ before set_ counts it, so after a partial
        // failure set_ equals the number the destructor restores.
        if (::sigaction(signal, &action, &former_[set_]) != 0) {
            return;
        }
        ++set_;
    }
    notifier_ = std::make_unique<QSocketNotifier>(readFd_, QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this] {
        unsigned char numbers[16];
        ssize_t n = 0;
        int first = 0;
        // Reading until the pipe is empty keeps the notifier from firing again for bytes already
        // seen; several signals at once give one call with the first, so SIGTERM then SIGINT gives
        // ended_(SIGTERM).
        while ((n = ::read(readFd_, numbers, sizeof numbers)) > 0) {
            first = first != 0 ? first : numbers[0];
        }
        if (first != 0 && ended_) {
            ended_(first);
        }
    });
}

// The handlers are restored and gWriteFd is cleared before the descriptors close, so a late signal
// never writes into a closed or reused descriptor.
EndingSignals::~EndingSignals() {
    notifier_.reset();
    for (int i = 0; i < set_; ++i) {
        ::sigaction(kSignals[static_cast<std::size_t>(i)], &former_[static_cast<std::size_t>(i)],
                    nullptr);
    }
    gWriteFd = -1;
    if (writeFd_ >= 0) {
        ::close(writeFd_);
    }
    if (readFd_ >= 0) {
        ::close(readFd_);
    }
}

} // namespace lumi
