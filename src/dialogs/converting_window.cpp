/*
 * Shows a conversion run as a window whose bar steps on a 300 ms timer. ConversionStarted clears
 * the three flags, sets the title and status text, shows the window and starts the timer.
 * WaitForEnd then runs the dialog's loop until workerEnded calls done. ConversionEnded arrives on
 * the worker's thread and only posts workerEnded to the window's thread. Esc during a run sets
 * stopRequested_, which the run's threads poll through StopRequested, and the later end yields
 * result 2.
 */
#include "dialogs/converting_window.h"

#include "windowkit/dialog_builder.h"
#include "windowkit/dialog_resources.h"
#include "windowkit/gui_thread_call.h"
#include "windowkit/progress_bar_step.h"
#include "windowkit/qt_text.h"
#include "windowkit/window_helpers.h"

#include <QMessageBox>
#include <QProgressBar>

namespace lumi {

namespace {
constexpr int kStatusLine = 1051;
constexpr int kProgressBar = 1013;
constexpr int kStepMilliseconds = 300;
} // namespace

ConvertingWindow::ConvertingWindow(LanguageTable& table) : table_(table) {
    BuildDialog(*this, *DialogResource(resource::kConverting));
    timer_.setInterval(kStepMilliseconds);
    connect(&timer_, &QTimer::timeout, this, &ConvertingWindow::step);
}

void ConvertingWindow::ConversionStarted() {
    // All three flags are reset, so a window used for a second run starts with no stop pending.
    running_ = true;
    stopping_ = false;
    stopRequested_ = false;
    setWindowTitle(ToQString(GetLangString(table_, 57)));
    SetControlText(*this, kStatusLine, ToQString(GetLangString(table_, 58)));
    if (auto* bar = Control<QProgressBar>(*this, kProgressBar)) {
        bar->setAccessibleName(windowTitle());
        bar->setRange(0, 100);
        bar->setValue(0);
    }
    show();
    BringToFront(*this);
    timer_.start();
}

// The bar moves only on the timer, so entry counts are ignored here.
void ConvertingWindow::ConversionProgress(int) {}

void ConvertingWindow::ConversionEnded(const ConversionOutcome& outcome) {
    // Worker thread: the window ends on its own thread, once its loop runs.
    PostToWindowThread(*this, [this, outcome] { workerEnded(outcome); });
}

int ConvertingWindow::WaitForEnd() {
    return exec();
}

bool ConvertingWindow::StopRequested() const {
    return stopRequested_;
}

// With no run going, Esc stops the timer and ends with 2 at once; there is no worker to wait for.
void ConvertingWindow::reject() {
    if (!running_) {
        timer_.stop();
        done(2);
        return;
    }
    // The run stops as soon as its threads notice; the window stays until it has ended.
    stopping_ = true;
    stopRequested_ = true;
    SetControlText(*this, kStatusLine, ToQString(GetLangString(table_, 125)));
}

void ConvertingWindow::workerEnded(const ConversionOutcome& outcome) {
    running_ = false;
    timer_.stop();
    // Chosen before any message box, so Esc pressed during a run gives 2 even when the run then
    // fails, and 0 otherwise.
    const int result = stopping_ ? 2 : 0;
    // A run that ended because it was asked to stop gets no failure box.
    if (outcome.ok() || outcome.failure == ConversionFailure::Stopped) {
        done(result);
        return;
    }
    const QString text = ToQString(ConversionFailureText(table_, outcome));
    SetControlText(*this, kStatusLine, text);
    // Opened with open(), not exec(), and deleted on close; the window ends only when the box is
    // dismissed, with the result taken above.
    auto* box = new QMessageBox(QMessageBox::Warning, windowTitle(), text, QMessageBox::Ok, this);
    box->setObjectName(QStringLiteral("conversionFailure"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    connect(box, &QMessageBox::finished, this, [this, result] { done(result); });
    box->open();
}

void ConvertingWindow::step() {
    if (auto* bar = Control<QProgressBar>(*this, kProgressBar)) {
        // Each tick adds 1 to the 0 to 100 range set in ConversionStarted.
        StepProgressBar(*bar, 1);
    }
}

} // namespace lumi
