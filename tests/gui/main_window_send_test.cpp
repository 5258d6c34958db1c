// A whole send as the user makes it: numbers typed into the main window, Send, the "Fax sending"
// window following the fax at the local test service until every row is filled, Close.

#include "../service/test_service_process.h"
#include "conversion/conversion_run.h"
#include "core/language_table.h"
#include "dialogs/fax_sending_window.h"
#include "dialogs/main_window.h"
#include "gui_records.h"
#include "service/progress_window.h"
#include "service/service_environment.h"
#include "windowkit/dialog_builder.h"
#include "windowkit/qt_text.h"

#include <QFileInfo>
#include <QLineEdit>
#include <QMap>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cstdlib>

using namespace lumi;
using namespace lumi::status_control;

class MainWindowSendTest : public QObject {
    Q_OBJECT
private slots:
    void sendFromTheMainWindowFillsEveryRow();
    void sendEndingInTheTray_data();
    void sendEndingInTheTray();
};

void MainWindowSendTest::sendFromTheMainWindowFillsEveryRow() {
    test::ClearProxyEnvironment();
    test::GuiRecords records;
    test::TestServiceProcess service(records.home.root() + "/service", test::DefaultState(),
                                     R"({"fax_seconds": 0, "price_per_page": 0.10})");
    QVERIFY(service.running());
    FaxSession& s = records.session;
    test::UseTestService(s, service);
    s.closeWindow = 0;
    s.timeout = 1000;

    // A two-page print job, converted as start-up converts it.
    const QString spool = QString::fromStdString(records.home.root()) + "/spool";
    const QString job = test::MakePrintJob(spool, {"--pages", "2", "--size", "827x1169"});
    QVERIFY(!job.isEmpty());
    s.documentPath = FromQString(job);
    BlockingConversionView view;
    StartConversion(&records.context, view);
    QVERIFY(ToQString(s.documentPath.view()).endsWith("_res__2.tif"));

    QMap<int, QString> rows;
    int sendingResult = -1;
    MainWindowServices services;
    services.openFaxSending = [&](QWidget& owner) {
        FaxSendingWindow sending(records.context, TheServiceEnvironment(), &owner);
        // The user waits until the last recipient has its status, then closes the window.
        QTimer poll;
        poll.setInterval(50);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            const bool done = Control(sending, kClose)->isEnabled() &&
                              !ReadControlText(sending, kFirstRecipientStatus + 2).isEmpty() &&
                              !ReadControlText(sending, kTotalCost).isEmpty();
            if (!done) {
                return;
            }
            poll.stop();
            for (int id : {kValidationRow, kTransferRow, kFaxIdRow, kPagesRow, kFirstRecipient,
                           kFirstRecipient + 1, kFirstRecipient + 2, kFirstRecipientStatus,
                           kFirstRecipientStatus + 1, kFirstRecipientStatus + 2, kTotalCost}) {
                rows[id] = ReadControlText(sending, id);
            }
            Control<QPushButton>(sending, kClose)->click();
        });
        poll.start();
        sendingResult = sending.exec();
        return sendingResult;
    };
    MainWindow main(records.context, services);
    main.show();
    const QStringList numbers{"+15550001", "+15550002", "+15550003"};
    for (int i = 0; i < 3; ++i) {
        QTest::keyClicks(Control<QLineEdit>(main, 1001 + i), numbers[i]);
    }
    QVERIFY(Control(main, 1)->isEnabled());
    Control<QPushButton>(main, 1)->click();

    QCOMPARE(sendingResult, 2);
    QCOMPARE(main.result(), 1);
    const QString ok = ToQString(GetLangString(TheLanguageTable(), 35));
    QCOMPARE(rows[kValidationRow], ok);
    QCOMPARE(rows[kTransferRow], ok);
    QCOMPARE(rows[kFaxIdRow], QString("F1001"));
    QCOMPARE(rows[kPagesRow], QString("6")); // two pages to three numbers
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(rows[kFirstRecipient + i], numbers[i]);
        QCOMPARE(rows[kFirstRecipientStatus + i], ok);
    }
    QCOMPARE(rows[kTotalCost], QString("0.60"));
    QCOMPARE(s.sid, std::u16string_view(kDefaultSid));
    QCOMPARE(s.attempts, 2u);
}

void MainWindowSendTest::sendEndingInTheTray_data() {
    QTest::addColumn<QString>("number");
    QTest::addColumn<bool>("delivered");
    QTest::newRow("delivered") << "+15550001" << true;
    // A blank number: the service finds no destination in it.
    QTest::newRow("no destination") << " " << false;
}

void MainWindowSendTest::sendEndingInTheTray() {
    QFETCH(QString, number);
    QFETCH(bool, delivered);
    test::ClearProxyEnvironment();
    test::GuiRecords records;
    test::TestServiceProcess service(records.home.root() + "/service", test::DefaultState(),
                                     R"({"fax_seconds": 0})");
    QVERIFY(service.running());
    FaxSession& s = records.session;
    test::UseTestService(s, service);
    s.closeWindow = 1; // the Fax sending window closes by itself once the send has ended
    s.timeout = 1000;

    const QString spool = QString::fromStdString(records.home.root()) + "/spool";
    const QString job = test::MakePrintJob(spool, {"--pages", "1"});
    QVERIFY(!job.isEmpty());
    s.documentPath = FromQString(job);
    BlockingConversionView view;
    StartConversion(&records.context, view);
    const QString document = ToQString(s.documentPath.view());
    QVERIFY(document.endsWith("_res__1.tif"));

    bool mainHiddenWithTheTray = false;
    QString validationSeenBack;
    int sendingResult = -1;
    MainWindowServices services;
    services.openFaxSending = [&](QWidget& owner) {
        FaxSendingWindow sending(records.context, TheServiceEnvironment(), &owner);
        sending.setTrayAvailable(true);
        // The user minimises the window at once and waits in the tray. A window that comes
        // back out of it is read and closed.
        QTimer::singleShot(0, &sending, [&] { sending.setWindowState(Qt::WindowMinimized); });
        QTimer poll;
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (!mainHiddenWithTheTray) {
                mainHiddenWithTheTray =
                    sending.trayIcon() && sending.trayIcon()->isVisible() && !owner.isVisible();
                return;
            }
            if (sending.isVisible() && owner.isVisible() && Control(sending, kClose)->isEnabled()) {
                poll.stop();
                validationSeenBack = ReadControlText(sending, kValidationRow);
                Control<QPushButton>(sending, kClose)->click();
            }
        });
        poll.start();
        sendingResult = sending.exec();
        return sendingResult;
    };
    MainWindow main(records.context, services);
    main.show();
    Control<QLineEdit>(main, 1001)->setText(number);
    Control<QPushButton>(main, 1)->click();

    QVERIFY(mainHiddenWithTheTray);
    if (delivered) {
        QCOMPARE(sendingResult, 1); // closed by itself, still in the tray
        QCOMPARE(main.result(), 1);
        QVERIFY(!main.isVisible());
    } else {
        // Back out of the tray with what went wrong, closed by the user.
        QVERIFY2(validationSeenBack.startsWith("#103 "), qPrintable(validationSeenBack));
        QCOMPARE(sendingResult, 2);
        QVERIFY(main.isVisible());
        QCOMPARE(main.result(), 0);
        QCOMPARE(ReadControlText(main, 1001), number);
    }
    QVERIFY(QFileInfo::exists(document)); // the run, not the window, deletes the job
}

QTEST_MAIN(MainWindowSendTest)
#include "main_window_send_test.moc"
