#pragma once

#include "../service/test_service_process.h"
#include "../unit/temp_home.h"
#include "core/app_context.h"
#include "core/fax_session.h"

#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>

namespace lumi::test {

// The program's records as start-up leaves them, in a throw-away home with the real language
// file and logos.
struct GuiRecords {
    GuiRecords();
    TempHome home;
    AppContext context;
    FaxSession session;
};

// Points the session at the test service, with its demo account (DefaultState).
void UseTestService(FaxSession& session, const TestServiceProcess& service);

// A print job made by lumidesk-jobmaker in folder (created) with the maker's options; the path of
// its job file, empty when the maker failed.
QString MakePrintJob(const QString& folder, const QStringList& options);

// Answers the next modal message box that opens while it lives: records its text and title and
// presses OK.
class MessageBoxCatcher {
public:
    MessageBoxCatcher();
    ~MessageBoxCatcher();
    bool answered() const { return state_->answered; }
    const QString& text() const { return state_->text; }
    const QString& title() const { return state_->title; }

    struct State {
        bool answered = false;
        bool stopped = false;
        QString text;
        QString title;
    };

private:
    std::shared_ptr<State> state_;
};

// Acts on the modal dialog with the given object name while it lives: from the moment that dialog
// is the active modal window, act runs on it again and again until it returns true (done).
class ModalDialogWatch {
public:
    ModalDialogWatch(const QString& objectName, std::function<bool(QWidget& dialog)> act);
    ~ModalDialogWatch();
    bool done() const { return state_->done; }

    struct State {
        QString objectName;
        std::function<bool(QWidget&)> act;
        bool done = false;
        bool stopped = false;
    };

private:
    std::shared_ptr<State> state_;
};

} // namespace lumi::test
