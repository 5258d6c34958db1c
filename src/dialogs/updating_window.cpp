/*
 * Runs the session's handOff routine on the worker under an animated bar. exec refuses without a
 * fax session, the first show starts the work, and the completion callback either ends the dialog
 * with 1 or enables Close. Every exit goes through done, which stops the animation and closes the
 * worker before the dialog ends.
 */
#include "dialogs/updating_window.h"

#include "core/fax_session.h"
#include "windowkit/dialog_builder.h"
#include "windowkit/dialog_resources.h"
#include "windowkit/qt_text.h"

#include <QProgressBar>
#include <QPushButton>

namespace lumi {

namespace {
using namespace updating_control;
constexpr int kAnimationMs = 50;
// The result for Esc and for exec without a session.
constexpr int kEscape = 2;
} // namespace

UpdatingWindow::UpdatingWindow(AppContext& context, QWidget* owner, LanguageTable& table)
    : WorkerDialog(context, *DialogResource(resource::kUpdating), owner, kProgressBar,
                   kAnimationMs),
      table_(table) {
    connect(Control<QPushButton>(*this, kClose), &QPushButton::clicked, this,
            [this]() { done(kClose); });
}

UpdatingWindow::~UpdatingWindow() {
    animation_.stop();
    worker_.finish();
}

int UpdatingWindow::exec() {
    if (!context_.faxSession) {
        return kEscape;
    }
    return QDialog::exec();
}

void UpdatingWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // started_ keeps a later show of the same window from starting the operation a second time.
    if (!started_ && context_.faxSession) {
        started_ = true;
        start();
    }
}

void UpdatingWindow::start() {
    FaxSession& s = *context_.faxSession;
    becomeProgressWindow(kStatusLine, kProgressBar);
    bar_->setRange(0, 100);
    step_ = 1;
    bar_->setValue(0);
    auto* close = Control<QPushButton>(*this, kClose);
    close->setEnabled(false);
    close->setText(ToQString(GetLangString(table_, 1)));
    SetControlText(*this, kStatusLine, ToQString(GetLangString(table_, 74)));

    const HandOffRoutine* routine = std::get_if<HandOffRoutine>(&s.handOff);
    // When handOff holds anything but a HandOffRoutine, operation is null, so the worker reports
    // failure at once and Close becomes usable.
    const HandOffRoutine operation = routine ? *routine : nullptr;
    // Both lambdas hold the shared flag, so the worker's write stays valid for the completion
    // callback that reads it.
    auto succeeded = std::make_shared<bool>(false);
    worker_.start(
        [this, operation, succeeded]() { *succeeded = operation && operation(&context_); },
        [this, succeeded]() { operationEnded(*succeeded); });
    animation_.start();
}

void UpdatingWindow::operationEnded(bool succeeded) {
    animation_.stop();
    if (succeeded) {
        done(1);
    } else {
        Control<QPushButton>(*this, kClose)->setEnabled(true);
    }
}

void UpdatingWindow::done(int result) {
    animation_.stop();
    worker_.close();
    QDialog::done(result);
}

void UpdatingWindow::reject() {
    // Esc counts only once the operation has ended without success.
    if (Control<QPushButton>(*this, kClose)->isEnabled()) {
        done(kEscape);
    }
}

void UpdatingWindow::enableClose() {
    worker_.call([&]() { Control<QPushButton>(*this, kClose)->setEnabled(true); });
}

void UpdatingWindow::end(int result) {
    worker_.call([&]() { done(result); });
}

// Without a session this returns 2 and shows no window.
int RunUpdatingWindow(AppContext& context, QWidget* owner, LanguageTable& table) {
    UpdatingWindow window(context, owner, table);
    return window.exec();
}

} // namespace lumi
