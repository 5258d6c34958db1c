/*
 * Drives the updating window through Qt Test with small operations placed in the fax session's
 * hand-off routine, then checks how the window ends. Each operation records, in atomics, the
 * control ids the session named for the status line and the bar. It then sets the title and
 * message through the session's progress window and returns its outcome. init loads the English
 * table and resets the session and the atomics before every test, so no test sees another's state.
 * A QSignalSpy on finished counts how often the dialog ended and with which code.
 */
#include "../unit/temp_home.h"
#include "core/app_context.h"
#include "core/fax_session.h"
#include "core/language_table.h"
#include "dialogs/updating_window.h"
#include "platform/unicode.h"
#include "service/progress_window.h"
#include "windowkit/dialog_builder.h"
#include "windowkit/qt_text.h"

#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

using namespace lumi;
using namespace updating_control;

namespace {

// What the operations saw of the window, written on the worker thread.
std::atomic<bool> gRelease{false};
// Control ids the session held when the operation started, compared with kStatusLine and
// kProgressBar. They are atomic because the worker writes them and the test thread reads them.
std::atomic<int> gProgressText{0};
std::atomic<int> gProgressBar{0};

// An operation as the service operations behave: the title and the message through the window
// the session names, then the outcome.
bool Report(AppContext* context, bool outcome) {
    // Assumes the context carries a session; the test without a session never reaches an
    // operation.
    FaxSession& s = *context->faxSession;
    gProgressText = s.progressText;
    gProgressBar = s.progressBar;
    // These two texts are what the failure test later finds in the window's title and status line.
    s.progressWindow->setTitle(u"Operation title");
    s.progressWindow->setControlText(s.progressText, u"Operation message");
    return outcome;
}

bool Succeeds(AppContext* context) {
    return Report(context, true);
}

bool Fails(AppContext* context) {
    return Report(context, false);
}

// Runs until the test lets it go, then fails.
bool FailsWhenReleased(AppContext* context) {
    // Polls every 5 ms so the operation stays running while the test tries to dismiss the window.
    // gRelease is reset in init, otherwise a true left from an earlier test would let it end at
    // once.
    while (!gRelease) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return Report(context, false);
}

} // namespace

class UpdatingWindowTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void successEndsTheWindowWithOne();
    void failureLeavesTheMessageAndEnablesClose_data();
    void failureLeavesTheMessageAndEnablesClose();
    void cannotBeDismissedWhileTheOperationRuns();
    void withoutSessionItEndsAtOnce();

private:
    // Fetches the language table's string for a number as a QString, to compare with texts the
    // window takes from the same table.
    QString lang(int number) { return ToQString(GetLangString(table_, number)); }

    // A temporary home whose program folder holds lang.ini; it is made anew in init and dropped in
    // cleanup.
    std::unique_ptr<test::TempHome> home_;
    LanguageTable table_;
    // Reset in every init; context_ points at it, so the window and the operations share one
    // session.
    FaxSession session_;
    AppContext context_;
};

void UpdatingWindowTest::init() {
    home_ = std::make_unique<test::TempHome>();
    QVERIFY(LoadLanguage(table_, Utf8ToUtf16(home_->programFolder() + "lang.ini"), u"en"));
    // Clears any hand-off routine or progress window left by the previous test.
    session_ = FaxSession{};
    context_.faxSession = &session_;
    gRelease = false;
    gProgressText = 0;
    gProgressBar = 0;
}

void UpdatingWindowTest::cleanup() {
    home_.reset();
}

void UpdatingWindowTest::successEndsTheWindowWithOne() {
    session_.handOff = HandOffRoutine{&Succeeds};
    // A successful operation makes RunUpdatingWindow return 1; no parent window is given.
    QCOMPARE(RunUpdatingWindow(context_, nullptr, table_), 1);
    QCOMPARE(gProgressText.load(), kStatusLine);
    QCOMPARE(gProgressBar.load(), kProgressBar);
    QVERIFY(session_.progressWindow == nullptr); // the window is gone: nothing points at it
}

void UpdatingWindowTest::failureLeavesTheMessageAndEnablesClose_data() {
    // A key of 0 means a mouse click on Close; any other value is a Qt key code.
    QTest::addColumn<int>("key"); // 0: a click on Close
    QTest::addColumn<int>("result");
    // Close and Enter both end the dialog with kClose as the code, because Enter presses Close;
    // Escape ends it with 2.
    QTest::newRow("close button") << 0 << kClose;
    QTest::newRow("escape") << int(Qt::Key_Escape) << 2;
    QTest::newRow("enter presses Close") << int(Qt::Key_Return) << kClose;
}

void UpdatingWindowTest::failureLeavesTheMessageAndEnablesClose() {
    QFETCH(int, key);
    QFETCH(int, result);
    session_.handOff = HandOffRoutine{&Fails};
    UpdatingWindow window(context_, nullptr, table_);
    QSignalSpy finished(&window, &QDialog::finished);
    window.show();
    auto* close = Control<QPushButton>(window, kClose);
    // Allows up to 10 s for the worker to fail and the window to enable Close.
    QTRY_VERIFY_WITH_TIMEOUT(close->isEnabled(), 10000);
    // After a failure the window stays open, with nothing finished yet and the operation's message
    // still shown.
    QVERIFY(window.isVisible());
    QCOMPARE(finished.count(), 0);
    QCOMPARE(ReadControlText(window, kStatusLine), QStringLiteral("Operation message"));
    QCOMPARE(window.windowTitle(), QStringLiteral("Operation title"));
    if (key != 0) {
        QTest::keyClick(&window, Qt::Key(key));
    } else {
        QTest::mouseClick(close, Qt::LeftButton);
    }
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.at(0).at(0).toInt(), result);
}

void UpdatingWindowTest::cannotBeDismissedWhileTheOperationRuns() {
    session_.handOff = HandOffRoutine{&FailsWhenReleased};
    UpdatingWindow window(context_, nullptr, table_);
    QSignalSpy finished(&window, &QDialog::finished);
    window.show();
    auto* close = Control<QPushButton>(window, kClose);
    auto* bar = Control<QProgressBar>(window, kProgressBar);
    // Before the operation writes anything, the status line shows language string 74 and Close
    // shows string 1.
    QCOMPARE(ReadControlText(window, kStatusLine), lang(74));
    QCOMPARE(close->text(), lang(1));
    QVERIFY(!close->isEnabled());
    // The bar must advance while the operation is blocked.
    QTRY_VERIFY_WITH_TIMEOUT(bar->value() > 0, 10000); // the bar moves meanwhile
    // Neither Escape nor close() may end the window while the operation runs, so it is still
    // visible and finished has not fired.
    QTest::keyClick(&window, Qt::Key_Escape);
    window.close();
    QVERIFY(window.isVisible());
    QCOMPARE(finished.count(), 0);

    // Letting the operation go makes it fail; once Close is enabled, Escape ends the dialog once,
    // with code 2.
    gRelease = true;
    QTRY_VERIFY_WITH_TIMEOUT(close->isEnabled(), 10000);
    QTest::keyClick(&window, Qt::Key_Escape);
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.at(0).at(0).toInt(), 2);
}

void UpdatingWindowTest::withoutSessionItEndsAtOnce() {
    // A default AppContext that was never given the test's session: exec must return 2 without
    // waiting for input, so this test would hang if the window waited.
    AppContext empty;
    UpdatingWindow window(empty, nullptr, table_);
    QCOMPARE(window.exec(), 2);
}

QTEST_MAIN(UpdatingWindowTest)
#include "updating_window_test.moc"
