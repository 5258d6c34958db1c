/*
 * Tests of the account management window, each run against a private test service process started
 * from a JSON state built around one test account. `Open` starts that service, points the shared
 * session at it, creates the window and fetches the account's preferences; each test then reads
 * the window's controls, types into them or presses buttons, and checks the window, the session
 * and the last request body the service captured. Control ids are used as numbers straight from
 * the window, with only the three modify buttons and the fax header edit named here. `cleanup`
 * tears the window, service and records down in that order after every test.
 */
#include "../service/test_service_process.h"
#include "core/fax_session.h"
#include "dialogs/account_window.h"
#include "dialogs/options_window.h"
#include "gui_records.h"
#include "platform/unicode.h"
#include "windowkit/dialog_builder.h"
#include "windowkit/qt_text.h"
#include "windowkit/window_helpers.h"

#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <memory>

using namespace lumi;
using lumi::test::GuiRecords;
using lumi::test::ModalDialogWatch;
using lumi::test::TestServiceProcess;

namespace {

constexpr int kModifyEmail = 1056;
constexpr int kModifyPassword = 1064;
constexpr int kModifyParameters = 1080;
constexpr int kFaxHeader = 1067;

// The test account with these preferences (JSON members).
std::string State(const std::string& preferences) {
    // The preferences text is pasted inside the braces of the account's "preferences" object, so
    // it must be comma-separated JSON members with no braces of its own; an empty string gives an
    // empty object, which the "missing values" row relies on.
    return R"({"accounts": {"tester@example.test": {"password": "secret-1", "balance": 10.0,
               "locked": false, "preferences": {)" +
           preferences + R"(}, "address_book": []}}, "faxes": {}, "next_fax": 1001})";
}

// The preferences most tests open with: redirection and SMS alerts off, e-mail alert on, PDF
// format, and a header that may be edited.
const std::string kUsualPreferences =
    R"("REDIRECTION_TO_EMAIL": "OFF", "REDIRECTION_FILE_FORMAT": "PDF", "SMS_ALERT": "OFF",
       "EMAIL_ALERT": "ON", "FAX_HEADER_STRING": "Tester & Co", "FAX_HEADER_EDITABLE": "1",
       "SMS_NUMBER": "+15550199")";

// Control<T> is used as a typed lookup of a child by its numeric id.
bool Chosen(const QWidget& window, int id) {
    return Control<QRadioButton>(window, id)->isChecked();
}

// Clearing first makes the field hold exactly the given text. keyClicks sends real key events, so
// textEdited fires as well as textChanged, as it would for a user typing.
void Type(QWidget& window, int id, const QString& text) {
    auto* edit = Control<QLineEdit>(window, id);
    edit->clear();
    QTest::keyClicks(edit, text);
}

// Presses Close of the Updating window once its operation has failed.
ModalDialogWatch CloseFailedUpdating() {
    // Close stays disabled while the Updating window is still working, so returning false leaves
    // the dialog unhandled until a later check finds Close enabled.
    return ModalDialogWatch(QStringLiteral("dialog110"), [](QWidget& dialog) {
        auto* close = Control<QPushButton>(dialog, 1029);
        if (!close->isEnabled()) {
            return false;
        }
        close->click();
        return true;
    });
}

// True when an image holds more than one colour: something was drawn on its background.
bool Painted(const QImage& image) {
    // Every pixel is compared with the top-left one, so a single differing pixel returns true; an
    // image of zero width or height returns false without reading any pixel.
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) != image.pixel(0, 0)) {
                return true;
            }
        }
    }
    return false;
}

} // namespace

// Each slot with a _data partner runs once per row that the partner adds, fetching the row's
// values with QFETCH.
class AccountWindowTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void repliesChooseTheButtons_data();
    void repliesChooseTheButtons();
    void fetchFailureEndsTheWindow();
    void modifyNeedsTheSameTextTwice_data();
    void modifyNeedsTheSameTextTwice();
    void parametersBodyLeavesOutWhatDoesNotApply_data();
    void parametersBodyLeavesOutWhatDoesNotApply();
    void emailChangeShowsInOptions();
    void aChangeSaysSavedOnceTheServiceTookIt_data();
    void aChangeSaysSavedOnceTheServiceTookIt();

private:
    // Starts the service with these preferences and opens the window on it (shown, not modal).
    bool Open(const std::string& preferences);
    std::string LastBody() const;

    // The window takes records_->context, so records_ must outlive it; cleanup keeps that order.
    std::unique_ptr<GuiRecords> records_;
    std::unique_ptr<TestServiceProcess> service_;
    std::unique_ptr<AccountWindow> window_;
};

// A fresh GuiRecords for every test, so session changes made by one test, such as a renamed login,
// do not leak into the next.
void AccountWindowTest::init() {
    records_ = std::make_unique<GuiRecords>();
    records_->session.userName = u"tester@example.test";
    records_->session.userPassword = u"secret-1";
    // The picture, as the program loads it at start.
    records_->session.logoImage = LoadLogoPicture(ToQString(records_->session.logoPath.view()));
}

// The window goes first because it uses the records' context, and the service before the records,
// whose home folder holds the service's files.
void AccountWindowTest::cleanup() {
    window_.reset();
    service_.reset();
    records_.reset();
}

bool AccountWindowTest::Open(const std::string& preferences) {
    // The service runs from a folder under the records' home, so each test gets its own service
    // state.
    service_ = std::make_unique<TestServiceProcess>(records_->home.root() + "/service",
                                                    State(preferences));
    if (!service_->running()) {
        return false;
    }
    // The server name and CA file are only known once the service is running, and they are set
    // before the window is made over the same context.
    records_->session.serverName = Utf8ToUtf16(service_->serverName());
    records_->session.caFile = Utf8ToUtf16(service_->caFile());
    window_ = std::make_unique<AccountWindow>(records_->context, nullptr);
    // QVERIFY cannot be used here because it returns without a value, so failures come back as
    // false for the caller's QVERIFY.
    if (!window_->fetchPreferences()) {
        return false;
    }
    window_->show();
    return true;
}

// The body of the most recent request the service captured, or an empty string when it captured
// none.
std::string AccountWindowTest::LastBody() const {
    const std::vector<std::string> captures = service_->captures();
    return captures.empty() ? std::string() : captures.back();
}

// Each row gives radio button ids that must be checked after opening, and whether the alert and
// fax header controls are enabled.
void AccountWindowTest::repliesChooseTheButtons_data() {
    QTest::addColumn<QString>("preferences");
    QTest::addColumn<QList<int>>("chosen");
    QTest::addColumn<bool>("alertsEnabled");
    QTest::addColumn<bool>("headerEnabled");
    // In these rows the two controls checked by alertsEnabled are enabled exactly when 1070,
    // rather than 1069, is among the chosen ids.
    QTest::newRow("upper case") << QString::fromStdString(kUsualPreferences)
                                << QList<int>{1070, 1072, 1079, 1075} << true << true;
    // Lower case values choose the same buttons as upper case ones; with FAX_HEADER_EDITABLE at
    // "1" the header stays editable.
    QTest::newRow("lower case words choose ON and PDF")
        << R"("REDIRECTION_TO_EMAIL": "on", "REDIRECTION_FILE_FORMAT": "pdf", "SMS_ALERT": "on",
              "EMAIL_ALERT": "on", "FAX_HEADER_EDITABLE": "1")"
        << QList<int>{1069, 1072, 1078, 1075} << false << true;
    // With an empty preferences object, the second button of every pair is checked and the header
    // edit is disabled.
    QTest::newRow("missing values choose the second buttons, header fixed")
        << "" << QList<int>{1070, 1073, 1079, 1076} << true << false;
}

void AccountWindowTest::repliesChooseTheButtons() {
    QFETCH(QString, preferences);
    QFETCH(QList<int>, chosen);
    QFETCH(bool, alertsEnabled);
    QFETCH(bool, headerEnabled);
    // The rows' QString goes back to std::string for Open.
    QVERIFY(Open(preferences.toStdString()));
    for (int id : chosen) {
        QVERIFY2(Chosen(*window_, id), qPrintable(QString::number(id)));
    }
    QCOMPARE(Control(*window_, 1075)->isEnabled(), alertsEnabled);
    QCOMPARE(Control(*window_, 1076)->isEnabled(), alertsEnabled);
    QCOMPARE(Control(*window_, kFaxHeader)->isEnabled(), headerEnabled);
    // Nothing has been typed yet, so neither the e-mail nor the password modify button may be
    // enabled, while the parameters button needs no typing.
    QVERIFY(!Control(*window_, kModifyEmail)->isEnabled());
    QVERIFY(!Control(*window_, kModifyPassword)->isEnabled());
    QVERIFY(Control(*window_, kModifyParameters)->isEnabled());
    // The first e-mail field starts empty instead of holding the current login.
    QVERIFY(ReadControlText(*window_, 1006).isEmpty());
    // The window names the login it is for and shows its logo, not an empty frame.
    QCOMPARE(window_->windowTitle(), QStringLiteral("Account management: tester@example.test"));
    QCOMPARE(window_->findChild<QLabel*>("login")->text(),
             QStringLiteral("Account: tester@example.test"));
    QWidget* banner = Control(*window_, 1008);
    QVERIFY(banner->isVisible());
    // grab() renders the banner into a pixmap; Painted proves the loaded logo was drawn rather
    // than a plain background.
    QVERIFY(Painted(banner->grab().toImage()));
}

void AccountWindowTest::fetchFailureEndsTheWindow() {
    // A wrong password makes the service refuse the preferences fetch. Open is not used here
    // because it would return false before exec could be tested.
    records_->session.userPassword = u"wrong";
    service_ = std::make_unique<TestServiceProcess>(records_->home.root() + "/service",
                                                    State(kUsualPreferences));
    QVERIFY(service_->running());
    records_->session.serverName = Utf8ToUtf16(service_->serverName());
    records_->session.caFile = Utf8ToUtf16(service_->caFile());
    // A local window, not window_, because exec runs its own loop and the test checks what it
    // returns.
    AccountWindow window(records_->context, nullptr);
    ModalDialogWatch close = CloseFailedUpdating();
    bool shown = false;
    // This watch only records whether a dialog named dialog109 came up; rejecting it keeps the
    // test from blocking if one does.
    ModalDialogWatch account(QStringLiteral("dialog109"), [&](QWidget& dialog) {
        shown = true;
        static_cast<QDialog&>(dialog).reject();
        return true;
    });
    // exec returns kCancelled after the Updating window's Close has been pressed, and the account
    // dialog is never shown.
    QCOMPARE(window.exec(), AccountWindow::kCancelled);
    QVERIFY(close.done());
    QVERIFY(!shown);
}

// Each row names two text fields, the modify button they enable, and the two texts typed into
// them.
void AccountWindowTest::modifyNeedsTheSameTextTwice_data() {
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("second");
    QTest::addColumn<int>("modify");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("again");
    QTest::addColumn<bool>("enabled");
    const QList<int> email{1006, 1055, kModifyEmail};
    const QList<int> password{1007, 1063, kModifyPassword};
    // Each pair is bound into name and ids; ids holds the first field, the second field and the
    // modify button, in that order.
    for (const auto& [name, ids] : {std::pair{"e-mail", email}, std::pair{"password", password}}) {
        const QString n = QString::fromLatin1(name);
        QTest::newRow(qPrintable(n + ": same")) << ids[0] << ids[1] << ids[2] << "New@x.test"
                                                << "New@x.test" << true;
        // The two texts are compared with case counted, so a difference of one letter's case keeps
        // the button disabled.
        QTest::newRow(qPrintable(n + ": case differs"))
            << ids[0] << ids[1] << ids[2] << "New@x.test"
            << "new@x.test" << false;
        // Two empty texts match, yet the button must stay disabled.
        QTest::newRow(qPrintable(n + ": both empty")) << ids[0] << ids[1] << ids[2] << ""
                                                      << "" << false;
    }
}

void AccountWindowTest::modifyNeedsTheSameTextTwice() {
    QFETCH(int, first);
    QFETCH(int, second);
    QFETCH(int, modify);
    QFETCH(QString, text);
    QFETCH(QString, again);
    QFETCH(bool, enabled);
    QVERIFY(Open(kUsualPreferences));
    Type(*window_, first, text);
    Type(*window_, second, again);
    // Only the button's enabled state is checked; it is not clicked.
    QCOMPARE(Control(*window_, modify)->isEnabled(), enabled);
}

// Each row gives the redirection button to click, text that must appear in the sent body, and
// field names that must not.
void AccountWindowTest::parametersBodyLeavesOutWhatDoesNotApply_data() {
    QTest::addColumn<QString>("preferences");
    QTest::addColumn<int>("redirection");
    QTest::addColumn<QStringList>("sent");
    QTest::addColumn<QStringList>("absent");
    // Parts have the multipart form shape name="field", a blank line, then the value, so a part
    // also pins the value sent. With redirection ON, emailAlert is left out of the body.
    QTest::newRow("redirection ON sends no emailAlert")
        << QString::fromStdString(kUsualPreferences) << 1069
        << QStringList{"name=\"faxHeader\"", "name=\"redirectToEmail\"\r\n\r\nON"}
        << QStringList{"emailAlert"};
    QTest::newRow("redirection OFF sends emailAlert")
        << QString::fromStdString(kUsualPreferences) << 1070
        << QStringList{"name=\"emailAlert\"\r\n\r\nON", "name=\"redirectToEmail\"\r\n\r\nOFF"}
        << QStringList{};
    // In this row the header is not editable and no SMS_NUMBER is given, so neither faxHeader nor
    // smsNumber may be sent, while smsAlert still is.
    QTest::newRow("fixed header is shown, not sent")
        << R"("FAX_HEADER_STRING": "Fixed Co", "FAX_HEADER_EDITABLE": "0")" << 1070
        << QStringList{"name=\"smsAlert\""} << QStringList{"faxHeader", "smsNumber"};
}

// The click sends update_user_preferences to the service, and the captured body is searched as
// plain text.
void AccountWindowTest::parametersBodyLeavesOutWhatDoesNotApply() {
    QFETCH(QString, preferences);
    QFETCH(int, redirection);
    QFETCH(QStringList, sent);
    QFETCH(QStringList, absent);
    QVERIFY(Open(preferences.toStdString()));
    // Only the fixed header row contains this text; it checks the header is still shown in the
    // window although it is never sent.
    if (preferences.contains("Fixed Co")) {
        QCOMPARE(ReadControlText(*window_, kFaxHeader), QStringLiteral("Fixed Co"));
    }
    // click() goes through the button's signals, so the window reacts as to a user's choice.
    Control<QRadioButton>(*window_, redirection)->click();
    Control<QPushButton>(*window_, kModifyParameters)->click();
    const QString body = QString::fromStdString(LastBody());
    // The body must name the update action before its parts are checked.
    QVERIFY(body.contains("update_user_preferences"));
    for (const QString& part : sent) {
        QVERIFY2(body.contains(part), qPrintable(part));
    }
    for (const QString& field : absent) {
        // Absent fields are matched by their name="field" header, so the same word in a value does
        // not count.
        QVERIFY2(!body.contains("name=\"" + field + "\""), qPrintable(field));
    }
    // Saving parameters leaves the window open.
    QVERIFY(window_->isVisible());
}

void AccountWindowTest::emailChangeShowsInOptions() {
    QVERIFY(Open(kUsualPreferences));
    // Open is used only to start the service and point the session at it; its window is dropped,
    // so the account window now opened by the options window is the only one.
    window_.reset();
    FaxSession& s = records_->session;
    s.showAdvanced = 1;
    OptionsServices services;
    // The options window calls this when asked for account management; the modal exec inside is
    // where the dialog109 watch acts.
    services.openAccountManagement = [this] {
        AccountWindow account(records_->context, nullptr);
        account.exec();
    };
    OptionsWindow options(records_->context, services, nullptr);
    options.show();
    // The watch types the same new address twice, saves it and then presses the button whose id is
    // kClosed, which ends the exec.
    ModalDialogWatch account(QStringLiteral("dialog109"), [](QWidget& dialog) {
        Type(dialog, 1006, QStringLiteral("renamed@example.test"));
        Type(dialog, 1055, QStringLiteral("renamed@example.test"));
        Control<QPushButton>(dialog, kModifyEmail)->click();
        Control<QPushButton>(dialog, AccountWindow::kClosed)->click();
        return true;
    });
    // Clicking 1054 in the options window opens account management through the callback above.
    Control<QPushButton>(options, 1054)->click();
    QVERIFY(account.done());
    // A saved e-mail change replaces the login in the shared session, and the options window's
    // field 1006 shows it too.
    QCOMPARE(ToQString(s.userName.view()), QStringLiteral("renamed@example.test"));
    QCOMPARE(ReadControlText(options, 1006), QStringLiteral("renamed@example.test"));
    // The request sent the new address as the newEmail form field.
    QVERIFY(LastBody().find("name=\"newEmail\"\r\n\r\nrenamed@example.test") != std::string::npos);
    // Later requests log in with it.
    AccountWindow again(records_->context, nullptr);
    // A new window fetches with the renamed login, so the service must have taken the change.
    QVERIFY(again.fetchPreferences());
}

// Each row presses one modify button, sometimes refused by the service, and names the note that
// must show afterwards and the login the title must carry.
void AccountWindowTest::aChangeSaysSavedOnceTheServiceTookIt_data() {
    QTest::addColumn<int>("modify");
    QTest::addColumn<QList<int>>("edits"); // typed with the same text
    QTest::addColumn<bool>("refused");     // the service refuses the login
    QTest::addColumn<int>("note");         // the "Saved" that shows, 0 for none
    QTest::addColumn<QString>("login");    // in the title afterwards
    const QString tester = "tester@example.test";
    // Only a saved e-mail change puts the new address into the title and login label.
    QTest::newRow("e-mail changed") << kModifyEmail << QList<int>{1006, 1055} << false
                                    << int(AccountWindow::kEmailSaved) << "new@example.test";
    // A refused change shows no note and leaves the old login in place.
    QTest::newRow("e-mail refused")
        << kModifyEmail << QList<int>{1006, 1055} << true << 0 << tester;
    QTest::newRow("password changed") << kModifyPassword << QList<int>{1007, 1063} << false
                                      << int(AccountWindow::kPasswordSaved) << tester;
    QTest::newRow("parameters saved") << kModifyParameters << QList<int>{} << false
                                      << int(AccountWindow::kParametersSaved) << tester;
    // Parameters need no typing, so the edits list is empty.
    QTest::newRow("parameters refused") << kModifyParameters << QList<int>{} << true << 0 << tester;
}

// The modify click is expected to show the Updating window only when the service refuses, since
// the watch for its failure then presses Close.
void AccountWindowTest::aChangeSaysSavedOnceTheServiceTookIt() {
    QFETCH(int, modify);
    QFETCH(QList<int>, edits);
    QFETCH(bool, refused);
    QFETCH(int, note);
    QFETCH(QString, login);
    QVERIFY(Open(kUsualPreferences));
    // The notes are found by object name as well as by control id, so each must exist before it is
    // checked for visibility.
    const QList<int> notes = {AccountWindow::kEmailSaved, AccountWindow::kPasswordSaved,
                              AccountWindow::kParametersSaved};
    for (int id : notes) {
        QVERIFY2(window_->findChild<QWidget*>(QString::number(id)),
                 qPrintable(QString::number(id)));
        // Every note starts hidden.
        QVERIFY(!Control(*window_, id)->isVisible());
    }
    for (int id : edits) {
        Type(*window_, id, modify == kModifyEmail ? "new@example.test" : "secret-2");
    }
    // Setting the wrong password after Open but before the click makes the service refuse only
    // this request.
    if (refused) {
        records_->session.userPassword = u"wrong";
    }
    ModalDialogWatch close = CloseFailedUpdating();
    Control<QPushButton>(*window_, modify)->click();
    // done() reports whether the watch pressed Close, which happens only for a failed update.
    QCOMPARE(close.done(), refused);
    for (int id : notes) {
        // Exactly one note may show, the one equal to note; a note of 0 matches no id, so all stay
        // hidden.
        QVERIFY2(Control(*window_, id)->isVisible() == (id == note),
                 qPrintable(QString::number(id)));
    }
    if (note) {
        QCOMPARE(Control<QLabel>(*window_, note)->text(), QStringLiteral("Saved"));
    }
    // The title and login label both follow the session's login after the change.
    QCOMPARE(window_->windowTitle(), "Account management: " + login);
    QCOMPARE(window_->findChild<QLabel*>("login")->text(), "Account: " + login);
}

QTEST_MAIN(AccountWindowTest)
#include "account_window_test.moc"
