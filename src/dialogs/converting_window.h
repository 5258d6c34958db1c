#pragma once

#include "conversion/conversion_view.h"
#include "core/language_table.h"

#include <QDialog>
#include <QTimer>
#include <atomic>

namespace lumi {

// The "Converting" window: shows that a conversion runs, with a bar that moves every 300 ms and
// wraps at its end (it shows that work goes on, not how far it has come). The conversion worker
// ends it, after a message box (objectName "conversionFailure") when the run made no document.
// Esc while the worker runs asks the run to stop: the window then says that it is stopping, stays
// responsive, and ends with result 2 once the worker has ended, so the run never waits for the
// worker behind an empty screen.
class ConvertingWindow : public QDialog, public ConversionView {
    Q_OBJECT
public:
    explicit ConvertingWindow(LanguageTable& table = TheLanguageTable());

    void ConversionStarted() override;
    void ConversionProgress(int entriesDone) override;
    void ConversionEnded(const ConversionOutcome& outcome) override;
    int WaitForEnd() override;
    bool StopRequested() const override;

    void reject() override;

private:
    void step();
    void workerEnded(const ConversionOutcome& outcome);

    LanguageTable& table_;
    QTimer timer_;
    bool running_ = false;
    bool stopping_ = false;
    std::atomic<bool> stopRequested_{false}; // read by the run's threads
};

} // namespace lumi
