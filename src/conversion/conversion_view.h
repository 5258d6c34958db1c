#pragma once

#include "conversion/conversion_outcome.h"

#include <condition_variable>
#include <functional>
#include <mutex>

namespace lumi {

// What shows a conversion run: the "Converting" window in the desktop program, a plain wait in
// the command-line program and the tests. The run calls it from two threads, as marked.
class ConversionView {
public:
    virtual ~ConversionView() = default;

    // Calling thread, before the worker starts: the window shows itself (title and status text,
    // the bar at its start).
    virtual void ConversionStarted() = 0;
    // A thread of the run, each time a page is in the document (pages counted from 1, in order,
    // one call after the other).
    virtual void ConversionProgress(int pagesDone) = 0;
    // Worker thread, after its last change to the record: the window tells the user when the run
    // failed, and ends with result 0 (2 when the user cancelled). May come before WaitForEnd is
    // called.
    virtual void ConversionEnded(const ConversionOutcome& outcome) = 0;
    // Calling thread: runs until the window has ended and returns its result (0 ended by the
    // worker, 2 cancelled by the user). A window should not end before the worker has: the run
    // waits for the worker after it in either case.
    virtual int WaitForEnd() = 0;
    // Any thread of the run, while it works: true once the user has asked it to stop. The run
    // then ends soon, leaving no document, and reports ConversionFailure::Stopped.
    virtual bool StopRequested() const { return false; }
};

// A view without a window: WaitForEnd blocks until the worker has ended. onProgress, when given,
// is called for each page as it comes into the document.
class BlockingConversionView : public ConversionView {
public:
    explicit BlockingConversionView(std::function<void(int)> onProgress = {})
        : onProgress_(std::move(onProgress)) {}

    void ConversionStarted() override;
    void ConversionProgress(int pagesDone) override;
    void ConversionEnded(const ConversionOutcome& outcome) override;
    int WaitForEnd() override;

    int startedCount() const;
    int endedCount() const;
    // What the last run that ended reported.
    ConversionOutcome lastOutcome() const;

private:
    std::function<void(int)> onProgress_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    int started_ = 0;
    int ended_ = 0;
    int waited_ = 0;
    ConversionOutcome outcome_;
};

} // namespace lumi
