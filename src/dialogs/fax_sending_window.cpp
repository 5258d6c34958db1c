#include "dialogs/fax_sending_window.h"

#include "core/fax_session.h"
#include "dialogs/credentials_dialog.h"
#include "service/send_worker.h"
#include "windowkit/dialog_builder.h"
#include "windowkit/dialog_resources.h"
#include "windowkit/dialog_text_apply.h"
#include "windowkit/gui_thread_call.h"
#include "windowkit/qt_text.h"
#include "windowkit/window_helpers.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <algorithm>

namespace lumi {

namespace {

using namespace status_control;
constexpr int kAnimationMs = 100;
constexpr int kClosedByUser = 2;
constexpr int kCloseDuringUpload = 222;
constexpr int kCloseText = 1;

// QDialog::setVisible(false) also ends a running exec(). A window in the notification area keeps
// running, and so does the main window's own dialog loop, so both are hidden as plain widgets.
void HideKeepingDialogLoop(QWidget& window) {
    window.QWidget::setVisible(false);
}

} // namespace

FaxSendingWindow::FaxSendingWindow(AppContext& context, ServiceEnvironment& env,
                                   QWidget* mainWindow, LanguageTable& table,
                                   DesktopNotifier* notifier)
    : WorkerDialog(context, *DialogResource(resource::kFaxSending), mainWindow, kProgressBar,
                   kAnimationMs),
      env_(env), mainWindow_(mainWindow), table_(table),
      trayAvailable_(QSystemTrayIcon::isSystemTrayAvailable()),
      ownNotifier_(notifier ? nullptr : std::make_unique<SessionNotifier>()),
      notifier_(notifier ? notifier : ownNotifier_.get()) {
    close_ = Control<QPushButton>(*this, kClose);
    connect(close_, &QPushButton::clicked, this, &FaxSendingWindow::requestClose);
    // A long status line (a failure and what to do about it) goes on below, where the progress
    // bar stands while it is shown, down to the Close button; the texts shown with the bar fit in
    // the first line.
    if (QWidget* status = Control(*this, kStatusLine)) {
        const QRect line = status->geometry();
        status->setGeometry(line.x(), line.y(), line.width(),
                            std::max(line.height(), close_->geometry().top() - 1 - line.y()));
    }
}

FaxSendingWindow::~FaxSendingWindow() {
    animation_.stop();
    worker_.finish();
    if (FaxSession* s = context_.faxSession; s && s->workerThread == worker_.thread()) {
        s->workerThread = nullptr;
    }
}

int FaxSendingWindow::exec() {
    if (!context_.faxSession) {
        return kClosedByUser;
    }
    return QDialog::exec();
}

void FaxSendingWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!started_ && context_.faxSession) {
        started_ = true;
        start();
    }
}

void FaxSendingWindow::start() {
    FaxSession& s = *context_.faxSession;
    becomeProgressWindow(kStatusGroup, kProgressBar);
    s.statusWindowOpen.store(1);
    bar_->setRange(0, 100);
    step_ = 1;
    close_->setEnabled(false);
    ApplyDialogTexts(*this, s, 5, table_);
    worker_.start([this]() { SendWorker(&context_, env_, recorder_); },
                  [this]() { workerReturned(); });
    s.workerThread = worker_.thread();
}

void FaxSendingWindow::tellRecordProblem(const std::u16string& text) {
    // A message beside the window, not in front of it: the send goes on and needs nothing.
    PostToWindowThread(*this, [this, message = ToQString(text)] {
        auto* box =
            new QMessageBox(QMessageBox::Warning, windowTitle(), message, QMessageBox::Ok, this);
        box->setObjectName(QStringLiteral("recordProblem"));
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setModal(false);
        box->show();
    });
}

void FaxSendingWindow::requestClose() {
    if (!close_->isEnabled() || closing_) {
        return;
    }
    if (uploading_) {
        QMessageBox ask(QMessageBox::Question, windowTitle(),
                        ToQString(GetLangString(table_, kCloseDuringUpload)),
                        QMessageBox::Yes | QMessageBox::No, this);
        ask.setObjectName(QStringLiteral("closeDuringUpload"));
        ask.setDefaultButton(QMessageBox::No);
        ask.setEscapeButton(QMessageBox::No);
        // The send goes on while the question is open; it may have ended meanwhile.
        if (ask.exec() != QMessageBox::Yes || closing_ || !close_->isEnabled()) {
            return;
        }
    }
    // The worker stops at its next look at the flag (a pause ends at once); its calls to this
    // window are served until it has returned, and only then does the window end.
    closing_ = true;
    close_->setEnabled(false);
    context_.faxSession->statusWindowOpen.store(0);
    if (workerDone_) {
        done(kClosedByUser);
    }
}

void FaxSendingWindow::workerReturned() {
    workerDone_ = true;
    if (closing_) {
        done(kClosedByUser);
    } else {
        close_->setEnabled(true);
    }
}

void FaxSendingWindow::reject() {
    requestClose(); // Esc and the title bar's close act as the Close button
}

void FaxSendingWindow::done(int result) {
    animation_.stop();
    worker_.close();
    if (FaxSession* s = context_.faxSession) {
        s->statusWindowOpen.store(0);
    }
    const bool fromTray = trayIcon_ && trayIcon_->isVisible();
    if (fromTray) {
        // Ended from the notification area: the main window comes back. This window was hidden
        // as a plain widget, and a dialog that finds itself hidden already would not end its
        // loop; it is made visible again without reaching the screen, so that ending hides it.
        trayIcon_->hide();
        if (mainWindow_) {
            mainWindow_->show();
        }
        setAttribute(Qt::WA_DontShowOnScreen, true);
        QWidget::setVisible(true);
    }
    QDialog::done(result);
    if (fromTray) {
        setAttribute(Qt::WA_DontShowOnScreen, false);
    }
}

void FaxSendingWindow::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange || !trayAvailable_) {
        return;
    }
    // The window system may report a minimise late, after the window has been restored again;
    // the state that holds once the reports are in decides.
    QMetaObject::invokeMethod(
        this,
        [this]() {
            if (trayAvailable_ && isVisible() && (windowState() & Qt::WindowMinimized) &&
                !worker_.closed()) {
                hideToTray();
            }
        },
        Qt::QueuedConnection);
}

void FaxSendingWindow::hideToTray() {
    if (!trayIcon_) {
        QIcon icon = windowIcon();
        if (icon.isNull()) {
            icon = QApplication::windowIcon();
        }
        if (icon.isNull()) {
            icon = style()->standardIcon(QStyle::SP_ComputerIcon);
        }
        trayIcon_ = new QSystemTrayIcon(icon, this);
        connect(trayIcon_, &QSystemTrayIcon::activated, this, &FaxSendingWindow::trayActivated);
        trayMenu_ = new QMenu(this);
        trayMenu_->setObjectName(QStringLiteral("trayMenu"));
        QAction* restore = trayMenu_->addAction(ToQString(GetLangString(table_, 215)));
        restore->setObjectName(QStringLiteral("trayRestore"));
        connect(restore, &QAction::triggered, this, &FaxSendingWindow::restoreFromTray);
        // The window's button takes the text of its OK role; from the menu the window is closed.
        trayClose_ = trayMenu_->addAction(ToQString(GetLangString(table_, kCloseText)));
        trayClose_->setObjectName(QStringLiteral("trayClose"));
        connect(trayClose_, &QAction::triggered, this, &FaxSendingWindow::requestClose);
        // Close is offered exactly when the window's own Close button is.
        connect(trayMenu_, &QMenu::aboutToShow, this,
                [this] { trayClose_->setEnabled(close_->isEnabled()); });
        trayClose_->setEnabled(close_->isEnabled());
        if (openSentFaxes_) {
            QAction* sent = trayMenu_->addAction(ToQString(GetLangString(table_, 309)));
            sent->setObjectName(QStringLiteral("traySentFaxes"));
            connect(sent, &QAction::triggered, this, [this] { openSentFaxes_(); });
        }
        trayIcon_->setContextMenu(trayMenu_);
    }
    trayIcon_->setToolTip(summaryText());
    trayIcon_->show();
    HideKeepingDialogLoop(*this);
    if (mainWindow_) {
        HideKeepingDialogLoop(*mainWindow_);
    }
}

void FaxSendingWindow::trayActivated(QSystemTrayIcon::ActivationReason reason) {
    if (reason == QSystemTrayIcon::DoubleClick) {
        restoreFromTray();
    }
}

void FaxSendingWindow::restoreFromTray() {
    if (mainWindow_) {
        mainWindow_->setWindowState(mainWindow_->windowState() & ~Qt::WindowMinimized);
        mainWindow_->show();
    }
    trayIcon_->hide();
    ForceForeground(*this);
}

void FaxSendingWindow::setProgressAnimation(bool running) {
    worker_.call([&]() {
        if (running) {
            bar_->setRange(0, 100);
            step_ = 1;
            bar_->setValue(0);
            animation_.start();
        } else {
            animation_.stop();
            bar_->setValue(0);
        }
    });
}

void FaxSendingWindow::enableClose() {
    worker_.call([&]() {
        if (!closing_) {
            close_->setEnabled(true);
            if (trayClose_) {
                trayClose_->setEnabled(true);
            }
        }
    });
}

void FaxSendingWindow::setUploading(bool uploading) {
    worker_.call([&]() { uploading_ = uploading; });
}

void FaxSendingWindow::end(int result) {
    worker_.call([&]() {
        if (sendFinished_ && !context_.faxSession->deliveredToAll) {
            // What went wrong stays on the screen until the user closes the window.
            if (trayIcon_ && trayIcon_->isVisible()) {
                restoreFromTray();
            }
            return;
        }
        done(result);
    });
}

void FaxSendingWindow::sendFinished() {
    worker_.call([&]() {
        sendFinished_ = true;
        if (trayIcon_ && trayIcon_->isVisible()) {
            const QString summary = summaryText();
            trayIcon_->setToolTip(summary);
            notifier_->notify(windowTitle(), summary, trayIcon_);
        }
    });
}

void FaxSendingWindow::recipientsChanged(const std::vector<RecipientState>& recipients) {
    worker_.call([&]() {
        summary_ = SummariseRecipients(recipients);
        if (trayIcon_) {
            trayIcon_->setToolTip(summaryText());
        }
    });
}

QString FaxSendingWindow::summaryText() const {
    // A send that ended before any recipient was heard of: its status line says why.
    if (sendFinished_ && !summary_.heard) {
        const QString status = ReadControlText(*this, kStatusLine);
        if (!status.isEmpty()) {
            return status;
        }
    }
    return ToQString(SendSummaryText(table_, summary_, sendFinished_));
}

bool FaxSendingWindow::askCredentials(FaxSession&) {
    bool entered = false;
    worker_.call([&]() {
        CredentialsDialog dialog(context_, this, table_);
        entered = dialog.exec() == CredentialsDialog::kOk;
    });
    return entered;
}

} // namespace lumi
