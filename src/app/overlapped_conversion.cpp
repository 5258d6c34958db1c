/*
 * Lets a conversion worker report to a window that may not exist yet. An end that arrives before
 * the window is held in ended_. WaitForEnd runs the meanwhile work, then either skips the window
 * when the held end is ok, or builds the window and passes it that end. mutex_ guards window_ and
 * ended_ between the worker and the window thread.
 */
#include "app/overlapped_conversion.h"

namespace lumi {

void OverlappedConversionView::ConversionStarted() {
    const std::lock_guard lock(mutex_);
    ended_.reset();
    windowShown_ = false;
    stopped_ = false;
}

// The unlocked check of the atomic flag lets polls after a stop skip the mutex.
bool OverlappedConversionView::StopRequested() const {
    if (stopped_) {
        return true;
    }
    // The window lives as long as the lock keeps window_ set.
    const std::lock_guard lock(mutex_);
    if (window_ && window_->StopRequested()) {
        stopped_ = true;
    }
    return stopped_;
}

void OverlappedConversionView::ConversionProgress(int entriesDone) {
    const std::lock_guard lock(mutex_);
    if (window_) {
        window_->ConversionProgress(entriesDone);
    }
}

void OverlappedConversionView::ConversionEnded(const ConversionOutcome& outcome) {
    const std::lock_guard lock(mutex_);
    if (window_) {
        window_->ConversionEnded(outcome);
    } else {
        ended_ = outcome;
    }
}

int OverlappedConversionView::WaitForEnd() {
    if (meanwhile_) {
        meanwhile_();
    }
    {
        const std::lock_guard lock(mutex_);
        // Only a successful end skips the window; a failure, or no end yet, goes on to show it.
        if (ended_ && ended_->ok()) {
            return 0;
        }
    }
    const std::unique_ptr<ConversionView> window = makeWindow_();
    window->ConversionStarted();
    windowShown_ = true;
    {
        const std::lock_guard lock(mutex_);
        window_ = window.get();
        if (ended_) {
            // The window ends on its own loop, as after a worker that ends while it shows.
            window_->ConversionEnded(*ended_);
        }
    }
    const int result = window->WaitForEnd();
    const std::lock_guard lock(mutex_);
    window_ = nullptr;
    return result;
}

} // namespace lumi
