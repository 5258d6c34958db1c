#include "app/overlapped_conversion.h"
#include "dialogs/converting_window.h"
#include "gui_records.h"

#include <QStringList>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

using namespace lumi;
using lumi::test::GuiRecords;

class OverlappedConversionTest : public QObject {
    Q_OBJECT
private slots:
    void theWindowFollowsTheStartUpWork_data();
    void theWindowFollowsTheStartUpWork();
    void escInTheWindowStopsTheRun();
};

void OverlappedConversionTest::theWindowFollowsTheStartUpWork_data() {
    QTest::addColumn<bool>("endsFirst"); // the worker ends while the start-up work is done
    QTest::addColumn<bool>("made");      // with a document
    QTest::addColumn<bool>("window");    // the Converting window shows
    QTest::newRow("made during the start-up work") << true << true << false;
    // The window still tells why no document was made.
    QTest::newRow("failed during the start-up work") << true << false << true;
    QTest::newRow("made while the window shows") << false << true << true;
}

// The worker, driven by the test, runs from the start; the start-up work comes first on the
// window thread, the window (when one is needed) after it, and the run ends with the worker.
void OverlappedConversionTest::theWindowFollowsTheStartUpWork() {
    QFETCH(bool, endsFirst);
    QFETCH(bool, made);
    QFETCH(bool, window);
    GuiRecords records;
    std::mutex mutex;
    std::condition_variable released;
    bool go = false;
    const auto release = [&] {
        const std::lock_guard lock(mutex);
        go = true;
        released.notify_all();
    };
    std::thread worker;
    QStringList order;
    OverlappedConversionView view(
        [&] {
            order << "start-up work";
            if (endsFirst) {
                release();
                worker.join();
            }
        },
        [&] {
            order << "window";
            auto converting = std::make_unique<ConvertingWindow>();
            QTimer::singleShot(0, converting.get(), [&, shown = converting.get()] {
                order << (shown->isVisible() ? "shown" : "hidden");
                release();
            });
            return converting;
        });
    const ConversionOutcome outcome =
        made ? ConversionOutcome{} : ConversionOutcome::Failed(ConversionFailure::NoPages);
    view.ConversionStarted();
    worker = std::thread([&] {
        std::unique_lock lock(mutex);
        released.wait(lock, [&] { return go; });
        lock.unlock();
        view.ConversionProgress(1);
        view.ConversionEnded(outcome);
    });
    test::MessageBoxCatcher told;

    const int result = view.WaitForEnd();

    if (worker.joinable()) {
        worker.join();
    }
    QCOMPARE(result, 0);
    QCOMPARE(view.windowShown(), window);
    QCOMPARE(order, window ? QStringList({"start-up work", "window", "shown"})
                           : QStringList({"start-up work"}));
    QCOMPARE(told.answered(), !made);
}

// Esc in the window that shows the run reaches the run's threads, which ask the view.
void OverlappedConversionTest::escInTheWindowStopsTheRun() {
    std::thread worker;
    std::atomic<bool> stopSeen = false;
    OverlappedConversionView view({}, [&] {
        auto converting = std::make_unique<ConvertingWindow>();
        QTimer::singleShot(0, converting.get(),
                           [shown = converting.get()] { QTest::keyClick(shown, Qt::Key_Escape); });
        return converting;
    });
    view.ConversionStarted();
    QVERIFY(!view.StopRequested());
    worker = std::thread([&] {
        // The run's threads poll as they decode; a run that is never told goes on.
        for (int polls = 0; polls < 6000 && !view.StopRequested(); ++polls) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        stopSeen = view.StopRequested();
        view.ConversionEnded(ConversionOutcome::Failed(ConversionFailure::Stopped));
    });

    const int result = view.WaitForEnd();

    worker.join();
    QVERIFY(stopSeen);
    QCOMPARE(result, 2);
    QVERIFY(view.StopRequested());
}

QTEST_MAIN(OverlappedConversionTest)
#include "overlapped_conversion_test.moc"
