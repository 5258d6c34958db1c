/*
 * Waits without a window for the worker to end: ConversionEnded counts each end and stores its
 * outcome under the mutex, and each WaitForEnd call blocks until the ends reach its own call
 * count.
 */
#include "conversion/conversion_view.h"

namespace lumi {

void BlockingConversionView::ConversionStarted() {
    std::lock_guard lock(mutex_);
    ++started_;
}

void BlockingConversionView::ConversionProgress(int pagesDone) {
    if (onProgress_) {
        onProgress_(pagesDone);
    }
}

void BlockingConversionView::ConversionEnded(const ConversionOutcome& outcome) {
    {
        std::lock_guard lock(mutex_);
        ++ended_;
        outcome_ = outcome;
    }
    changed_.notify_all();
}

int BlockingConversionView::WaitForEnd() {
    std::unique_lock lock(mutex_);
    ++waited_;
    // Counting instead of a flag lets ConversionEnded come before the wait: one end already
    // counted frees the first waiter at once, while a second waiter needs a second end.
    changed_.wait(lock, [this] { return ended_ >= waited_; });
    return 0;
}

int BlockingConversionView::startedCount() const {
    std::lock_guard lock(mutex_);
    return started_;
}

int BlockingConversionView::endedCount() const {
    std::lock_guard lock(mutex_);
    return ended_;
}

ConversionOutcome BlockingConversionView::lastOutcome() const {
    std::lock_guard lock(mutex_);
    return outcome_;
}

} // namespace lumi
