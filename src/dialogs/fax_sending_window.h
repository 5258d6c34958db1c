#pragma once

#include "core/app_context.h"
#include "core/language_table.h"
#include "service/progress_window.h"
#include "service/send_recorder.h"
#include "service/send_summary.h"
#include "service/service_environment.h"
#include "windowkit/desktop_notifier.h"
#include "windowkit/worker_dialog.h"

#include <QDialog>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QTimer>
#include <memory>

class QAction;
class QMenu;
class QProgressBar;
class QPushButton;

namespace lumi {

// "Fax sending": runs the send worker and shows what it writes — the result rows, the recipients
// and their statuses, the upload bar and the waiting animation. Close stays disabled until the
// worker enables it; then it stops the worker and ends the window with 2 once the worker has
// returned. While the document is being sent, Close asks first: the service may get the fax all
// the same, and a user who did not mean to stop keeps the send going. The worker ends the window
// with 1 itself (credentials cancelled, or the automatic close). The automatic close takes effect
// only after a send that reached every recipient; after any other the window stays, out of the
// notification area, until the user has read it and closes it. Minimised, it goes into the
// notification area together with the main window when the desktop has one; the icon's tooltip
// tells how the send is going, its menu restores or closes, and a send that ends meanwhile is told
// through the notifier (the session's when none is given).
class FaxSendingWindow : public WorkerDialog {
    Q_OBJECT
public:
    FaxSendingWindow(AppContext& context, ServiceEnvironment& env, QWidget* mainWindow,
                     LanguageTable& table = TheLanguageTable(),
                     DesktopNotifier* notifier = nullptr);
    ~FaxSendingWindow() override;

    // Told every step of the send (the journal of sent faxes); set before the window opens.
    void setRecorder(SendRecorder* recorder) { recorder_ = recorder; }
    // Says, beside the send that goes on, what became of its record; callable from any thread.
    void tellRecordProblem(const std::u16string& text);

    // Whether minimising goes into the notification area; the desktop's answer unless set.
    void setTrayAvailable(bool available) { trayAvailable_ = available; }
    QSystemTrayIcon* trayIcon() const { return trayIcon_; }

    // Ends at once with 2 when there is no session.
    int exec() override;
    void done(int result) override;
    void reject() override;

    void setProgressAnimation(bool running) override;
    void enableClose() override;
    void setUploading(bool uploading) override;
    void end(int result) override;
    void sendFinished() override;
    void recipientsChanged(const std::vector<RecipientState>& recipients) override;
    bool askCredentials(FaxSession& session) override;

    // The notification area's menu, once the window has gone there.
    QMenu* trayMenu() const { return trayMenu_; }

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void start();
    void requestClose();
    void workerReturned();
    void hideToTray();
    void trayActivated(QSystemTrayIcon::ActivationReason reason);
    void restoreFromTray();
    QString summaryText() const;

    ServiceEnvironment& env_;
    QPointer<QWidget> mainWindow_;
    LanguageTable& table_;
    QPushButton* close_;
    bool started_ = false;
    bool closing_ = false;
    bool workerDone_ = false;
    bool sendFinished_ = false;
    bool uploading_ = false;
    bool trayAvailable_;
    QSystemTrayIcon* trayIcon_ = nullptr;
    QMenu* trayMenu_ = nullptr;
    QAction* trayClose_ = nullptr;
    SendSummary summary_;
    SendRecorder* recorder_ = nullptr;
    std::unique_ptr<DesktopNotifier> ownNotifier_;
    DesktopNotifier* notifier_;
};

} // namespace lumi
