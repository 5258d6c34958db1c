/*
 * A progress dialog whose worker thread drives its texts and bar. Each setter runs on the worker
 * and reaches the widgets through worker_.call, which blocks until the change is made on the
 * window's thread, so the by-reference captures stay alive for the call. After the window has
 * closed, such calls do nothing. becomeProgressWindow registers the dialog in the session and
 * remembers the previous one. The destructor puts that one back only if this dialog is still
 * registered.
 */
#include "windowkit/worker_dialog.h"

#include "core/fax_session.h"
#include "windowkit/dialog_builder.h"
#include "windowkit/progress_bar_step.h"
#include "windowkit/qt_text.h"

#include <QEvent>
#include <QProgressBar>
#include <algorithm>
#include <climits>

namespace lumi {

namespace {

int ToBarValue(std::uint32_t value) {
    // QProgressBar holds int values, so larger values are clamped: 3000000000 becomes 2147483647.
    return static_cast<int>(std::min<std::uint32_t>(value, INT_MAX));
}

} // namespace

WorkerDialog::WorkerDialog(AppContext& context, const DialogTemplate& layout, QWidget* owner,
                           int progressBarId, int animationMs)
    : QDialog(owner), context_(context) {
    BuildDialog(*this, layout);
    bar_ = Control<QProgressBar>(*this, progressBarId);
    bar_->setAccessibleName(windowTitle());
    animation_.setInterval(animationMs);
    connect(&animation_, &QTimer::timeout, this, [this]() { StepProgressBar(*bar_, step_); });
}

WorkerDialog::~WorkerDialog() {
    // The timer stops first, then finish closes the worker, answers any call already waiting, and
    // joins the thread, all before the session is touched.
    animation_.stop();
    worker_.finish();
    if (FaxSession* s = context_.faxSession; s && s->progressWindow == this) {
        s->progressWindow = previousWindow_;
    }
}

void WorkerDialog::changeEvent(QEvent* event) {
    // A screen reader names the bar by the work it shows, in the window's language.
    if (event->type() == QEvent::WindowTitleChange && bar_) {
        bar_->setAccessibleName(windowTitle());
    }
    QDialog::changeEvent(event);
}

void WorkerDialog::becomeProgressWindow(int progressText, int progressBar) {
    FaxSession& s = *context_.faxSession;
    previousWindow_ = s.progressWindow;
    s.progressWindow = this;
    s.progressText = progressText;
    s.progressBar = progressBar;
}

void WorkerDialog::setControlText(int controlId, std::u16string_view text) {
    worker_.call([&]() { SetControlText(*this, controlId, ToQString(text)); });
}

void WorkerDialog::setTitle(std::u16string_view text) {
    worker_.call([&]() { setWindowTitle(ToQString(text)); });
}

void WorkerDialog::showProgressBar(bool visible) {
    worker_.call([&]() { bar_->setVisible(visible); });
}

void WorkerDialog::setProgressRange(std::uint32_t maximum, int step, std::uint32_t position) {
    worker_.call([&]() {
        bar_->setRange(0, ToBarValue(maximum));
        step_ = step;
        bar_->setValue(ToBarValue(position));
    });
}

void WorkerDialog::stepProgress() {
    worker_.call([&]() { StepProgressBar(*bar_, step_); });
}

} // namespace lumi
