/*
 * Drives a CredentialsDialog built on a FaxSession held by an AppContext, with texts from a
 * LanguageTable loaded fresh for each test, and checks what the dialog shows, where focus starts
 * and what it writes back into the session. init fills the session with known old credentials
 * before every test, so each check compares against those values, and cleanup drops the temporary
 * home. Controls are reached by numeric id through Control and ReadControlText, and results are
 * compared as 1 for OK and 2 for Close or Escape.
 */
#include "../unit/temp_home.h"
#include "core/app_context.h"
#include "core/fax_session.h"
#include "core/language_table.h"
#include "dialogs/credentials_dialog.h"
#include "platform/unicode.h"
#include "windowkit/dialog_builder.h"
#include "windowkit/qt_text.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <memory>

using namespace lumi;

namespace {
// Ids of the user name edit, the password edit and the save-password check box; the OK and Close
// buttons are reached directly as 1 and 2.
constexpr int kUserName = 1006;
constexpr int kPassword = 1007;
constexpr int kSavePassword = 1005;

// Clicks a check box on its box (the middle of the control may lie past its text).
void ClickBox(QCheckBox& box) {
    // Both coordinates are half the control's height, so for a 20-pixel-high control the click
    // lands at (10, 10), near its left edge however wide its text is.
    QTest::mouseClick(&box, Qt::LeftButton, {}, QPoint(box.height() / 2, box.height() / 2));
}
} // namespace

class CredentialsDialogTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void openingShowsTheSessionAndTheTexts_data();
    void openingShowsTheSessionAndTheTexts();
    void okTakesTheEdits_data();
    void okTakesTheEdits();
    void escapeKeepsTheCredentialsButNotTheSaveChoice();
    void closeKeepsTheCredentials();
    void withoutSessionItEndsAtOnce();
    void focusStartsInTheFirstEmptyField_data();
    void focusStartsInTheFirstEmptyField();

private:
    QString lang(int number) { return ToQString(GetLangString(table_, number)); }

    // A unique_ptr so that init can make a new temporary home and cleanup destroy it between
    // tests.
    std::unique_ptr<test::TempHome> home_;
    LanguageTable table_;
    FaxSession session_;
    // Gets a pointer to session_ in init; both are members of the test object, so the pointer
    // stays valid for the whole test.
    AppContext context_;
};

void CredentialsDialogTest::init() {
    home_ = std::make_unique<test::TempHome>();
    // A failed load stops the test in init, before any dialog text could be compared with empty
    // strings.
    QVERIFY(LoadLanguage(table_, Utf8ToUtf16(home_->programFolder() + "lang.ini"), u"en"));
    // Reset to a default value first, so nothing a previous test wrote into the session survives
    // into this one.
    session_ = FaxSession{};
    session_.userName = u"old@example.test";
    session_.userPassword = u"old-secret";
    // Off by default; tests that need the check box on set 1 before they build the dialog.
    session_.savePassword = 0;
    context_.faxSession = &session_;
}

void CredentialsDialogTest::cleanup() {
    home_.reset();
}

void CredentialsDialogTest::openingShowsTheSessionAndTheTexts_data() {
    QTest::addColumn<int>("controlId");
    QTest::addColumn<int>("langNumber");
    // kNoControlId makes ReadControlText read the window title rather than a control.
    QTest::newRow("title") << kNoControlId << 16;
    QTest::newRow("close") << 2 << 1;
    QTest::newRow("ok") << 1 << 5;
    QTest::newRow("save password") << kSavePassword << 6;
    QTest::newRow("user name label") << 1011 << 13;
    QTest::newRow("password label") << 1014 << 14;
}

void CredentialsDialogTest::openingShowsTheSessionAndTheTexts() {
    QFETCH(int, controlId);
    QFETCH(int, langNumber);
    // Set before the dialog is built, so the check box must open checked from the session alone.
    session_.savePassword = 1;
    CredentialsDialog dialog(context_, nullptr, table_);
    dialog.show();
    // Without this check a missing language entry would give two empty strings and the comparison
    // below would pass.
    QVERIFY(!lang(langNumber).isEmpty());
    QCOMPARE(ReadControlText(dialog, controlId), lang(langNumber));
    QCOMPARE(ReadControlText(dialog, kUserName), QStringLiteral("old@example.test"));
    QCOMPARE(ReadControlText(dialog, kPassword), QStringLiteral("old-secret"));
    // The edit holds the session's password in plain form but must show it masked.
    QCOMPARE(Control<QLineEdit>(dialog, kPassword)->echoMode(), QLineEdit::Password);
    QVERIFY(Control<QCheckBox>(dialog, kSavePassword)->isChecked());
}

void CredentialsDialogTest::okTakesTheEdits_data() {
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("expectedUser");
    QTest::addColumn<QString>("expectedPassword");
    QTest::newRow("typed") << "new@example.test"
                           << "new-secret"
                           << "new@example.test"
                           << "new-secret";
    QTest::newRow("both empty") << ""
                                << ""
                                << ""
                                << "";
    // Typing 300 and 260 characters leaves 259 of each in the session, so anything past the 259th
    // character is dropped before it reaches the session.
    QTest::newRow("cut to the field")
        << QString(300, 'u') << QString(260, 'p') << QString(259, 'u') << QString(259, 'p');
}

void CredentialsDialogTest::okTakesTheEdits() {
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QString, expectedUser);
    QFETCH(QString, expectedPassword);
    CredentialsDialog dialog(context_, nullptr, table_);
    dialog.show();
    // The edits open holding the session's old values; without clearing them, keyClicks would
    // append to those values.
    Control<QLineEdit>(dialog, kUserName)->clear();
    Control<QLineEdit>(dialog, kPassword)->clear();
    QTest::keyClicks(Control<QLineEdit>(dialog, kUserName), user);
    QTest::keyClicks(Control<QLineEdit>(dialog, kPassword), password);
    QTest::mouseClick(Control<QPushButton>(dialog, 1), Qt::LeftButton);
    // OK must both hide the dialog and give result 1 before the session's fields are checked.
    QVERIFY(dialog.isHidden());
    QCOMPARE(dialog.result(), 1);
    QCOMPARE(ToQString(session_.userName.view()), expectedUser);
    QCOMPARE(ToQString(session_.userPassword.view()), expectedPassword);
}

void CredentialsDialogTest::escapeKeepsTheCredentialsButNotTheSaveChoice() {
    CredentialsDialog dialog(context_, nullptr, table_);
    dialog.show();
    auto* user = Control<QLineEdit>(dialog, kUserName);
    QTest::keyClicks(user, "typed");
    QTest::keyClicks(Control<QLineEdit>(dialog, kPassword), "typed");
    // savePassword is 0 from init, so the box opens unchecked and this click turns it on.
    ClickBox(*Control<QCheckBox>(dialog, kSavePassword));
    QCOMPARE(session_.savePassword, 1); // at once, before the dialog ends
    // Escape, sent to the user edit, ends the dialog with result 2; the typed text never reaches
    // the session, while the check-box change made before it stays.
    QTest::keyClick(user, Qt::Key_Escape);
    QVERIFY(dialog.isHidden());
    QCOMPARE(dialog.result(), 2);
    QCOMPARE(ToQString(session_.userName.view()), QStringLiteral("old@example.test"));
    QCOMPARE(ToQString(session_.userPassword.view()), QStringLiteral("old-secret"));
    QCOMPARE(session_.savePassword, 1);
}

void CredentialsDialogTest::closeKeepsTheCredentials() {
    session_.savePassword = 1;
    CredentialsDialog dialog(context_, nullptr, table_);
    dialog.show();
    // setText changes the edit without keystrokes; pressing Close must still leave the session's
    // user name as it was.
    Control<QLineEdit>(dialog, kUserName)->setText("typed");
    // The session starts at 1 here, so this click turns the box off, and the session reads 0 at
    // the end even though the dialog was closed rather than accepted.
    ClickBox(*Control<QCheckBox>(dialog, kSavePassword));
    QTest::mouseClick(Control<QPushButton>(dialog, 2), Qt::LeftButton);
    QVERIFY(dialog.isHidden());
    QCOMPARE(dialog.result(), 2);
    QCOMPARE(ToQString(session_.userName.view()), QStringLiteral("old@example.test"));
    QCOMPARE(session_.savePassword, 0);
}

void CredentialsDialogTest::withoutSessionItEndsAtOnce() {
    // A context with no fax session set: exec must return 2 on its own, with no input given, or
    // the test would block.
    AppContext empty;
    CredentialsDialog dialog(empty, nullptr, table_);
    QCOMPARE(dialog.exec(), 2);
    QVERIFY(dialog.isHidden());
}

void CredentialsDialogTest::focusStartsInTheFirstEmptyField_data() {
    QTest::addColumn<QString>("userName");
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("focused");
    // An empty user name takes focus whether or not the password is empty; the password edit gets
    // focus only when the user name is already filled.
    QTest::newRow("both empty") << ""
                                << "" << kUserName;
    QTest::newRow("user name missing") << ""
                                       << "old-secret" << kUserName;
    QTest::newRow("password missing") << "old@example.test"
                                      << "" << kPassword;
}

void CredentialsDialogTest::focusStartsInTheFirstEmptyField() {
    QFETCH(QString, userName);
    QFETCH(QString, password);
    QFETCH(int, focused);
    session_.userName = FromQString(userName);
    session_.userPassword = FromQString(password);
    CredentialsDialog dialog(context_, nullptr, table_);
    dialog.show();
    // Focus settles only once the window is active; reading focusWidget before that could give no
    // widget at all.
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    QCOMPARE(QApplication::focusWidget(), Control(dialog, focused));
}

QTEST_MAIN(CredentialsDialogTest)
#include "credentials_dialog_test.moc"
