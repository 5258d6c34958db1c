/*
 * The mass fax list window. It builds its controls from a resource and fills the list from the
 * numbers file that the session's massFaxFile names. It then adds rows from the number edit, the
 * clipboard, the contact book or a file. Every source goes through addNumbers, which hands the
 * listed numbers to a list rule and appends rows only for the entries the rule added after them.
 * OK checks every number, encodes the list, writes it to a file and stores that path in the
 * session before ending. Child windows exchange text through the session's handOff slot, which is
 * set just before they run and emptied after.
 */
#include "dialogs/mass_fax_window.h"

#include "core/fax_session.h"
#include "dialogs/contact_book_window.h"
#include "dialogs/csv_import_window.h"
#include "platform/file_io.h"
#include "platform/known_folders.h"
#include "platform/unicode.h"
#include "windowkit/control_accessibility.h"
#include "windowkit/dialog_builder.h"
#include "windowkit/dialog_resources.h"
#include "windowkit/dialog_text_apply.h"
#include "windowkit/logo_banner.h"
#include "windowkit/program_icons.h"
#include "windowkit/qt_text.h"

#include <QClipboard>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>

namespace lumi {

namespace {
namespace id {
constexpr int kBanner = 1008;
constexpr int kNumber = 1072;
constexpr int kList = 1076;
constexpr int kAdd = 1077;
constexpr int kAddFromContactBook = 1081;
constexpr int kAddFromFile = 1082;
constexpr int kAddFromClipboard = 1083;
} // namespace id
constexpr int kTextSet = 9;
// String numbers in the language table for the column headers, the list's accessible name and the
// messages.
constexpr int kPositionHeader = 107;
constexpr int kNumberHeader = 100;
constexpr int kDeleteHeader = 106;
constexpr int kListName = 117;
constexpr int kListTooLarge = 180;
constexpr int kUndialableNumbers = 230;
constexpr int kMoreUndialable = 231;
constexpr int kNumbersFileUnwritable = 232;
constexpr int kFileTooLarge = 233;
// The undialable message names at most this many entries and only counts the rest.
constexpr int kShownUndialable = 10;
// Shown as it stands, not looked up in the language table.
constexpr char16_t kUnsupportedFormat[] = u"Unsupported file format";
} // namespace

// With 13 entries the text is the heading, 10 entry lines and one line that reports the remaining
// 3.
QString UndialableNumbersMessage(LanguageTable& table, const QStringList& entries) {
    QString text = ToQString(GetLangString(table, kUndialableNumbers));
    for (const QString& entry : entries.mid(0, kShownUndialable)) {
        text += QStringLiteral("\n") + entry;
    }
    if (entries.size() > kShownUndialable) {
        text += QStringLiteral("\n") +
                ToQString(GetLangString(table, kMoreUndialable, entries.size() - kShownUndialable));
    }
    return text;
}

// Nothing on cancel or an empty selection, otherwise the first file selected.
std::optional<QString> ChooseNumbersFile(QWidget& owner, const QString& startFolder) {
    QFileDialog dialog(&owner, QString(), startFolder, QStringLiteral("Text files (*.csv *.txt)"));
    dialog.setObjectName(QStringLiteral("chooseNumbersFile"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return dialog.selectedFiles().front();
}

// The controls are built before the session check, so a window without a session is complete but
// exec() never shows it.
MassFaxWindow::MassFaxWindow(AppContext& context, QWidget* owner, NumbersFileChooser chooseFile,
                             LanguageTable& table)
    : QDialog(owner), context_(context), session_(context.faxSession),
      chooseFile_(std::move(chooseFile)), table_(table) {
    BuildDialog(*this, *DialogResource(resource::kMassFax));
    if (!session_) {
        return;
    }
    Control<LogoBanner>(*this, id::kBanner)->setSession(session_);
    Control<QLineEdit>(*this, id::kNumber)->setMaxLength(static_cast<int>(kNumberWidth - 1));
    SetUpMassFaxList();
    ApplyDialogTexts(*this, *session_, kTextSet, table_);
    NameControl(*this, id::kList, ToQString(GetLangString(table_, kListName)));

    // Only a click in the delete column removes a row; clicks in the other columns do nothing.
    connect(list(), &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item, int column) {
        if (column == kDeleteColumn) {
            deleteRow(list()->indexOfTopLevelItem(item));
        }
    });
    connect(Control<QPushButton>(*this, id::kAdd), &QPushButton::clicked, this,
            [this] { AddTypedNumber(); });
    connect(Control<QPushButton>(*this, id::kAddFromContactBook), &QPushButton::clicked, this,
            [this] { AddNumbersFromContactBook(); });
    connect(Control<QPushButton>(*this, id::kAddFromClipboard), &QPushButton::clicked, this,
            [this] { AddNumbersFromClipboard(); });
    connect(Control<QPushButton>(*this, id::kAddFromFile), &QPushButton::clicked, this,
            [this] { AddNumbersFromFile(); });
    // The OK and Cancel buttons carry the ids of the results they end with. OK ends the window
    // only when WriteNumbersFile succeeds.
    connect(Control<QPushButton>(*this, kConfirmed), &QPushButton::clicked, this,
            [this] { WriteNumbersFile(); });
    connect(Control<QPushButton>(*this, kClosed), &QPushButton::clicked, this,
            [this] { done(kClosed); });
}

int MassFaxWindow::exec() {
    if (!session_) {
        return kCancelled;
    }
    return QDialog::exec();
}

// Esc and the title bar's close end with kCancelled (2), while the Cancel button ends with kClosed
// (1029).
void MassFaxWindow::reject() {
    done(kCancelled);
}

QTreeWidget* MassFaxWindow::list() const {
    return Control<QTreeWidget>(*this, id::kList);
}

void MassFaxWindow::SetUpMassFaxList() {
    QTreeWidget* view = list();
    view->setColumnCount(3);
    view->setHeaderLabels({ToQString(GetLangString(table_, kPositionHeader)),
                           ToQString(GetLangString(table_, kNumberHeader)),
                           ToQString(GetLangString(table_, kDeleteHeader))});
    // Half the width for the number, a quarter each for position and mark less the frame and
    // room for a scroll bar.
    const int width = view->width();
    // With a 400-pixel view, a 1-pixel frame and a 16-pixel scroll bar: 400/4 - 1 - 16 = 83 for
    // position and mark, 200 for the number; never less than 16.
    const int side = std::max(16, width / 4 - view->frameWidth() -
                                      style()->pixelMetric(QStyle::PM_ScrollBarExtent));
    QHeaderView* header = view->header();
    header->setStretchLastSection(false);
    header->setSectionsMovable(false);
    header->resizeSection(kPositionColumn, side);
    header->resizeSection(kNumberColumn, width / 2);
    header->resizeSection(kDeleteColumn, side);
    const QString numbersFile = ToQString(session_->massFaxFile.view());
    // A named file that no longer exists leaves the list empty instead of opening the chooser.
    if (!numbersFile.isEmpty() && QFileInfo(numbersFile).isFile()) {
        AddNumbersFromFile(numbersFile);
    }
}

NumberList MassFaxWindow::listedNumbers() const {
    NumberList numbers;
    const QTreeWidget* view = list();
    // Row order is list order, so an index into the result is also a row index
    // (markUndialableNumbers relies on this).
    for (int r = 0; r < view->topLevelItemCount(); ++r) {
        numbers.push_back(FromQString(view->topLevelItem(r)->text(kNumberColumn)));
    }
    return numbers;
}

// Runs one of the list rules over the numbers listed and appends a row for each number it added.
void MassFaxWindow::addNumbers(const std::function<void(NumberList&)>& add) {
    // With 3 rows and a rule that appends 2 numbers, rows 4 and 5 are made, numbered "4" and "5".
    // Entries at earlier indices get no new row.
    NumberList numbers = listedNumbers();
    const std::size_t before = numbers.size();
    add(numbers);
    QTreeWidget* view = list();
    for (std::size_t n = before; n < numbers.size(); ++n) {
        auto* item = new QTreeWidgetItem(view);
        item->setText(kPositionColumn, QString::number(n + 1));
        item->setText(kNumberColumn, ToQString(numbers[n]));
        item->setIcon(kDeleteColumn, ContactDeleteIcon());
        // The bin is a picture only; a screen reader reads what it does.
        item->setData(kDeleteColumn, Qt::AccessibleTextRole,
                      ToQString(GetLangString(table_, kDeleteHeader)));
    }
}

void MassFaxWindow::deleteRow(int row) {
    QTreeWidget* view = list();
    if (row < 0 || row >= view->topLevelItemCount()) {
        return;
    }
    delete view->takeTopLevelItem(row);
    // Only rows from the deleted one down are renumbered: deleting the second of four rows makes
    // the old third and fourth "2" and "3".
    for (int r = row; r < view->topLevelItemCount(); ++r) {
        view->topLevelItem(r)->setText(kPositionColumn, QString::number(r + 1));
    }
}

void MassFaxWindow::AddTypedNumber() {
    const std::u16string typed = FromQString(Control<QLineEdit>(*this, id::kNumber)->text());
    // The edit keeps its text after the add.
    addNumbers([&](NumberList& numbers) { AddNumber(numbers, typed); });
}

void MassFaxWindow::AddNumbersFromClipboard() {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (!data || !data->hasText()) {
        return;
    }
    const std::u16string text = FromQString(data->text());
    // Clipboard text is split like a line-list file, with ',' as the separator.
    addNumbers([&](NumberList& numbers) { AddNumbersFromText(numbers, text, 0, u','); });
}

void MassFaxWindow::AddNumbersFromContactBook() {
    std::u16string chosen;
    // handOff points at the local string only while the contact book runs. Resetting it afterwards
    // leaves the session no pointer to it once this method returns.
    session_->handOff = &chosen;
    ContactBookWindow(context_, this).exec();
    session_->handOff = std::monostate{};
    addNumbers([&](NumberList& numbers) { AddNumbersFromText(numbers, chosen, 0, u','); });
}

void MassFaxWindow::AddNumbersFromFile(const QString& given) {
    QString path = given;
    // A path that is not an existing file falls back to the chooser; with no chooser, nothing is
    // added.
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        const std::optional<QString> chosen =
            chooseFile_ ? chooseFile_(*this, ToQString(session_->lastMassFileDir.view()))
                        : std::nullopt;
        if (!chosen) {
            return;
        }
        path = *chosen;
        // The chooser opens in the folder of the file chosen last (kept with its trailing '/').
        const std::u16string chosenPath = FromQString(path);
        // Only paths shorter than kPathWidth are kept. "/home/u/list.csv" keeps "/home/u/"; a path
        // without '/' gives npos + 1 == 0, an empty folder.
        if (chosenPath.size() < kPathWidth) {
            session_->lastMassFileDir = chosenPath.substr(0, chosenPath.rfind(u'/') + 1);
        }
    }
    // The path goes to the reader as UTF-8 bytes.
    const NumbersSource source = ReadNumbersSource(path.toStdString());
    if (source.status == NumbersSource::Status::Unreadable) {
        // An unreadable file is dropped without a message.
        return;
    }
    if (source.status == NumbersSource::Status::TooLarge) {
        showMessage("fileTooLargeMessage",
                    ToQString(GetLangString(table_, kFileTooLarge, FromQString(path),
                                            static_cast<int>(kNumbersSourceLimit >> 20))));
        return;
    }
    if (source.status == NumbersSource::Status::Unsupported) {
        QMessageBox box(QMessageBox::NoIcon, QString(), ToQString(kUnsupportedFormat),
                        QMessageBox::Ok, this);
        box.setObjectName(QStringLiteral("unsupportedMessage"));
        box.exec();
        return;
    }
    // A plain list of lines is added straight away. Other sources go through the CSV import
    // window, which picks the field.
    if (source.lineList) {
        addNumbers([&](NumberList& numbers) { AddNumbersFromText(numbers, source.text, 0, u','); });
        return;
    }
    // The import window reads the file's text through handOff for as long as it runs.
    session_->handOff = &source.text;
    CsvImportWindow import(context_, this, table_);
    const int result = import.exec();
    session_->handOff = std::monostate{};
    const std::optional<int> field = import.ChosenCsvField();
    // A cancelled import or one with no field chosen adds nothing.
    if (result != CsvImportWindow::kAccepted || !field) {
        return;
    }
    // The delimiter is read from the session only after the import window has closed.
    const char16_t delimiter = CsvDelimiterOf(session_->delimiter.view());
    addNumbers(
        [&](NumberList& numbers) { AddNumbersFromCsv(numbers, source.text, *field, delimiter); });
}

void MassFaxWindow::showMessage(const char* objectName, const QString& text) {
    QMessageBox box(QMessageBox::Warning, windowTitle(), text, QMessageBox::Ok, this);
    box.setObjectName(QString::fromLatin1(objectName));
    box.exec();
}

// Selects the rows whose numbers cannot be fax numbers, and only those, and names them; false when
// there were any.
bool MassFaxWindow::markUndialableNumbers(const NumberList& numbers) {
    const std::vector<std::size_t> bad = UndialableNumbers(numbers);
    if (bad.empty()) {
        return true;
    }
    QTreeWidget* view = list();
    // The old selection is cleared so that only the bad rows end up selected.
    view->clearSelection();
    QStringList entries;
    for (std::size_t row : bad) {
        QTreeWidgetItem* item = view->topLevelItem(static_cast<int>(row));
        item->setSelected(true);
        entries << item->text(kPositionColumn) + QStringLiteral(": \"") +
                       item->text(kNumberColumn) + QStringLiteral("\"");
    }
    // The view scrolls to the first bad row, which is the one UndialableNumbers lists first.
    view->scrollToItem(view->topLevelItem(static_cast<int>(bad.front())));
    showMessage("undialableNumbersMessage", UndialableNumbersMessage(table_, entries));
    return false;
}

void MassFaxWindow::WriteNumbersFile() {
    const NumberList numbers = listedNumbers();
    if (!markUndialableNumbers(numbers)) {
        return;
    }
    // Nothing is written until every number has passed the check.
    const std::optional<std::string> bytes = NumbersFileBytes(numbers);
    if (!bytes) {
        // The list stays for the user to shorten.
        showMessage("listTooLargeMessage", ToQString(GetLangString(table_, kListTooLarge)));
        return;
    }
    // Until this list is written, no list is confirmed: an earlier one must not go in its place.
    session_->massFaxFile.clear();
    // When there is no path, the write counts as failed and the temp-folder problem becomes the
    // cause.
    const std::optional<std::string> path = NumbersFilePath();
    const NumbersFileWrite write = path ? lumi::WriteNumbersFile(*path, *bytes)
                                        : NumbersFileWrite{false, FindTempFolder().problem};
    if (!write) {
        // A failure without a path names the file by a fixed name instead.
        const std::u16string named = path ? Utf8ToUtf16(*path) : u"mass_fax.txt";
        showMessage("numbersFileMessage",
                    ToQString(GetLangString(table_, kNumbersFileUnwritable, named,
                                            Utf8ToUtf16(write.cause))));
        return;
    }
    // massFaxFile names the file only after it has been written, so a failed write leaves it
    // empty.
    session_->massFaxFile = Utf8ToUtf16(*path);
    done(kConfirmed);
}

} // namespace lumi
