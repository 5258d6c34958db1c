/*
 * Checks what a screen reader is told about the program's windows. Each test function gets fresh
 * GuiRecords (session, context, temporary home) from init. open builds the requested window the
 * way the program does, starting a test service or journal when that window needs one, and cleanup
 * tears these down in order. The checks walk every focusable control for a non-blank name and an
 * operable role, compare exact names and roles of chosen controls by resource id, check the
 * contact book's row cells and the converting status line, and check that SpokenText drops
 * access-key marks.
 */
#include "core/language_table.h"
#include "dialogs/account_window.h"
#include "dialogs/add_contact_window.h"
#include "dialogs/contact_book_window.h"
#include "dialogs/converting_window.h"
#include "dialogs/credentials_dialog.h"
#include "dialogs/csv_import_window.h"
#include "dialogs/main_window.h"
#include "dialogs/mass_fax_window.h"
#include "dialogs/options_window.h"
#include "dialogs/sent_faxes_window.h"
#include "gui_records.h"
#include "journal/sent_fax_journal.h"
#include "service/service_environment.h"
#include "windowkit/control_accessibility.h"
#include "windowkit/dialog_builder.h"

#include <QAccessible>
#include <QDialog>
#include <QTest>
#include <QTreeWidget>
#include <memory>

using namespace lumi;
using lumi::test::GuiRecords;

namespace {

// The windows as the program opens them, by the resource number of their layout.
enum Window {
    kMain = 104,
    kOptions = 106,
    kCredentials = 107,
    kAccount = 109,
    kAddContact = 111,
    kContactBook = 112,
    kMassFax = 113,
    kCsvImport = 114,
    kSentFaxes = 115,
};

// What a screen reader is told of a control: its role and its name.
struct Seen {
    // These defaults are what a control without an accessible interface reports, so such a control
    // fails both the name check and the role check.
    QAccessible::Role role = QAccessible::NoRole;
    QString name;
};

Seen SeenOf(QObject* object) {
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(object);
    if (!iface) {
        return {};
    }
    return {iface->role(), iface->text(QAccessible::Name)};
}

// Roles a control that takes the focus may have: something to operate, not a text to read.
bool Operable(QAccessible::Role role) {
    // Any other role seen on a focusable control, such as static text or a status bar, is reported
    // as wrong by the focus walk.
    switch (role) {
    case QAccessible::PushButton:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::EditableText:
    case QAccessible::ComboBox:
    case QAccessible::SpinBox:
    case QAccessible::List:
    case QAccessible::Table:
    case QAccessible::Tree:
    case QAccessible::Link:
    case QAccessible::ScrollBar:
        return true;
    default:
        return false;
    }
}

// QTest runs initTestCase once, and runs init and cleanup around every test function and every
// data row, so no window sees another's session or service.
class AccessibleNamesTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void everyFocusableControlIsNamed_data();
    void everyFocusableControlIsNamed();
    void controlIsNamed_data();
    void controlIsNamed();
    void contactBookMarksAreNamed();
    void statusLineIsReadAsAStatus();
    void accessKeyMarksAreNotSpoken_data();
    void accessKeyMarksAreNotSpoken();

private:
    // Returns nullptr when the window's service or journal cannot be set up, so the caller's
    // QVERIFY fails instead of crashing.
    std::unique_ptr<QWidget> open(int window);

    std::unique_ptr<GuiRecords> records_;
    std::unique_ptr<test::TestServiceProcess> service_;
    // Kept as a member because SentFaxesWindow takes the journal by reference and must not outlive
    // it.
    std::unique_ptr<SentFaxJournal> journal_;
    // A member so that the session's hand-off pointer to it stays valid while the CSV import
    // window exists.
    const std::u16string csv_ = u"Name,Fax\nFront desk,+15550100\n";
};

void AccessibleNamesTest::initTestCase() {
    // Runs once, before any test function.
    test::ClearProxyEnvironment();
}

void AccessibleNamesTest::init() {
    records_ = std::make_unique<GuiRecords>();
    FaxSession& s = records_->session;
    s.jobFilePath = u"/var/spool/lumidesk/1000/Letter__ps__1";
    s.documentPath = u"/home/u/tosend-7_res__1.tif";
    s.userName = u"tester@example.test";
    s.userPassword = u"secret-1";
    s.showAdvanced = 1;
}

void AccessibleNamesTest::cleanup() {
    // The hand-off may point at csv_, so it is cleared first. The service and the journal live
    // under the temporary home, so they are released before records_, which owns that home.
    records_->session.handOff = std::monostate{};
    service_.reset();
    journal_.reset();
    records_.reset();
}

std::unique_ptr<QWidget> AccessibleNamesTest::open(int window) {
    AppContext& context = records_->context;
    switch (window) {
    case kMain:
        return std::make_unique<MainWindow>(context, MainWindowServices{});
    case kOptions:
        return std::make_unique<OptionsWindow>(context, OptionsServices{}, nullptr);
    case kCredentials:
        return std::make_unique<CredentialsDialog>(context, nullptr);
    // The account window needs a running test service and a successful preferences fetch. Either
    // failure yields nullptr.
    case kAccount: {
        service_ = std::make_unique<test::TestServiceProcess>(records_->home.root() + "/service",
                                                              test::DefaultState());
        if (!service_->running()) {
            return nullptr;
        }
        test::UseTestService(records_->session, *service_);
        auto account = std::make_unique<AccountWindow>(context, nullptr, TheServiceEnvironment());
        if (!account->fetchPreferences()) {
            return nullptr;
        }
        return account;
    }
    case kAddContact:
        return std::make_unique<AddContactWindow>(context, nullptr);
    case kContactBook:
        return std::make_unique<ContactBookWindow>(context, nullptr, TheServiceEnvironment());
    case kMassFax:
        return std::make_unique<MassFaxWindow>(context, nullptr, NumbersFileChooser{});
    case kCsvImport:
        // Before the window is made, the hand-off points at the two-line text in csv_ (header
        // Name,Fax and one row).
        records_->session.handOff = &csv_;
        return std::make_unique<CsvImportWindow>(context, nullptr);
    case kSentFaxes:
        journal_ = OpenSentFaxJournal(records_->home.root() + "/journal.sqlite3", nullptr);
        if (!journal_) {
            return nullptr;
        }
        return std::make_unique<SentFaxesWindow>(*journal_, nullptr);
    }
    // A number that matches no window gives nullptr.
    return nullptr;
}

void AccessibleNamesTest::everyFocusableControlIsNamed_data() {
    QTest::addColumn<int>("window");
    QTest::newRow("main") << int{kMain};
    QTest::newRow("Options") << int{kOptions};
    QTest::newRow("credentials") << int{kCredentials};
    QTest::newRow("account") << int{kAccount};
    QTest::newRow("add contact") << int{kAddContact};
    QTest::newRow("contact book") << int{kContactBook};
    QTest::newRow("mass fax list") << int{kMassFax};
    QTest::newRow("CSV import") << int{kCsvImport};
    QTest::newRow("Sent faxes") << int{kSentFaxes};
}

// Skipped controls: those that never take focus, those hidden relative to the dialog, and those
// with a focus proxy, since the proxy is what takes the focus. Every failure is collected so one
// run reports all unnamed or wrongly roled controls together.
void AccessibleNamesTest::everyFocusableControlIsNamed() {
    QFETCH(int, window);
    std::unique_ptr<QWidget> dialog = open(window);
    QVERIFY(dialog);
    dialog->show();
    QStringList wrong;
    for (QWidget* control : dialog->findChildren<QWidget*>()) {
        if (control->focusPolicy() == Qt::NoFocus || !control->isVisibleTo(dialog.get()) ||
            control->focusProxy()) {
            continue;
        }
        const Seen seen = SeenOf(control);
        // The message names the control's class and object name, for example QLineEdit "number1".
        const QString where = QStringLiteral("%1 \"%2\"")
                                  .arg(control->metaObject()->className(), control->objectName());
        if (seen.name.trimmed().isEmpty()) {
            wrong << where + QStringLiteral(" has no name");
        }
        if (!Operable(seen.role)) {
            wrong << where + QStringLiteral(" has role %1").arg(seen.role);
        }
    }
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QStringLiteral("; "))));
}

// control is the resource id looked up with Control(). text chooses which accessible text is
// compared, Name unless a row says otherwise. Several rows check that a name is taken from a
// nearby label, above, before or on the same line.
void AccessibleNamesTest::controlIsNamed_data() {
    QTest::addColumn<int>("window");
    QTest::addColumn<int>("control");
    QTest::addColumn<int>("role");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("text"); // which text of the control
    using R = QAccessible::Role;
    // Role and text are stored as int because the data columns are declared as int.
    const auto row = [](const char* what, int window, int control, R role, const char* name,
                        QAccessible::Text text = QAccessible::Name) {
        QTest::newRow(what) << window << control << int{role} << QString::fromUtf8(name)
                            << int{text};
    };
    row("contact book button", kMain, 1069, QAccessible::PushButton, "Contact book");
    row("mass fax list button", kMain, 1071, QAccessible::PushButton, "Open the mass fax list");
    row("first number", kMain, 1001, QAccessible::EditableText, "Destination number 1");
    row("third number", kMain, 1003, QAccessible::EditableText, "Destination number 3");
    row("attempts, by the label before it", kMain, 1093, QAccessible::SpinBox, "Attempts:");
    row("sender identification", kMain, 1094, QAccessible::EditableText, "Sender identification");
    row("user name", kOptions, 1006, QAccessible::EditableText, "User name (e-mail)");
    row("password", kOptions, 1007, QAccessible::EditableText, "Password");
    // For this list the check is made on its description rather than its name.
    row("language list, what it chooses", kOptions, 1028, QAccessible::ComboBox,
        "Interface language", QAccessible::Description);
    row("sign-up link", kOptions, 1026, QAccessible::Link, "www.telvane.example");
    row("credentials user name, label above", kCredentials, 1006, QAccessible::EditableText,
        "User name:");
    row("credentials password, label above", kCredentials, 1007, QAccessible::EditableText,
        "Password:");
    row("account login, labels side by side", kAccount, 1006, QAccessible::EditableText,
        "E-mail (login)");
    row("account login confirmed", kAccount, 1055, QAccessible::EditableText,
        "Confirm e-mail (login)");
    row("account new password confirmed", kAccount, 1063, QAccessible::EditableText,
        "Confirm new password:");
    row("account fax header, label on its line", kAccount, 1067, QAccessible::EditableText,
        "Fax header:");
    row("contact name", kAddContact, 1006, QAccessible::EditableText, "Name (optional)");
    row("contact list", kContactBook, 1076, QAccessible::Tree, "Contact book");
    row("mass fax number", kMassFax, 1072, QAccessible::EditableText, "Destination number");
    row("mass fax list", kMassFax, 1076, QAccessible::Tree, "Numbers from the mass fax list");
    row("CSV fields, label above", kCsvImport, 1076, QAccessible::Tree,
        "Select the field that holds the fax number:");
    row("sent faxes", kSentFaxes, 1103, QAccessible::Tree, "Sent faxes");
    row("their recipients", kSentFaxes, 1104, QAccessible::Tree, "Recipients");
    row("CSV delimiter", kCsvImport, 1084, QAccessible::EditableText, "CSV delimiter:");
}

void AccessibleNamesTest::controlIsNamed() {
    QFETCH(int, window);
    QFETCH(int, control);
    QFETCH(int, role);
    QFETCH(QString, name);
    QFETCH(int, text);
    std::unique_ptr<QWidget> dialog = open(window);
    QVERIFY(dialog);
    // A null widget fails the row here, before the accessibility query.
    QWidget* widget = Control(*dialog, control);
    QVERIFY(widget);
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget);
    QVERIFY(iface);
    QCOMPARE(iface->text(static_cast<QAccessible::Text>(text)), name);
    QCOMPARE(int{iface->role()}, role);
}

// The window is opened with showAdvanced at 0. One contact is added through PutContactRow, and
// then row 0's edit and delete cells must carry their own names.
void AccessibleNamesTest::contactBookMarksAreNamed() {
    records_->session.showAdvanced = 0;
    std::unique_ptr<QWidget> dialog = open(kContactBook);
    QVERIFY(dialog);
    dialog->show();
    auto* list = Control<QTreeWidget>(*dialog, 1076);
    QVERIFY(list);
    auto* contacts = static_cast<ContactBookWindow*>(dialog.get());
    contacts->PutContactRow(u"+15550100", u"Front desk", -1);
    // The row's own cells as a screen reader reads the table (its header has the same names).
    QAccessibleInterface* table = QAccessible::queryAccessibleInterface(list);
    QVERIFY(table && table->tableInterface());
    list->doItemsLayout(); // the view lays out its rows lazily
    QCOMPARE(table->tableInterface()->rowCount(), 1);
    for (const auto& [column, name] :
         {std::pair{ContactBookWindow::kEditColumn, QStringLiteral("Edit this contact")},
          std::pair{ContactBookWindow::kDeleteColumn, QStringLiteral("Delete this contact")}}) {
        QAccessibleInterface* cell = table->tableInterface()->cellAt(0, column);
        QVERIFY(cell);
        QCOMPARE(cell->text(QAccessible::Name), name);
    }
}

// ConvertingWindow is built without the shared records. After ConversionStarted, control 1051 must
// read as a status bar with the waiting text, and control 1013 must be named like the window
// title.
void AccessibleNamesTest::statusLineIsReadAsAStatus() {
    ConvertingWindow window;
    QWidget* status = Control(window, 1051);
    QVERIFY(status);
    window.ConversionStarted();
    const Seen seen = SeenOf(status);
    QCOMPARE(int{seen.role}, int{QAccessible::StatusBar});
    QCOMPARE(seen.name, QStringLiteral("Converting your document into a fax, please wait…"));
    QCOMPARE(SeenOf(Control(window, 1013)).name, window.windowTitle());
}

// A single & before a letter disappears, && becomes one &, and a trailing & is dropped, leaving
// the space before it.
void AccessibleNamesTest::accessKeyMarksAreNotSpoken_data() {
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("spoken");
    QTest::newRow("a mark") << QStringLiteral("&Attempts:") << QStringLiteral("Attempts:");
    QTest::newRow("a mark inside")
        << QStringLiteral("CSV &delimiter:") << QStringLiteral("CSV delimiter:");
    QTest::newRow("a doubled one is an ampersand")
        << QStringLiteral("Terms && &prices") << QStringLiteral("Terms & prices");
    QTest::newRow("one at the end") << QStringLiteral("Fax &") << QStringLiteral("Fax ");
    QTest::newRow("none") << QStringLiteral("Recipients") << QStringLiteral("Recipients");
}

void AccessibleNamesTest::accessKeyMarksAreNotSpoken() {
    QFETCH(QString, caption);
    QFETCH(QString, spoken);
    QCOMPARE(SpokenText(caption), spoken);
}

} // namespace

// QTEST_MAIN creates the application and runs the private slots in order. Because the class is
// declared in this file with Q_OBJECT, the generated moc file must be included after it.
QTEST_MAIN(AccessibleNamesTest)
#include "accessible_names_test.moc"
