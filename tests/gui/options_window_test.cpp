/*
 * Drives the options window under Qt Test against a temporary home, a language table read from its
 * lang.ini and, for the connection checks, real test service processes, then asserts both what the
 * window shows and what it writes back into the shared FaxSession and AppContext. init rebuilds
 * the home, the service environment, the session and the context before every run, so each one
 * starts from the same old credentials, the default subscribe URL and dithering 1; cleanup drops
 * the home. Services() gives the window callbacks that only count conversion reruns and record
 * opened URLs, and single tests swap in or add callbacks to see when the window calls them.
 * Controls are reached by their numeric ids through Control and ReadControlText.
 */
#include "../service/test_service_process.h"
#include "../unit/temp_home.h"
#include "core/fax_session.h"
#include "core/settings_store.h"
#include "dialogs/options_window.h"
#include "platform/unicode.h"
#include "service/exchange_buffer.h"
#include "service/pauser.h"
#include "windowkit/dialog_builder.h"
#include "windowkit/link_label.h"
#include "windowkit/qt_text.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <memory>

using namespace lumi;
using namespace lumi::test;

namespace {

// Pauser that returns at once, ignoring both the duration and the flag, so any waiting the
// environment does through it costs no test time.
class NoPause : public Pauser {
public:
    void pause(int, const SharedFlag*) override {}
};

// Record texts as QString, so that a failed comparison shows both values.
QString Q(std::u16string_view text) {
    return ToQString(text);
}

// Collects every entry text of the language combo box (id 1028) in index order, so a whole list
// can be compared at once and a mismatch prints both lists; an empty box gives an empty list.
QStringList ListItems(const OptionsWindow& window) {
    QStringList items;
    const auto* list = Control<QComboBox>(window, 1028);
    for (int i = 0; i < list->count(); ++i) {
        items << list->itemText(i);
    }
    return items;
}

} // namespace

// Qt Test runs the private slots in declaration order and calls init before and cleanup after
// every run of a test function, so each data row gets a fresh fixture.
class OptionsWindowTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    // Runs first: the link colour is one value for the whole process.
    void linkTurnsVisitedAndStaysSoInLaterWindows();
    void linkIsReachedAndFollowedByKeyboard_data();
    void linkIsReachedAndFollowedByKeyboard();
    void connectionCheckReportsAndRestoresTheRecord_data();
    void connectionCheckReportsAndRestoresTheRecord();
    void leavingTakesOrDropsEditsAndLanguage_data();
    void leavingTakesOrDropsEditsAndLanguage();
    void currentLanguageIsSelectedByName_data();
    void currentLanguageIsSelectedByName();
    void conversionMethodIsStoredThenConvertedAgain_data();
    void conversionMethodIsStoredThenConvertedAgain();
    void accountManagementFollowsShowAdvanced_data();
    void accountManagementFollowsShowAdvanced();
    void withoutSessionEndsAtOnce();
    void emptyEditsSayWhatGoesIntoThem_data();
    void emptyEditsSayWhatGoesIntoThem();
    void checkWithoutCredentialsSaysSoWithoutTheService_data();
    void checkWithoutCredentialsSaysSoWithoutTheService();
    void startedWithoutDocumentSaysWhatLumideskIsFor_data();
    void startedWithoutDocumentSaysWhatLumideskIsFor();

private:
    OptionsServices Services();
    // The file name is appended to programFolder() as it stands, with no separator added.
    std::string Lang() const { return home_->programFolder() + "lang.ini"; }

    // Owned here and reset in cleanup, so every run writes into a new temporary directory.
    std::unique_ptr<TempHome> home_;
    // Loaded in init and loaded again with other languages by some tests; windows receive it by
    // reference, so it must outlive each window.
    LanguageTable table_;
    ExchangeBuffer buffer_;
    NoPause pauser_;
    // Holds pointers to buffer_, table_ and pauser_, which is why those members are declared
    // before it.
    ServiceEnvironment env_;
    // Read and written by the window through context_.faxSession, so the tests assert on it
    // directly after the window acts.
    FaxSession session_;
    AppContext context_;
    // Incremented by the default rerunConversion callback from Services().
    int reruns_ = 0;
    // Every URL the window asks to open, in order; the link tests expect exactly one entry.
    QList<QUrl> opened_;
    // Incremented only by the openAccountManagement callback that
    // accountManagementFollowsShowAdvanced installs.
    int accountRuns_ = 0;
};

void OptionsWindowTest::init() {
    // The home is made first, because Lang() builds its path from it and LoadLanguage reads that
    // file.
    home_ = std::make_unique<TempHome>();
    test::ClearProxyEnvironment();
    // On failure QVERIFY returns from init and the test run fails before any window is built.
    QVERIFY(LoadLanguage(table_, Utf8ToUtf16(Lang()), u"en"));
    env_ = ServiceEnvironment{&buffer_, &table_, TransportLimits{10, 10}, &pauser_};
    // Session and context are rebuilt whole, so edits that an earlier row made through the window
    // cannot leak into the next one.
    session_ = FaxSession();
    session_.userName = u"old@example.test";
    session_.userPassword = u"old-pass";
    session_.subscribeUrl = kDefaultSubscribeUrl;
    session_.scriptPath = u"scripts/fax_api/sendfax.php";
    session_.dithering = 1;
    context_ = AppContext();
    context_.languageFile = Utf8ToUtf16(Lang());
    context_.languageCode = u"en";
    // The window only reaches the session through this pointer; withoutSessionEndsAtOnce clears it
    // to test the missing case.
    context_.faxSession = &session_;
    reruns_ = 0;
    opened_.clear();
    accountRuns_ = 0;
}

void OptionsWindowTest::cleanup() {
    home_.reset();
}

// Builds a fresh OptionsServices on each call; the lambdas capture this, so they only write into
// the fixture's counters, and members not set here keep their defaults.
OptionsServices OptionsWindowTest::Services() {
    OptionsServices services;
    services.env = &env_;
    services.rerunConversion = [this] {
        ++reruns_;
    };
    services.openUrl = [this](const QUrl& url) {
        opened_ << url;
    };
    return services;
}

// The first window is checked for the unvisited colour, pointing-hand cursor and underline; one
// click must open the default subscribe URL once and switch to the visited colour.
void OptionsWindowTest::linkTurnsVisitedAndStaysSoInLaterWindows() {
    OptionsWindow first(context_, Services(), nullptr, table_);
    first.show();
    auto* link = Control<LinkLabel>(first, 1026);
    QCOMPARE(link->palette().color(QPalette::WindowText), kLinkColour);
    QCOMPARE(link->cursor().shape(), Qt::PointingHandCursor);
    QVERIFY(link->font().underline());

    QTest::mouseClick(link, Qt::LeftButton);
    QCOMPARE(opened_, QList<QUrl>{QUrl(ToQString(kDefaultSubscribeUrl))});
    QCOMPARE(link->palette().color(QPalette::WindowText), kVisitedLinkColour);
    first.reject();

    // Built only after the first window is rejected and never shown, so the visited colour must
    // come from state that outlives a single window.
    OptionsWindow second(context_, Services(), nullptr, table_);
    QCOMPARE(Control<LinkLabel>(second, 1026)->palette().color(QPalette::WindowText),
             kVisitedLinkColour);
}

// Keypad Enter is sent as Key_Enter with KeypadModifier, which is how Qt reports the keypad key,
// separately from the main Return key.
void OptionsWindowTest::linkIsReachedAndFollowedByKeyboard_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::newRow("Return") << int(Qt::Key_Return) << int(Qt::NoModifier);
    QTest::newRow("Enter of the keypad") << int(Qt::Key_Enter) << int(Qt::KeypadModifier);
    QTest::newRow("Space") << int(Qt::Key_Space) << int(Qt::NoModifier);
}

// Tab goes from the conversion methods to the link, and Enter or Space there opens it; the
// window stays open.
void OptionsWindowTest::linkIsReachedAndFollowedByKeyboard() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    OptionsWindow window(context_, Services(), nullptr, table_);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    auto* method = Control<QRadioButton>(window, 1020);
    // Focus is set on the radio button at 1020 with a tab reason, so the following Tab moves along
    // the real tab order to the next control.
    method->setFocus(Qt::TabFocusReason);
    QTest::keyClick(method, Qt::Key_Tab);
    auto* link = Control<LinkLabel>(window, 1026);
    QCOMPARE(QApplication::focusWidget(), link);
    // Key and modifiers are stored as int in the data table and converted back to Qt's types here.
    QTest::keyClick(link, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(opened_, QList<QUrl>{QUrl(ToQString(kDefaultSubscribeUrl))});
    QVERIFY(window.isVisible());
}

// expectedString and cause are ids in the language table; for a nonzero cause its string is
// formatted into the expected string, so the "nothing listening" row expects string 130 with
// string 132 filled in.
void OptionsWindowTest::connectionCheckReportsAndRestoresTheRecord_data() {
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("address");    // "service", "none" (unusable) or "closed"
    QTest::addColumn<QString>("authority");  // "service", "system" or "other"
    QTest::addColumn<int>("expectedString"); // 0: the fixed "OK"
    QTest::addColumn<int>("cause");          // put into the expected string; 0: none
    QTest::newRow("accepted") << "secret-1"
                              << "service"
                              << "service" << 0 << 0;
    QTest::newRow("wrong password") << "wrong"
                                    << "service"
                                    << "service" << 84 << 0;
    // Nothing can be sent: the earlier errorCode 0 must not read as a success.
    QTest::newRow("unusable address") << "secret-1"
                                      << "none"
                                      << "service" << 138 << 0;
    // No answer came, so nobody refused the credentials.
    QTest::newRow("nothing listening") << "secret-1"
                                       << "closed"
                                       << "service" << 130 << 132;
    QTest::newRow("untrusted by the system") << "secret-1"
                                             << "service"
                                             << "system" << 134 << 0;
    QTest::newRow("untrusted, other authority") << "secret-1"
                                                << "service"
                                                << "other" << 134 << 0;
}

void OptionsWindowTest::connectionCheckReportsAndRestoresTheRecord() {
    QFETCH(QString, password);
    QFETCH(QString, address);
    QFETCH(QString, authority);
    QFETCH(int, expectedString);
    QFETCH(int, cause);
    // Each row starts its own service under the temporary root; its server name and CA file are
    // the defaults, which the address and authority columns then replace.
    TestServiceProcess service(home_->root() + "/service", DefaultState());
    QVERIFY(service.running());
    session_.serverName = Utf8ToUtf16(service.serverName());
    if (address == "none") {
        session_.serverName = u"";
    } else if (address == "closed") {
        // A loopback address whose port comes from ClosedLoopbackPort, so a connection attempt
        // gets no answer from any service.
        session_.serverName = Utf8ToUtf16("127.0.0.1:" + std::to_string(ClosedLoopbackPort()));
    }
    session_.caFile = Utf8ToUtf16(service.caFile());
    // Declared outside the branch so that the second process, whose CA differs from the first
    // service's, keeps running until the check has finished.
    std::unique_ptr<TestServiceProcess> other;
    if (authority == "system") {
        session_.caFile = u"";
    } else if (authority == "other") {
        other = std::make_unique<TestServiceProcess>(home_->root() + "/other", DefaultState());
        QVERIFY(other->running());
        session_.caFile = Utf8ToUtf16(other->caFile());
    }
    // A document path, a number and errorCode are set before the check, so the asserts after it
    // can show that the check left them as they were.
    session_.documentPath = u"/home/user/tosend_res__3.tif";
    session_.numbers[0] = u"+4930123456";
    session_.errorCode = 0;

    OptionsWindow window(context_, Services(), nullptr, table_);
    window.show();
    Control<QLineEdit>(window, 1006)->setText(QStringLiteral("tester@example.test"));
    Control<QLineEdit>(window, 1007)->setText(password);
    // Clicking the check button (1023) starts the check; the asserts below expect the window
    // disabled with a busy cursor while it runs.
    Control<QPushButton>(window, 1023)->click();
    // The check runs beside the window, which takes no input meanwhile.
    QVERIFY(!window.isEnabled());
    QCOMPARE(window.cursor().shape(), Qt::BusyCursor);
    // Rejecting during the check is expected to do nothing: the window must still be visible
    // afterwards.
    window.reject();
    QVERIFY(window.isVisible());

    QMessageBox* box = nullptr;
    // Polls for up to 30000 ms until the result box with the object name checkResult appears as a
    // child of the window.
    QTRY_VERIFY_WITH_TIMEOUT(
        (box = window.findChild<QMessageBox*>(QStringLiteral("checkResult"))) != nullptr, 30000);
    QVERIFY(window.isEnabled());
    QCOMPARE(box->parentWidget(), &window);
    QCOMPARE(box->windowTitle(), QStringLiteral("Telvane Lumidesk"));
    QCOMPARE(box->standardButtons(), QMessageBox::Ok);
    // A zero expectedString means the literal "OK"; otherwise the text is built from the table
    // just as the rows describe, with the cause string as the argument.
    QCOMPARE(box->text(), expectedString ? ToQString(GetLangString(table_, expectedString,
                                                                   GetLangString(table_, cause)))
                                         : QStringLiteral("OK"));
    QCOMPARE(Q(session_.documentPath), QStringLiteral("/home/user/tosend_res__3.tif"));
    QCOMPARE(Q(session_.numbers[0]), QStringLiteral("+4930123456"));
    box->button(QMessageBox::Ok)->click();

    // The typed credentials were taken by the check; cancelling does not undo that.
    QTest::keyClick(&window, Qt::Key_Escape);
    QCOMPARE(window.result(), OptionsWindow::kCancelled);
    QCOMPARE(Q(session_.userName), QStringLiteral("tester@example.test"));
    QCOMPARE(Q(session_.userPassword), password);
}

// Close and Return both take the new credentials and "de"; only Escape brings back the old user
// name, password and "en". The save-password flag is 1 in every row.
void OptionsWindowTest::leavingTakesOrDropsEditsAndLanguage_data() {
    QTest::addColumn<int>("key"); // 0: a click on Close; else the key pressed in the password
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("userName");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("language");
    QTest::newRow("close") << 0 << OptionsWindow::kClosed << "new@example.test"
                           << "new-pass"
                           << "de";
    QTest::newRow("escape") << int(Qt::Key_Escape) << OptionsWindow::kCancelled
                            << "old@example.test"
                            << "old-pass"
                            << "en";
    QTest::newRow("enter presses OK")
        << int(Qt::Key_Return) << OptionsWindow::kClosed << "new@example.test"
        << "new-pass"
        << "de";
}

void OptionsWindowTest::leavingTakesOrDropsEditsAndLanguage() {
    QFETCH(int, key);
    QFETCH(int, result);
    QFETCH(QString, userName);
    QFETCH(QString, password);
    QFETCH(QString, language);
    OptionsWindow window(context_, Services(), nullptr, table_);
    window.show();
    auto* passwordEdit = Control<QLineEdit>(window, 1007);
    // Before any edit the window must show the session's credentials, with the password hidden by
    // echo mode.
    QCOMPARE(ReadControlText(window, 1006), QStringLiteral("old@example.test"));
    QCOMPARE(passwordEdit->text(), QStringLiteral("old-pass"));
    QCOMPARE(passwordEdit->echoMode(), QLineEdit::Password);
    // The languages in the order of the file's sections, the loaded one selected.
    QCOMPARE(ListItems(window), (QStringList{"English", "Deutsch", "Русский"}));
    QCOMPARE(Control<QComboBox>(window, 1028)->currentIndex(), 0);

    Control<QLineEdit>(window, 1006)->setText(QStringLiteral("new@example.test"));
    passwordEdit->setText(QStringLiteral("new-pass"));
    // Clicking the check box at 1005 must set savePassword in the session at once, and the assert
    // at the end shows that even Escape leaves it set.
    Control<QCheckBox>(window, 1005)->click();
    QCOMPARE(session_.savePassword, 1);
    // Index 1 is "Deutsch" in the list checked above; the expected language code for a taken edit
    // is "de".
    Control<QComboBox>(window, 1028)->setCurrentIndex(1);

    if (key == 0) {
        Control<QPushButton>(window, 1029)->click();
    } else {
        // Keys go to the password edit, so Return has to reach the window's default button from a
        // line edit to take the edits.
        QTest::keyClick(passwordEdit, Qt::Key(key));
    }
    QCOMPARE(window.result(), result);
    QCOMPARE(Q(session_.userName), userName);
    QCOMPARE(Q(session_.userPassword), password);
    QCOMPARE(session_.savePassword, 1);
    // The code is checked in both the context and the table, so the window must update both when
    // it takes a new language.
    QCOMPARE(Q(context_.languageCode), language);
    QCOMPARE(Q(GetLanguageCode(table_)), language);
}

// The loaded language is found by its display name: ASCII letters fold case, other letters do not,
// and the last match wins. With "Français" loaded, "FRANçAIS" matches (2), "français" and
// "Français" both match so 2 wins, and "FRANÇAIS" does not match, leaving 0.
void OptionsWindowTest::currentLanguageIsSelectedByName_data() {
    QTest::addColumn<QString>("namesNow"); // display names of sections en, de, fr
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<int>("selected");
    // The file is read anew for the list: its name of the loaded language may have changed.
    QTest::newRow("ASCII case differs")
        << "English|Deutsch|FRANçAIS" << QStringList{"English", "Deutsch", "FRANçAIS"} << 2;
    QTest::newRow("last of equal names")
        << "English|français|Français" << QStringList{"English", "français", "Français"} << 2;
    QTest::newRow("other letters do not fold")
        << "English|Deutsch|FRANÇAIS" << QStringList{"English", "Deutsch", "FRANÇAIS"} << 0;
}

void OptionsWindowTest::currentLanguageIsSelectedByName() {
    QFETCH(QString, namesNow);
    QFETCH(QStringList, items);
    QFETCH(int, selected);
    const std::string path = home_->root() + "/own_lang.ini";
    // Writes a UTF-16 language file with CRLF lines and three sections, only the first holding an
    // entry besides the display name.
    auto write = [&](const QStringList& names) {
        WriteUtf16File(path, QStringLiteral("[en]\r\nlang=%1\r\n5=OK\r\n[de]\r\nlang=%2\r\n"
                                            "[fr]\r\nlang=%3\r\n")
                                 .arg(names[0], names[1], names[2])
                                 .toUtf8()
                                 .toStdString());
    };
    // The table is loaded as fr under the original names, then the file is rewritten, so the
    // window reads the new names while the table keeps the old one.
    write({"English", "Deutsch", "Français"});
    QVERIFY(LoadLanguage(table_, Utf8ToUtf16(path), u"fr"));
    write(namesNow.split('|'));

    OptionsWindow window(context_, Services(), nullptr, table_);
    QCOMPARE(ListItems(window), items);
    QCOMPARE(Control<QComboBox>(window, 1028)->currentIndex(), selected);
}

// The last two rows click the method that is already checked; they still expect one rerun and the
// same stored values.
void OptionsWindowTest::conversionMethodIsStoredThenConvertedAgain_data() {
    QTest::addColumn<int>("dithering");
    QTest::addColumn<int>("threshold");
    QTest::addColumn<int>("clicked");
    QTest::addColumn<int>("ditheringAfter");
    QTest::newRow("threshold chosen") << 1 << 0 << 1020 << 0;
    QTest::newRow("dithering chosen") << 0 << 1 << 1019 << 1;
    QTest::newRow("dithering already checked") << 1 << 0 << 1019 << 1;
    QTest::newRow("threshold already checked") << 0 << 1 << 1020 << 0;
}

void OptionsWindowTest::conversionMethodIsStoredThenConvertedAgain() {
    QFETCH(int, dithering);
    QFETCH(int, threshold);
    QFETCH(int, clicked);
    QFETCH(int, ditheringAfter);
    session_.dithering = dithering;
    session_.threshold = threshold;
    OptionsServices services = Services();
    QList<QPair<int, int>> seenByRerun;
    // Replaces the counting callback with one that records the session values at the moment of the
    // call, which proves they are stored before the conversion runs again.
    services.rerunConversion = [&] {
        seenByRerun << qMakePair(session_.dithering, session_.threshold);
    };
    OptionsWindow window(context_, std::move(services), nullptr, table_);
    window.show();
    QCOMPARE(Control<QRadioButton>(window, 1019)->isChecked(), dithering == 1);
    QCOMPARE(Control<QRadioButton>(window, 1020)->isChecked(), threshold == 1);

    Control<QRadioButton>(window, clicked)->click();
    // Exactly one rerun is expected, with threshold always the complement of dithering, e.g. a
    // click on 1020 yields (0, 1).
    QCOMPARE(seenByRerun, (QList<QPair<int, int>>{qMakePair(ditheringAfter, 1 - ditheringAfter)}));
    QCOMPARE(session_.dithering, ditheringAfter);
    QCOMPARE(session_.threshold, 1 - ditheringAfter);
    // The method stays chosen when the window is cancelled.
    window.reject();
    QCOMPARE(session_.dithering, ditheringAfter);
}

void OptionsWindowTest::accountManagementFollowsShowAdvanced_data() {
    QTest::addColumn<int>("showAdvanced");
    QTest::newRow("hidden") << 0;
    QTest::newRow("shown") << 1;
}

// Button 1054 must be visible and enabled only when showAdvanced is 1; with 0 it is never clicked.
void OptionsWindowTest::accountManagementFollowsShowAdvanced() {
    QFETCH(int, showAdvanced);
    session_.showAdvanced = showAdvanced;
    OptionsServices services = Services();
    // The callback changes the session's credentials, so the edits matching them after the click
    // show that the window reloads them from the session once the callback returns.
    services.openAccountManagement = [this] {
        ++accountRuns_;
        session_.userName = u"changed@example.test";
        session_.userPassword = u"changed-pass";
    };
    OptionsWindow window(context_, std::move(services), nullptr, table_);
    window.show();
    auto* button = Control<QPushButton>(window, 1054);
    QCOMPARE(button->isVisible(), showAdvanced == 1);
    QCOMPARE(button->isEnabled(), showAdvanced == 1);
    if (showAdvanced == 1) {
        button->click();
        QCOMPARE(accountRuns_, 1);
        QCOMPARE(ReadControlText(window, 1006), QStringLiteral("changed@example.test"));
        QCOMPARE(ReadControlText(window, 1007), QStringLiteral("changed-pass"));
    }
}

void OptionsWindowTest::withoutSessionEndsAtOnce() {
    // With no session the window is expected to finish at once, with exec returning 0 instead of
    // starting a dialog loop.
    context_.faxSession = nullptr;
    OptionsWindow window(context_, Services(), nullptr, table_);
    // Should the window open after all, this ends it with a result that fails the test.
    QTimer::singleShot(2000, &window, [&window] { window.done(99); });
    QCOMPARE(window.exec(), 0);
}

void OptionsWindowTest::emptyEditsSayWhatGoesIntoThem_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("userName");
    QTest::addColumn<QString>("password");
    QTest::newRow("en") << "en"
                        << "User name (e-mail)"
                        << "Password";
    QTest::newRow("de") << "de"
                        << "Benutzername (E-Mail)"
                        << "Passwort";
    QTest::newRow("ru") << "ru"
                        << "Имя пользователя (e-mail)"
                        << "Пароль";
}

void OptionsWindowTest::emptyEditsSayWhatGoesIntoThem() {
    QFETCH(QString, language);
    QFETCH(QString, userName);
    QFETCH(QString, password);
    // The table is reloaded in the row's language before the window is built, so every hint is
    // read from that language's section.
    QVERIFY(LoadLanguage(table_, Utf8ToUtf16(Lang()), language.toStdU16String()));
    // Empty credentials leave both edits empty.
    session_.userName.clear();
    session_.userPassword.clear();
    OptionsWindow window(context_, Services(), nullptr, table_);
    QCOMPARE(Control<QLineEdit>(window, 1006)->placeholderText(), userName);
    QCOMPARE(Control<QLineEdit>(window, 1007)->placeholderText(), password);
}

void OptionsWindowTest::checkWithoutCredentialsSaysSoWithoutTheService_data() {
    QTest::addColumn<QString>("userName");
    QTest::addColumn<QString>("password");
    // focus names the edit that must hold focus after the box is closed: the empty one, or the
    // user name edit when both are empty.
    QTest::addColumn<int>("focus"); // the edit to fill
    QTest::newRow("no user name") << ""
                                  << "secret-1" << 1006;
    QTest::newRow("no password") << "tester@example.test"
                                 << "" << 1007;
    QTest::newRow("neither") << ""
                             << "" << 1006;
}

void OptionsWindowTest::checkWithoutCredentialsSaysSoWithoutTheService() {
    QFETCH(QString, userName);
    QFETCH(QString, password);
    QFETCH(int, focus);
    TestServiceProcess service(home_->root() + "/service", DefaultState());
    QVERIFY(service.running());
    session_.serverName = Utf8ToUtf16(service.serverName());
    session_.caFile = Utf8ToUtf16(service.caFile());
    OptionsWindow window(context_, Services(), nullptr, table_);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    Control<QLineEdit>(window, 1006)->setText(userName);
    Control<QLineEdit>(window, 1007)->setText(password);
    // Both edits are filled from the row before the click, so at least one of them is empty.
    Control<QPushButton>(window, 1023)->click();
    // Unlike a real check, no background work starts: checking() is already false and the box can
    // be found without waiting.
    QVERIFY(!window.checking());
    auto* box = window.findChild<QMessageBox*>(QStringLiteral("checkResult"));
    QVERIFY(box);
    QCOMPARE(box->text(), QStringLiteral("Enter your user name and password, then check again."));
    box->button(QMessageBox::Ok)->click();
    QCOMPARE(QApplication::focusWidget(), Control(window, focus));
    // captures() of the running service must stay empty, so the check never reached it even though
    // a valid server and CA were set.
    QCOMPARE(service.captures().size(), std::size_t{0});
}

// The purpose column holds the exact line for each language; the last row has no line, and there
// the label must not exist at all.
void OptionsWindowTest::startedWithoutDocumentSaysWhatLumideskIsFor_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<bool>("withoutDocument");
    QTest::addColumn<QString>("purpose"); // the line, empty for none
    QTest::newRow("en") << "en" << true
                        << "Lumidesk faxes your documents: print to the “Kestro” printer from any "
                           "program, or open a PDF or a picture with Lumidesk.";
    QTest::newRow("de") << "de" << true
                        << "Lumidesk faxt Ihre Dokumente: Drucken Sie aus einem beliebigen "
                           "Programm auf dem Drucker „Kestro“ oder öffnen Sie eine PDF-Datei oder "
                           "ein Bild mit Lumidesk.";
    QTest::newRow("ru") << "ru" << true
                        << "Lumidesk отправляет ваши документы по факсу: напечатайте их из любой "
                           "программы на принтере «Kestro» или откройте PDF-файл или изображение "
                           "в Lumidesk.";
    QTest::newRow("with a document") << "en" << false << "";
}

void OptionsWindowTest::startedWithoutDocumentSaysWhatLumideskIsFor() {
    QFETCH(QString, language);
    QFETCH(bool, withoutDocument);
    QFETCH(QString, purpose);
    QVERIFY(LoadLanguage(table_, Utf8ToUtf16(Lang()), language.toStdU16String()));
    OptionsServices services = Services();
    services.openSentFaxes = [] {
    };
    // The line is only requested here; the window decides from this flag whether to create the
    // label named purpose.
    services.explainPurpose = withoutDocument;
    OptionsWindow window(context_, services, nullptr, table_);
    window.show();
    auto* line = window.findChild<QLabel*>(QStringLiteral("purpose"));
    // The label must exist exactly when explainPurpose was set; with no label the test ends here.
    QCOMPARE(line != nullptr, withoutDocument);
    if (!line) {
        return;
    }
    QCOMPARE(line->text(), purpose);
    QVERIFY(line->isVisible());
    // Whole, and above every other control, which all stay inside the grown window.
    QVERIFY(line->height() >= line->heightForWidth(line->width()));
    QVERIFY(window.rect().contains(line->geometry()));
    // Checks only direct children that are visible and have an object name, skipping the line
    // itself; each must start below the line's bottom edge and lie within the window's rectangle.
    for (QWidget* w : window.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (w == line || !w->isVisible() || w->objectName().isEmpty()) {
            continue;
        }
        QVERIFY2(w->geometry().top() > line->geometry().bottom(), qPrintable(w->objectName()));
        QVERIFY2(window.rect().contains(w->geometry()), qPrintable(w->objectName()));
    }
}

// QTEST_MAIN creates the QApplication that the widgets need and runs the slots; the generated moc
// file is included because the Q_OBJECT class is defined in this file.
QTEST_MAIN(OptionsWindowTest)
#include "options_window_test.moc"
