#include "dialogs/converting_window.h"

#include "dialogs/dialog_builder.h"
#include "dialogs/dialog_resources.h"
#include "dialogs/progress_bar_step.h"
#include "dialogs/qt_text.h"
#include "dialogs/window_helpers.h"

#include <QMetaObject>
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
    setWindowTitle(ToQString(GetLangString(table_, 57)));
    SetControlText(*this, kStatusLine, ToQString(GetLangString(table_, 58)));
    if (auto* bar = Control<QProgressBar>(*this, kProgressBar)) {
        bar->setRange(0, 100);
        bar->setValue(0);
    }
    show();
    BringToFront(*this);
    timer_.start();
}

void ConvertingWindow::ConversionProgress(int) {}

void ConvertingWindow::ConversionEnded() {
    // Worker thread: the window ends on its own thread, once its loop runs.
    QMetaObject::invokeMethod(
        this,
        [this] {
            timer_.stop();
            done(0);
        },
        Qt::QueuedConnection);
}

int ConvertingWindow::WaitForEnd() {
    return exec();
}

void ConvertingWindow::reject() {
    timer_.stop();
    done(2);
}

void ConvertingWindow::step() {
    if (auto* bar = Control<QProgressBar>(*this, kProgressBar)) {
        StepProgressBar(*bar, 1);
    }
}

} // namespace lumi
