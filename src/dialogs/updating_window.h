#pragma once

#include "core/app_context.h"
#include "core/language_table.h"
#include "service/progress_window.h"
#include "windowkit/worker_dialog.h"

#include <QDialog>
#include <QTimer>

class QProgressBar;

namespace lumi {

// "Updating user info": runs the service operation that the session's handOff holds on a worker
// thread under a bar that keeps filling. Ends with 1 by itself when the operation succeeded;
// otherwise the operation's message stays in the status line and Close (1029) or Esc (2) ends it
// with that command's id. It cannot be dismissed while the operation runs.
class UpdatingWindow : public WorkerDialog {
    Q_OBJECT
public:
    UpdatingWindow(AppContext& context, QWidget* owner, LanguageTable& table = TheLanguageTable());
    ~UpdatingWindow() override;

    // Ends at once with 2 when there is no session.
    int exec() override;
    void done(int result) override;
    void reject() override;

    void setProgressAnimation(bool) override {}
    void enableClose() override;
    void end(int result) override;
    bool askCredentials(FaxSession&) override { return false; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void start();
    void operationEnded(bool succeeded);

    LanguageTable& table_;
    bool started_ = false;
};

// Runs the Updating window modally on the operation in the session's handOff and returns how it
// ended (1: the operation succeeded).
int RunUpdatingWindow(AppContext& context, QWidget* owner,
                      LanguageTable& table = TheLanguageTable());

} // namespace lumi
