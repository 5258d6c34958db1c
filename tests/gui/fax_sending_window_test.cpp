// The "Fax sending" window around a real send: the worker against the local test service, a
// document made by the job maker and the conversion.

#include "../service/test_service_process.h"
#include "../unit/temp_home.h"
#include "conversion/conversion_run.h"
#include "core/app_context.h"
#include "core/fax_session.h"
#include "core/language_table.h"
#include "core/page_count.h"
#include "dialogs/credentials_dialog.h"
#include "dialogs/fax_sending_window.h"
#include "gui_records.h"
#include "platform/module_folder.h"
#include "platform/unicode.h"
#include "service/exchange_buffer.h"
#include "service/journal_recorder.h"
#include "service/pauser.h"
#include "service/progress_window.h"
#include "service/result_messages.h"
#include "service/service_environment.h"
#include "windowkit/dialog_builder.h"
#include "windowkit/qt_text.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <memory>

using namespace lumi;
using namespace status_control;

namespace {

// Upper bound in milliseconds for every wait on the worker and the test service. A real send with
// polling can take several seconds, which the default QTRY timeout of five seconds would not
// cover.
constexpr int kLongWait = 60000;

// Notes the rows as they stood when a button became enabled for the first time.
class FirstEnableWatch : public QObject {
public:
    // The button and window are held by reference, so the watch must be destroyed before either;
    // the tests declare it after the window, so it goes first.
    FirstEnableWatch(QWidget& button, QWidget& window) : button_(button), window_(window) {
        button.installEventFilter(this);
    }
    // Becomes true on the first enable and stays true, so the two rows below keep the values from
    // that moment only.
    bool seen = false;
    QString transferRow;
    QString faxIdRow;

protected:
    // Acts only on an EnabledChange that leaves the button enabled, and only once. Returning false
    // passes every event on to the button, so the watch observes without changing behaviour.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &button_ && event->type() == QEvent::EnabledChange && !seen &&
            button_.isEnabled()) {
            seen = true;
            // Reading the rows inside the event captures them at the exact moment Close became
            // usable, before any later update from the worker can overwrite them.
            transferRow = ReadControlText(window_, kTransferRow);
            faxIdRow = ReadControlText(window_, kFaxIdRow);
        }
        return false;
    }

private:
    QWidget& button_;
    QWidget& window_;
};

// Records what the window tells the desktop.
class RecordingNotifier : public DesktopNotifier {
public:
    // Only the text is kept; the title is ignored. fromTray is overwritten on each call, so it
    // reflects the latest notice only.
    void notify(const QString&, const QString& text, QSystemTrayIcon* tray) override {
        notices << text;
        fromTray = tray && tray->isVisible();
    }
    QStringList notices;
    bool fromTray = false;
};

// Finds a tray menu action by its object name. It returns null both when the window has no tray
// menu yet and when no action has that name, so callers verify the result before using it.
QAction* TrayAction(FaxSendingWindow& window, const char* name) {
    return window.trayMenu() ? window.trayMenu()->findChild<QAction*>(name) : nullptr;
}

} // namespace

// Each slot drives one real send against a test service process. init gives every test a fresh
// buffer, session and context, and cleanup stops the service. Only the language table and the
// converted document, both built once in initTestCase, carry over between tests.
class FaxSendingWindowTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();
    void wholeSendFillsTheRowsAndEndsByItself();
    void closeDuringPollingEndsWithTwo_data();
    void closeDuringPollingEndsWithTwo();
    void unreachableServiceCountsDownUntilClosed();
    void missingCredentialsAreAskedFor_data();
    void missingCredentialsAreAskedFor();
    void minimisedIntoTheTrayAndBack();
    void aSendEndingInTheTrayIsTold_data();
    void aSendEndingInTheTrayIsTold();
    void trayToolTipAndMenuWhileTheServiceRetries();
    void vanishedDocumentEndsTheSendWithItsMessage();
    void closeDuringUploadAsksFirst_data();
    void closeDuringUploadAsksFirst();
    void sendIsRecordedInTheJournal_data();
    void sendIsRecordedInTheJournal();

private:
    // Text of a language table entry by number, so rows are compared with whatever the window
    // shows for that entry rather than with fixed English.
    QString lang(int number) { return ToQString(GetLangString(table_, number)); }
    QString row(const QWidget& window, int id) { return ReadControlText(window, id); }
    void startService(const std::string& config);
    void trayRoundTrip(FaxSendingWindow& window, QWidget& mainWindow);
    void hideInTray(FaxSendingWindow& window);

    // Owns the temporary home for the whole run. The document, service folders and journals all
    // live below its root, and resetting it in cleanupTestCase removes them.
    std::unique_ptr<test::TempHome> home_;
    LanguageTable table_;
    std::u16string document_;
    // Recreated in init for each test, so nothing a previous worker left in the buffer reaches the
    // next one; env_ points into it.
    std::unique_ptr<ExchangeBuffer> buffer_;
    SteadyPauser pauser_;
    ServiceEnvironment env_;
    std::unique_ptr<test::TestServiceProcess> service_;
    FaxSession session_;
    AppContext context_;
    // Increases with each started service, so services in one run never share a folder; the
    // journal test also names its folder with it.
    int serviceCount_ = 0;
};

void FaxSendingWindowTest::initTestCase() {
    home_ = std::make_unique<test::TempHome>();
    // Connections to the loopback test service must not be routed through a proxy taken from the
    // environment.
    test::ClearProxyEnvironment();
    // A failure here aborts the whole run, since no row could be compared without the table.
    QVERIFY(LoadLanguage(table_, Utf8ToUtf16(home_->programFolder() + "lang.ini"), u"en"));

    // A two-page print job, converted as the program converts it.
    const QString job = test::MakePrintJob(QString::fromStdString(home_->root() + "/spool"),
                                           {"--pages", "2", "--size", "827x1169"});
    // An empty path means no print job was made, and no test could send anything.
    QVERIFY(!job.isEmpty());
    FaxSession conversion;
    AppContext conversionContext;
    // The conversion gets its own session and context, because init replaces session_ and context_
    // before every test.
    conversionContext.faxSession = &conversion;
    conversion.documentPath = FromQString(job);
    conversion.tiffcpPath = FindProgram(u"", "tiffcp");
    BlockingConversionView view;
    StartConversion(&conversionContext, view);
    // documentPath is read only after the conversion, so it holds whatever path the conversion
    // left there, and that is what every test sends.
    document_ = conversion.documentPath.str();
    // The page count comes from the file name, and two pages here give the expected four pages and
    // 0.40 for two recipients in the first test.
    QCOMPARE(PageCountFromFileName(document_), 2);
    QVERIFY(QFileInfo::exists(ToQString(document_)));
}

void FaxSendingWindowTest::init() {
    buffer_ = std::make_unique<ExchangeBuffer>();
    // env_ keeps raw pointers to buffer_, table_ and pauser_, which all outlive the window made in
    // each test.
    env_ = ServiceEnvironment{buffer_.get(), &table_, TransportLimits{10, 10}, &pauser_};
    // Resetting the session clears what the last window and worker left, such as statusWindowOpen
    // and progressWindow.
    session_ = FaxSession{};
    session_.userName = u"tester@example.test";
    session_.userPassword = u"secret-1";
    session_.scriptPath = u"scripts/fax_api/sendfax.php";
    session_.documentPath = document_;
    // Two recipients: the first test checks rows for both and an empty third row.
    session_.numbers[0] = u"+15550001";
    session_.numbers[1] = u"+15550002";
    session_.attempts = 2;
    session_.sid = u"LUMI TEST";
    session_.timeout = 1000;
    // With 1 the window closes itself after a full delivery; tests that need to press Close
    // themselves set it to 0.
    session_.closeWindow = 1;
    context_ = AppContext{};
    // The window and the worker both read and write session_ through this pointer during the send.
    context_.faxSession = &session_;
    context_.configPath = Utf8ToUtf16(home_->settingsPath());
}

void FaxSendingWindowTest::cleanup() {
    // Destroying the service process stops it, so a later test that uses a closed loopback port
    // finds no listener left over.
    service_.reset();
}

void FaxSendingWindowTest::cleanupTestCase() {
    home_.reset();
}

// Must run after init, which resets session_, and before the window is built, because the worker
// takes the server name and authority file from the session. A failed QVERIFY here returns only
// from this helper, not from the test.
void FaxSendingWindowTest::startService(const std::string& config) {
    service_ = std::make_unique<test::TestServiceProcess>(
        home_->root() + "/service" + std::to_string(++serviceCount_), test::DefaultState(), config);
    QVERIFY(service_->running());
    session_.serverName = Utf8ToUtf16(service_->serverName());
    session_.caFile = Utf8ToUtf16(service_->caFile());
}

void FaxSendingWindowTest::wholeSendFillsTheRowsAndEndsByItself() {
    // At 0.10 per page, four pages give the 0.40 checked in the cost row.
    startService(R"({"fax_seconds": 0, "price_per_page": 0.10})");
    QWidget mainWindow;
    mainWindow.show();
    {
        // The window lives in an inner scope, so the check after the block sees what its
        // destructor leaves in the session.
        FaxSendingWindow window(context_, env_, &mainWindow, table_);
        auto* close = Control<QPushButton>(window, kClose);
        // Made before show, so the watch cannot miss the first enable.
        FirstEnableWatch watch(*close, window);
        QSignalSpy finished(&window, &QDialog::finished);
        window.show();

        QCOMPARE(window.windowTitle(), lang(15));
        QCOMPARE(row(window, kStatusGroup), lang(12));
        QVERIFY(session_.statusWindowOpen);
        // Showing the window registers it in the session and starts the worker, and the test
        // relies on both having happened by now.
        QVERIFY(session_.progressWindow == &window);
        QCOMPARE(session_.progressBar, kProgressBar);
        QVERIFY(session_.workerThread != nullptr);
        // Nothing gets the window closed while Close is disabled.
        QVERIFY(!close->isEnabled());
        // Neither Escape nor close() may end the dialog while the send is still running.
        QTest::keyClick(&window, Qt::Key_Escape);
        window.close();
        QVERIFY(window.isVisible());

        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, kLongWait);
        QCOMPARE(finished.at(0).at(0).toInt(), 1); // closed by itself after the send
        QVERIFY(watch.seen);
        QCOMPARE(watch.transferRow, lang(35)); // enabled only once the transfer succeeded
        QCOMPARE(watch.faxIdRow, QStringLiteral("F1001"));

        QCOMPARE(row(window, kValidationRow), lang(35));
        QCOMPARE(row(window, kTransferRow), lang(35));
        QCOMPARE(row(window, kFaxIdRow), QStringLiteral("F1001"));
        // Two pages sent to each of two numbers give 2 × 2 = 4.
        QCOMPARE(row(window, kPagesRow), QStringLiteral("4")); // two pages to two numbers
        QCOMPARE(row(window, kFirstRecipient), QStringLiteral("+15550001"));
        QCOMPARE(row(window, kFirstRecipient + 1), QStringLiteral("+15550002"));
        QCOMPARE(row(window, kFirstRecipient + 2), QString());
        QCOMPARE(row(window, kFirstRecipientStatus), lang(35));
        QCOMPARE(row(window, kFirstRecipientStatus + 1), lang(35));
        // Four pages at 0.10 each: 4 × 0.10 = 0.40.
        QCOMPARE(row(window, kTotalCost), QStringLiteral("0.40"));
        QCOMPARE(row(window, kStatusLine), QString());
        // The flag has dropped back to 0 once the window has finished.
        QCOMPARE(session_.statusWindowOpen.load(), 0);
    }
    QVERIFY(session_.progressWindow == nullptr); // no pointer to the window outlives it
}

void FaxSendingWindowTest::closeDuringPollingEndsWithTwo_data() {
    QTest::addColumn<bool>("enter"); // Enter presses Close once it is enabled
    QTest::newRow("close button") << false;
    QTest::newRow("enter") << true;
}

void FaxSendingWindowTest::closeDuringPollingEndsWithTwo() {
    QFETCH(bool, enter);
    // A long fax time keeps both recipients waiting, so the test can press Close while the window
    // is still polling.
    startService(R"({"fax_seconds": 600})");
    // With 0 the window never closes itself, so the finished result can only come from Close or
    // Enter.
    session_.closeWindow = 0;
    QWidget mainWindow;
    FaxSendingWindow window(context_, env_, &mainWindow, table_);
    QSignalSpy finished(&window, &QDialog::finished);
    window.show();
    auto* close = Control<QPushButton>(window, kClose);
    // Polling: the fax is accepted and its recipients are still waiting for a line.
    QTRY_COMPARE_WITH_TIMEOUT(row(window, kFirstRecipientStatus), lang(37), kLongWait);
    QVERIFY(close->isEnabled());

    if (enter) {
        QTest::keyClick(&window, Qt::Key_Return);
    } else {
        QTest::mouseClick(close, Qt::LeftButton);
    }
    // The window waits for the worker to return, with Close disabled meanwhile.
    QCOMPARE(session_.statusWindowOpen.load(), 0);
    QVERIFY(!close->isEnabled());
    QVERIFY(window.isVisible());
    QCOMPARE(finished.count(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, kLongWait);
    // Result 2 marks an end by the user, unlike the 1 of a window that closed itself in the first
    // test.
    QCOMPARE(finished.at(0).at(0).toInt(), 2);
}

void FaxSendingWindowTest::unreachableServiceCountsDownUntilClosed() {
    // Nothing listens on this loopback port, so every connection attempt fails immediately instead
    // of waiting for a timeout.
    session_.serverName = Utf8ToUtf16("127.0.0.1:" + std::to_string(test::ClosedLoopbackPort()));
    session_.closeWindow = 0;
    QWidget mainWindow;
    FaxSendingWindow window(context_, env_, &mainWindow, table_);
    QSignalSpy finished(&window, &QDialog::finished);
    window.show();
    auto* close = Control<QPushButton>(window, kClose);

    // The first attempt fails at once; the window says why and counts down to the next one.
    const QString cause = ToQString(GetLangString(table_, 130, GetLangString(table_, 132)));
    // The remaining count changes while the pause runs, so any value from 1 to 5 is accepted
    // rather than one exact string.
    auto countingDown = [&]() {
        for (int left = 1; left <= 5; ++left) {
            if (row(window, kStatusLine) ==
                cause + " " + ToQString(RetryCountdownText(table_, left))) {
                return true;
            }
        }
        return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(countingDown(), kLongWait);
    QCOMPARE(row(window, kValidationRow), QString()); // no reply said anything
    QCOMPARE(row(window, kTransferRow), QString());
    QVERIFY(close->isEnabled());

    // Close cuts the countdown short; no whole pause is waited out.
    QTest::mouseClick(close, Qt::LeftButton);
    // The default QTRY timeout is short, so this also checks that Close does not wait out a whole
    // pause.
    QTRY_COMPARE(finished.count(), 1);
    QCOMPARE(finished.at(0).at(0).toInt(), 2);
}

void FaxSendingWindowTest::missingCredentialsAreAskedFor_data() {
    QTest::addColumn<bool>("confirm");
    QTest::newRow("entered") << true;
    QTest::newRow("cancelled") << false;
}

void FaxSendingWindowTest::missingCredentialsAreAskedFor() {
    QFETCH(bool, confirm);
    startService(R"({"fax_seconds": 0})");
    // An empty user name makes the window ask for credentials before anything is sent.
    session_.userName.clear();
    QWidget mainWindow;
    FaxSendingWindow window(context_, env_, &mainWindow, table_);
    QSignalSpy finished(&window, &QDialog::finished);

    // The dialog runs modally inside the window's loop: answer it from a timer.
    bool answered = false;
    // A 20 ms timer polls for the dialog, because it appears only inside the window's loop and the
    // test has no signal for it.
    QTimer answer;
    answer.setInterval(20);
    connect(&answer, &QTimer::timeout, this, [&]() {
        auto* dialog = window.findChild<CredentialsDialog*>();
        if (!dialog || !dialog->isVisible()) {
            return;
        }
        // Stopped first, so a later tick cannot answer the same dialog twice while it closes.
        answer.stop();
        answered = true;
        if (confirm) {
            // The fields and the confirm button are found by their control ids.
            Control<QLineEdit>(*dialog, 1006)->setText("tester@example.test");
            Control<QLineEdit>(*dialog, 1007)->setText("secret-1");
            QTest::mouseClick(Control<QPushButton>(*dialog, 1), Qt::LeftButton);
        } else {
            QTest::keyClick(dialog, Qt::Key_Escape);
        }
    });
    answer.start();
    window.show();

    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, kLongWait);
    QVERIFY(answered);
    // Both answers end with result 1, so the branches below tell them apart by the session and by
    // what the service received.
    QCOMPARE(finished.at(0).at(0).toInt(), 1);
    if (confirm) {
        QCOMPARE(ToQString(session_.userName.view()), QStringLiteral("tester@example.test"));
        QCOMPARE(row(window, kFaxIdRow), QStringLiteral("F1001"));
    } else {
        // No request of any kind reached the service.
        QVERIFY(service_->captures().empty()); // nothing was sent
        QCOMPARE(row(window, kValidationRow), QString());
    }
}

// Minimising hides both windows into the tray. A single click on the icon changes nothing, and a
// double click brings both back and hides the icon. It runs inside a nested exec, where a failed
// check returns only from this helper, hence the caller's currentTestFailed check.
void FaxSendingWindowTest::trayRoundTrip(FaxSendingWindow& window, QWidget& mainWindow) {
    QTRY_VERIFY(window.isVisible());
    QVERIFY(mainWindow.isVisible());
    window.setWindowState(Qt::WindowMinimized);
    QTRY_VERIFY(window.trayIcon() && window.trayIcon()->isVisible());
    QSystemTrayIcon* tray = window.trayIcon();
    QVERIFY(!window.isVisible());
    QVERIFY(!mainWindow.isVisible());

    // The activation signal is emitted directly, so no real notification area is needed.
    emit tray->activated(QSystemTrayIcon::Trigger);
    QVERIFY(!window.isVisible());
    QVERIFY(!mainWindow.isVisible());
    QVERIFY(tray->isVisible());

    emit tray->activated(QSystemTrayIcon::DoubleClick);
    QVERIFY(window.isVisible());
    QVERIFY(mainWindow.isVisible());
    QVERIFY(!tray->isVisible());

    auto* close = Control<QPushButton>(window, kClose);
    // With closeWindow at 0, Close becomes enabled only once the worker allows it, and clicking it
    // ends the nested exec with 2.
    QTRY_VERIFY_WITH_TIMEOUT(close->isEnabled(), kLongWait);
    QVERIFY(window.isVisible()); // stays back, whatever the window system reports late
    QVERIFY(!tray->isVisible());
    QTest::mouseClick(close, Qt::LeftButton);
}

void FaxSendingWindowTest::minimisedIntoTheTrayAndBack() {
    startService(R"({"fax_seconds": 600})");
    session_.closeWindow = 0;
    // The main window runs its own dialog loop, which hiding it must not end.
    QDialog mainWindow;
    // Stays -1 if the sending window's exec never returns.
    int sendingResult = -1;
    // Building the sending window inside the main dialog's exec means hiding mainWindow happens
    // while that loop runs, which the final comparison with 7 checks.
    QTimer::singleShot(0, &mainWindow, [&]() {
        FaxSendingWindow window(context_, env_, &mainWindow, table_);
        window.setTrayAvailable(true);
        // The zero timer fires only once the sending window's own exec has started, so
        // trayRoundTrip runs inside it.
        QTimer::singleShot(0, &window, [&]() {
            trayRoundTrip(window, mainWindow);
            if (QTest::currentTestFailed()) {
                // Ends the nested loop at once so a failed check does not hang until the send
                // ends; 3 also makes the comparison of sendingResult fail.
                window.done(3);
            }
        });
        sendingResult = window.exec();
        // Queued on the outer loop, so 7 proves the main dialog ended through this path and not by
        // being hidden.
        QTimer::singleShot(0, &mainWindow, [&]() { mainWindow.done(7); });
    });
    QCOMPARE(mainWindow.exec(), 7);
    QCOMPARE(sendingResult, 2);
}

// Shows the window and minimises it into the notification area.
void FaxSendingWindowTest::hideInTray(FaxSendingWindow& window) {
    window.setTrayAvailable(true);
    window.show();
    QTRY_VERIFY(window.isVisible());
    window.setWindowState(Qt::WindowMinimized);
    // A failed wait here returns only from this helper, which is why both callers check
    // currentTestFailed before using trayIcon().
    QTRY_VERIFY(window.trayIcon() && window.trayIcon()->isVisible());
}

void FaxSendingWindowTest::aSendEndingInTheTrayIsTold_data() {
    QTest::addColumn<QString>("config");
    QTest::addColumn<QString>("notice");
    QTest::addColumn<bool>("closesItself");
    // Notices are compared with the English texts the window builds from the loaded table.
    QTest::newRow("delivered to all") << R"({"fax_seconds": 3})"
                                      << "Delivered to all 2 recipients" << true;
    // Not delivered to all: the window comes back and stays until the user has read it.
    QTest::newRow("one without an outcome")
        << R"({"fax_seconds": 3, "final_status": {"+15550002": "51"}})"
        << "Delivered to 1 of 2 recipients" << false;
}

void FaxSendingWindowTest::aSendEndingInTheTrayIsTold() {
    QFETCH(QString, config);
    QFETCH(QString, notice);
    QFETCH(bool, closesItself);
    startService(config.toStdString());
    QWidget mainWindow;
    mainWindow.show();
    RecordingNotifier notifier;
    // The recording notifier replaces the desktop notification, so the test can read what the
    // window would have shown.
    FaxSendingWindow window(context_, env_, &mainWindow, table_, &notifier);
    QSignalSpy finished(&window, &QDialog::finished);
    hideInTray(window);
    if (QTest::currentTestFailed()) {
        return;
    }
    QSystemTrayIcon* tray = window.trayIcon();
    // The tooltip shows progress before any recipient is reached; matching this text first ensures
    // the send has started while still hidden.
    QTRY_COMPARE_WITH_TIMEOUT(tray->toolTip(), QString("Sending: 0 of 2 recipients reached"),
                              kLongWait);

    // Compared as a whole list, so a second or repeated notice fails the check as well.
    QTRY_COMPARE_WITH_TIMEOUT(notifier.notices, QStringList{notice}, kLongWait);
    QVERIFY(notifier.fromTray);
    QCOMPARE(tray->toolTip(), notice);
    if (closesItself) {
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, kLongWait);
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(window.isVisible(), kLongWait);
        QCOMPARE(finished.count(), 0);
    }
    // Either way the main window is back and the icon gone.
    QVERIFY(mainWindow.isVisible());
    QVERIFY(!tray->isVisible());
}

void FaxSendingWindowTest::trayToolTipAndMenuWhileTheServiceRetries() {
    // The busy line is tried again and again: the fax never ends on its own.
    startService(R"({"fax_seconds": 0, "final_status": {"+15550002": "BU"}})");
    session_.closeWindow = 0;
    QWidget mainWindow;
    mainWindow.show();
    RecordingNotifier notifier;
    FaxSendingWindow window(context_, env_, &mainWindow, table_, &notifier);
    int sentFaxesOpened = 0;
    // The callback only counts calls, so the test can check that the menu entry calls it exactly
    // once.
    window.setOpenSentFaxes([&sentFaxesOpened] { ++sentFaxesOpened; });
    QSignalSpy finished(&window, &QDialog::finished);
    hideInTray(window);
    if (QTest::currentTestFailed()) {
        return;
    }
    QSystemTrayIcon* tray = window.trayIcon();
    // While retrying, the tooltip names the number that has not been reached.
    QTRY_COMPARE_WITH_TIMEOUT(tray->toolTip(), QString("Not delivered to +15550002"), kLongWait);
    // The journal of sent faxes is at hand from the menu too.
    QAction* sentFaxes = TrayAction(window, "traySentFaxes");
    QVERIFY(sentFaxes);
    // The text includes the accelerator ampersand and a single ellipsis character.
    QCOMPARE(sentFaxes->text(), QString("Sent &faxes…"));
    sentFaxes->trigger();
    QCOMPARE(sentFaxesOpened, 1);

    QAction* restore = TrayAction(window, "trayRestore");
    QAction* close = TrayAction(window, "trayClose");
    QVERIFY(restore && close);
    QCOMPARE(restore->text(), QString("Restore"));
    // Ampersands are removed, so the check does not depend on where the accelerator is placed.
    QCOMPARE(close->text().remove('&'), QString("Close"));
    // The menu's Close follows the window's Close button, which is enabled only once the worker
    // allows it.
    QTRY_VERIFY_WITH_TIMEOUT(close->isEnabled(), kLongWait); // as the window's Close button

    restore->trigger();
    QVERIFY(window.isVisible());
    QVERIFY(mainWindow.isVisible());
    QVERIFY(!tray->isVisible());

    // Minimised again, so the Close action below is tested from the tray and not from the restored
    // window.
    window.setWindowState(Qt::WindowMinimized);
    QTRY_VERIFY(tray->isVisible());
    close->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, kLongWait);
    QCOMPARE(finished.at(0).at(0).toInt(), 2);
    QVERIFY(mainWindow.isVisible());
    QVERIFY(notifier.notices.isEmpty()); // it never ended while hidden
}

void FaxSendingWindowTest::vanishedDocumentEndsTheSendWithItsMessage() {
    startService(R"({"fax_seconds": 0})");
    // The document was there when the main window opened and is gone at Send.
    const QString gone = QString::fromStdString(home_->root() + "/vanished_res__2.tif");
    // Copying and then removing makes sure the name was a valid path below the home folder and
    // that nothing is left there.
    QVERIFY(QFile::copy(ToQString(document_), gone));
    QVERIFY(QFile::remove(gone));
    session_.documentPath = FromQString(gone);
    QWidget mainWindow;
    FaxSendingWindow window(context_, env_, &mainWindow, table_);
    QSignalSpy finished(&window, &QDialog::finished);
    window.show();
    auto* close = Control<QPushButton>(window, kClose);

    // The worker fails on the missing file, and Close is enabled once it has returned.
    QTRY_VERIFY_WITH_TIMEOUT(close->isEnabled(), kLongWait);
    QTRY_COMPARE(row(window, kStatusLine),
                 ToQString(GetLangString(table_, 207, FromQString(gone))));
    QCOMPARE(row(window, kTransferRow), lang(36));
    QVERIFY(!Control<QProgressBar>(window, kProgressBar)->isVisible());
    // Not delivered: the automatic close leaves the window for the user to read.
    QTest::qWait(200);
    QCOMPARE(finished.count(), 0);
    QTest::mouseClick(close, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, kLongWait);
    QCOMPARE(finished.at(0).at(0).toInt(), 2);
    QCOMPARE(session_.deliveredToAll, 0u); // the main window comes back, as after any failure
    // Only one request was captured, so the send stopped before any upload.
    QCOMPARE(service_->captureNames().size(), std::size_t{1}); // authentication only
}

void FaxSendingWindowTest::closeDuringUploadAsksFirst_data() {
    QTest::addColumn<bool>("stop");
    QTest::newRow("no keeps the send going") << false;
    QTest::newRow("yes stops it") << true;
}

void FaxSendingWindowTest::closeDuringUploadAsksFirst() {
    QFETCH(bool, stop);
    // The service is down at first: Close is enabled while the send waits to start over. When it
    // comes back the transfer runs with Close enabled, and the service holds its reply.
    const int port = test::ClosedLoopbackPort();
    session_.serverName = Utf8ToUtf16("127.0.0.1:" + std::to_string(port));
    session_.closeWindow = 0;
    QWidget mainWindow;
    FaxSendingWindow window(context_, env_, &mainWindow, table_);
    QSignalSpy finished(&window, &QDialog::finished);
    window.show();
    auto* close = Control<QPushButton>(window, kClose);
    QTRY_VERIFY_WITH_TIMEOUT(close->isEnabled(), kLongWait);
    // Only the text before the first parenthesis of entry 130 is compared, because the rest
    // differs with the failure.
    QVERIFY(row(window, kStatusLine).startsWith(lang(130).section('(', 0, 0)));
    // The service now listens on the port the session already names, so the next retry finds it.
    service_ = std::make_unique<test::TestServiceProcess>(
        home_->root() + "/service" + std::to_string(++serviceCount_), test::DefaultState(),
        R"({"fax_seconds": 0, "faults": [{"action": "transfer", "kind": "slow",
                                         "milliseconds": 4000}]})",
        port);
    QVERIFY(service_->running());
    // The service's authority is read by the next attempt, after the window's next update.
    session_.caFile = Utf8ToUtf16(service_->caFile());

    // Entry 220 in the status line marks the upload that Close must ask about.
    QTRY_COMPARE_WITH_TIMEOUT(row(window, kStatusLine), lang(220), kLongWait);
    QVERIFY(close->isEnabled());
    // Every question is answered: Yes to the first when the row stops, No otherwise.
    int asks = 0;
    QTimer answer;
    answer.setInterval(20);
    connect(&answer, &QTimer::timeout, this, [&]() {
        auto* box = window.findChild<QMessageBox*>("closeDuringUpload");
        if (!box || !box->isVisible()) {
            return;
        }
        ++asks;
        QCOMPARE(box->text(), lang(222));
        // Yes only on the first question when the row stops; every other question gets No.
        box->button(stop && asks == 1 ? QMessageBox::Yes : QMessageBox::No)->click();
    });
    answer.start();
    // The click returns only after the modal question has been answered from the timer inside its
    // loop, so asks is already 1 on the next line.
    QTest::mouseClick(close, Qt::LeftButton);
    QCOMPARE(asks, 1);
    if (stop) {
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, kLongWait);
        QCOMPARE(finished.at(0).at(0).toInt(), 2);
        // Stopped before the service replied, so no fax id was ever shown.
        QCOMPARE(row(window, kFaxIdRow), QString());
        return;
    }
    // The send went on: the fax is accepted and polled; Close now ends it without a question.
    QTRY_COMPARE_WITH_TIMEOUT(row(window, kFaxIdRow), QStringLiteral("F1001"), kLongWait);
    QCOMPARE(finished.count(), 0);
    // The second Close comes only once the first recipient's status row shows entry 35, after the
    // upload has ended.
    QTRY_COMPARE_WITH_TIMEOUT(row(window, kFirstRecipientStatus), lang(35), kLongWait);
    QTest::mouseClick(close, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, kLongWait);
    QCOMPARE(finished.at(0).at(0).toInt(), 2);
    QCOMPARE(asks, 1); // nothing is being uploaded any more: no question
}

// The generated main creates the application and runs the private slots in declaration order, each
// _data row separately, with init and cleanup around every row.
QTEST_MAIN(FaxSendingWindowTest)
void FaxSendingWindowTest::sendIsRecordedInTheJournal_data() {
    QTest::addColumn<bool>("writable");
    QTest::newRow("journal written") << true;
    // A folder where the journal's file goes: nothing can be recorded, and the fax goes.
    QTest::newRow("journal not writable") << false;
}

void FaxSendingWindowTest::sendIsRecordedInTheJournal() {
    QFETCH(bool, writable);
    startService(R"({"fax_seconds": 0})");
    // serviceCount_ was just increased by startService, so each row gets its own journal folder.
    const QString folder = QString::fromStdString(home_->root()) + QStringLiteral("/journal") +
                           QString::number(serviceCount_);
    const std::string path = folder.toStdString() + "/journal.sqlite3";
    if (!writable) {
        // mkpath on the file's own path leaves a directory where the journal file goes, so opening
        // it fails with the system's "Is a directory" text.
        QVERIFY(QDir().mkpath(QString::fromStdString(path)));
    }
    QWidget mainWindow;
    // The problem callback dereferences this pointer, so it must be set before the window can
    // report anything; it is assigned right after construction, before show starts the send.
    FaxSendingWindow* shown = nullptr;
    JournalRecordSetup setup;
    setup.title = u"Brief.pdf";
    setup.document = Utf16ToUtf8(document_);
    setup.sentFolder = folder.toStdString() + "/sent";
    const SendJournal journal = OpenSendJournal(
        context_, table_, std::move(setup),
        [&shown](const std::u16string& text) { shown->tellRecordProblem(text); }, path);
    FaxSendingWindow window(context_, env_, &mainWindow, table_);
    shown = &window;
    // journal is declared before window and destroyed after it, so the raw recorder pointer stays
    // valid for the window's whole life.
    window.setRecorder(journal.recorder.get());
    QSignalSpy finished(&window, &QDialog::finished);
    window.show();
    if (!writable) {
        // Told beside the window while the send goes on.
        QTRY_VERIFY_WITH_TIMEOUT(window.findChild<QMessageBox*>("recordProblem"), kLongWait);
        auto* box = window.findChild<QMessageBox*>("recordProblem");
        // Not modal, so the send goes on while the message is shown.
        QVERIFY(!box->isModal());
        QVERIFY(box->text().startsWith(lang(260).section(QStringLiteral("%s"), 0, 0)));
        QVERIFY2(box->text().contains(QStringLiteral("Is a directory")), qPrintable(box->text()));
        // Set only by whoever runs the test; without it no picture is saved.
        if (const char* shots = std::getenv("LUMIDESK_SCREENSHOT_DIR")) {
            box->grab().save(QString::fromUtf8(shots) + QStringLiteral("/record_problem.png"));
        }
    }
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, kLongWait);
    // A failed journal does not stop the send: both rows end with result 1.
    QCOMPARE(finished.at(0).at(0).toInt(), 1); // sent to all, closed by itself
    QCOMPARE(row(window, kFirstRecipientStatus + 1), lang(35));
    if (writable) {
        QVERIFY(!window.findChild<QMessageBox*>("recordProblem"));
        const auto sends = journal.journal->list(u"", 0);
        QCOMPARE(sends.size(), std::size_t(1));
        // Exactly one send is recorded, with the title, fax id and both recipients of this send.
        QVERIFY(sends[0].state == SendState::DeliveredToAll);
        QCOMPARE(ToQString(sends[0].title), QStringLiteral("Brief.pdf"));
        QCOMPARE(ToQString(sends[0].faxId), QStringLiteral("F1001"));
        QCOMPARE(sends[0].recipients.size(), std::size_t(2));
    }
}

#include "fax_sending_window_test.moc"
