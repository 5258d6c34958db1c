/*
 * Tests of the contact book window and of the add contact window it opens, working on the
 * CONTACT_BOOK section of a settings file held by per-test records. Helpers write that section
 * from "key=value" text, read it back sorted, list the window's rows and click cells the way a
 * user does; the sync tests also start a test service process and count the requests it received.
 * Modal dialogs opened by the windows are answered either by ModalDialogWatch callbacks matched on
 * the dialog's object name, or by polling for the active modal widget. Session fields such as
 * handOff, faxId and prebilling carry data between the windows and the tests.
 */
#include "../service/test_service_process.h"
#include "core/fax_session.h"
#include "dialogs/add_contact_window.h"
#include "dialogs/contact_book_window.h"
#include "gui_records.h"
#include "platform/file_io.h"
#include "platform/profile.h"
#include "platform/unicode.h"
#include "windowkit/dialog_builder.h"
#include "windowkit/qt_text.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <functional>

using namespace lumi;
using lumi::test::GuiRecords;
using lumi::test::ModalDialogWatch;

namespace {

// Numeric ids of the contact list and of the Add, Apply and sync buttons in the contact book
// window.
constexpr int kList = 1076;
constexpr int kAddButton = 1077;
constexpr int kApply = 1078;
constexpr int kSync = 1079;

// The CONTACT_BOOK section as "key=value" lines, sorted, joined by spaces.
QString Section(const AppContext& context) {
    // A file that cannot be loaded, doc being empty, gives an empty string.
    const auto doc = ProfileLoad(context.configPath.view());
    QStringList lines;
    // Sorting makes the string independent of the order in which the window wrote the keys, e.g.
    // fax1, fax4, name1, name4 whatever order the file holds them in.
    if (doc) {
        for (const auto& [key, value] : doc->entries(u"CONTACT_BOOK")) {
            lines << ToQString(key) + "=" + ToQString(value);
        }
    }
    lines.sort();
    return lines.join(' ');
}

// The old section is removed first, so keys left over from earlier writes never survive; an empty
// string leaves no section at all.
void WriteSection(const AppContext& context, const QString& entries) {
    ProfileEdit(context.configPath.view(), [&](ProfileDocument& doc) {
        doc.removeSection(u"CONTACT_BOOK");
        // Entries are split on spaces, so neither keys nor values may contain one; "name1=" writes
        // an empty value.
        for (const QString& entry : entries.split(' ', Qt::SkipEmptyParts)) {
            // The key is the text before the first '=', and the value is all that follows it.
            const qsizetype eq = entry.indexOf('=');
            doc.set(u"CONTACT_BOOK", FromQString(entry.left(eq)), FromQString(entry.mid(eq + 1)));
        }
    });
}

// The rows as "number|name", joined by spaces.
QString Rows(const QWidget& window) {
    // Column 0 holds the number and column 1 the name; a row with no name shows as "number|".
    const auto* list = Control<QTreeWidget>(window, kList);
    QStringList rows;
    for (int r = 0; r < list->topLevelItemCount(); ++r) {
        rows << list->topLevelItem(r)->text(0) + "|" + list->topLevelItem(r)->text(1);
    }
    return rows.join(' ');
}

// A click into a cell of the list, as the user makes it.
void ClickCell(QWidget& window, int row, int column) {
    auto* list = Control<QTreeWidget>(window, kList);
    // The click lands at the centre of the cell's visual rectangle inside the viewport, where the
    // list receives mouse events.
    const QRect cell = list->visualRect(list->model()->index(row, column));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, cell.center());
}

void Tick(QWidget& window, int row) {
    // The check box in column 0 is set directly rather than clicked.
    Control<QTreeWidget>(window, kList)->topLevelItem(row)->setCheckState(0, Qt::Checked);
}

// Runs act and closes the modal window it opens; that window's object name, empty when none
// opened.
QString CloseModalOpenedBy(const std::function<void()>& act) {
    // The name is kept in opened; if several modal windows open during act, the last one found
    // wins.
    QString opened;
    QTimer poll;
    // Every poll rejects the active modal dialog, which ends its exec and lets act return.
    QObject::connect(&poll, &QTimer::timeout, [&opened] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            opened = dialog->objectName();
            dialog->reject();
        }
    });
    // The timer only fires while an event loop runs, i.e. inside a modal exec started by act, so
    // an act that opens nothing returns with opened still empty.
    poll.start(10);
    // The timer is stopped and destroyed when this function returns.
    act();
    return opened;
}

bool Enabled(const QWidget& window, int id) {
    return Control(window, id)->isEnabled();
}

} // namespace

// Only the records are kept between init and cleanup; each test builds its windows locally.
class ContactBookWindowTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup() { records_.reset(); }
    void showsTheBookAndAppliesTheList_data();
    void showsTheBookAndAppliesTheList();
    void anApplyThatCannotWriteSaysWhyAndStaysEnabled_data();
    void anApplyThatCannotWriteSaysWhyAndStaysEnabled();
    void sendHandsOverTheTickedNumbers_data();
    void sendHandsOverTheTickedNumbers();
    void syncReplacesBookAndList();
    void syncAsksFirstWhenTheBookHoldsChangesOfItsOwn_data();
    void syncAsksFirstWhenTheBookHoldsChangesOfItsOwn();
    void editGoesThroughTheAddContactWindow_data();
    void editGoesThroughTheAddContactWindow();
    void keysAndMenuActOnTheCurrentRow_data();
    void keysAndMenuActOnTheCurrentRow();
    void addNewContactFollowsShowAdvanced_data();
    void addNewContactFollowsShowAdvanced();
    void addContactWindowExchangesThroughTheRecords_data();
    void addContactWindowExchangesThroughTheRecords();

private:
    std::unique_ptr<GuiRecords> records_;
};

// New records give each test its own settings file, so sections written by one test are gone in
// the next.
void ContactBookWindowTest::init() {
    records_ = std::make_unique<GuiRecords>();
}

void ContactBookWindowTest::showsTheBookAndAppliesTheList_data() {
    QTest::addColumn<QString>("section");  // before
    QTest::addColumn<QString>("rows");     // shown on opening
    QTest::addColumn<int>("deleteRow");    // clicked on its delete mark
    QTest::addColumn<bool>("apply");       // Apply, else Close
    QTest::addColumn<QString>("expected"); // the section afterwards

    // Rows stop at the first missing number, so fax4 is not shown; Apply renumbers the shown rows
    // from 1 and leaves fax4 and name4 as they were.
    QTest::newRow("gap: fax4 stays hidden and untouched")
        << "fax1=+1001 name1=One fax2=+1002 name2=Two fax4=+1004 name4=Four"
        << "+1001|One +1002|Two" << 0 << true << "fax1=+1002 fax4=+1004 name1=Two name4=Four";
    // A missing name1 reads as an empty name; after deleting row 1 the remaining row is written
    // with name1 present and empty.
    QTest::newRow("missing name reads empty and is written as an empty value")
        << "fax1=+1001 fax2=+1002 name2=Two"
        << "+1001| +1002|Two" << 1 << true << "fax1=+1001 name1=";
    // After deleting row 0, the fax and name entries shift down to 1 and 2, while id1, id2 and id3
    // stay in the section as they were.
    QTest::newRow("synced contacts keep their ids")
        << "id1=7 fax1=+1001 name1=One id2=8 fax2=+1002 name2=Two id3=9 fax3=+1003 name3=Three"
        << "+1001|One +1002|Two +1003|Three" << 0 << true
        << "fax1=+1002 fax2=+1003 id1=7 id2=8 id3=9 name1=Two name2=Three";
    // Close drops the deletion: the file is left byte for byte as before.
    QTest::newRow("Close after a delete leaves the file")
        << "fax1=+1001 name1=One fax2=+1002 name2=Two"
        << "+1001|One +1002|Two" << 0 << false << "fax1=+1001 fax2=+1002 name1=One name2=Two";
}

void ContactBookWindowTest::showsTheBookAndAppliesTheList() {
    QFETCH(QString, section);
    QFETCH(QString, rows);
    QFETCH(int, deleteRow);
    QFETCH(bool, apply);
    QFETCH(QString, expected);
    WriteSection(records_->context, section);
    // The raw file bytes before any change, for the Close case that demands an unchanged file.
    const auto before = ReadWholeFile(Utf16ToUtf8(records_->context.configPath.view()));

    ContactBookWindow window(records_->context, nullptr);
    window.show();
    QCOMPARE(Rows(window), rows);
    // Apply is disabled until the list differs from the file.
    QVERIFY(!Enabled(window, kApply));
    // The delete mark is a column of the list, so a click in it deletes that row.
    ClickCell(window, deleteRow, ContactBookWindow::kDeleteColumn);
    QVERIFY(Enabled(window, kApply));
    if (apply) {
        Control<QPushButton>(window, kApply)->click();
        QVERIFY(!Enabled(window, kApply));
    } else {
        Control<QPushButton>(window, ContactBookWindow::kClosed)->click();
        QCOMPARE(window.result(), ContactBookWindow::kClosed);
        // Close keeps the file as it was, and the window's result is the kClosed id.
        QCOMPARE(ReadWholeFile(Utf16ToUtf8(records_->context.configPath.view())), before);
        // The deleted row is back next time.
        ContactBookWindow again(records_->context, nullptr);
        // A new window reads the unchanged file, so the deleted row is listed again.
        QCOMPARE(Rows(again), rows);
    }
    // With Apply, the section holds the written list; with Close, it holds what was written
    // before.
    QCOMPARE(Section(records_->context), expected);
}

// Each row names what is put where the settings file was and the reason the error message must
// give.
void ContactBookWindowTest::anApplyThatCannotWriteSaysWhyAndStaysEnabled_data() {
    QTest::addColumn<QString>("obstacle"); // what stands where the settings file was
    QTest::addColumn<QString>("cause");
    QTest::newRow("a folder") << "folder"
                              << "not a regular file";
    QTest::newRow("a link into a missing folder")
        << "link"
        << "it is a symbolic link to a file that does not exist";
}

void ContactBookWindowTest::anApplyThatCannotWriteSaysWhyAndStaysEnabled() {
    QFETCH(QString, obstacle);
    QFETCH(QString, cause);
    // The section is written while the file can still be written; the window reads it when it is
    // made.
    WriteSection(records_->context, "fax1=+1001 name1=One fax2=+1002 name2=Two");
    const QString settings = ToQString(records_->context.configPath.view());
    ContactBookWindow window(records_->context, nullptr);
    window.show();
    QCOMPARE(Rows(window), QString("+1001|One +1002|Two"));

    // The file goes away under the open window; something that cannot be written takes its place.
    const QString saved = settings + ".saved";
    // The real file is moved aside so it can be put back for the final Apply.
    QVERIFY(QFile::rename(settings, saved));
    if (obstacle == "folder") {
        QVERIFY(QDir().mkdir(settings));
    } else {
        // The link points into a folder that does not exist, so the path exists only as a dangling
        // link.
        QVERIFY(QFile::link(QFileInfo(settings).path() + "/missing/app_config.ini", settings));
    }
    ClickCell(window, 0, ContactBookWindow::kDeleteColumn);
    // told records the message box that the Apply click raises and answers it.
    test::MessageBoxCatcher told;
    Control<QPushButton>(window, kApply)->click();
    QVERIFY(told.answered());
    // The message names the settings path, then the cause, and ends by telling the user the list
    // still holds the changes.
    QVERIFY2(told.text().startsWith("Your contact book could not be saved in " + settings + ": "),
             qPrintable(told.text()));
    QVERIFY2(told.text().endsWith(". Your changes stay in the list until you close it."),
             qPrintable(told.text()));
    // The cause sits between ": " and ". ", so it has to be a whole clause of the message.
    QVERIFY2(told.text().contains(": " + cause + ". "), qPrintable(told.text()));
    // A failed Apply leaves Apply enabled and the deleted row still missing from the list.
    QVERIFY(Enabled(window, kApply));
    QCOMPARE(Rows(window), QString("+1002|Two"));

    // Once the file can be written again, Apply saves the list.
    QVERIFY(obstacle == "folder" ? QDir().rmdir(settings) : QFile::remove(settings));
    // With the obstacle gone and the original file back, the same Apply now writes.
    QVERIFY(QFile::rename(saved, settings));
    Control<QPushButton>(window, kApply)->click();
    QVERIFY(!Enabled(window, kApply));
    QCOMPARE(Section(records_->context), QString("fax1=+1002 name1=Two"));
}

// Each row ticks rows by index and gives the text handed off.
void ContactBookWindowTest::sendHandsOverTheTickedNumbers_data() {
    QTest::addColumn<QList<int>>("ticked");
    QTest::addColumn<QString>("sink");
    QTest::newRow("none") << QList<int>{} << "";
    // Rows are ticked in the order 2, 0, but the hand-off lists them in list order, each number
    // followed by a newline; with nothing ticked the hand-off text stays empty.
    QTest::newRow("two in list order") << QList<int>{2, 0} << "+1001\n+1003\n";
}

void ContactBookWindowTest::sendHandsOverTheTickedNumbers() {
    QFETCH(QList<int>, ticked);
    QFETCH(QString, sink);
    // Row 1 has no name and stays unticked in every row, so it never reaches the hand-off.
    WriteSection(records_->context, "fax1=+1001 name1=One fax2=+1002 fax3=+1003 name3=Three");
    std::u16string chosen;
    // The window writes the ticked numbers into this local string through the session's handOff
    // pointer.
    records_->session.handOff = &chosen;
    ContactBookWindow window(records_->context, nullptr);
    window.show();
    for (int row : ticked) {
        Tick(window, row);
    }
    // Clicking the button whose id is kSent ends the window with kSent as its result.
    Control<QPushButton>(window, ContactBookWindow::kSent)->click();
    QCOMPARE(window.result(), ContactBookWindow::kSent);
    // The string compares equal to sink only if it was filled, not appended to, from empty.
    QCOMPARE(ToQString(chosen), sink);
}

// Sync with contacts already in the book asks first; Yes replaces both the book and the list with
// the service's book.
void ContactBookWindowTest::syncReplacesBookAndList() {
    // DefaultState is the service state this test expects to hold two numbered contacts and one
    // without a number.
    test::TestServiceProcess service(records_->home.root() + "/service", test::DefaultState());
    QVERIFY(service.running());
    FaxSession& s = records_->session;
    s.serverName = Utf8ToUtf16(service.serverName());
    s.caFile = Utf8ToUtf16(service.caFile());
    s.userName = u"tester@example.test";
    s.userPassword = u"secret-1";
    // Contacts that were never synced make the window ask before replacing them.
    WriteSection(records_->context, "fax1=+1001 name1=One fax2=+1002 fax3=+1003 name3=Three");
    std::u16string chosen;
    s.handOff = &chosen;

    ContactBookWindow window(records_->context, nullptr);
    window.show();
    // This tick is on a row that the sync replaces.
    Tick(window, 0);
    // replaceContactBook is the object name of the question box; its Yes button is clicked
    // directly.
    ModalDialogWatch replace(QStringLiteral("replaceContactBook"), [](QWidget& dialog) {
        static_cast<QMessageBox&>(dialog).button(QMessageBox::Yes)->click();
        return true;
    });
    Control<QPushButton>(window, kSync)->click();
    QVERIFY(replace.done());
    // The service's book: its contact without a number is left out.
    QCOMPARE(Rows(window), QStringLiteral("+15550107|Seven +15550109|Nine"));
    // The synced entry must equal the digest of the two synced number and name pairs in list
    // order.
    const std::u16string synced =
        ContactBookDigest({{u"+15550107", u"Seven"}, {u"+15550109", u"Nine"}});
    QCOMPARE(Section(records_->context),
             QStringLiteral("fax1=+15550107 fax2=+15550109 id1=7 id2=9 name1=Seven name2=Nine "
                            "synced=") +
                 ToQString(synced));
    // The section already matches the list, so there is nothing left to Apply.
    QVERIFY(!Enabled(window, kApply));
    const std::vector<std::string> captures = service.captures();
    // Exactly one request was made, the address book update; the question came before it.
    QCOMPARE(captures.size(), std::size_t{1});
    QVERIFY(captures[0].find("update_address_book") != std::string::npos);

    // Send still fills the text named when the window opened; the ticks went with the old rows.
    Tick(window, 1);
    // Only the tick made after the sync counts, so the hand-off holds the second synced number
    // alone.
    Control<QPushButton>(window, ContactBookWindow::kSent)->click();
    QCOMPARE(ToQString(chosen), QStringLiteral("+15550109\n"));
}

// Where the book's own change was made before the sync is asked for.
enum class Change { None, InTheWindow, AppliedBefore };

// Rows combine the starting section, an earlier sync and where a deletion was made, with the
// answer given; each gives whether the question came, the rows afterwards and how many requests
// reached the service.
void ContactBookWindowTest::syncAsksFirstWhenTheBookHoldsChangesOfItsOwn_data() {
    QTest::addColumn<QString>("section");
    QTest::addColumn<bool>("syncedBefore"); // a sync in an earlier window
    QTest::addColumn<int>("change");        // Change: the first row deleted
    QTest::addColumn<bool>("asked");
    QTest::addColumn<bool>("yes"); // the answer
    QTest::addColumn<QString>("rows");
    // The count includes the earlier window's sync, so an earlier sync and a new one without a
    // question make 2.
    QTest::addColumn<int>("requests"); // that reached the service, all syncs together
    const QString service = "+15550107|Seven +15550109|Nine";
    const int none = int(Change::None);
    const int inWindow = int(Change::InTheWindow);
    const int applied = int(Change::AppliedBefore);
    // An empty book that was never synced is replaced at once, without a question.
    QTest::newRow("empty book, never synced: at once")
        << "" << false << none << false << false << service << 1;
    // Answering No sends no request at all, so the question comes before any contact with the
    // service.
    QTest::newRow("contacts never synced, No keeps them")
        << "fax1=+1001 name1=One" << false << none << true << false << "+1001|One" << 0;
    QTest::newRow("contacts never synced, Yes replaces them")
        << "fax1=+1001 name1=One" << false << none << true << true << service << 1;
    // An unchanged book after an earlier sync is replaced at once; the two requests are both
    // syncs.
    QTest::newRow("unchanged since the last sync: at once")
        << "" << true << none << false << false << service << 2;
    // A deletion that is only in the list still counts as a change of the book's own and brings
    // the question; No keeps the shortened list.
    QTest::newRow("deleted in the window, not applied")
        << "" << true << inWindow << true << false << "+15550109|Nine" << 1;
    QTest::newRow("deleted and applied in an earlier window")
        << "" << true << applied << true << false << "+15550109|Nine" << 1;
    // Yes after an applied deletion syncs again and restores both of the service's contacts.
    QTest::newRow("deleted and applied, Yes brings the service's book back")
        << "" << true << applied << true << true << service << 2;
}

// UseTestService sets the session up for this service before any window is made.
void ContactBookWindowTest::syncAsksFirstWhenTheBookHoldsChangesOfItsOwn() {
    QFETCH(QString, section);
    QFETCH(bool, syncedBefore);
    QFETCH(int, change);
    QFETCH(bool, asked);
    QFETCH(bool, yes);
    QFETCH(QString, rows);
    QFETCH(int, requests);
    test::TestServiceProcess service(records_->home.root() + "/service", test::DefaultState());
    QVERIFY(service.running());
    test::UseTestService(records_->session, service);
    WriteSection(records_->context, section);
    // The earlier window syncs the empty section without being asked, as the first row shows.
    if (syncedBefore) {
        ContactBookWindow earlier(records_->context, nullptr);
        earlier.show();
        Control<QPushButton>(earlier, kSync)->click();
        // In the applied case the first synced row is deleted and written, so the file now differs
        // from what the sync stored.
        if (Change(change) == Change::AppliedBefore) {
            ClickCell(earlier, 0, ContactBookWindow::kDeleteColumn);
            Control<QPushButton>(earlier, kApply)->click();
        }
    }

    // A new window reads the file as the earlier one left it.
    ContactBookWindow window(records_->context, nullptr);
    window.show();
    // An unapplied deletion is made in this window only, before the sync click.
    if (Change(change) == Change::InTheWindow) {
        ClickCell(window, 0, ContactBookWindow::kDeleteColumn);
    }
    QString question;
    bool noByDefault = false;
    // The watch keeps the question text and whether No is the default, then answers as the row
    // says.
    ModalDialogWatch watch(QStringLiteral("replaceContactBook"), [&](QWidget& dialog) {
        auto& box = static_cast<QMessageBox&>(dialog);
        question = box.text();
        // No is the default, so pressing Enter keeps the book.
        noByDefault = box.defaultButton() == box.button(QMessageBox::No);
        box.button(yes ? QMessageBox::Yes : QMessageBox::No)->click();
        return true;
    });
    Control<QPushButton>(window, kSync)->click();
    // watch.done() is true only when the question came up.
    QCOMPARE(watch.done(), asked);
    if (asked) {
        QVERIFY(question.startsWith("Replace your contact book with the service's address book?"));
        QVERIFY(noByDefault);
    }
    QCOMPARE(Rows(window), rows);
    // The service records every request it received, including the earlier window's.
    QCOMPARE(int(service.captures().size()), requests);
}

// Each row presses Add or Close in the edit dialog and gives the rows and Apply state afterwards.
void ContactBookWindowTest::editGoesThroughTheAddContactWindow_data() {
    QTest::addColumn<bool>("add"); // Add, else Close
    QTest::addColumn<QString>("rows");
    QTest::addColumn<bool>("applyEnabled");
    QTest::newRow("Add replaces the row") << true << "+1001|One +2002|Bert" << true;
    QTest::newRow("Close keeps the row") << false << "+1001|One +1002|Two" << false;
}

// Only the row whose edit mark was clicked is touched.
void ContactBookWindowTest::editGoesThroughTheAddContactWindow() {
    QFETCH(bool, add);
    QFETCH(QString, rows);
    QFETCH(bool, applyEnabled);
    WriteSection(records_->context, "fax1=+1001 name1=One fax2=+1002 name2=Two");
    ContactBookWindow window(records_->context, nullptr);
    window.show();
    QString prefilled;
    QString purpose; // title and the button that takes the edits
    // dialog111 is the add contact window; it is opened for editing here and filled from row 1.
    ModalDialogWatch watch(QStringLiteral("dialog111"), [&](QWidget& dialog) {
        prefilled = ReadControlText(dialog, 1072) + "|" + ReadControlText(dialog, 1006);
        purpose = dialog.windowTitle() + "|" +
                  Control<QPushButton>(dialog, AddContactWindow::kAdded)->text();
        if (add) {
            // setText replaces the prefilled number and name.
            Control<QLineEdit>(dialog, 1072)->setText(QStringLiteral("+2002"));
            Control<QLineEdit>(dialog, 1006)->setText(QStringLiteral("Bert"));
        }
        Control<QPushButton>(dialog, add ? AddContactWindow::kAdded : AddContactWindow::kClosed)
            ->click();
        return true;
    });
    // Row 1's edit mark opens the dialog as a modal window, so the watch acts inside this click.
    ClickCell(window, 1, ContactBookWindow::kEditColumn);
    QVERIFY(watch.done());
    QCOMPARE(prefilled, QStringLiteral("+1002|Two"));
    // For editing, the title and the button that takes the edits read "Edit contact" and "&Save";
    // the & marks the button's keyboard shortcut letter.
    QCOMPARE(purpose, QStringLiteral("Edit contact|&Save"));
    // Add replaces row 1 in place, and Close keeps it; Apply follows from whether the list
    // changed.
    QCOMPARE(Rows(window), rows);
    QCOMPARE(Enabled(window, kApply), applyEnabled);
}

// Each row either presses a key in the list or triggers an entry of its context menu, found by
// object name.
void ContactBookWindowTest::keysAndMenuActOnTheCurrentRow_data() {
    QTest::addColumn<int>("key");       // pressed in the list
    QTest::addColumn<QString>("entry"); // else the entry of the list's context menu chosen
    QTest::addColumn<bool>("edits");    // opens what the edit mark opens, else deletes the row
    QTest::newRow("F2 edits") << int(Qt::Key_F2) << "" << true;
    QTest::newRow("Delete deletes") << int(Qt::Key_Delete) << "" << false;
    QTest::newRow("menu: Edit") << 0 << "editContact" << true;
    QTest::newRow("menu: Delete") << 0 << "deleteContact" << false;
}

// The edit and delete marks' work without the mouse, on the row the keyboard is on.
void ContactBookWindowTest::keysAndMenuActOnTheCurrentRow() {
    QFETCH(int, key);
    QFETCH(QString, entry);
    QFETCH(bool, edits);
    // Two rows, so row 1 is a row other than the first.
    WriteSection(records_->context, "fax1=+1001 name1=One fax2=+1002 name2=Two");
    ContactBookWindow window(records_->context, nullptr);
    window.show();
    // Key presses and the later reactivation need the window to be the active one.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    auto* list = Control<QTreeWidget>(window, kList);
    // The edit mark opens the dialog first so the test learns its object name instead of spelling
    // it out.
    const QString markOpens =
        CloseModalOpenedBy([&] { ClickCell(window, 1, ContactBookWindow::kEditColumn); });
    QVERIFY(!markOpens.isEmpty());
    // The closed modal dialog can leave another window active, so the book window is activated and
    // waited for again.
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));

    list->setFocus();
    // Row 1 is made current, so keys and menu entries must act on it rather than on row 0.
    list->setCurrentItem(list->topLevelItem(1));
    const QString opened = CloseModalOpenedBy([&] {
        // Inside this lambda a failing QCOMPARE or QVERIFY returns from the lambda only; the test
        // is still marked as failed.
        if (key != 0) {
            QTest::keyClick(list, Qt::Key(key));
            return;
        }
        // Actions context menu means the list's menu is built from its actions, so the entry must
        // be one of them and not just a child object.
        QCOMPARE(list->contextMenuPolicy(), Qt::ActionsContextMenu);
        QAction* action = list->findChild<QAction*>(entry);
        QVERIFY(action && list->actions().contains(action));
        action->trigger();
    });
    // Editing opens the same dialog as the mark, and deleting opens nothing.
    QCOMPARE(opened, edits ? markOpens : QString());
    QCOMPARE(Rows(window),
             edits ? QStringLiteral("+1001|One +1002|Two") : QStringLiteral("+1001|One"));
    // Edit closes its dialog unchanged, so Apply stays disabled; deleting row 1 enables it.
    QCOMPARE(Enabled(window, kApply), !edits);
}

// The Add button is shown only when showAdvanced is 1.
void ContactBookWindowTest::addNewContactFollowsShowAdvanced_data() {
    QTest::addColumn<int>("showAdvanced");
    QTest::newRow("hidden by default") << 0;
    QTest::newRow("shown with SHOW_ADVANCED") << 1;
}

// The session field is set before the window is made.
void ContactBookWindowTest::addNewContactFollowsShowAdvanced() {
    QFETCH(int, showAdvanced);
    records_->session.showAdvanced = showAdvanced;
    ContactBookWindow window(records_->context, nullptr);
    window.show();
    QWidget* add = Control(window, kAddButton);
    // The button is both hidden and disabled without showAdvanced, so its shortcut can't reach it
    // either.
    QCOMPARE(add->isVisible(), showAdvanced == 1);
    QCOMPARE(add->isEnabled(), showAdvanced == 1);
    // No visible control with an id covers another.
    QList<QWidget*> controls;
    // Only direct children whose object name parses as an integer count as id controls, and only
    // visible ones are checked.
    for (QWidget* w : window.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        bool numbered = false;
        // toInt sets numbered to false for names that are not integers.
        w->objectName().toInt(&numbered);
        if (numbered && w->isVisible()) {
            controls << w;
        }
    }
    for (QWidget* a : controls) {
        for (QWidget* b : controls) {
            // Every pair is compared both ways; a control is skipped only against itself.
            QVERIFY2(a == b || !a->geometry().intersects(b->geometry()),
                     qPrintable(a->objectName() + " covers " + b->objectName()));
        }
        // Every visible id control must also lie wholly inside the window.
        QVERIFY(window.rect().contains(a->geometry()));
    }
    // Only with showAdvanced is there an Add button to click.
    if (showAdvanced) {
        QString purpose;
        ModalDialogWatch watch(QStringLiteral("dialog111"), [&](QWidget& dialog) {
            purpose = dialog.windowTitle() + "|" +
                      Control<QPushButton>(dialog, AddContactWindow::kAdded)->text();
            Control<QLineEdit>(dialog, 1072)->setText(QStringLiteral("+3003"));
            Control<QPushButton>(dialog, AddContactWindow::kAdded)->click();
            return true;
        });
        Control<QPushButton>(window, kAddButton)->click();
        QCOMPARE(purpose, QStringLiteral("Add new contact|&Add"));
        // Only the number was given, so the new row shows an empty name; the list changed, so
        // Apply is enabled.
        QCOMPARE(Rows(window), QStringLiteral("+3003|"));
        QVERIFY(Enabled(window, kApply));
    }
}

// Each row presses Add or Close and gives the number and name the session holds afterwards.
void ContactBookWindowTest::addContactWindowExchangesThroughTheRecords_data() {
    QTest::addColumn<int>("button");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("name");
    QTest::newRow("Add") << int(AddContactWindow::kAdded) << "+4004"
                         << "Dora";
    QTest::newRow("Close") << int(AddContactWindow::kClosed) << ""
                           << "";
}

// faxId and prebilling carry the number and name in both directions between this window and its
// caller.
void ContactBookWindowTest::addContactWindowExchangesThroughTheRecords() {
    QFETCH(int, button);
    QFETCH(QString, number);
    QFETCH(QString, name);
    FaxSession& s = records_->session;
    // The preset values show up in fields 1072 and 1006 when the window opens.
    s.faxId = u"+4004";
    s.prebilling = u"Dora";
    AddContactWindow window(records_->context, nullptr);
    window.show();
    QCOMPARE(ReadControlText(window, 1072), QStringLiteral("+4004"));
    QCOMPARE(ReadControlText(window, 1006), QStringLiteral("Dora"));
    // Opening the window empties both session fields, so a Close leaves them empty.
    QVERIFY(s.faxId.view().empty() && s.prebilling.view().empty());
    QVERIFY(Control(window, 1008)->isVisible());
    Control<QPushButton>(window, button)->click();
    // The result is the id of the pressed button.
    QCOMPARE(window.result(), button);
    QCOMPARE(ToQString(s.faxId.view()), number);
    // After Add the session fields hold the fields' text again; after Close they stay empty.
    QCOMPARE(ToQString(s.prebilling.view()), name);
}

QTEST_MAIN(ContactBookWindowTest)
#include "contact_book_window_test.moc"
