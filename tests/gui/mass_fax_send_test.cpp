// A mass fax as the user sends it: "Mass fax" ticked in the main window, the list built and
// confirmed in the mass fax list, Send, and the "Fax sending" window following the fax at the local
// test service until every recipient of the numbers file has it.

#include "../service/test_service_process.h"
#include "conversion/conversion_run.h"
#include "core/language_table.h"
#include "dialogs/fax_sending_window.h"
#include "dialogs/main_window.h"
#include "dialogs/mass_fax_window.h"
#include "gui_records.h"
#include "service/progress_window.h"
#include "service/service_environment.h"
#include "windowkit/dialog_builder.h"
#include "windowkit/qt_text.h"

#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <cstdlib>

using namespace lumi;
using namespace lumi::status_control;

class MassFaxSendTest : public QObject {
    Q_OBJECT
private slots:
    void massFaxReachesEveryNumberOfTheList();
    void untickedMassFaxSendsNoList();
};

namespace {

// The request bodies the service received for an action.
QStringList Requests(const test::TestServiceProcess& service, const char* action) {
    QStringList found;
    // Matches the multipart field "action" holding exactly this value: the closing CRLF in the
    // marker keeps a longer value that starts the same way from matching. Results keep the order
    // of capture.
    const std::string marker = std::string("name=\"action\"\r\n\r\n") + action + "\r\n";
    for (const std::string& capture : service.captures()) {
        if (capture.find(marker) != std::string::npos) {
            found << QString::fromStdString(capture);
        }
    }
    return found;
}

} // namespace

void MassFaxSendTest::massFaxReachesEveryNumberOfTheList() {
    test::ClearProxyEnvironment();
    test::GuiRecords records;
    // With price_per_page at 0.10, the total cost checked below is 2 pages × 3 numbers × 0.10 =
    // 0.60.
    test::TestServiceProcess service(records.home.root() + "/service", test::DefaultState(),
                                     R"({"fax_seconds": 0, "price_per_page": 0.10})");
    QVERIFY(service.running());
    FaxSession& s = records.session;
    test::UseTestService(s, service);
    // With closeWindow at 0, the timer below closes the sending window by clicking Close; the
    // second test sets 1 and uses no timer.
    s.closeWindow = 0;
    s.timeout = 1000;
    s.showAdvanced = 1;

    const QString spool = QString::fromStdString(records.home.root()) + "/spool";
    const QString job = test::MakePrintJob(spool, {"--pages", "2", "--size", "827x1169"});
    QVERIFY(!job.isEmpty());
    s.documentPath = FromQString(job);
    BlockingConversionView view;
    // The blocking view makes the conversion finish before the next line, and the converted file's
    // path then stands in s.documentPath.
    StartConversion(&records.context, view);
    QVERIFY(ToQString(s.documentPath.view()).endsWith("_res__2.tif"));

    // Declared outside the lambda so the texts read from the sending window outlive it and can be
    // compared once the send has ended.
    QMap<int, QString> rows;
    MainWindowServices services;
    // The main window opens its dialogs through these services, so the test builds each window
    // itself and can act on it while exec runs.
    services.openMassFax = [&](QWidget& owner) {
        MassFaxWindow list(records.context, &owner);
        return list.exec();
    };
    services.openFaxSending = [&](QWidget& owner) {
        FaxSendingWindow sending(records.context, TheServiceEnvironment(), &owner);
        QTimer poll;
        poll.setInterval(50);
        // Checked every 50 ms because exec blocks. The texts are read only once Close is enabled
        // and a total cost shows, and the timer stops first so no later tick reads again or clicks
        // a second time.
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (!Control(sending, kClose)->isEnabled() ||
                ReadControlText(sending, kTotalCost).isEmpty()) {
                return;
            }
            poll.stop();
            for (int id : {kValidationRow, kTransferRow, kPagesRow, kFirstRecipient,
                           kFirstRecipient + 1, kTotalCost}) {
                rows[id] = ReadControlText(sending, id);
            }
            Control<QPushButton>(sending, kClose)->click();
        });
        poll.start();
        return sending.exec();
    };
    MainWindow main(records.context, services);
    main.show();

    // Ticking 1079 disables 1001 and 1; control 1, pressed later to send, must be enabled again
    // once a list is confirmed.
    Control<QCheckBox>(main, 1079)->click();
    QVERIFY(!Control(main, 1001)->isEnabled());
    QVERIFY(!Control(main, 1)->isEnabled());

    QGuiApplication::clipboard()->setText(QStringLiteral("+15550012\r\n+15550013\r\n+15550011"));
    // The ids match kNumber, kAdd and kAddFromClipboard in the window test: +15550011 is typed and
    // added first, then the clipboard adds +15550012 and +15550013 and drops its own +15550011 as
    // already listed.
    test::ModalDialogWatch list(QStringLiteral("dialog113"), [](QWidget& dialog) {
        Control<QLineEdit>(dialog, 1072)->setText(QStringLiteral("+15550011"));
        Control<QPushButton>(dialog, 1077)->click();
        Control<QPushButton>(dialog, 1083)->click();
        Control<QPushButton>(dialog, MassFaxWindow::kConfirmed)->click();
        return true;
    });
    Control<QPushButton>(main, 1071)->click();
    QVERIFY(list.done());
    QVERIFY(Control(main, 1)->isEnabled());
    // What the window shows goes with the list.
    Control<QSpinBox>(main, 1093)->setValue(4);
    Control<QLineEdit>(main, 1094)->setText(QStringLiteral("Mass sender 7"));
    Control<QPushButton>(main, 1)->click();

    // Every recipient of the list has the fax, so the main window has ended.
    QCOMPARE(main.result(), 1);
    const QString ok = ToQString(GetLangString(TheLanguageTable(), 35));
    QCOMPARE(rows[kValidationRow], ok);
    QCOMPARE(rows[kTransferRow], ok);
    QCOMPARE(rows[kFirstRecipient], ToQString(GetLangString(TheLanguageTable(), 117)));
    QCOMPARE(rows[kPagesRow], QString("6")); // two pages to the three numbers of the list
    QCOMPARE(rows[kFirstRecipient + 1], QString());
    QCOMPARE(rows[kTotalCost], QString("0.60"));

    // The transfer carried the list as the numbers file, in the order it was built, and no
    // single numbers.
    QString transfer;
    for (const std::string& capture : service.captures()) {
        // Keeps the last captured request whose action is transfer.
        if (capture.find("name=\"action\"\r\n\r\ntransfer\r\n") != std::string::npos) {
            transfer = QString::fromStdString(capture);
        }
    }
    QVERIFY(!transfer.isEmpty());
    QVERIFY(transfer.contains("name=\"numbers_file\""));
    // The numbers file part holds the three numbers in build order, one per line and ended by bare
    // line feeds, though the clipboard used CRLF.
    QVERIFY(transfer.contains("\r\n\r\n+15550011\n+15550012\n+15550013\n\r\n"));
    // numbers[1] is sent empty, while attempts and SID carry the spin box value and the edit text
    // set before sending.
    QVERIFY(transfer.contains("name=\"numbers[1]\"\r\n\r\n\r\n"));
    QVERIFY(transfer.contains("name=\"attempts\"\r\n\r\n4\r\n"));
    QVERIFY(transfer.contains("name=\"SID\"\r\n\r\nMass sender 7\r\n"));
}

void MassFaxSendTest::untickedMassFaxSendsNoList() {
    test::ClearProxyEnvironment();
    test::GuiRecords records;
    test::TestServiceProcess service(records.home.root() + "/service", test::DefaultState(),
                                     R"({"fax_seconds": 0})");
    QVERIFY(service.running());
    FaxSession& s = records.session;
    test::UseTestService(s, service);
    s.closeWindow = 1;
    s.timeout = 1000;
    s.showAdvanced = 1;

    const QString spool = QString::fromStdString(records.home.root()) + "/spool";
    const QString job = test::MakePrintJob(spool, {"--pages", "1"});
    QVERIFY(!job.isEmpty());
    s.documentPath = FromQString(job);
    BlockingConversionView view;
    StartConversion(&records.context, view);
    QVERIFY(ToQString(s.documentPath.view()).endsWith("_res__1.tif"));

    MainWindowServices services;
    services.openMassFax = [&](QWidget& owner) {
        MassFaxWindow list(records.context, &owner);
        return list.exec();
    };
    services.openFaxSending = [&](QWidget& owner) {
        FaxSendingWindow sending(records.context, TheServiceEnvironment(), &owner);
        return sending.exec();
    };
    MainWindow main(records.context, services);
    main.show();

    // A list is confirmed, then the user changes their mind and sends to one typed number.
    Control<QCheckBox>(main, 1079)->click();
    QGuiApplication::clipboard()->setText(QStringLiteral("+15550041\n+15550042"));
    test::ModalDialogWatch list(QStringLiteral("dialog113"), [](QWidget& dialog) {
        Control<QPushButton>(dialog, 1083)->click();
        Control<QPushButton>(dialog, MassFaxWindow::kConfirmed)->click();
        return true;
    });
    Control<QPushButton>(main, 1071)->click();
    QVERIFY(list.done());
    // Unticking after a list was confirmed must leave that list out of the send.
    Control<QCheckBox>(main, 1079)->click();
    Control<QLineEdit>(main, 1001)->setText(QStringLiteral("+15550043"));
    Control<QPushButton>(main, 1)->click();
    QCOMPARE(main.result(), 1);

    // Exactly two requests are expected in all for these actions, and each must carry the typed
    // number as numbers[1], with no numbers file and no number from the abandoned list.
    const QStringList sent = Requests(service, "authentication") + Requests(service, "transfer");
    QCOMPARE(sent.size(), 2);
    for (const QString& request : sent) {
        QVERIFY(!request.contains("name=\"numbers_file\""));
        QVERIFY(!request.contains("+15550041"));
        QVERIFY(request.contains("name=\"numbers[1]\"\r\n\r\n+15550043\r\n"));
    }
}

QTEST_MAIN(MassFaxSendTest)
#include "mass_fax_send_test.moc"
