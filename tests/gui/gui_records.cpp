#include "gui_records.h"

#include "core/startup.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTimer>

namespace lumi::test {

namespace {

void Poll(const std::shared_ptr<MessageBoxCatcher::State>& state) {
    if (state->stopped || state->answered) {
        return;
    }
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) {
        QTimer::singleShot(10, [state] { Poll(state); });
        return;
    }
    state->text = box->text();
    state->title = box->windowTitle();
    state->answered = true;
    if (QAbstractButton* ok = box->button(QMessageBox::Ok)) {
        ok->click();
    } else {
        box->close();
    }
}

void Watch(const std::shared_ptr<ModalDialogWatch::State>& state) {
    if (state->stopped || state->done) {
        return;
    }
    QWidget* dialog = QApplication::activeModalWidget();
    if (dialog && dialog->objectName() == state->objectName && state->act(*dialog)) {
        state->done = true;
        return;
    }
    QTimer::singleShot(10, [state] { Watch(state); });
}

} // namespace

QString MakePrintJob(const QString& folder, const QStringList& options) {
    if (!QDir().mkpath(folder)) {
        return {};
    }
    QProcess maker;
    maker.start(QStringLiteral(LUMIDESK_JOBMAKER), QStringList{"--out", folder} + options);
    if (!maker.waitForFinished(60000) || maker.exitCode() != 0) {
        return {};
    }
    return QString::fromUtf8(maker.readAllStandardOutput()).trimmed();
}

GuiRecords::GuiRecords() {
    RunStartUpSteps(context, session, home.programPath());
}

MessageBoxCatcher::MessageBoxCatcher() : state_(std::make_shared<State>()) {
    QTimer::singleShot(0, [state = state_] { Poll(state); });
}

MessageBoxCatcher::~MessageBoxCatcher() {
    state_->stopped = true;
}

ModalDialogWatch::ModalDialogWatch(const QString& objectName,
                                   std::function<bool(QWidget& dialog)> act)
    : state_(std::make_shared<State>()) {
    state_->objectName = objectName;
    state_->act = std::move(act);
    QTimer::singleShot(0, [state = state_] { Watch(state); });
}

ModalDialogWatch::~ModalDialogWatch() {
    state_->stopped = true;
}

} // namespace lumi::test
