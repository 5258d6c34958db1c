/*
 * Tests ConvertingWindow as it drives a conversion run. Each test writes a print job with
 * test::MakePrintJob, points the session's documentPath at it and calls StartConversion, which
 * returns only once the run is over. The checks run in a QTimer::singleShot(0) callback, so they
 * execute inside the event loop that is running while StartConversion has not yet returned. Gate
 * holds the run in its beforePage hook until the callback opens it, so Esc and the readings of the
 * window land while the run is surely still in progress. Afterwards the tests compare
 * window.result(), the path left in documentPath and whether that file exists.
 */
#include "conversion/conversion_run.h"
#include "core/language_table.h"
#include "dialogs/converting_window.h"
#include "gui_records.h"
#include "platform/child_process.h"
#include "windowkit/dialog_builder.h"
#include "windowkit/qt_text.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>
#include <condition_variable>
#include <mutex>

using namespace lumi;
using lumi::test::GuiRecords;

namespace {

// Holds every page of the run until released, so that the test acts while the conversion is
// surely still running.
class Gate {
public:
    // The returned callback ignores its argument, marks the gate as reached and blocks until
    // open() has run. It captures this, so the Gate must outlive the run; each test declares it
    // before the tools and the window. Once open_ is set it stays set, so every later page passes
    // straight through.
    std::function<void(std::int64_t)> hold() {
        return [this](std::int64_t) {
            std::unique_lock lock(mutex_);
            reached_ = true;
            opened_.wait(lock, [this] { return open_; });
        };
    }
    // A page is being held.
    bool reached() {
        std::lock_guard lock(mutex_);
        return reached_;
    }
    // open_ is set under the same lock the waiters use before they are notified, so a page that
    // checks the predicate just then cannot miss it and sleep forever.
    void open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        opened_.notify_all();
    }

private:
    // Guards both flags; hold() writes reached_ from the run's side while the test reads it
    // through reached().
    std::mutex mutex_;
    std::condition_variable opened_;
    bool open_ = false;
    bool reached_ = false;
};

} // namespace

class ConvertingWindowTest : public QObject {
    Q_OBJECT
private slots:
    void showsWhileTheWorkerRunsAndEndsWithIt_data();
    void showsWhileTheWorkerRunsAndEndsWithIt();
    void escStopsTheRunAndKeepsTheWindowUpUntilItHasEnded();
    void aFailedRunIsToldInAMessageBox();
};

// Two rows of one scenario: the run is allowed to finish on its own, or Esc is pressed while a
// page is held.
void ConvertingWindowTest::showsWhileTheWorkerRunsAndEndsWithIt_data() {
    QTest::addColumn<bool>("cancel");
    QTest::newRow("ended by the worker") << false;
    QTest::newRow("Esc while converting") << true;
}

void ConvertingWindowTest::showsWhileTheWorkerRunsAndEndsWithIt() {
    QFETCH(bool, cancel);
    GuiRecords records;
    // Three pages; the checks below expect the finished document's name to end in _res__3.tif.
    const QString job = test::MakePrintJob(QString::fromStdString(records.home.root()) + "/spool",
                                           {"--pages", "3", "--per-image", "2"});
    QVERIFY(QFileInfo::exists(job));
    records.session.documentPath = FromQString(job);
    Gate gate;
    ConversionTools tools;
    tools.beforePage = gate.hold();
    ConvertingWindow window;

    QString title;
    QString status;
    // Starts at -1, so if the callback never ran, the comparison with 0 below fails.
    int barBefore = -1;
    // Only this callback opens the gate, so StartConversion can return only after it has run
    // inside the loop that is active while the run goes on.
    QTimer::singleShot(0, [&] {
        title = window.windowTitle();
        status = ReadControlText(window, 1051);
        barBefore = Control<QProgressBar>(window, 1013)->value();
        // The bar moves on its own while the run is held.
        QTRY_VERIFY_WITH_TIMEOUT(Control<QProgressBar>(window, 1013)->value() > barBefore, 5000);
        // Waits up to 30 s for the run to reach its first held page.
        QTRY_VERIFY_WITH_TIMEOUT(gate.reached(), 30000);
        if (cancel) {
            // Esc goes in before the gate opens, so the window sees it while the run is still
            // held.
            QTest::keyClick(&window, Qt::Key_Escape);
        }
        gate.open();
    });
    // StartConversion returns 0 in both rows; the outcome shows only in window.result().
    QCOMPARE(StartConversion(&records.context, window, tools), 0);

    // Esc ends the window with result 2; a run that finishes on its own leaves 0.
    QCOMPARE(window.result(), cancel ? 2 : 0);
    QCOMPARE(title, ToQString(GetLangString(TheLanguageTable(), 57)));
    QCOMPARE(status, ToQString(GetLangString(TheLanguageTable(), 58)));
    QCOMPARE(barBefore, 0);
    // The record is complete once the run returns; after Esc the run has stopped and left no
    // document.
    const QString document = ToQString(records.session.documentPath.view());
    // The path is rewritten to the converted name even after Esc; only whether the file exists
    // differs.
    QVERIFY2(document.endsWith("_res__3.tif"), qPrintable(document));
    QCOMPARE(QFileInfo::exists(document), !cancel);
}

void ConvertingWindowTest::escStopsTheRunAndKeepsTheWindowUpUntilItHasEnded() {
    GuiRecords records;
    const QString job = test::MakePrintJob(QString::fromStdString(records.home.root()) + "/spool",
                                           {"--pages", "3", "--per-image", "2"});
    QVERIFY(QFileInfo::exists(job));
    records.session.documentPath = FromQString(job);
    Gate gate;
    ConversionTools tools;
    tools.beforePage = gate.hold();
    ConvertingWindow window;

    bool visibleAfterEsc = false;
    QString statusAfterEsc;
    bool barMovedAfterEsc = false;
    bool documentNamedAtTheEnd = false;
    bool documentThereAtTheEnd = true;
    // Records the state at the moment the window ends, not after StartConversion has returned.
    // documentThereAtTheEnd starts true, so a handler that never fired fails the final check.
    connect(&window, &QDialog::finished, [&] {
        // The worker writes the document's path last, before it ends the window; stopped, it
        // leaves no document.
        const QString document = ToQString(records.session.documentPath.view());
        documentNamedAtTheEnd = document.endsWith("_res__3.tif");
        documentThereAtTheEnd = QFileInfo::exists(document);
    });
    QTimer::singleShot(0, [&] {
        // The run is held until this is done, whatever the checks find.
        const auto release = qScopeGuard([&] { gate.open(); });
        QTRY_VERIFY_WITH_TIMEOUT(gate.reached(), 30000);
        QTest::keyClick(&window, Qt::Key_Escape);
        // Read straight after Esc, while the run is still held.
        visibleAfterEsc = window.isVisible();
        statusAfterEsc = ReadControlText(window, 1051);
        // The window goes on working while it waits: its bar keeps moving.
        const int bar = Control<QProgressBar>(window, 1013)->value();
        // Polls for any change from the value read after Esc, rather than for growth.
        QTRY_VERIFY_WITH_TIMEOUT(Control<QProgressBar>(window, 1013)->value() != bar, 5000);
        // Reached only if the poll above succeeded, because a failing QTRY returns from the
        // lambda.
        barMovedAfterEsc = true;
    });
    QCOMPARE(StartConversion(&records.context, window, tools), 0);

    QVERIFY(visibleAfterEsc);
    QCOMPARE(statusAfterEsc, ToQString(GetLangString(TheLanguageTable(), 125)));
    QVERIFY(barMovedAfterEsc);
    QVERIFY(documentNamedAtTheEnd);
    QVERIFY(!documentThereAtTheEnd);
    // A stopped run creates no failure box.
    QCOMPARE(window.findChild<QMessageBox*>(QStringLiteral("conversionFailure")), nullptr);
    QCOMPARE(window.result(), 2);
}

void ConvertingWindowTest::aFailedRunIsToldInAMessageBox() {
    GuiRecords records;
    const QString job = test::MakePrintJob(QString::fromStdString(records.home.root()) + "/spool",
                                           {"--pages", "3", "--per-image", "1", "--id", "8"});
    QVERIFY(QFileInfo::exists(job));
    // The second page image is cut off halfway.
    QFile image(QFileInfo(job).path() + "/job_8_2");
    // QFile::resize works on the named file even though it has not been opened. The page image is
    // cut to half its size, so that page cannot be read whole.
    QVERIFY(image.resize(image.size() / 2));
    records.session.documentPath = FromQString(job);
    ConvertingWindow window;

    QString message;
    QString status;
    QTimer::singleShot(0, [&] {
        QMessageBox* box = nullptr;
        // The assignment inside the condition keeps the found box for the lines below; the failure
        // box is looked up by its objectName.
        QTRY_VERIFY_WITH_TIMEOUT(
            (box = window.findChild<QMessageBox*>(QStringLiteral("conversionFailure"))), 30000);
        QTRY_VERIFY(box->isVisible());
        message = box->text();
        status = ReadControlText(window, 1051);
        // Dismisses the box through its OK button once its text and the window's status have been
        // read.
        box->button(QMessageBox::Ok)->click();
    });
    QCOMPARE(StartConversion(&records.context, window), 0);

    // The expected text is filled with 2 and 3; its opening shows the table in use here is
    // English.
    const QString expected = ToQString(GetLangString(TheLanguageTable(), 129, 2, 3));
    QVERIFY(expected.startsWith("The document could not be converted"));
    QCOMPARE(message, expected);
    QCOMPARE(status, expected);
    // A failed run leaves result 0, unlike the 2 left by Esc.
    QCOMPARE(window.result(), 0);
    // No short document is left for the send.
    const QString document = ToQString(records.session.documentPath.view());
    QVERIFY2(document.endsWith("_res__3.tif"), qPrintable(document));
    QVERIFY(!QFileInfo::exists(document));
}

// QTEST_MAIN creates the QApplication and runs the private slots in order. The .moc include is
// needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(ConvertingWindowTest)
#include "converting_window_test.moc"
