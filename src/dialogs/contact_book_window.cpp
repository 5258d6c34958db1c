/*
 * Shows the contact book as rows of a four-column tree: number, name, and two icon columns that
 * edit or delete their row. Rows come from the settings file on load, from AddContactWindow
 * through the session's faxId and prebilling fields, or from a server sync that refills them
 * through WindowContactList. Any add, edit or delete enables Apply, and a successful save disables
 * it again. Send appends the checked numbers to the text the hand-off slot pointed at when the
 * window opened, then closes with kSent.
 */
#include "dialogs/contact_book_window.h"

#include "core/fax_session.h"
#include "dialogs/add_contact_window.h"
#include "dialogs/updating_window.h"
#include "platform/unicode.h"
#include "service/address_book.h"
#include "service/exchange_buffer.h"
#include "windowkit/control_accessibility.h"
#include "windowkit/dialog_builder.h"
#include "windowkit/dialog_resources.h"
#include "windowkit/dialog_text_apply.h"
#include "windowkit/program_icons.h"
#include "windowkit/qt_text.h"

#include <QAction>
#include <QHeaderView>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>

namespace lumi {

namespace {
namespace id {
constexpr int kList = 1076;
constexpr int kAddContact = 1077;
constexpr int kApply = 1078;
constexpr int kSync = 1079;
} // namespace id
constexpr int kTextSet = 7;
constexpr int kNumberHeader = 100;
constexpr int kNameHeader = 101;
constexpr int kEditHint = 150;
constexpr int kDeleteHint = 151;
constexpr int kNotSaved = 241;
constexpr int kYes = 243;
constexpr int kNo = 244;
constexpr int kReplaceBook = 345;
constexpr int kEditAction = 321;
constexpr int kDeleteAction = 306;
// Where "Add new contact" goes when it is shown: under a list made shorter by one button row, so
// that it covers neither the list nor "Sync contact book with server" (dialog units).
constexpr int kShortListHeight = 189;
constexpr int kShownAddY = 205;

// The list side of a sync: the window's rows.
class WindowContactList : public ContactList {
public:
    explicit WindowContactList(ContactBookWindow& window, QTreeWidget& list)
        : window_(window), list_(list) {}
    // removeAll clears the tree directly. appendContact ignores its index and appends through
    // PutContactRow with -1, so rows keep the order the sync gives them.
    void removeAll() override { list_.clear(); }
    void appendContact(int, std::u16string_view number, std::u16string_view name) override {
        window_.PutContactRow(number, name, -1);
    }

private:
    ContactBookWindow& window_;
    QTreeWidget& list_;
};

} // namespace

ContactBookWindow::ContactBookWindow(AppContext& context, QWidget* owner, ServiceEnvironment& env,
                                     LanguageTable& table)
    : QDialog(owner), context_(context), session_(context.faxSession), env_(env), table_(table) {
    // The advanced flag goes to BuildDialog and also decides below whether "Add new contact" is
    // moved into view.
    const bool advanced = session_ && session_->showAdvanced != 0;
    BuildDialog(*this, *DialogResource(resource::kContactBook), advanced);
    if (!session_) {
        return;
    }
    if (advanced) {
        const DialogUnits units = DialogBaseUnits(font());
        QWidget* add = Control(*this, id::kAddContact);
        // The list is shortened so that the button placed under it covers nothing.
        list()->setGeometry(units.toPixels(9, 13, 327, kShortListHeight));
        add->setGeometry(units.toPixels(9, kShownAddY, 166, 14));
    }
    LoadContactBook();
    // A sync takes the hand-off slot later; the text that Send fills is the one named now.
    if (auto* const* sink = std::get_if<std::u16string*>(&session_->handOff)) {
        sink_ = *sink;
    }
    // Apply starts disabled because the rows were just loaded from the file.
    enableApply(false);
    ApplyDialogTexts(*this, *session_, kTextSet, table_);
    NameControl(*this, id::kList, windowTitle());

    // itemClicked reports the column, which is what lets the two icon columns act like buttons.
    connect(list(), &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item, int column) {
        rowClicked(list()->indexOfTopLevelItem(item), column);
    });
    connect(Control<QPushButton>(*this, kSent), &QPushButton::clicked, this,
            [this] { CollectCheckedNumbers(); });
    connect(Control<QPushButton>(*this, id::kApply), &QPushButton::clicked, this,
            [this] { SaveContactBook(); });
    connect(Control<QPushButton>(*this, id::kSync), &QPushButton::clicked, this,
            [this] { sync(); });
    connect(Control<QPushButton>(*this, id::kAddContact), &QPushButton::clicked, this,
            [this] { addContact(); });
    connect(Control<QPushButton>(*this, kClosed), &QPushButton::clicked, this,
            [this] { done(kClosed); });

    // The marks' work by keyboard: F2 and Delete act on the current row, and the list's context
    // menu offers both.
    list()->setContextMenuPolicy(Qt::ActionsContextMenu);
    // Each action is added to the list with a widget-scoped shortcut, so F2 and Delete act only
    // while the list has focus. With no current item the row is −1 and nothing happens.
    const auto rowAction = [this](const char* name, int text, Qt::Key key,
                                  void (ContactBookWindow::*act)(int)) {
        auto* action = new QAction(ToQString(GetLangString(table_, text)), list());
        action->setObjectName(QString::fromLatin1(name));
        action->setShortcut(QKeySequence(key));
        action->setShortcutContext(Qt::WidgetShortcut);
        list()->addAction(action);
        connect(action, &QAction::triggered, this, [this, act] {
            const int row = list()->indexOfTopLevelItem(list()->currentItem());
            if (row >= 0) {
                (this->*act)(row);
            }
        });
    };
    rowAction("editContact", kEditAction, Qt::Key_F2, &ContactBookWindow::editRow);
    rowAction("deleteContact", kDeleteAction, Qt::Key_Delete, &ContactBookWindow::deleteRow);
}

int ContactBookWindow::exec() {
    if (!session_) {
        return kCancelled;
    }
    return QDialog::exec();
}

void ContactBookWindow::reject() {
    done(kCancelled);
}

QTreeWidget* ContactBookWindow::list() const {
    return Control<QTreeWidget>(*this, id::kList);
}

void ContactBookWindow::LoadContactBook() {
    QTreeWidget* view = list();
    view->setColumnCount(4);
    view->setHeaderLabels({ToQString(GetLangString(table_, kNumberHeader)),
                           ToQString(GetLangString(table_, kNameHeader)), QString(), QString()});
    // Two text columns of a third each; the two marks share what is left, less the frame and
    // room for a scroll bar.
    const int width = view->width();
    // Example: width 600, frame 1 and a 16-pixel scroll bar give 100 − 2 − 16 = 82. A list 120
    // wide would give 2, which is raised to the minimum of 16.
    const int marks = std::max(16, width / 6 - 2 * view->frameWidth() -
                                       style()->pixelMetric(QStyle::PM_ScrollBarExtent));
    QHeaderView* header = view->header();
    // Fixed, unmovable sections keep each column index at its meaning for rowClicked.
    header->setStretchLastSection(false);
    header->setSectionsMovable(false);
    header->resizeSection(kNumberColumn, width / 3);
    header->resizeSection(kNameColumn, width / 3);
    header->resizeSection(kEditColumn, marks);
    header->resizeSection(kDeleteColumn, marks);
    view->headerItem()->setIcon(kEditColumn, ContactEditIcon());
    view->headerItem()->setIcon(kDeleteColumn, ContactDeleteIcon());
    view->headerItem()->setToolTip(kEditColumn, ToQString(GetLangString(table_, kEditHint)));
    view->headerItem()->setToolTip(kDeleteColumn, ToQString(GetLangString(table_, kDeleteHint)));
    NameMarks(*view->headerItem());
    // Stored contacts are appended in file order.
    for (const Contact& c : ReadContactBook(context_.configPath.view())) {
        PutContactRow(c.number, c.name, -1);
    }
}

void ContactBookWindow::NameMarks(QTreeWidgetItem& item) const {
    // The pencil and the bin are pictures only; a screen reader reads what they do.
    item.setData(kEditColumn, Qt::AccessibleTextRole, ToQString(GetLangString(table_, kEditHint)));
    item.setData(kDeleteColumn, Qt::AccessibleTextRole,
                 ToQString(GetLangString(table_, kDeleteHint)));
}

void ContactBookWindow::PutContactRow(std::u16string_view number, std::u16string_view name,
                                      int row) {
    QTreeWidget* view = list();
    QTreeWidgetItem* item = nullptr;
    // A negative row appends a new item with a check box in the number column and both icons. Any
    // other row reuses that item, and a row past the end is ignored.
    if (row < 0) {
        item = new QTreeWidgetItem(view);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(kNumberColumn, Qt::Unchecked);
        item->setIcon(kEditColumn, ContactEditIcon());
        item->setIcon(kDeleteColumn, ContactDeleteIcon());
        item->setToolTip(kEditColumn, ToQString(GetLangString(table_, kEditHint)));
        item->setToolTip(kDeleteColumn, ToQString(GetLangString(table_, kDeleteHint)));
        NameMarks(*item);
    } else {
        item = view->topLevelItem(row);
        if (!item) {
            return;
        }
    }
    // Both texts are cut to kContactFieldWidth, so the list never holds more than a contact field
    // can take.
    item->setText(kNumberColumn, ToQString(BoundedText::Cut(number, kContactFieldWidth)));
    item->setText(kNameColumn, ToQString(BoundedText::Cut(name, kContactFieldWidth)));
}

// The rows in display order, as Apply writes them and as the sync check compares them.
std::vector<Contact> ContactBookWindow::listedContacts() const {
    std::vector<Contact> contacts;
    const QTreeWidget* view = list();
    for (int r = 0; r < view->topLevelItemCount(); ++r) {
        const QTreeWidgetItem* item = view->topLevelItem(r);
        contacts.push_back(
            Contact{FromQString(item->text(kNumberColumn)), FromQString(item->text(kNameColumn))});
    }
    return contacts;
}

void ContactBookWindow::CollectCheckedNumbers() {
    std::vector<std::u16string> numbers;
    const QTreeWidget* view = list();
    for (int r = 0; r < view->topLevelItemCount(); ++r) {
        const QTreeWidgetItem* item = view->topLevelItem(r);
        // Anything not unchecked counts, so a partially checked row is sent too.
        if (item->checkState(kNumberColumn) != Qt::Unchecked) {
            numbers.push_back(FromQString(item->text(kNumberColumn)));
        }
    }
    // Without a sink the numbers are dropped, but the window still ends with kSent.
    if (sink_) {
        *sink_ += ChosenNumbersText(numbers);
    }
    done(kSent);
}

void ContactBookWindow::SaveContactBook() {
    const ContactBookWrite written = ApplyContactBook(context_.configPath.view(), listedContacts());
    if (written.written) {
        enableApply(false);
        return;
    }
    // The list still holds what the file lacks: Apply stays to try again, and the user hears why.
    QMessageBox box(QMessageBox::Warning, windowTitle(),
                    ToQString(GetLangString(table_, kNotSaved, context_.configPath.view(),
                                            Utf8ToUtf16(written.cause))),
                    QMessageBox::Ok, this);
    box.setObjectName(QStringLiteral("contactBookNotSaved"));
    box.exec();
}

void ContactBookWindow::sync() {
    // The sync replaces the book: what the user added or changed since the last one would be gone.
    if (ContactBookChangedSinceSync(context_.configPath.view(), listedContacts())) {
        QMessageBox box(QMessageBox::Question, windowTitle(),
                        ToQString(GetLangString(table_, kReplaceBook)),
                        QMessageBox::Yes | QMessageBox::No, this);
        box.setObjectName(QStringLiteral("replaceContactBook"));
        box.button(QMessageBox::Yes)->setText(ToQString(GetLangString(table_, kYes)));
        box.button(QMessageBox::No)->setText(ToQString(GetLangString(table_, kNo)));
        // No is both the default and the escape button, so Enter or Esc keeps the book.
        box.setDefaultButton(QMessageBox::No);
        box.setEscapeButton(QMessageBox::No);
        if (box.exec() != QMessageBox::Yes) {
            return;
        }
    }
    session_->handOff = static_cast<HandOffRoutine>(&RequestAddressBook);
    RunUpdatingWindow(context_, this, table_);
    // The adapter lets StoreAddressBook rebuild the rows from the reply bytes.
    WindowContactList rows(*this, *list());
    StoreAddressBook(&rows, &context_, env_.buffer->bytes());
}

void ContactBookWindow::addContact() {
    // Cleared before opening, so an empty faxId afterwards means the window was closed without
    // Add.
    session_->faxId.clear();
    session_->prebilling.clear();
    AddContactWindow(context_, this, table_).exec();
    // An empty number, whether from Close, Esc or an empty edit, adds no row.
    if (!session_->faxId.view().empty()) {
        PutContactRow(session_->faxId.view(), session_->prebilling.view(), -1);
        enableApply(true);
    }
}

void ContactBookWindow::editRow(int row) {
    const QTreeWidgetItem* item = list()->topLevelItem(row);
    // The row's texts travel in through the same session fields that carry the result back.
    session_->faxId = FromQString(item->text(kNumberColumn));
    session_->prebilling = FromQString(item->text(kNameColumn));
    AddContactWindow(context_, this, table_, AddContactWindow::Purpose::Edit).exec();
    if (!session_->faxId.view().empty()) {
        // The same row is rewritten in place rather than appended.
        PutContactRow(session_->faxId.view(), session_->prebilling.view(), row);
        enableApply(true);
    }
}

void ContactBookWindow::deleteRow(int row) {
    // takeTopLevelItem detaches the item and hands it back unowned, so it is deleted here.
    delete list()->takeTopLevelItem(row);
    enableApply(true);
}

void ContactBookWindow::rowClicked(int row, int column) {
    // A click that lands on no item gives −1.
    if (row < 0) {
        return;
    }
    // Clicks on the number or name column do nothing here.
    if (column == kDeleteColumn) {
        deleteRow(row);
    } else if (column == kEditColumn) {
        editRow(row);
    }
}

void ContactBookWindow::enableApply(bool enabled) {
    Control(*this, id::kApply)->setEnabled(enabled);
}

} // namespace lumi
