/*
 * Gives the GUI tests their shared setup: start-up records in a temporary home, print jobs made by
 * the job-maker program, a session pointed at the test service, and two helpers that answer modal
 * dialogs. The job maker is spawned with its stdout on a pipe, and the path it prints is the
 * result. MessageBoxCatcher and ModalDialogWatch each share a heap State with a chain of 10 ms
 * single-shot timers. Their destructors only set stopped, and a queued callback still holds the
 * state through its shared_ptr, so the chain ends on its next tick. Both chains start from a
 * zero-delay timer, so nothing is checked until the event loop runs, for example inside the modal
 * loop of a box opened by a later click.
 */
#include "gui_records.h"

#include "core/startup.h"
#include "platform/unicode.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace lumi::test {

namespace {

// Checks the active modal widget every 10 ms until it is a QMessageBox, then records its text and
// title and presses OK, or closes the box when it has no OK button; after one answer the chain
// ends.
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

// Unlike Poll, this keeps calling act on every tick while the named dialog is the active modal
// widget, and stops only when act returns true; a false return is retried 10 ms later.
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

// Returns an empty string when the folder cannot be made, the pipe or spawn fails, or the maker
// exits non-zero or by a signal.
QString MakePrintJob(const QString& folder, const QStringList& options) {
    if (!QDir().mkpath(folder)) {
        return {};
    }
    // Started with posix_spawn, not QProcess: ThreadSanitizer's runtime cannot follow the way
    // QProcess forks, and these tests also run under it.
    std::vector<std::string> arguments{LUMIDESK_JOBMAKER, "--out", folder.toStdString()};
    for (const QString& option : options) {
        arguments.push_back(option.toStdString());
    }
    std::vector<char*> argv;
    for (std::string& argument : arguments) {
        // argv points into the strings held by arguments, so arguments must stay unchanged until
        // posix_spawn has run.
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) {
        return {};
    }
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    pid_t pid = 0;
    const int started = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    std::string printed;
    char buffer[4096];
    ssize_t n = 0;
    // The loop reads until end-of-file and retries on EINTR, where max(n, 0) appends nothing; it
    // is skipped entirely when the spawn failed.
    while (started == 0 &&
           ((n = ::read(out[0], buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR))) {
        printed.append(buffer, static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
    }
    ::close(out[0]);
    int status = 0;
    // The child is reaped here even on success; only a normal exit with status 0 counts.
    if (started != 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0) {
        return {};
    }
    // trimmed drops the line feed that follows the printed path.
    return QString::fromStdString(printed).trimmed();
}

void UseTestService(FaxSession& session, const TestServiceProcess& service) {
    session.serverName = Utf8ToUtf16(service.serverName());
    session.caFile = Utf8ToUtf16(service.caFile());
    session.userName = u"tester@example.test";
    session.userPassword = u"secret-1";
}

GuiRecords::GuiRecords() {
    RunStartUpSteps(context, session, home.programPath());
}

MessageBoxCatcher::MessageBoxCatcher() : state_(std::make_shared<State>()) {
    QTimer::singleShot(0, [state = state_] { Poll(state); });
}

// Only marks the shared state; a pending timer still holds it and ends the chain harmlessly.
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
