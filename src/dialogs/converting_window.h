#pragma once

#include "conversion/conversion_view.h"
#include "core/language_table.h"

#include <QDialog>
#include <QTimer>

namespace lumi {

// The "Converting" window: shows that a conversion runs, with a bar that moves every 300 ms and
// wraps at its end (it shows that work goes on, not how far it has come). The conversion worker
// ends it; Esc ends it too, and the run then waits for the worker before anything reads its
// results.
class ConvertingWindow : public QDialog, public ConversionView {
    Q_OBJECT
public:
    explicit ConvertingWindow(LanguageTable& table = TheLanguageTable());

    void ConversionStarted() override;
    void ConversionProgress(int entriesDone) override;
    void ConversionEnded() override;
    int WaitForEnd() override;

    void reject() override;

private:
    void step();

    LanguageTable& table_;
    QTimer timer_;
};

} // namespace lumi
