#pragma once

#include "conversion/conversion_view.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace lumi {

// Shows a conversion run without making its worker wait for the window: the run starts the
// worker at once, and the window thread meanwhile does the start-up work it is given (whatever
// the windows after the conversion need that does not depend on its document), then builds the
// window that shows the run. A worker that has ended by then with a document needs no window;
// one that failed still has it tell why.
class OverlappedConversionView : public ConversionView {
public:
    using MakeWindow = std::function<std::unique_ptr<ConversionView>()>;

    OverlappedConversionView(std::function<void()> meanwhile, MakeWindow makeWindow)
        : meanwhile_(std::move(meanwhile)), makeWindow_(std::move(makeWindow)) {}

    void ConversionStarted() override;
    void ConversionProgress(int entriesDone) override;
    void ConversionEnded(const ConversionOutcome& outcome) override;
    int WaitForEnd() override;
    // Asked by the run's threads: the user's Esc in the window that shows the run.
    bool StopRequested() const override;

    // Whether the last run showed a window.
    bool windowShown() const { return windowShown_; }

private:
    std::function<void()> meanwhile_;
    MakeWindow makeWindow_;
    bool windowShown_ = false;
    mutable std::mutex mutex_;
    ConversionView* window_ = nullptr;         // the window, once it shows
    std::optional<ConversionOutcome> ended_;   // the worker's end before there was a window
    mutable std::atomic<bool> stopped_{false}; // a stop asked for stays asked for
};

} // namespace lumi
