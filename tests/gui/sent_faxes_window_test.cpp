// The Sent faxes window over a real journal file: rows newest first with their states, search,
// resend (the typed request), delete, the proof and the export, offscreen, controls found by id.
#include "core/language_table.h"
#include "dialogs/main_window.h"
#include "dialogs/options_window.h"
#include "dialogs/sent_faxes_window.h"
#include "gui_records.h"
#include "journal/sent_fax_journal.h"
#include "windowkit/dialog_builder.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>

using namespace lumi;
using lumi::test::GuiRecords;

namespace {

namespace id {
// Ids by which Control finds the window's controls; 1105, used directly in
// detailsOfTheSelectedSend, is the details label.
constexpr int kSearch = 1102;
constexpr int kList = 1103;
constexpr int kDetails = 1104;
constexpr int kResendFailed = 1106;
constexpr int kResendAll = 1107;
constexpr int kPreview = 1108;
constexpr int kProof = 1109;
constexpr int kExport = 1110;
constexpr int kDelete = 1111;
} // namespace id

// A recipient as the journal keeps the service's reading of it (status "" before the first).
SentRecipient R(std::u16string number, std::u16string name, std::u16string status, bool final,
                std::u16string cost = {}) {
    SentRecipient r;
    r.number = std::move(number);
    r.contactName = std::move(name);
    // Empty status gives -1, "OK" gives delivered, any other final status gives not delivered, and
    // the rest are under way. Example: R(.., u"BU", true) is not delivered, R(.., u"SB", false) is
    // under way.
    r.statusCode = status.empty()    ? -1
                   : status == u"OK" ? SentRecipient::kDelivered
                   : final           ? SentRecipient::kNotDelivered
                                     : SentRecipient::kUnderWay;
    r.serviceStatus = std::move(status);
    r.final = final;
    r.cost = std::move(cost);
    // A check time is set only for recipients with a status read.
    r.lastChecked = r.statusCode >= 0 ? 1797500300 : 0;
    return r;
}

// The journal of the tests: four sends of different days and ends, with a kept document for all
// but the oldest.
struct Journal {
    // Owns both the journal file and the kept document; both go away with the Journal.
    QTemporaryDir dir;
    std::unique_ptr<SentFaxJournal> journal;
    QString kept; // the kept document the sends share
    // Send ids returned by add, so tests can select a send or look it up in the journal.
    std::int64_t partly = 0, pending = 0, failed = 0, delivered = 0;

    Journal() {
        JournalProblem problem;
        journal = OpenSentFaxJournal(dir.filePath(QStringLiteral("journal.sqlite3")).toStdString(),
                                     &problem);
        kept = dir.filePath(QStringLiteral("kept.tif"));
        QFile file(kept);
        file.open(QIODevice::WriteOnly);
        // Four bytes are enough: the tests only need the file to exist, and
        // nothingToResendWithoutTheKeptDocument deletes it to turn resend and preview off.
        file.write("II*\0", 4);
        file.close();
        // Start times rise from Old invoice to Price list, which gives the newest-first order the
        // tests expect.
        delivered = add(u"Old invoice", 1797000000, SendState::DeliveredToAll,
                        {R(u"4911111111", u"", u"OK", true, u"0.10")}, false);
        // One recipient delivered and two final failures give "Delivered to 1 of 3 recipients" and
        // two numbers for resending only the failed ones.
        partly =
            add(u"Quarterly report", 1797500000, SendState::PartlyDelivered,
                {R(u"4930123456", u"Bob Baumann", u"OK", true, u"0.12"),
                 R(u"4940987654", u"", u"BU", true), R(u"4989111222", u"Carla Weiß", u"NA", true)},
                true);
        // The only recipient has no status yet.
        failed = add(u"Offer", 1797600000, SendState::Failed,
                     {R(u"33155501234", u"Agence Paris", u"", false)}, true);
        // One recipient still under way and one delivered.
        pending = add(u"Price list", 1797700000, SendState::Sent,
                      {R(u"4930123456", u"Bob Baumann", u"SB", false),
                       R(u"442079460123", u"", u"OK", true, u"0.20")},
                      true);
    }

    std::int64_t add(std::u16string title, std::int64_t started, SendState state,
                     std::vector<SentRecipient> recipients, bool withDocument) {
        SentFax s;
        s.started = started;
        s.title = std::move(title);
        s.pages = 2;
        // "FX-" plus the first three characters of the title, for example "Quarterly report" gives
        // "FX-Qua".
        s.faxId = u"FX-" + std::u16string(s.title.begin(), s.title.begin() + 3);
        // An empty path marks a send that kept no document.
        s.keptDocument = withDocument ? kept.toStdString() : std::string();
        s.recipients = std::move(recipients);
        // If beginSend gives no id, 0 is used instead.
        const std::int64_t sendId = journal->beginSend(s).value_or(0);
        if (state != SendState::Uploading) {
            // Every send except an uploading one is ended 600 seconds after it started; none of
            // the four is uploading.
            journal->endSend(sendId, state, u"", started + 600);
        }
        return sendId;
    }
};

QTreeView* List(const QWidget& w) {
    return Control<QTreeView>(w, id::kList);
}

// Display texts of one column, row by row, in the order the list shows them, so search filtering
// shows up in the result.
QStringList Column(const QWidget& w, int column) {
    QStringList texts;
    const QAbstractItemModel* model = List(w)->model();
    for (int r = 0; r < model->rowCount(); ++r) {
        texts << model->index(r, column).data().toString();
    }
    return texts;
}

// Draws the state icon at 16 × 16 so icons can be compared pixel by pixel.
QImage IconOf(const QWidget& w, int row) {
    const QAbstractItemModel* model = List(w)->model();
    const QIcon icon =
        model->index(row, SentFaxesModel::State).data(Qt::DecorationRole).value<QIcon>();
    return icon.pixmap(16, 16).toImage();
}

bool IsEnabled(const QWidget& w, int control) {
    return Control(w, control)->isEnabled();
}

} // namespace

class SentFaxesWindowTest : public QObject {
    Q_OBJECT
private slots:
    void rowsNewestFirst();
    void detailsOfTheSelectedSend();
    void search_data();
    void search();
    void resend_data();
    void resend();
    void nothingToResendWithoutTheKeptDocument();
    void deleteAsksFirst_data();
    void deleteAsksFirst();
    void aDeleteTheJournalRefusesIsTold();
    void proofAndExportAreWritten();
    void openedAtAnEntry();
    void openedFromTheOtherWindows_data();
    void openedFromTheOtherWindows();
};

void SentFaxesWindowTest::rowsNewestFirst() {
    GuiRecords records;
    Journal j;
    SentFaxesWindow window(*j.journal, nullptr);
    QCOMPARE(Column(window, SentFaxesModel::Title),
             (QStringList{"Price list", "Offer", "Quarterly report", "Old invoice"}));
    // Numbers are listed with their contact names in brackets where a name is known.
    QCOMPARE(Column(window, SentFaxesModel::Recipients).at(2),
             QStringLiteral("4930123456 (Bob Baumann), 4940987654, 4989111222 (Carla Weiß)"));
    QCOMPARE(Column(window, SentFaxesModel::State),
             (QStringList{"Pending", "Failed", "Delivered to 1 of 3 recipients",
                          "Delivered to 1 of 1 recipients"}));
    QCOMPARE(Column(window, SentFaxesModel::Pages), (QStringList{"2", "2", "2", "2"}));
    // Offer's only recipient has no cost, so its cell is empty.
    QCOMPARE(Column(window, SentFaxesModel::Cost), (QStringList{"0.20", "", "0.12", "0.10"}));
    // Failed, pending and delivered each show an icon of their own.
    QVERIFY(IconOf(window, 0) != IconOf(window, 1));
    QVERIFY(IconOf(window, 0) != IconOf(window, 3));
    QVERIFY(IconOf(window, 1) != IconOf(window, 3));
    QVERIFY(!IconOf(window, 0).isNull());
    // The newest is selected and the search has the keyboard.
    QCOMPARE(window.selectedId(), std::optional<std::int64_t>(j.pending));
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    // Focus is checked only after the window is shown and active.
    QCOMPARE(QApplication::focusWidget(), Control(window, id::kSearch));
}

void SentFaxesWindowTest::detailsOfTheSelectedSend() {
    GuiRecords records;
    Journal j;
    SentFaxesWindow window(*j.journal, nullptr);
    // selectSend is true when the id is in the list.
    QVERIFY(window.selectSend(j.partly));
    auto* details = Control<QTreeWidget>(window, id::kDetails);
    // One row per recipient, in the order they were added.
    QCOMPARE(details->topLevelItemCount(), 3);
    QCOMPARE(details->topLevelItem(0)->text(0), QStringLiteral("4930123456 (Bob Baumann)"));
    QCOMPARE(details->topLevelItem(0)->text(1), QStringLiteral("Successful"));
    QCOMPARE(details->topLevelItem(0)->text(2), QStringLiteral("0.12"));
    QCOMPARE(details->topLevelItem(1)->text(1), QStringLiteral("Line busy"));
    QCOMPARE(details->topLevelItem(2)->text(1), QStringLiteral("No answer"));
    // The label shows the Fax ID as stored.
    QVERIFY(Control<QLabel>(window, 1105)->text().contains(QStringLiteral("Fax ID: FX-Qua")));
}

void SentFaxesWindowTest::search_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("titles");
    // Bob's number is in two sends, and both are found.
    QTest::newRow("a number") << "4930123456" << QStringList{"Price list", "Quarterly report"};
    QTest::newRow("part of a number") << "0987" << QStringList{"Quarterly report"};
    // Matching ignores case.
    QTest::newRow("a name, other case") << "agence" << QStringList{"Offer"};
    // Matching also covers non-ASCII letters in names.
    QTest::newRow("a name with an umlaut") << "weiß" << QStringList{"Quarterly report"};
    QTest::newRow("a title") << "INVOICE" << QStringList{"Old invoice"};
    // Nothing found leaves the list empty.
    QTest::newRow("nothing matches") << "zzz" << QStringList{};
    QTest::newRow("emptied again")
        << "" << QStringList{"Price list", "Offer", "Quarterly report", "Old invoice"};
}

void SentFaxesWindowTest::search() {
    QFETCH(QString, typed);
    QFETCH(QStringList, titles);
    GuiRecords records;
    Journal j;
    SentFaxesWindow window(*j.journal, nullptr);
    auto* field = Control<QLineEdit>(window, id::kSearch);
    // A letter is typed and cleared first, so the "emptied again" case goes from a filtered list
    // back to all rows.
    QTest::keyClicks(field, QStringLiteral("x"));
    field->clear();
    QTest::keyClicks(field, typed);
    QCOMPARE(Column(window, SentFaxesModel::Title), titles);
    // The first found is shown, and with nothing found nothing can be acted on.
    QCOMPARE(IsEnabled(window, id::kDelete), !titles.isEmpty());
    // With an empty list, the proof and export are off as well.
    QCOMPARE(IsEnabled(window, id::kProof), !titles.isEmpty());
    QCOMPARE(IsEnabled(window, id::kExport), !titles.isEmpty());
    QCOMPARE(Control<QTreeWidget>(window, id::kDetails)->topLevelItemCount() > 0,
             !titles.isEmpty());
}

void SentFaxesWindowTest::resend_data() {
    QTest::addColumn<QString>("send");
    QTest::addColumn<int>("button");
    QTest::addColumn<QStringList>("numbers");
    QTest::newRow("partly delivered, failed ones")
        << "partly" << id::kResendFailed << QStringList{"4940987654", "4989111222"};
    QTest::newRow("partly delivered, all")
        << "partly" << id::kResendAll << QStringList{"4930123456", "4940987654", "4989111222"};
    // A recipient without any status counts as failed.
    QTest::newRow("failed upload, failed ones")
        << "failed" << id::kResendFailed << QStringList{"33155501234"};
    QTest::newRow("pending, all") << "pending" << id::kResendAll
                                  << QStringList{"4930123456", "442079460123"};
}

void SentFaxesWindowTest::resend() {
    QFETCH(QString, send);
    QFETCH(int, button);
    QFETCH(QStringList, numbers);
    GuiRecords records;
    Journal j;
    const std::int64_t sendId = send == "partly"   ? j.partly
                                : send == "failed" ? j.failed
                                                   : j.pending;
    SentFaxesWindow window(*j.journal, nullptr);
    QVERIFY(window.selectSend(sendId));
    QVERIFY(IsEnabled(window, button));
    // Queued with a zero delay so the click runs inside exec's event loop and ends it with
    // kResend.
    QTimer::singleShot(0, Control<QPushButton>(window, button), &QPushButton::click);
    QCOMPARE(window.exec(), SentFaxesWindow::kResend);
    QVERIFY(window.resend().has_value());
    const SentFaxResend& request = *window.resend();
    QCOMPARE(request.sendId, sendId);
    // The request points at the kept document of that send.
    QCOMPARE(QString::fromStdString(request.document), j.kept);
    QStringList got;
    for (const auto& n : request.numbers) {
        got << QString::fromStdU16String(n);
    }
    QCOMPARE(got, numbers);
}

void SentFaxesWindowTest::nothingToResendWithoutTheKeptDocument() {
    GuiRecords records;
    Journal j;
    SentFaxesServices services;
    // A showPreview that does nothing; the test only checks which buttons are enabled.
    services.showPreview = [](QWidget&, const QString&, const QString&) {
    };
    SentFaxesWindow window(*j.journal, nullptr, services);
    // The oldest send kept no document.
    QVERIFY(window.selectSend(j.delivered));
    QVERIFY(!IsEnabled(window, id::kResendAll));
    QVERIFY(!IsEnabled(window, id::kResendFailed));
    QVERIFY(!IsEnabled(window, id::kPreview));
    // A proof can still be made without the document.
    QVERIFY(IsEnabled(window, id::kProof));
    QVERIFY(window.selectSend(j.pending));
    QVERIFY(IsEnabled(window, id::kPreview));
    // Only the busy and unanswered recipients failed; a delivered send has none.
    QVERIFY(!IsEnabled(window, id::kResendFailed));
    // Once the kept file is gone, a send with failed recipients can neither be resent nor
    // previewed; the state is read again when the selection changes.
    QFile::remove(j.kept);
    QVERIFY(window.selectSend(j.partly));
    QVERIFY(!IsEnabled(window, id::kResendFailed));
    QVERIFY(!IsEnabled(window, id::kPreview));
}

void SentFaxesWindowTest::deleteAsksFirst_data() {
    QTest::addColumn<bool>("byKey");
    QTest::addColumn<QMessageBox::StandardButton>("answer");
    QTest::addColumn<QStringList>("titlesAfter");
    const QStringList all{"Price list", "Offer", "Quarterly report", "Old invoice"};
    // Yes removes Offer; the other three stay in order.
    QTest::newRow("button, yes") << false << QMessageBox::Yes
                                 << QStringList{"Price list", "Quarterly report", "Old invoice"};
    QTest::newRow("button, no") << false << QMessageBox::No << all;
    QTest::newRow("Delete key, yes")
        << true << QMessageBox::Yes << QStringList{"Price list", "Quarterly report", "Old invoice"};
    QTest::newRow("Delete key, no") << true << QMessageBox::No << all;
}

void SentFaxesWindowTest::deleteAsksFirst() {
    QFETCH(bool, byKey);
    QFETCH(QMessageBox::StandardButton, answer);
    QFETCH(QStringList, titlesAfter);
    GuiRecords records;
    Journal j;
    SentFaxesWindow window(*j.journal, nullptr);
    window.show();
    // Shown so the Delete key can reach the list.
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(window.selectSend(j.failed));
    QString asked;
    // Handles the confirmation dialog named "confirmDelete": it keeps the question and clicks the
    // answer of the case.
    lumi::test::ModalDialogWatch watch(QStringLiteral("confirmDelete"), [&](QWidget& dialog) {
        auto& box = static_cast<QMessageBox&>(dialog);
        asked = box.text();
        box.button(answer)->click();
        return true;
    });
    if (byKey) {
        List(window)->setFocus();
        // The list gets focus first so the key is taken as a delete request.
        QTest::keyClick(List(window), Qt::Key_Delete);
    } else {
        Control<QPushButton>(window, id::kDelete)->click();
    }
    // The question must have been asked in both the button and the key cases.
    QVERIFY(watch.done());
    // The question names the send in curly quotes.
    QVERIFY2(asked.contains(QStringLiteral("“Offer”")), qPrintable(asked));
    QCOMPARE(Column(window, SentFaxesModel::Title), titlesAfter);
    // Checked in the journal itself, not only in the list.
    QCOMPARE(j.journal->find(j.failed).has_value(), answer != QMessageBox::Yes);
    // The send after the deleted one is shown next.
    QCOMPARE(window.selectedId(),
             std::optional<std::int64_t>(answer == QMessageBox::Yes ? j.partly : j.failed));
}

// The journal file refuses the delete (here a trigger another program put there): the send stays
// and the user is told why.
void SentFaxesWindowTest::aDeleteTheJournalRefusesIsTold() {
    // The trigger is added with the sqlite3 tool; without it the test is skipped.
    const QString sqlite = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    if (sqlite.isEmpty()) {
        QSKIP("the sqlite3 program is not installed");
    }
    GuiRecords records;
    Journal j;
    SentFaxesWindow window(*j.journal, nullptr);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(window.selectSend(j.failed));
    // Run by a separate process while the window holds the journal open; from now on every delete
    // from sends is aborted with that message.
    QCOMPARE(QProcess::execute(sqlite, {j.dir.filePath(QStringLiteral("journal.sqlite3")),
                                        QStringLiteral("CREATE TRIGGER keep BEFORE DELETE ON sends "
                                                       "BEGIN SELECT RAISE(ABORT, 'sends are "
                                                       "kept here'); END;")}),
             0);
    // Answers Yes to the question so that the delete is actually tried.
    lumi::test::ModalDialogWatch confirm(QStringLiteral("confirmDelete"), [](QWidget& dialog) {
        static_cast<QMessageBox&>(dialog).button(QMessageBox::Yes)->click();
        return true;
    });
    QString told;
    // Keeps the text of the failure dialog that follows.
    lumi::test::ModalDialogWatch failed(QStringLiteral("deleteFailed"), [&](QWidget& dialog) {
        auto& box = static_cast<QMessageBox&>(dialog);
        told = box.text();
        box.button(QMessageBox::Ok)->click();
        return true;
    });
    Control<QPushButton>(window, id::kDelete)->click();
    QVERIFY(confirm.done());
    QVERIFY(failed.done());
    QVERIFY2(told.contains(QStringLiteral("sends are kept here")), qPrintable(told));
    // The message gives both the journal's reason and the journal file's path.
    QVERIFY2(told.contains(j.dir.filePath(QStringLiteral("journal.sqlite3"))), qPrintable(told));
    // After the failed delete the list still shows all four sends.
    QCOMPARE(Column(window, SentFaxesModel::Title),
             (QStringList{"Price list", "Offer", "Quarterly report", "Old invoice"}));
    QVERIFY(j.journal->find(j.failed).has_value());
}

void SentFaxesWindowTest::proofAndExportAreWritten() {
    GuiRecords records;
    Journal j;
    QTemporaryDir out;
    QStringList offered;
    SentFaxesServices services;
    // Instead of a dialog, records the suggested name and saves into the temporary folder.
    services.chooseSaveFile = [&](QWidget&, const QString& suggested, const QString&) {
        offered << suggested;
        return out.filePath(suggested);
    };
    SentFaxesWindow window(*j.journal, nullptr, services);
    QVERIFY(window.selectSend(j.partly));
    Control<QPushButton>(window, id::kProof)->click();
    // The suggested proof name carries the send id.
    const QString proof = out.filePath(QStringLiteral("fax-%1-proof.pdf").arg(j.partly));
    QCOMPARE(offered.value(0), QFileInfo(proof).fileName());
    QVERIFY(QFileInfo(proof).size() > 0);

    // The export takes the sends the list shows.
    QTest::keyClicks(Control<QLineEdit>(window, id::kSearch), QStringLiteral("Bob"));
    // After the search for Bob, the list holds Price list and Quarterly report, and only those are
    // exported.
    Control<QPushButton>(window, id::kExport)->click();
    QFile csv(out.filePath(QStringLiteral("sent-faxes.csv")));
    QVERIFY(csv.open(QIODevice::ReadOnly));
    const QStringList lines =
        QString::fromUtf8(csv.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    // Rows are split on CRLF: one header and then one row per recipient of each listed send.
    QCOMPARE(lines.size(), 1 + 2 + 3); // header, Price list's two, Quarterly report's three
    QVERIFY(lines.at(1).contains(QStringLiteral("Price list")));

    // A place that cannot be written is told.
    window.selectSend(j.partly);
    SentFaxesServices nowhere;
    nowhere.chooseSaveFile = [](QWidget&, const QString&, const QString&) {
        // A folder that does not exist, so the proof cannot be written.
        return QStringLiteral("/nonexistent-folder/proof.pdf");
    };
    // A second window over the same journal, with the failing save place.
    SentFaxesWindow second(*j.journal, nullptr, nowhere);
    QString told;
    lumi::test::ModalDialogWatch watch(QStringLiteral("proofNotWritten"), [&](QWidget& dialog) {
        told = static_cast<QMessageBox&>(dialog).text();
        static_cast<QMessageBox&>(dialog).accept();
        return true;
    });
    Control<QPushButton>(second, id::kProof)->click();
    QVERIFY(watch.done());
    // The message starts with the path that could not be written.
    QVERIFY2(told.startsWith(QStringLiteral("/nonexistent-folder/proof.pdf could not be written")),
             qPrintable(told));
}

void SentFaxesWindowTest::openedAtAnEntry() {
    GuiRecords records;
    Journal j;
    SentFaxesWindow window(*j.journal, nullptr);
    QVERIFY(window.selectSend(j.delivered));
    QCOMPARE(window.selectedId(), std::optional<std::int64_t>(j.delivered));
    // The oldest send is the last of the four rows.
    QCOMPARE(List(window)->currentIndex().row(), 3);
    // An unknown id is refused and the selection stays where it was.
    QVERIFY(!window.selectSend(9999));
    QCOMPARE(window.selectedId(), std::optional<std::int64_t>(j.delivered));
}

void SentFaxesWindowTest::openedFromTheOtherWindows_data() {
    QTest::addColumn<QString>("window");
    QTest::addColumn<bool>("offered"); // the program gives the window a way to open it
    QTest::newRow("main window") << "main" << true;
    QTest::newRow("main window, nothing to open") << "main" << false;
    QTest::newRow("Options window") << "options" << true;
    QTest::newRow("Options window, nothing to open") << "options" << false;
}

void SentFaxesWindowTest::openedFromTheOtherWindows() {
    QFETCH(QString, window);
    QFETCH(bool, offered);
    GuiRecords records;
    int opened = 0;
    std::unique_ptr<QDialog> dialog;
    if (window == "main") {
        MainWindowServices services;
        if (offered) {
            // The main window's hook takes the owning widget; the Options window's takes nothing.
            services.openSentFaxes = [&opened](QWidget&) {
                ++opened;
            };
        }
        dialog = std::make_unique<MainWindow>(records.context, services);
    } else {
        OptionsServices services;
        if (offered) {
            services.openSentFaxes = [&opened] {
                ++opened;
            };
        }
        dialog = std::make_unique<OptionsWindow>(records.context, services, nullptr);
    }
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    // Found by its object name; when no hook is given, the window must have no such button.
    auto* button = dialog->findChild<QPushButton*>(QStringLiteral("sentFaxes"));
    QCOMPARE(button != nullptr, offered);
    if (!button) {
        return;
    }
    // The label has a mnemonic and an ellipsis.
    QCOMPARE(button->text(), QStringLiteral("Sent &faxes…"));
    // Inside the window and over no other control that shows.
    QVERIFY(dialog->rect().contains(button->geometry()));
    // Only direct children with an object name count; those without one are frames around the
    // controls.
    for (QWidget* other : dialog->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        // Frames without an id are the decoration around the controls.
        if (other != button && other->isVisible() && !other->objectName().isEmpty()) {
            QVERIFY2(!other->geometry().intersects(button->geometry()),
                     qPrintable(other->objectName()));
        }
    }
    QTest::mouseClick(button, Qt::LeftButton);
    // A single click calls the hook exactly once.
    QCOMPARE(opened, 1);
}

// Creates the QApplication and runs every private slot in order.
QTEST_MAIN(SentFaxesWindowTest)
#include "sent_faxes_window_test.moc"
