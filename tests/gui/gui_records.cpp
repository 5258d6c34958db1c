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

} // namespace lumi::test
