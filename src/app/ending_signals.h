#pragma once

#include <QSocketNotifier>

#include <array>
#include <csignal>
#include <functional>
#include <memory>

namespace lumi {

// SIGTERM, SIGHUP and SIGINT (the end of a desktop session, ^C at a terminal) reach the program
// through its event loop: the handler only writes the signal's number to a pipe, and ended runs
// on the GUI thread when a loop reads it. One instance at a time; the signals' former handling
// comes back when it goes.
class EndingSignals {
public:
    explicit EndingSignals(std::function<void(int signal)> ended);
    ~EndingSignals();
    EndingSignals(const EndingSignals&) = delete;
    EndingSignals& operator=(const EndingSignals&) = delete;

    // False when the pipe or the handlers could not be set up: the signals then end the program
    // as they always do.
    bool installed() const { return notifier_ != nullptr; }

private:
    std::function<void(int)> ended_;
    std::array<struct sigaction, 3> former_{};
    int set_ = 0; // how many of former_ hold a handling to restore
    int readFd_ = -1;
    int writeFd_ = -1;
    std::unique_ptr<QSocketNotifier> notifier_;
};

} // namespace lumi
