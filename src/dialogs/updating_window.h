#pragma once

#include "core/app_context.h"
#include "core/language_table.h"
#include "dialogs/window_worker.h"
#include "service/progress_window.h"

#include <QDialog>
#include <QTimer>

class QProgressBar;

namespace lumi {

// "Updating user info": runs the service operation that the session's handOff holds on a worker
// thread under a bar that keeps filling. Ends with 1 by itself when the operation succeeded;
// otherwise the operation's message stays in the status line and Close (1029) or Esc (2) ends it
// with that command's id. It cannot be dismissed while the operation runs.
class UpdatingWindow : public QDialog, public ProgressWindow {
    Q_OBJECT
public:
    UpdatingWindow(AppContext& context, QWidget* owner, LanguageTable& table = TheLanguageTable());
    ~UpdatingWindow() override;

    // Ends at once with 2 when there is no session.
    int exec() override;
    void done(int result) override;
    void reject() override;

    void setControlText(int controlId, std::u16string_view text) override;
    void setTitle(std::u16string_view text) override;
    void showProgressBar(bool visible) override;
    void setProgressRange(std::uint32_t maximum, int step, std::uint32_t position) override;
    void stepProgress() override;
    void setProgressAnimation(bool) override {}
    void enableClose() override;
    void end(int result) override;
    bool askCredentials(FaxSession&) override { return false; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void start();
    void operationEnded(bool succeeded);

    AppContext& context_;
    LanguageTable& table_;
    QProgressBar* bar_;
    QTimer animation_;
    int step_ = 1;
    bool started_ = false;
    ProgressWindow* previousWindow_ = nullptr;
    WindowWorker worker_{*this};
};

// Runs the Updating window modally on the operation in the session's handOff and returns how it
// ended (1: the operation succeeded).
int RunUpdatingWindow(AppContext& context, QWidget* owner,
                      LanguageTable& table = TheLanguageTable());

} // namespace lumi
