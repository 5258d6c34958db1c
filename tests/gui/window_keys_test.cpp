/*
 * Checks keyboard handling in the program's windows with Qt Test: unique Alt mnemonics in three
 * languages, Tab order, Enter in the main window, and the drawn focus of the contact-book button.
 * open() builds a window by name on the GuiRecords context. For the main window it passes service
 * callbacks that only append an id to pressed_, so a test can see which button fired without
 * opening anything. init gives each test fresh records, a temporary folder and a service
 * environment. cleanup releases them in order and loads English again, so a language row cannot
 * leak into the next test.
 */
#include "cover/cover_choice.h"
#include "cover/cover_fields.h"
#include "dialogs/account_window.h"
#include "dialogs/add_contact_window.h"
#include "dialogs/contact_book_window.h"
#include "dialogs/cover_page_window.h"
#include "dialogs/credentials_dialog.h"
#include "dialogs/csv_import_window.h"
#include "dialogs/main_window.h"
#include "dialogs/mass_fax_window.h"
#include "dialogs/options_window.h"
#include "dialogs/preview_window.h"
#include "dialogs/sent_faxes_window.h"
#include "gui_records.h"
#include "journal/sent_fax_journal.h"
#include "platform/unicode.h"
#include "service/exchange_buffer.h"
#include "service/pauser.h"
#include "service/service_environment.h"
#include "windowkit/dialog_builder.h"

#include <QAbstractButton>
#include <QApplication>
#include <QImage>
#include <QKeySequence>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace lumi;
using lumi::test::GuiRecords;

namespace {

// Loads a language from the resource folder's lang.ini into the program-wide table; tests wrap it
// in QVERIFY, so a failed load stops the row.
bool UseLanguage(const QString& code) {
    return LoadLanguage(TheLanguageTable(),
                        Utf8ToUtf16(std::string(LUMIDESK_RESOURCES_DIR) + "/lang.ini"),
                        code.toStdU16String());
}

// The name a failing row gives a control: its id, or its caption where it has none.
QString Named(const QWidget& control) {
    // Buttons without an object name are reported by their caption instead.
    return control.objectName().isEmpty() ? control.property("text").toString()
                                          : control.objectName();
}

} // namespace

// Every window of the program as it opens, for the keys: each with every control it can show.
class WindowKeysTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void everyButtonHasAMnemonicOfItsOwn_data();
    void everyButtonHasAMnemonicOfItsOwn();
    void tabFollowsTheReadingOrder_data();
    void tabFollowsTheReadingOrder();
    void enterPressesTheFocusedButton_data();
    void enterPressesTheFocusedButton();
    void contactBookButtonShowsItsFocus();

private:
    // Returns null for an unknown name, or when the account service or the journal cannot be
    // opened; every caller checks it with QVERIFY.
    std::unique_ptr<QWidget> open(const QString& window);

    std::unique_ptr<GuiRecords> records_;
    std::unique_ptr<test::TestServiceProcess> service_;
    // Each callback appends the object name of the button that fired, so comparisons use the same
    // ids as the Tab order.
    QStringList pressed_; // the windows the main window's buttons would open
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<SentFaxJournal> journal_;
    ExchangeBuffer buffer_;
    SteadyPauser pauser_;
    ServiceEnvironment env_;
    cover::CoverChoice choice_;
    // Header-only CSV text given to the import window through the session's hand-off pointer; as a
    // member it outlives the window.
    const std::u16string csv_ = u"Name,Fax\n";
};

void WindowKeysTest::initTestCase() {
    test::ClearProxyEnvironment();
}

void WindowKeysTest::init() {
    records_ = std::make_unique<GuiRecords>();
    pressed_.clear();
    dir_ = std::make_unique<QTemporaryDir>();
    // Rebuilt each test from pointers to the members buffer_ and pauser_ and to the program-wide
    // language table.
    env_ = ServiceEnvironment{&buffer_, &TheLanguageTable(), TransportLimits{10, 10}, &pauser_};
    FaxSession& s = records_->session;
    s.jobFilePath = u"/var/spool/lumidesk/1000/Letter__ps__1";
    s.documentPath = u"/home/u/tosend-7_res__1.tif";
    // Makes windows show their advanced controls too, so the checks cover every control a window
    // can show.
    s.showAdvanced = 1;
}

void WindowKeysTest::cleanup() {
    // Drops the hand-off pointer to csv_ before anything else. The journal, then the service
    // connected to the session, go before the records that own that session.
    records_->session.handOff = std::monostate{};
    journal_.reset();
    service_.reset();
    records_.reset();
    // Puts English back whichever language the last row loaded; this fails the test if lang.ini
    // cannot be read.
    QVERIFY(UseLanguage(QStringLiteral("en")));
}

std::unique_ptr<QWidget> WindowKeysTest::open(const QString& window) {
    AppContext& context = records_->context;
    if (window == u"main") {
        MainWindowServices services;
        services.openContactBook = [this](QWidget&) {
            pressed_ << QStringLiteral("1069");
        };
        services.openSentFaxes = [this](QWidget&) {
            pressed_ << QStringLiteral("sentFaxes");
        };
        services.openOptions = [this](QWidget&) {
            pressed_ << QStringLiteral("1016");
        };
        services.openFaxSending = [this](QWidget&) {
            pressed_ << QStringLiteral("1");
            // Returns 2 to the main window as the result of the sending step.
            return 2;
        };
        services.makeCoverDocument = [](QWidget&, const QStringList&) {
            return std::optional<std::u16string>();
        };
        auto main = std::make_unique<MainWindow>(context, services);
        main->presetNumbers({u"+15550001"}); // so that Send stays enabled
        return main;
    }
    if (window == u"credentials") {
        return std::make_unique<CredentialsDialog>(context, nullptr);
    }
    if (window == u"options") {
        OptionsServices services;
        services.openSentFaxes = [] {
        };
        services.openAccountManagement = [] {
        };
        return std::make_unique<OptionsWindow>(context, services, nullptr);
    }
    if (window == u"account") {
        // Its texts come with the account's settings from the service.
        service_ = std::make_unique<test::TestServiceProcess>(records_->home.root() + "/service",
                                                              test::DefaultState());
        // A service that did not start yields null, so the row fails at its QVERIFY rather than on
        // a missing window.
        if (!service_->running()) {
            return nullptr;
        }
        test::UseTestService(records_->session, *service_);
        auto account = std::make_unique<AccountWindow>(context, nullptr);
        // The window's texts exist only once its preferences are fetched from the service; if
        // fetching fails, the window is discarded and null returned.
        return account->fetchPreferences() ? std::move(account) : nullptr;
    }
    if (window == u"contact book") {
        return std::make_unique<ContactBookWindow>(context, nullptr, env_);
    }
    if (window == u"add contact") {
        return std::make_unique<AddContactWindow>(context, nullptr);
    }
    if (window == u"mass fax") {
        return std::make_unique<MassFaxWindow>(context, nullptr, NumbersFileChooser{});
    }
    if (window == u"csv import") {
        // The import window reads its input through the session's hand-off routine, here pointing
        // at the member csv_.
        records_->session.handOff = &csv_;
        return std::make_unique<CsvImportWindow>(context, nullptr);
    }
    if (window == u"sent faxes") {
        JournalProblem problem;
        // Kept in a member because the window takes the journal by reference and must not outlive
        // it.
        journal_ = OpenSentFaxJournal(
            dir_->filePath(QStringLiteral("journal.sqlite3")).toStdString(), &problem);
        return journal_ ? std::make_unique<SentFaxesWindow>(*journal_, nullptr) : nullptr;
    }
    if (window == u"cover page") {
        return std::make_unique<CoverPageWindow>(choice_, QList<cover::Recipient>{}, 1);
    }
    if (window == u"preview") {
        // The TIFF name lies in the empty temporary folder and is never written.
        return std::make_unique<PreviewWindow>(nullptr, dir_->filePath(QStringLiteral("no.tif")));
    }
    return nullptr;
}

void WindowKeysTest::everyButtonHasAMnemonicOfItsOwn_data() {
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("language");
    // Eleven windows times three languages give 33 rows, named like "main, de".
    for (const char* window :
         {"main", "credentials", "options", "account", "contact book", "add contact", "mass fax",
          "csv import", "sent faxes", "cover page", "preview"}) {
        for (const char* language : {"en", "de", "ru"}) {
            QTest::addRow("%s, %s", window, language)
                << QString::fromLatin1(window) << QString::fromLatin1(language);
        }
    }
}

// Alt and a letter press every button and tick of a window, in every language, and no letter
// stands for two of them. The account window's choices are values (ON, OFF, PDF, TIFF) in pairs,
// reached with Tab and the arrow keys.
void WindowKeysTest::everyButtonHasAMnemonicOfItsOwn() {
    QFETCH(QString, window);
    QFETCH(QString, language);
    QVERIFY(UseLanguage(language));
    const std::unique_ptr<QWidget> shown = open(window);
    QVERIFY(shown);
    QStringList faults;
    QMap<QKeySequence, QString> taken;
    // findChildren searches every level. Only buttons whose parent is the window itself are
    // checked; buttons with no text are skipped, as are the account window's radio choices.
    for (QAbstractButton* button : shown->findChildren<QAbstractButton*>()) {
        const bool choice = window == u"account" && qobject_cast<QRadioButton*>(button);
        if (button->text().isEmpty() || choice || !button->parentWidget()->isWindow()) {
            continue;
        }
        // QKeySequence::mnemonic reads the letter after '&' in the caption as Alt plus that
        // letter, and gives an empty sequence when there is none.
        const QKeySequence key = QKeySequence::mnemonic(button->text());
        if (key.isEmpty()) {
            faults << QStringLiteral("%1 \"%2\" has none").arg(Named(*button), button->text());
        } else if (taken.contains(key)) {
            faults << QStringLiteral("%1 \"%2\" shares %3 with %4")
                          .arg(Named(*button), button->text(), key.toString(), taken[key]);
        } else {
            taken.insert(key, Named(*button));
        }
    }
    // Problems are gathered first, so one failing row lists every button at once.
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("; "))));
}

void WindowKeysTest::tabFollowsTheReadingOrder_data() {
    QTest::addColumn<QString>("window");
    QTest::addColumn<QStringList>("order");
    // Disabled controls (the mass-fax list, the cover's Edit) are passed over.
    QTest::newRow("main") << "main"
                          << QStringList{"1069", "1001",      "1002", "1003", "1079", "1230",
                                         "1012", "1093",      "1068", "1018", "1094", "1016",
                                         "1022", "sentFaxes", "1",    "2"};
    QTest::newRow("options") << "options"
                             << QStringList{"1006", "1007", "1005", "1023",      "1028",
                                            "1019", "1026", "1054", "sentFaxes", "1029"};
}

// Tab walks a window's controls as they are read: row by row, each group before the next.
void WindowKeysTest::tabFollowsTheReadingOrder() {
    QFETCH(QString, window);
    QFETCH(QStringList, order);
    const std::unique_ptr<QWidget> shown = open(window);
    QVERIFY(shown);
    shown->show();
    QVERIFY(QTest::qWaitForWindowActive(shown.get()));
    // The walk starts wherever the window puts focus when it becomes active, not at the first
    // expected control.
    QWidget* first = QApplication::focusWidget();
    QVERIFY(first);
    QStringList walked;
    QWidget* at = first;
    // Stops on a return to the first control, on lost focus, or after 100 steps, so a cycle that
    // never comes back cannot hang the test.
    do {
        walked << at->objectName();
        QTest::keyClick(at, Qt::Key_Tab);
        at = QApplication::focusWidget();
    } while (at && at != first && walked.size() < 100);
    // Rotates the walk to begin at the expected first control, e.g. walked b c a with order a b c
    // becomes a b c. The whole list is then compared, so an extra or missing stop also fails.
    const auto start = walked.indexOf(order.first());
    QVERIFY2(start >= 0, qPrintable(walked.join(u' ')));
    const QStringList fromStart = walked.mid(start) + walked.mid(0, start);
    QVERIFY2(fromStart == order, qPrintable(fromStart.join(u' ')));
}

void WindowKeysTest::enterPressesTheFocusedButton_data() {
    QTest::addColumn<QString>("focus");
    QTest::addColumn<QStringList>("pressed");
    QTest::newRow("in a number: Send") << "1001" << QStringList{"1"};
    QTest::newRow("on Options") << "1016" << QStringList{"1016"};
    QTest::newRow("on Sent faxes") << "sentFaxes" << QStringList{"sentFaxes"};
    QTest::newRow("on the contact book") << "1069" << QStringList{"1069"};
}

// In the main window Enter presses the button the focus is on, and Send from anywhere else.
void WindowKeysTest::enterPressesTheFocusedButton() {
    QFETCH(QString, focus);
    QFETCH(QStringList, pressed);
    const std::unique_ptr<QWidget> shown = open(QStringLiteral("main"));
    QVERIFY(shown);
    shown->show();
    QVERIFY(QTest::qWaitForWindowActive(shown.get()));
    auto* control = shown->findChild<QWidget*>(focus);
    QVERIFY(control);
    // TabFocusReason makes the control behave as if reached with the keyboard.
    control->setFocus(Qt::TabFocusReason);
    QTest::keyClick(control, Qt::Key_Return);
    // Exactly one id must be recorded: the focused button's, or "1" for Send when focus is in the
    // number field 1001.
    QCOMPARE(pressed_, pressed);
}

// Tab reaches the contact book's icon button, and the button shows that it has the focus.
void WindowKeysTest::contactBookButtonShowsItsFocus() {
    const std::unique_ptr<QWidget> shown = open(QStringLiteral("main"));
    QVERIFY(shown);
    shown->show();
    QVERIFY(QTest::qWaitForWindowActive(shown.get()));
    auto* book = Control<QPushButton>(*shown, 1069);
    // Captured before the button has focus, as the picture to compare against.
    const QImage unfocused = book->grab().toImage();
    auto* first = Control<QLineEdit>(*shown, 1001);
    first->setFocus(Qt::TabFocusReason);
    // Shift+Tab from the first number field must land on the contact-book button, which comes just
    // before it in the Tab order.
    QTest::keyClick(first, Qt::Key_Backtab);
    QCOMPARE(QApplication::focusWidget(), book);
    // Any change in the grabbed pixels counts as the button showing its focus.
    QVERIFY(book->grab().toImage() != unfocused);
}

QTEST_MAIN(WindowKeysTest)
#include "window_keys_test.moc"
