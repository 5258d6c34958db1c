/*
 * Exercises the mass fax list window and the CSV import window it opens, each time against a fresh
 * set of GuiRecords made in init and dropped in cleanup. Numbers reach the list by typing, from
 * the clipboard, from the contact book or from a file that goes to the chosen function in place of
 * a file dialog. Depending on its path, a file is read as lines or passed to the CSV import
 * window, which a ModalDialogWatch answers. Confirming checks every entry, writes the numbers file
 * and records its path in session.massFaxFile. Refusals show a message and leave the window open
 * with nothing recorded.
 */
#include "core/fax_session.h"
#include "core/settings_store.h"
#include "dialogs/contact_book_window.h"
#include "dialogs/csv_import_window.h"
#include "dialogs/mass_fax_window.h"
#include "gui_records.h"
#include "platform/file_io.h"
#include "platform/profile.h"
#include "platform/unicode.h"
#include "windowkit/dialog_builder.h"
#include "windowkit/qt_text.h"

#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QTreeWidget>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <memory>
#include <sys/resource.h>

using namespace lumi;
using lumi::test::GuiRecords;
using lumi::test::MessageBoxCatcher;
using lumi::test::ModalDialogWatch;

namespace {

// Control ids used by these windows; kList is read in the mass fax list, the contact book and the
// CSV import window alike, and kDelimiter, kRefresh and kTab belong to the CSV import window.
constexpr int kNumber = 1072;
constexpr int kList = 1076;
constexpr int kAdd = 1077;
constexpr int kAddFromContactBook = 1081;
constexpr int kAddFromFile = 1082;
constexpr int kAddFromClipboard = 1083;
constexpr int kDelimiter = 1084;
constexpr int kRefresh = 1086;
constexpr int kTab = 1088;

// The rows as "position:number", joined by spaces.
QString Rows(const QWidget& window, int numberColumn = MassFaxWindow::kNumberColumn) {
    // Builds "1:a 2:b" from column 0 and the number column, or only column 0 when numberColumn is
    // 0, which is how the CSV import window's field rows are read.
    const auto* list = Control<QTreeWidget>(window, kList);
    QStringList rows;
    for (int r = 0; r < list->topLevelItemCount(); ++r) {
        const QTreeWidgetItem* item = list->topLevelItem(r);
        rows << (numberColumn == 0 ? item->text(0)
                                   : item->text(0) + ":" + item->text(numberColumn));
    }
    return rows.join(' ');
}

void Click(QWidget& window, int id) {
    Control<QPushButton>(window, id)->click();
}

void ClickCell(QWidget& window, int row, int column) {
    auto* list = Control<QTreeWidget>(window, kList);
    // A real mouse click at the cell centre, so the list's own click handling runs; visualRect is
    // only meaningful once the window is shown, which is why the callers show it first.
    const QRect cell = list->visualRect(list->model()->index(row, column));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, cell.center());
}

// A chooser that hands out one path and remembers the folder it was asked to start in.
struct FixedChooser {
    // Returned for every call, whatever folder is asked for.
    QString path;
    // Shared through a pointer because operator() is const and the chooser is copied into the
    // window; every copy writes to the same string.
    std::shared_ptr<QString> startedIn = std::make_shared<QString>();
    std::optional<QString> operator()(QWidget&, const QString& folder) const {
        *startedIn = folder;
        return path;
    }
};

// Answers the CSV import window: sets the delimiter edit (unless null), refreshes, ticks the rows
// given (counting from 1) and presses the button; records the fields it listed.
ModalDialogWatch AnswerCsvImport(QString* fields, const QString* delimiter, QList<int> ticks,
                                 int button) {
    // Captured by value because the watch outlives this call; the fields and delimiter pointers
    // must stay valid until the dialog opens.
    return ModalDialogWatch(QStringLiteral("dialog114"), [=](QWidget& dialog) {
        if (delimiter) {
            Control<QLineEdit>(dialog, kDelimiter)->setText(*delimiter);
            Click(dialog, kRefresh);
        }
        if (fields) {
            *fields = Rows(dialog, 0);
        }
        auto* list = Control<QTreeWidget>(dialog, kList);
        for (int row : ticks) {
            // Ticks are counted from 1, so tick 2 sets the check box on item 1.
            list->topLevelItem(row - 1)->setCheckState(0, Qt::Checked);
        }
        Click(dialog, button);
        return true;
    });
}

} // namespace

class MassFaxWindowTest : public QObject {
    Q_OBJECT
private slots:
    // Runs before each test function and each data row, so no list, session value or settings file
    // carries over between them.
    void init() { records_ = std::make_unique<GuiRecords>(); }
    void cleanup() { records_.reset(); }

    void clipboardLinesAreAddedOnce();
    void typedNumberIsAddedUnlessEmptyOrListed();
    void contactBookNumbersAreAdded();
    void fileKindFollowsThePath_data();
    void fileKindFollowsThePath();
    void utf16FileIsRefusedWithAMessage();
    void fileOverTheLimitIsNamedInAMessage_data();
    void fileOverTheLimitIsNamedInAMessage();
    void csvFieldIsImported_data();
    void csvFieldIsImported();
    void csvOkWithoutTickKeepsTheWindowOpen();
    void csvKeepsOneTickAtATime();
    void tabThenCancelKeepsTab();
    void chooserStartsInTheLastFolderAndMovesThere();
    void deletingRowTwoOfFiveRenumbers();
    void okWithEmptyListWritesAnEmptyFile();
    void reopeningShowsTheSameNumbers();
    void tooLargeListIsRefused();
    void undialableEntriesAreMarkedAndNamed_data();
    void undialableEntriesAreMarkedAndNamed();
    void unwritableNumbersFileKeepsTheWindowOpen_data();
    void unwritableNumbersFileKeepsTheWindowOpen();
    void cancelWritesNothing();
    void withoutSessionBothEndAtOnce();

private:
    QString writeFile(const QString& relative, const QByteArray& bytes) {
        const QString path = QString::fromStdString(records_->home.root()) + "/" + relative;
        // Parent folders are made first, so paths such as "lists/n.txt" or "old.txt/data.csv" can
        // be written.
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        // The QFile closes when it leaves scope, so the bytes are on disk before the window reads
        // the path; an open failure is not reported, and the path is returned all the same.
        file.write(bytes);
        return path;
    }
    std::unique_ptr<GuiRecords> records_;
};

void MassFaxWindowTest::clipboardLinesAreAddedOnce() {
    // From "a\r\n\r\nb\nA" the test expects two rows: CRLF and LF both end a line, the blank line
    // adds nothing, and "A" is taken as the "a" already listed.
    QGuiApplication::clipboard()->setText(QStringLiteral("a\r\n\r\nb\nA"));
    MassFaxWindow window(records_->context, nullptr);
    Click(window, kAddFromClipboard);
    QCOMPARE(Rows(window), QStringLiteral("1:a 2:b"));
}

void MassFaxWindowTest::typedNumberIsAddedUnlessEmptyOrListed() {
    MassFaxWindow window(records_->context, nullptr);
    auto* edit = Control<QLineEdit>(window, kNumber);
    // Adding with the edit empty must add nothing.
    Click(window, kAdd);
    QCOMPARE(Rows(window), QString());
    edit->setText(QStringLiteral("x100"));
    Click(window, kAdd);
    // "X100" differs from the listed "x100" only in case, so it is refused; the edit keeps the
    // refused text.
    edit->setText(QStringLiteral("X100"));
    Click(window, kAdd);
    QCOMPARE(Rows(window), QStringLiteral("1:x100"));
    QCOMPARE(edit->text(), QStringLiteral("X100"));
}

void MassFaxWindowTest::contactBookNumbersAreAdded() {
    // Three contact book entries are written to the profile before the window opens.
    ProfileEdit(records_->context.configPath.view(), [](ProfileDocument& doc) {
        doc.set(u"CONTACT_BOOK", u"fax1", u"+111");
        doc.set(u"CONTACT_BOOK", u"fax2", u"+222");
        doc.set(u"CONTACT_BOOK", u"fax3", u"+333");
    });
    MassFaxWindow window(records_->context, nullptr);
    Control<QLineEdit>(window, kNumber)->setText(QStringLiteral("+333"));
    Click(window, kAdd);
    // Items 0 and 2 hold +111 and +333; +333 was already typed in, so only +111 is expected to
    // join the list.
    ModalDialogWatch watch(QStringLiteral("dialog112"), [](QWidget& book) {
        auto* list = Control<QTreeWidget>(book, kList);
        list->topLevelItem(0)->setCheckState(0, Qt::Checked);
        list->topLevelItem(2)->setCheckState(0, Qt::Checked);
        Click(book, ContactBookWindow::kSent);
        return true;
    });
    Click(window, kAddFromContactBook);
    QVERIFY(watch.done());
    QCOMPARE(Rows(window), QStringLiteral("1:+333 2:+111"));
    // After the contact book closes, the session handOff is expected to hold nothing.
    QVERIFY(std::holds_alternative<std::monostate>(records_->session.handOff));
}

void MassFaxWindowTest::fileKindFollowsThePath_data() {
    QTest::addColumn<QString>("relative");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("csv");
    QTest::addColumn<QString>("rows");
    // With field 2 ticked in the CSV window, the header skipped.
    QTest::newRow("txt lines keep spaces")
        << "n.txt" << QByteArray(" 123\n123\n") << false << "1: 123 2:123";
    // Here the CSV window gets " 123" as its header line and is given tick 1, so only the "123"
    // line adds a row.
    QTest::newRow("upper-case TXT is CSV")
        << "numbers.TXT" << QByteArray(" 123\n123\n") << true << "1:123";
    QTest::newRow("folder named .txt")
        << "old.txt/data.csv" << QByteArray(" 123\n123\n") << false << "1: 123 2:123";
    // The mark is no part of the first number, which is then the same as the second.
    QTest::newRow("UTF-8 mark on lines")
        << "marked.txt" << QByteArray("\xef\xbb\xbf+1\n+1\n") << false << "1:+1";
}

void MassFaxWindowTest::fileKindFollowsThePath() {
    QFETCH(QString, relative);
    QFETCH(QByteArray, content);
    QFETCH(bool, csv);
    QFETCH(QString, rows);
    const QString path = writeFile(relative, content);
    // The FixedChooser hands over the written path, so no file dialog is shown.
    MassFaxWindow window(records_->context, nullptr, FixedChooser{path});
    QString fields;
    ModalDialogWatch import = AnswerCsvImport(&fields, nullptr, {1}, CsvImportWindow::kAccepted);
    Click(window, kAddFromFile);
    // The watch runs only if the CSV import window opened, so done() tells which way the file was
    // read.
    QCOMPARE(import.done(), csv);
    QCOMPARE(Rows(window), rows);
}

void MassFaxWindowTest::utf16FileIsRefusedWithAMessage() {
    // A little-endian UTF-16 byte order mark followed by "12" and a line feed in two-byte units;
    // the length 8 is given because the zero bytes would otherwise end the literal.
    const QString path = writeFile("wide.txt", QByteArray("\xff\xfe"
                                                          "1\0"
                                                          "2\0\n\0",
                                                          8));
    MassFaxWindow window(records_->context, nullptr, FixedChooser{path});
    MessageBoxCatcher box;
    Click(window, kAddFromFile);
    QVERIFY(box.answered());
    QCOMPARE(box.text(), QStringLiteral("Unsupported file format"));
    QCOMPARE(Rows(window), QString());
}

void MassFaxWindowTest::fileOverTheLimitIsNamedInAMessage_data() {
    QTest::addColumn<QString>("relative");
    QTest::newRow("lines") << "huge.txt";
    QTest::newRow("CSV") << "huge.csv";
}

void MassFaxWindowTest::fileOverTheLimitIsNamedInAMessage() {
    QFETCH(QString, relative);
    // A sparse file one byte over the limit: it costs no disk and is never read.
    const QString path = writeFile(relative, "Name,Fax\n+1,+1\n");
    // Growing the file with resize leaves it sparse, so the size check sees limit + 1 bytes
    // without them being written.
    QVERIFY(QFile::resize(path, static_cast<qint64>(kNumbersSourceLimit) + 1));
    MassFaxWindow window(records_->context, nullptr, FixedChooser{path});
    ModalDialogWatch import = AnswerCsvImport(nullptr, nullptr, {2}, CsvImportWindow::kAccepted);
    MessageBoxCatcher box;
    Click(window, kAddFromFile);
    QVERIFY(box.answered());
    // The expected message is language string 233 filled with the file path and 64.
    QCOMPARE(box.text(), ToQString(GetLangString(TheLanguageTable(), 233, FromQString(path), 64)));
    QVERIFY(box.text().contains(path));
    // The CSV window must not open for huge.csv either, so the size is checked before the file
    // kind matters.
    QVERIFY(!import.done());
    QCOMPARE(Rows(window), QString());
}

void MassFaxWindowTest::csvFieldIsImported_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("delimiter");
    QTest::addColumn<QString>("fields");
    QTest::addColumn<int>("tick");
    QTest::addColumn<QString>("rows");
    // The semicolon inside the quoted "Doe; J" must not split the field, so field 2 still gives
    // 2222.
    QTest::newRow("quoted semicolon")
        << QByteArray("Name;Fax\r\nSmith;1111\r\n\"Doe; J\";2222\r\n") << ";"
        << "Name Fax" << 2 << "1:1111 2:2222";
    QTest::newRow("empty delimiter is comma") << QByteArray("Name,Fax\nA,+1\nB,+2\n") << ""
                                              << "Name Fax" << 2 << "1:+1 2:+2";
    // Only a carriage return, no line feed: the header fields are expected to be listed, but no
    // number row is added.
    QTest::newRow("no line feed adds nothing") << QByteArray("Name,Fax\r1,2") << ","
                                               << "Name Fax" << 1 << "";
    // The byte order mark must not become part of "Fax", the first header field.
    QTest::newRow("UTF-8 mark before the header") << QByteArray("\xef\xbb\xbf"
                                                                "Fax;Name\r\n+1;A\r\n")
                                                  << ";"
                                                  << "Fax Name" << 1 << "1:+1";
    // The whole of a late field, however long the line before it.
    QTest::newRow("late field of a long line")
        << QByteArray("Name;Fax\n") + QByteArray(257, 'n') + QByteArray(";+4930123\n") << ";"
        << "Name Fax" << 2 << "1:+4930123";
}

void MassFaxWindowTest::csvFieldIsImported() {
    QFETCH(QByteArray, content);
    QFETCH(QString, delimiter);
    QFETCH(QString, fields);
    QFETCH(int, tick);
    QFETCH(QString, rows);
    const QString path = writeFile("list.csv", content);
    // The delimiter from the data row is typed into the import window's edit and refreshed before
    // the tick.
    MassFaxWindow window(records_->context, nullptr, FixedChooser{path});
    QString listed;
    ModalDialogWatch import =
        AnswerCsvImport(&listed, &delimiter, {tick}, CsvImportWindow::kAccepted);
    Click(window, kAddFromFile);
    QVERIFY(import.done());
    QCOMPARE(listed, fields);
    QCOMPARE(Rows(window), rows);
    // OK keeps what the edit holds, an empty delimiter included (the comma stands in for it).
    QCOMPARE(ToQString(records_->session.delimiter.view()), delimiter);
}

void MassFaxWindowTest::csvOkWithoutTickKeepsTheWindowOpen() {
    // session.handOff points at this text for the import window to read, so the text is declared
    // before the window and outlives it.
    const std::u16string text = u"Name,Fax\n";
    records_->session.handOff = &text;
    CsvImportWindow window(records_->context, nullptr);
    window.show();
    MessageBoxCatcher box;
    // OK with no field ticked shows language string 181 and must leave the window visible.
    Click(window, CsvImportWindow::kAccepted);
    QVERIFY(box.answered());
    QCOMPARE(box.text(), ToQString(GetLangString(TheLanguageTable(), 181)));
    QVERIFY(window.isVisible());
    Control<QTreeWidget>(window, kList)->topLevelItem(1)->setCheckState(0, Qt::Checked);
    Click(window, CsvImportWindow::kAccepted);
    QCOMPARE(window.result(), CsvImportWindow::kAccepted);
    // Item 1 is the second field, and ChosenCsvField counts from 1, so 2 is expected.
    QCOMPARE(window.ChosenCsvField(), std::optional<int>(2));
}

void MassFaxWindowTest::csvKeepsOneTickAtATime() {
    const std::u16string text = u"a,b,c\n";
    records_->session.handOff = &text;
    CsvImportWindow window(records_->context, nullptr);
    auto* list = Control<QTreeWidget>(window, kList);
    list->topLevelItem(0)->setCheckState(0, Qt::Checked);
    // Ticking item 2 must untick item 0, since only one field can be chosen.
    list->topLevelItem(2)->setCheckState(0, Qt::Checked);
    QCOMPARE(list->topLevelItem(0)->checkState(0), Qt::Unchecked);
    QCOMPARE(window.ChosenCsvField(), std::optional<int>(3));
    // Refresh rebuilds the field list, so the earlier choice is gone.
    Click(window, kRefresh);
    QCOMPARE(window.ChosenCsvField(), std::nullopt);
}

void MassFaxWindowTest::tabThenCancelKeepsTab() {
    const std::u16string text = u"Name\tFax\n";
    records_->session.handOff = &text;
    CsvImportWindow window(records_->context, nullptr);
    auto* edit = Control<QLineEdit>(window, kDelimiter);
    QVERIFY(edit->isEnabled());
    // Ticking Tab disables the delimiter edit; Refresh then splits "Name\tFax" into two fields.
    Control<QCheckBox>(window, kTab)->setChecked(true);
    QVERIFY(!edit->isEnabled());
    Click(window, kRefresh);
    QCOMPARE(Rows(window, 0), QStringLiteral("Name Fax"));
    // Closing rather than accepting still leaves the tab in session.delimiter.
    Click(window, CsvImportWindow::kClosed);
    QCOMPARE(window.result(), CsvImportWindow::kClosed);
    QCOMPARE(ToQString(records_->session.delimiter.view()), QStringLiteral("\t"));
    QVERIFY(WriteSettingsBack(records_->context).written);
    const auto doc = ProfileLoad(records_->context.configPath.view());
    QVERIFY(doc);
    // In the profile the tab is written as the word TAB under OPTIONS/DELIMITER.
    QCOMPARE(ToQString(doc->get(u"OPTIONS", u"DELIMITER").value_or(u"")), QStringLiteral("TAB"));

    // The next window opens with the tab ticked.
    CsvImportWindow again(records_->context, nullptr);
    QVERIFY(Control<QCheckBox>(again, kTab)->isChecked());
    QVERIFY(!Control<QLineEdit>(again, kDelimiter)->isEnabled());
}

void MassFaxWindowTest::chooserStartsInTheLastFolderAndMovesThere() {
    const QString path = writeFile("lists/n.txt", "555\n");
    const QString start = QString::fromStdString(records_->home.root()) + "/";
    // The trailing slash matters: the folder the dialog opened in is compared with this text,
    // slash included.
    records_->session.lastMassFileDir = FromQString(start);
    // No chooser is passed here, so the window shows a real QFileDialog, which the watch answers
    // by its object name.
    MassFaxWindow window(records_->context, nullptr);
    QString openedIn;
    ModalDialogWatch chooser(QStringLiteral("chooseNumbersFile"), [&](QWidget& dialog) {
        auto& files = static_cast<QFileDialog&>(dialog);
        openedIn = files.directory().absolutePath() + "/";
        files.selectFile(path);
        // accept is called through the QDialog interface; since it is virtual, the file dialog's
        // own accept still runs.
        static_cast<QDialog&>(files).accept();
        return true;
    });
    Click(window, kAddFromFile);
    QVERIFY(chooser.done());
    QCOMPARE(openedIn, start);
    QCOMPARE(Rows(window), QStringLiteral("1:555"));
    // After a file is chosen, the last folder becomes that file's folder, again with a trailing
    // slash.
    QCOMPARE(ToQString(records_->session.lastMassFileDir.view()), QFileInfo(path).path() + "/");
}

void MassFaxWindowTest::deletingRowTwoOfFiveRenumbers() {
    QGuiApplication::clipboard()->setText(QStringLiteral("n1\nn2\nn3\nn4\nn5"));
    MassFaxWindow window(records_->context, nullptr);
    // Shown so that ClickCell finds the cells at their real places.
    window.show();
    Click(window, kAddFromClipboard);
    // A click on the delete column of item 1 removes n2, and the positions of the rows below move
    // up by one.
    ClickCell(window, 1, MassFaxWindow::kDeleteColumn);
    QCOMPARE(Rows(window), QStringLiteral("1:n1 2:n3 3:n4 4:n5"));
    ClickCell(window, 1, MassFaxWindow::kNumberColumn); // only the mark deletes
    QCOMPARE(Rows(window), QStringLiteral("1:n1 2:n3 3:n4 4:n5"));
}

void MassFaxWindowTest::okWithEmptyListWritesAnEmptyFile() {
    MassFaxWindow window(records_->context, nullptr);
    Click(window, MassFaxWindow::kConfirmed);
    QCOMPARE(window.result(), MassFaxWindow::kConfirmed);
    const QString file = ToQString(records_->session.massFaxFile.view());
    // Even an empty list produces a numbers file, of size 0, with its path recorded in the
    // session.
    QVERIFY(QFileInfo(file).isFile());
    QCOMPARE(QFileInfo(file).size(), 0);
    QVERIFY(!file.startsWith(QStringLiteral("/tmp/mass_fax")));
}

void MassFaxWindowTest::reopeningShowsTheSameNumbers() {
    QGuiApplication::clipboard()->setText(QStringLiteral("+3\n+1\n 2\n"));
    {
        MassFaxWindow window(records_->context, nullptr);
        Click(window, kAddFromClipboard);
        Click(window, MassFaxWindow::kConfirmed);
    }
    // The file holds the entries in list order with line feeds, and the leading space of " 2" is
    // kept.
    QCOMPARE(QByteArray::fromStdString(
                 ReadWholeFile(Utf16ToUtf8(records_->session.massFaxFile.view())).value_or("")),
             QByteArray("+3\n+1\n 2\n"));
    MassFaxWindow again(records_->context, nullptr);
    // A new window fills its list from the file named in session.massFaxFile.
    QCOMPARE(Rows(again), QStringLiteral("1:+3 2:+1 3: 2"));
}

void MassFaxWindowTest::tooLargeListIsRefused() {
    QString text;
    for (int i = 0; i < 4200; ++i) {
        // Each line is 255 digits plus a line feed, 256 bytes, so 4200 lines make 1,075,200 bytes.
        text += QString::number(i).rightJustified(255, '0') + "\n";
    }
    QGuiApplication::clipboard()->setText(text);
    MassFaxWindow window(records_->context, nullptr);
    window.show();
    Click(window, kAddFromClipboard);
    // Adding from the clipboard loads every line; the size check only comes at OK.
    QCOMPARE(Control<QTreeWidget>(window, kList)->topLevelItemCount(), 4200);
    MessageBoxCatcher box;
    Click(window, MassFaxWindow::kConfirmed);
    QVERIFY(box.answered());
    // OK shows language string 180, keeps the window open and records no numbers file.
    QCOMPARE(box.text(), ToQString(GetLangString(TheLanguageTable(), 180)));
    QVERIFY(window.isVisible());
    QVERIFY(records_->session.massFaxFile.empty());
}

void MassFaxWindowTest::undialableEntriesAreMarkedAndNamed_data() {
    QTest::addColumn<QString>("clipboard");
    QTest::addColumn<QList<int>>("marked"); // rows counted from 1
    QTest::addColumn<QStringList>("named");
    QTest::addColumn<int>("more"); // bad entries beyond those named
    QTest::newRow("letters among numbers")
        << "+1\nabc-not-a-number\n+49 (30) 12-3.4\nName\n12" << QList<int>{2, 4}
        << QStringList{"2: \"abc-not-a-number\"", "4: \"Name\""} << 0;
    QStringList named;
    QString text;
    QList<int> marked;
    // Twelve entries, all undialable: the message names the first ten and counts the other two.
    for (int i = 1; i <= 12; ++i) {
        text += QStringLiteral("n%1\n").arg(i);
        marked << i;
        if (i <= 10) {
            named << QStringLiteral("%1: \"n%1\"").arg(i);
        }
    }
    QTest::newRow("ten named, the rest counted") << text << marked << named << 2;
}

void MassFaxWindowTest::undialableEntriesAreMarkedAndNamed() {
    QFETCH(QString, clipboard);
    QFETCH(QList<int>, marked);
    QFETCH(QStringList, named);
    QFETCH(int, more);
    if (more > 0) {
        // The count line is language string 231 filled with the number of entries left unnamed.
        named << ToQString(GetLangString(TheLanguageTable(), 231, more));
    }
    QGuiApplication::clipboard()->setText(clipboard);
    MassFaxWindow window(records_->context, nullptr);
    window.show();
    // Lists load whatever they hold; OK is where the entries are judged.
    Click(window, kAddFromClipboard);
    auto* list = Control<QTreeWidget>(window, kList);
    // Item 0 is selected before OK; afterwards exactly the marked rows must be selected, so in the
    // first data row the "+1" selection is dropped.
    list->topLevelItem(0)->setSelected(true);
    MessageBoxCatcher box;
    Click(window, MassFaxWindow::kConfirmed);
    QVERIFY(box.answered());
    QCOMPARE(box.text(),
             (QStringList{ToQString(GetLangString(TheLanguageTable(), 230))} + named).join('\n'));
    QList<int> selected;
    for (int r = 0; r < list->topLevelItemCount(); ++r) {
        if (list->topLevelItem(r)->isSelected()) {
            selected << r + 1;
        }
    }
    QCOMPARE(selected, marked);
    QVERIFY(window.isVisible());
    QVERIFY(records_->session.massFaxFile.empty());
}

void MassFaxWindowTest::unwritableNumbersFileKeepsTheWindowOpen_data() {
    QTest::addColumn<bool>("folderInTheWay"); // else the file size limit stops the write
    QTest::newRow("folder in the way") << true;
    QTest::newRow("write fails") << false;
}

void MassFaxWindowTest::unwritableNumbersFileKeepsTheWindowOpen() {
    QFETCH(bool, folderInTheWay);
    QGuiApplication::clipboard()->setText(QStringLiteral("+15550001\n"));
    {
        // A first confirmed list gives a numbers file whose path the second window is expected to
        // reuse.
        MassFaxWindow first(records_->context, nullptr);
        Click(first, kAddFromClipboard);
        Click(first, MassFaxWindow::kConfirmed);
        QCOMPARE(first.result(), MassFaxWindow::kConfirmed);
    }
    const QString path = ToQString(records_->session.massFaxFile.view());
    QVERIFY(QFileInfo(path).isFile());
    // The private temporary folder may outlive this test: the folder goes in any case.
    const auto removeFolder = qScopeGuard([&] { QDir().rmdir(path); });
    if (folderInTheWay) {
        // A folder at the file's path makes the write fail with EISDIR.
        QVERIFY(QFile::remove(path));
        QVERIFY(QDir().mkdir(path));
    }
    QGuiApplication::clipboard()->setText(QStringLiteral("+15550002\n+15550003\n"));
    MassFaxWindow window(records_->context, nullptr);
    window.show();
    // In the folder case the earlier file is gone, so this window holds only the two new numbers;
    // otherwise it reloads +15550001 first.
    Click(window, kAddFromClipboard);

    struct rlimit old {};
    QCOMPARE(::getrlimit(RLIMIT_FSIZE, &old), 0);
    // With SIGXFSZ ignored, going past the file size limit fails the write with EFBIG instead of
    // ending the process.
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    if (!folderInTheWay) {
        struct rlimit small = old;
        // Four bytes is less than one number line, so the write cannot complete.
        small.rlim_cur = 4;
        QCOMPARE(::setrlimit(RLIMIT_FSIZE, &small), 0);
    }
    MessageBoxCatcher box;
    Click(window, MassFaxWindow::kConfirmed);
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previous);

    QVERIFY(box.answered());
    const char* cause = std::strerror(folderInTheWay ? EISDIR : EFBIG);
    // The message is language string 232 filled with the path and the system's text for the error.
    QCOMPARE(box.text(), ToQString(GetLangString(TheLanguageTable(), 232, FromQString(path),
                                                 Utf8ToUtf16(cause))));
    QVERIFY(window.isVisible());
    QCOMPARE(Rows(window), folderInTheWay ? QStringLiteral("1:+15550002 2:+15550003")
                                          : QStringLiteral("1:+15550001 2:+15550002 3:+15550003"));
    // No list is confirmed, and the earlier one cannot stand in for this one.
    QVERIFY(records_->session.massFaxFile.empty());
    // After the failure no usable file is left at the path: in one case a folder stands there, in
    // the other the partial file is gone.
    QVERIFY(!QFileInfo(path).isFile());
}

void MassFaxWindowTest::cancelWritesNothing() {
    QGuiApplication::clipboard()->setText(QStringLiteral("1"));
    MassFaxWindow window(records_->context, nullptr);
    Click(window, kAddFromClipboard);
    // Closing, even with a number listed, must leave session.massFaxFile empty.
    Click(window, MassFaxWindow::kClosed);
    QCOMPARE(window.result(), MassFaxWindow::kClosed);
    QVERIFY(records_->session.massFaxFile.empty());
}

void MassFaxWindowTest::withoutSessionBothEndAtOnce() {
    // Without a fax session each window's exec is expected to return kCancelled immediately; were
    // a window shown, exec would wait with nothing to answer it.
    records_->context.faxSession = nullptr;
    MassFaxWindow list(records_->context, nullptr);
    QCOMPARE(list.exec(), MassFaxWindow::kCancelled);
    CsvImportWindow import(records_->context, nullptr);
    QCOMPARE(import.exec(), CsvImportWindow::kCancelled);
}

QTEST_MAIN(MassFaxWindowTest)
#include "mass_fax_window_test.moc"
