/*
 * Tests how the main window reacts to numbers, the sender identification, the attempt count, the
 * contact book, language changes, closing and layout, with GuiRecords as start-up leaves it and
 * MainWindowServices stubs in place of the windows it would open. Recording stands in for the Fax
 * sending window: it copies the numbers, attempts and SID out of the session and sets
 * deliveredToAll from SendSeen::deliver, so a test sees what a send would hand over without any
 * service. Message boxes are answered by MessageBoxCatcher or ModalDialogWatch, which must exist
 * before the click that opens the box, because their timers fire inside that box's modal loop.
 * Controls are reached by their numeric ids, which are also their object names.
 */
#include "core/dialog_texts.h"
#include "core/fax_session.h"
#include "core/language_table.h"
#include "dialogs/main_window.h"
#include "gui_records.h"
#include "windowkit/dialog_builder.h"
#include "windowkit/group_frame.h"
#include "windowkit/qt_text.h"
#include "windowkit/window_helpers.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

using namespace lumi;
using lumi::test::GuiRecords;
using lumi::test::MessageBoxCatcher;

namespace {

// Id of the Send button; id 2 is used below as the Close button.
constexpr int kSend = 1;

// What the main window handed to the Fax sending window.
struct SendSeen {
    // Counts the sends the window handed over; it stays 0 when a check refuses the send before the
    // Fax sending window would open.
    int opened = 0;
    std::array<std::u16string, 3> numbers;
    std::uint32_t attempts = 0;
    std::u16string sid;
    // Lets a test decide whether the stubbed send reaches everyone, which decides whether the main
    // window ends.
    bool deliver = true; // the send reaches every recipient
};

// The stub captures session and seen by reference, so both must outlive the window; it always
// returns 2, and only deliveredToAll tells the window whether the send reached every recipient.
MainWindowServices Recording(FaxSession& session, SendSeen& seen) {
    MainWindowServices services;
    services.openFaxSending = [&session, &seen](QWidget&) {
        ++seen.opened;
        for (int i = 0; i < 3; ++i) {
            seen.numbers[i] = session.numbers[i].str();
        }
        seen.attempts = session.attempts;
        seen.sid = session.sid.str();
        session.deliveredToAll = seen.deliver ? 1 : 0;
        return 2;
    };
    return services;
}

QLineEdit* Edit(const QWidget& window, int id) {
    return Control<QLineEdit>(window, id);
}

} // namespace

class MainWindowTest : public QObject {
    Q_OBJECT
private slots:
    void sendRuleFollowsNumbersAndDocument_data();
    void sendRuleFollowsNumbersAndDocument();
    void senderIdentificationIsChecked_data();
    void senderIdentificationIsChecked();
    void attemptsStayWithinTheirLimits();
    void typedNumbersAreCheckedOnSend_data();
    void typedNumbersAreCheckedOnSend();
    void contactBookNumbersFillTheEmptyEdits_data();
    void contactBookNumbersFillTheEmptyEdits();
    void statusWindowTickIsTheOppositeOfCloseWindow();
    void languageSwitchRetitlesEverythingAndRenewsTheLogo();
    void advancedSettingShowsTheHiddenControls();
    void focusStartsInTheFirstNumber();
    void onlyASendToEveryoneEndsTheWindow_data();
    void onlyASendToEveryoneEndsTheWindow();
    void closingAfterAnUndeliveredSendAsksFirst_data();
    void closingAfterAnUndeliveredSendAsksFirst();
    void documentLineAndPreviewFollowTheDocument_data();
    void documentLineAndPreviewFollowTheDocument();
    void previewNamesTheDocumentAsTheWindowDoes();
    void reportTicksTakeARowEachInTheirFrame();
    void massFaxAndCoverRowsLieApart_data();
    void massFaxAndCoverRowsLieApart();
};

// Send follows a simple rule: a document and at least one non-empty number, in any of the three
// edits; an empty document path disables it even with a number.
void MainWindowTest::sendRuleFollowsNumbersAndDocument_data() {
    QTest::addColumn<QString>("document");
    QTest::addColumn<QStringList>("numbers");
    QTest::addColumn<bool>("sendEnabled");
    QTest::newRow("first number") << "/tmp/doc_res__1.tif" << QStringList{"49301", "", ""} << true;
    QTest::newRow("third number") << "/tmp/doc_res__1.tif" << QStringList{"", "", "49301"} << true;
    QTest::newRow("typed and deleted") << "/tmp/doc_res__1.tif" << QStringList{"", "", ""} << false;
    QTest::newRow("no document") << "" << QStringList{"49301", "", ""} << false;
}

void MainWindowTest::sendRuleFollowsNumbersAndDocument() {
    QFETCH(QString, document);
    QFETCH(QStringList, numbers);
    QFETCH(bool, sendEnabled);
    GuiRecords records;
    records.session.documentPath = FromQString(document);
    MainWindow window(records.context, {});
    window.show();
    // At opening Send is enabled whatever the rule says.
    QVERIFY(Control(window, kSend)->isEnabled());
    // Something typed and taken back again is a notification too.
    QTest::keyClicks(Edit(window, 1001), "1");
    QTest::keyClick(Edit(window, 1001), Qt::Key_Backspace);
    for (int i = 0; i < 3; ++i) {
        Edit(window, 1001 + i)->setText(numbers[i]);
    }
    QCOMPARE(Control(window, kSend)->isEnabled(), sendEnabled);
}

// Fifty characters pass and fifty-one give message 124; a non-ASCII letter gives 123, and when a
// text is both too long and accented, 124 wins, so the length is checked first. An empty SID is
// replaced by the default sender text.
void MainWindowTest::senderIdentificationIsChecked_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("message"); // 0: no message, the send goes on
    QTest::addColumn<QString>("sent");
    QTest::addColumn<bool>("massFax"); // a confirmed mass-fax list instead of a typed number
    const QString fifty(50, QLatin1Char('s'));
    QTest::newRow("50 characters") << fifty << 0 << fifty << false;
    QTest::newRow("51 characters") << fifty + "x" << 124 << "" << false;
    QTest::newRow("accented letter") << QString::fromUtf8("Müller") << 123 << "" << false;
    QTest::newRow("too long and accented") << QString(60, QChar(0xE9)) << 124 << "" << false;
    QTest::newRow("empty") << "" << 0 << "This FAX was sent by TELVANE" << false;
    // A mass fax goes with the SID shown, checked as any other.
    QTest::newRow("mass fax, 50 characters") << fifty << 0 << fifty << true;
    QTest::newRow("mass fax, 51 characters") << fifty + "x" << 124 << "" << true;
    QTest::newRow("mass fax, accented letter") << QString::fromUtf8("Müller") << 123 << "" << true;
    QTest::newRow("mass fax, empty") << "" << 0 << "This FAX was sent by TELVANE" << true;
}

void MainWindowTest::senderIdentificationIsChecked() {
    QFETCH(QString, typed);
    QFETCH(int, message);
    QFETCH(QString, sent);
    QFETCH(bool, massFax);
    GuiRecords records;
    records.session.documentPath = u"/tmp/doc_res__1.tif";
    records.session.showAdvanced = massFax ? 1 : 0;
    SendSeen seen;
    MainWindowServices services = Recording(records.session, seen);
    services.openMassFax = [](QWidget&) {
        return 1;
    };
    MainWindow window(records.context, services);
    window.show();
    // The mass-fax route ticks 1079 and clicks the list button 1071, whose stub returns 1 as a
    // confirmed list, so no number is typed.
    if (massFax) {
        Control<QCheckBox>(window, 1079)->click();
        Control<QPushButton>(window, 1071)->click();
    } else {
        Edit(window, 1001)->setText("4930123");
    }
    // Attempts go through spinner 1093 and the SID through edit 1094; the catcher is made before
    // the click so it is polling when the message box opens.
    Control<QSpinBox>(window, 1093)->setValue(5);
    Edit(window, 1094)->setText(typed);
    MessageBoxCatcher catcher;
    Control<QPushButton>(window, kSend)->click();
    if (message == 0) {
        QVERIFY(!catcher.answered());
        QCOMPARE(seen.opened, 1);
        QCOMPARE(ToQString(seen.sid), sent);
        QCOMPARE(seen.attempts, 5u);
        QCOMPARE(window.result(), 1);
    } else {
        QVERIFY(catcher.answered());
        QCOMPARE(catcher.text(), ToQString(GetLangString(TheLanguageTable(), message)));
        // Both refusal messages share title string 122, and the window stays open for a
        // correction.
        QCOMPARE(catcher.title(), ToQString(GetLangString(TheLanguageTable(), 122)));
        QCOMPARE(seen.opened, 0);
        QVERIFY(window.isVisible());
    }
}

// named holds, in order, each quoted number the message lists; "+49 30 1" passes while "12a" and
// "x" are named. A plus sign is accepted only at the start, and spaces, parentheses, dashes and
// dots are allowed, as is a lone space.
void MainWindowTest::typedNumbersAreCheckedOnSend_data() {
    QTest::addColumn<QStringList>("typed");
    QTest::addColumn<QStringList>("named"); // empty: no message, the numbers go as typed
    QTest::newRow("letters") << QStringList{"abc-not-a-number", "", ""}
                             << QStringList{"\"abc-not-a-number\""};
    QTest::newRow("two of three") << QStringList{"+49 30 1", "12a", "x"}
                                  << QStringList{"\"12a\"", "\"x\""};
    QTest::newRow("plus inside") << QStringList{"", "49+30", ""} << QStringList{"\"49+30\""};
    // What a number may hold; whether it reaches anyone is for the service to say.
    QTest::newRow("fax characters") << QStringList{"+49 (30) 123-45.6", "12", " "} << QStringList{};
}

void MainWindowTest::typedNumbersAreCheckedOnSend() {
    QFETCH(QStringList, typed);
    QFETCH(QStringList, named);
    GuiRecords records;
    records.session.documentPath = u"/tmp/doc_res__1.tif";
    SendSeen seen;
    MainWindow window(records.context, Recording(records.session, seen));
    window.show();
    for (int i = 0; i < 3; ++i) {
        Edit(window, 1001 + i)->setText(typed[i]);
    }
    MessageBoxCatcher catcher;
    Control<QPushButton>(window, kSend)->click();
    if (named.isEmpty()) {
        QVERIFY(!catcher.answered());
        QCOMPARE(seen.opened, 1);
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(ToQString(seen.numbers[i]), typed[i]);
        }
        return;
    }
    QVERIFY(catcher.answered());
    QCOMPARE(catcher.title(), ToQString(GetLangString(TheLanguageTable(), 100)));
    // The expected text is language string 230 followed by each rejected number on its own line,
    // e.g. "…\n\"12a\"\n\"x\"".
    QCOMPARE(catcher.text(),
             (QStringList{ToQString(GetLangString(TheLanguageTable(), 230))} + named).join('\n'));
    QCOMPARE(seen.opened, 0);
    QVERIFY(window.isVisible());
    // A refused send leaves every edit as typed, valid numbers included.
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(Edit(window, 1001 + i)->text(), typed[i]);
    }
}

// The attempts spinner runs from 1 to 10 and starts at 2; edit 1092 only shows its value. Five
// Down presses from 2 stop at 1, and fifteen Up presses stop at 10, which is what the send
// receives.
void MainWindowTest::attemptsStayWithinTheirLimits() {
    GuiRecords records;
    records.session.documentPath = u"/tmp/doc_res__1.tif";
    SendSeen seen;
    MainWindow window(records.context, Recording(records.session, seen));
    window.show();
    auto* spinner = Control<QSpinBox>(window, 1093);
    QLineEdit* edit = Edit(window, 1092);
    QCOMPARE(edit->text(), QString("2"));
    // The edit takes no typing.
    QTest::keyClicks(edit, "7");
    QCOMPARE(spinner->value(), 2);
    for (int i = 0; i < 5; ++i) {
        QTest::keyClick(spinner, Qt::Key_Down);
    }
    QCOMPARE(spinner->value(), 1);
    for (int i = 0; i < 15; ++i) {
        QTest::keyClick(spinner, Qt::Key_Up);
    }
    QCOMPARE(spinner->value(), 10);
    Edit(window, 1001)->setText("4930123");
    Control<QPushButton>(window, kSend)->click();
    QCOMPARE(seen.attempts, 10u);
    QCOMPARE(seen.numbers[0], std::u16string(u"4930123"));
}

// The chosen numbers arrive as line-separated text and fill only the empty edits, in order.
// Surplus numbers are dropped, e.g. 333 when only two edits are free, and a last piece without a
// line feed is not taken, so "111\n222" fills only 111.
void MainWindowTest::contactBookNumbersFillTheEmptyEdits_data() {
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QStringList>("after");
    QTest::newRow("second edit taken")
        << "111\n222\n333\n"
        << QStringList{"", "999", ""} << QStringList{"111", "999", "222"};
    QTest::newRow("closed without sending")
        << "" << QStringList{"", "999", ""} << QStringList{"", "999", ""};
    QTest::newRow("last piece without line feed")
        << "111\n222" << QStringList{"", "", ""} << QStringList{"111", "", ""};
    QTest::newRow("all edits full") << "111\n"
                                    << QStringList{"7", "8", "9"} << QStringList{"7", "8", "9"};
}

void MainWindowTest::contactBookNumbersFillTheEmptyEdits() {
    QFETCH(QString, chosen);
    QFETCH(QStringList, before);
    QFETCH(QStringList, after);
    GuiRecords records;
    MainWindowServices services;
    // During the call, session.handOff points at the string the window collects into; std::get
    // would throw if it held anything else.
    services.openContactBook = [&records, chosen](QWidget&) {
        auto* sink = std::get<std::u16string*>(records.session.handOff);
        *sink += FromQString(chosen);
    };
    MainWindow window(records.context, services);
    window.show();
    for (int i = 0; i < 3; ++i) {
        Edit(window, 1001 + i)->setText(before[i]);
    }
    Control<QPushButton>(window, 1069)->click();
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(Edit(window, 1001 + i)->text(), after[i]);
    }
    // After the contact book returns, the hand-off is reset to empty.
    QVERIFY(std::holds_alternative<std::monostate>(records.session.handOff));
}

// The tick means "keep the status window open", so it shows the opposite of closeWindow and writes
// that field on every click, even with the window not shown.
void MainWindowTest::statusWindowTickIsTheOppositeOfCloseWindow() {
    GuiRecords records;
    records.session.closeWindow = 1;
    MainWindow window(records.context, {});
    auto* tick = Control<QCheckBox>(window, 1012);
    QVERIFY(!tick->isChecked());
    tick->click();
    QCOMPARE(records.session.closeWindow, 0);
    tick->click();
    QCOMPARE(records.session.closeWindow, 1);
}

void MainWindowTest::languageSwitchRetitlesEverythingAndRenewsTheLogo() {
    GuiRecords records;
    records.session.jobFilePath = u"/spool/Quarterly report__ps__17.job";
    MainWindowServices services;
    // The Options stub switches the global table to German and sets the language code, which is
    // what the window reads when renewing its texts after Options (1016) returns.
    services.openOptions = [&records](QWidget&) {
        QVERIFY(LoadLanguage(TheLanguageTable(), records.context.languageFile.view(), u"de"));
        records.context.languageCode = u"de";
    };
    MainWindow window(records.context, services);
    window.show();
    const auto english = DialogTexts(TheLanguageTable(), records.session, 1);
    const auto* englishLogo = dynamic_cast<const LogoPicture*>(records.session.logoImage.get());
    QVERIFY(englishLogo && !englishLogo->image().isNull());
    const QImage englishPicture = englishLogo->image();

    Control<QPushButton>(window, 1016)->click();

    const auto german = DialogTexts(TheLanguageTable(), records.session, 1);
    QCOMPARE(german.size(), english.size());
    int changed = 0;
    // Every text from DialogTexts for dialog 1 must be on its control, and the count of texts that
    // changed must equal the total, so no label is left in English.
    for (std::size_t i = 0; i < german.size(); ++i) {
        QCOMPARE(ReadControlText(window, german[i].controlId), ToQString(german[i].text));
        changed += german[i].text != english[i].text;
    }
    // Every label differs between the two languages, the document line and method line included.
    QCOMPARE(changed, static_cast<int>(german.size()));
    // The logo follows the language code: the path ends in the German logo file, and the picture
    // differs from the English one.
    QVERIFY(records.session.logoPath.view().ends_with(u"/images/de_logo.gif"));
    const auto* germanLogo = dynamic_cast<const LogoPicture*>(records.session.logoImage.get());
    QVERIFY(germanLogo && !germanLogo->image().isNull());
    QVERIFY(germanLogo->image() != englishPicture);
    QCOMPARE(window.windowTitle(), QString("Telvane Lumidesk"));
}

// Each pass builds fresh records and a fresh window. With the setting off, the four advanced
// controls are hidden and the rest of the pass is skipped.
void MainWindowTest::advancedSettingShowsTheHiddenControls() {
    for (int advanced : {0, 1}) {
        GuiRecords records;
        records.session.showAdvanced = advanced;
        records.session.transitionReport = 0;
        int massFaxOpened = 0;
        MainWindowServices services;
        services.openMassFax = [&](QWidget&) {
            ++massFaxOpened;
            return 0;
        };
        MainWindow window(records.context, services);
        window.show();
        for (int id : {1071, 1079, 1068, 1018}) {
            QCOMPARE(Control(window, id)->isVisible(), advanced == 1);
        }
        if (advanced == 0) {
            continue;
        }
        // The mass-fax list button follows the tick; the numbers give way to the list.
        QVERIFY(!Control(window, 1071)->isEnabled());
        Control<QCheckBox>(window, 1079)->click();
        QVERIFY(Control(window, 1071)->isEnabled());
        QVERIFY(!Edit(window, 1001)->isEnabled());
        QVERIFY(!Control(window, kSend)->isEnabled());
        // After the list window returns 0, the mass-fax file set just before is cleared.
        records.session.massFaxFile = u"/tmp/list.txt";
        Control<QPushButton>(window, 1071)->click();
        QCOMPARE(massFaxOpened, 1);
        QVERIFY(records.session.massFaxFile.empty());
        // The report tick enables its attachment tick.
        QVERIFY(!Control(window, 1068)->isEnabled());
        Control<QCheckBox>(window, 1018)->click();
        QCOMPARE(records.session.transitionReport, 1);
        QVERIFY(Control(window, 1068)->isEnabled());
    }
}

// The window must be active before it has a focus widget; the check compares the object name
// "1001", the first number edit.
void MainWindowTest::focusStartsInTheFirstNumber() {
    GuiRecords records;
    records.session.documentPath = u"/tmp/doc_res__1.tif";
    MainWindow window(records.context, {});
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QVERIFY(window.focusWidget());
    QCOMPARE(window.focusWidget()->objectName(), QString("1001"));
    // Typing goes into it.
    QTest::keyClicks(QApplication::focusWidget(), "4930");
    QCOMPARE(Edit(window, 1001)->text(), QString("4930"));
}

void MainWindowTest::onlyASendToEveryoneEndsTheWindow_data() {
    QTest::addColumn<bool>("delivered");
    QTest::newRow("every recipient reached") << true;
    QTest::newRow("not every recipient reached") << false;
}

// The stub's deliver flag decides the outcome: when the send reaches everyone, the window hides
// with result 1. Otherwise it stays open with result 0 and every field as the user left it.
void MainWindowTest::onlyASendToEveryoneEndsTheWindow() {
    QFETCH(bool, delivered);
    GuiRecords records;
    records.session.documentPath = u"/tmp/doc_res__1.tif";
    SendSeen seen;
    seen.deliver = delivered;
    MainWindow window(records.context, Recording(records.session, seen));
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    Edit(window, 1002)->setText("+4930 123");
    Control<QSpinBox>(window, 1093)->setValue(4);
    Edit(window, 1094)->setText("");
    Control<QPushButton>(window, kSend)->click();
    QCOMPARE(seen.opened, 1);
    QCOMPARE(window.isVisible(), !delivered);
    QCOMPARE(window.result(), delivered ? 1 : 0);
    if (!delivered) {
        // Back as the user left it, ready for the next try.
        QCOMPARE(Edit(window, 1001)->text(), QString());
        QCOMPARE(Edit(window, 1002)->text(), QString("+4930 123"));
        QCOMPARE(Control<QSpinBox>(window, 1093)->value(), 4);
        QCOMPARE(Edit(window, 1094)->text(), QString());
        QVERIFY(Control(window, kSend)->isEnabled());
        // Focus returns to the first number after a failed send, and a second send with delivery
        // then ends the window.
        QCOMPARE(window.focusWidget()->objectName(), QString("1001"));
        Edit(window, 1001)->setText("+4930 456");
        seen.deliver = true;
        Control<QPushButton>(window, kSend)->click();
        QCOMPARE(seen.opened, 2);
        QCOMPARE(seen.numbers[0], std::u16string(u"+4930 456"));
        QCOMPARE(window.result(), 1);
    }
}

// asked is true only after an undelivered send; closed is false only when the question is answered
// No.
void MainWindowTest::closingAfterAnUndeliveredSendAsksFirst_data() {
    QTest::addColumn<bool>("sent");   // a send that did not reach every recipient, else none
    QTest::addColumn<bool>("escape"); // Esc, else the Close button
    QTest::addColumn<bool>("answer"); // Yes to the question, else No
    QTest::addColumn<bool>("asked");
    QTest::addColumn<bool>("closed");
    QTest::newRow("never sent: Close") << false << false << true << false << true;
    QTest::newRow("never sent: Esc") << false << true << true << false << true;
    QTest::newRow("undelivered: Close, No keeps the window")
        << true << false << false << true << false;
    QTest::newRow("undelivered: Esc, No keeps the window")
        << true << true << false << true << false;
    QTest::newRow("undelivered: Close, Yes") << true << false << true << true << true;
    QTest::newRow("undelivered: Esc, Yes") << true << true << true << true << true;
}

void MainWindowTest::closingAfterAnUndeliveredSendAsksFirst() {
    QFETCH(bool, sent);
    QFETCH(bool, escape);
    QFETCH(bool, answer);
    QFETCH(bool, asked);
    QFETCH(bool, closed);
    GuiRecords records;
    records.session.documentPath = u"/tmp/doc_res__1.tif";
    SendSeen seen;
    // Any send in this test leaves the undelivered state, so only the rows with sent set should
    // produce the question.
    seen.deliver = false;
    MainWindow window(records.context, Recording(records.session, seen));
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    Edit(window, 1001)->setText("+4930 123");
    if (sent) {
        Control<QPushButton>(window, kSend)->click();
        QVERIFY(window.isVisible());
    }

    QString question;
    // The watch is made before Esc or Close, because the question is modal; it acts only on a
    // dialog named "discardUndelivered", so in the rows never sent it stays not done.
    test::ModalDialogWatch watch("discardUndelivered", [&](QWidget& dialog) {
        auto& box = static_cast<QMessageBox&>(dialog);
        question = box.text();
        box.button(answer ? QMessageBox::Yes : QMessageBox::No)->click();
        return true;
    });
    if (escape) {
        QTest::keyClick(&window, Qt::Key_Escape);
    } else {
        Control<QPushButton>(window, 2)->click();
    }

    QCOMPARE(watch.done(), asked);
    if (asked) {
        QCOMPARE(question,
                 QString("The fax was not delivered to every recipient. Discard the document?"));
    }
    QCOMPARE(window.isVisible(), !closed);
    // A close gives result 2; a window kept open has result 0.
    QCOMPARE(window.result(), closed ? 2 : 0);
}

// The line has three states: no job, a job with no converted document, and a converted document,
// the only case that enables the preview. The name shown is the job file name up to its first
// "__", e.g. "Quarterly report".
void MainWindowTest::documentLineAndPreviewFollowTheDocument_data() {
    QTest::addColumn<QString>("job");
    QTest::addColumn<QString>("document");
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("preview");
    const QString job = "/spool/Quarterly report__ps__17";
    QTest::newRow("nothing to send") << ""
                                     << ""
                                     << "No document to send" << false;
    QTest::newRow("job that gave no document")
        << job << ""
        << "Your document \u201CQuarterly report\u201D could not be converted and cannot be sent."
        << false;
    QTest::newRow("converted job")
        << job << "/tmp/tosend_res__2.tif"
        << "Your document \u201CQuarterly report\u201D is ready to be sent." << true;
}

void MainWindowTest::documentLineAndPreviewFollowTheDocument() {
    QFETCH(QString, job);
    QFETCH(QString, document);
    QFETCH(QString, line);
    QFETCH(bool, preview);
    GuiRecords records;
    records.session.jobFilePath = FromQString(job);
    records.session.documentPath = FromQString(document);
    MainWindowServices services;
    // An empty Options stub still makes the window renew its texts, which must not reset the
    // document line or the preview button.
    services.openOptions = [](QWidget&) {
    };
    MainWindow window(records.context, services);
    window.show();
    QCOMPARE(ReadControlText(window, 1021), line);
    QCOMPARE(Control(window, 1022)->isEnabled(), preview);
    // Texts renewed after the Options window keep the same state.
    Control<QPushButton>(window, 1016)->click();
    QCOMPARE(ReadControlText(window, 1021), line);
    QCOMPARE(Control(window, 1022)->isEnabled(), preview);
}

// The preview receives the converted document path and the same document name the line shows.
void MainWindowTest::previewNamesTheDocumentAsTheWindowDoes() {
    GuiRecords records;
    records.session.jobFilePath = u"/spool/Quarterly report__ps__17";
    records.session.documentPath = u"/tmp/tosend_res__2.tif";
    QStringList seen;
    MainWindowServices services;
    services.showPreview = [&seen](QWidget&, const QString& document, const QString& name) {
        seen << document << name;
    };
    MainWindow window(records.context, services);
    window.show();
    Control<QPushButton>(window, 1022)->click();
    QCOMPARE(seen, (QStringList{"/tmp/tosend_res__2.tif", "Quarterly report"}));
}

void MainWindowTest::reportTicksTakeARowEachInTheirFrame() {
    GuiRecords records;
    records.session.showAdvanced = 1;
    MainWindow window(records.context, {});
    window.show();
    const QWidget* attach = Control(window, 1068);
    const QWidget* report = Control(window, 1018);
    const auto* settings = Control<GroupFrame>(window, 1017);
    const DialogUnits units = DialogBaseUnits(window.font());
    // Wider than the layout's 43 units, inside the frame, one above the other, below the method
    // line.
    QVERIFY(attach->width() > units.toPixels(0, 0, 43, 0).width());
    QVERIFY(report->width() > units.toPixels(0, 0, 43, 0).width());
    QVERIFY(settings->innerRect().contains(attach->geometry()));
    QVERIFY(settings->innerRect().contains(report->geometry()));
    QVERIFY(!attach->geometry().intersects(report->geometry()));
    QVERIFY(!attach->geometry().intersects(Control(window, 1052)->geometry()));
    QVERIFY(!report->geometry().intersects(Control(window, 1052)->geometry()));
    QCOMPARE(attach->x(), units.toPixels(177, 0, 0, 0).x());
    QCOMPARE(report->x(), attach->x());
    QCOMPARE(report->y(), units.toPixels(0, 126, 0, 0).y());
    QVERIFY(attach->geometry().bottom() < report->y());
    // The whole caption also shows on hovering, without its mnemonic.
    QCOMPARE(attach->toolTip(), WithoutMnemonic(ReadControlText(window, 1068)));
    QCOMPARE(report->toolTip(), WithoutMnemonic(ReadControlText(window, 1018)));
    QVERIFY(!report->toolTip().isEmpty());
}

// Cover rows exist only when makeCoverDocument is supplied; the mass-fax rows only with the
// advanced setting.
void MainWindowTest::massFaxAndCoverRowsLieApart_data() {
    QTest::addColumn<int>("advanced");
    QTest::addColumn<bool>("covers");
    QTest::newRow("advanced, covers") << 1 << true;
    QTest::newRow("advanced, no covers") << 1 << false;
    QTest::newRow("plain, covers") << 0 << true;
    QTest::newRow("plain, no covers") << 0 << false;
}

void MainWindowTest::massFaxAndCoverRowsLieApart() {
    QFETCH(int, advanced);
    QFETCH(bool, covers);
    GuiRecords records;
    records.session.showAdvanced = advanced;
    MainWindowServices services;
    if (covers) {
        services.makeCoverDocument = [](QWidget&, const QStringList&) {
            return std::optional<std::u16string>();
        };
    }
    MainWindow window(records.context, services);
    window.show();
    const QList<int> massFax{1071, 1079};
    const QList<int> cover{1230, 1231};
    for (int id : massFax) {
        QCOMPARE(Control(window, id)->isVisible(), advanced == 1);
    }
    for (int id : cover) {
        QCOMPARE(Control(window, id)->isVisible(), covers);
    }
    // Each visible row must lie inside the number frame 1010 and the window and clear all three
    // number edits; cover rows must also clear any visible mass-fax control.
    const QRect inside = Control<GroupFrame>(window, 1010)->innerRect();
    for (int id : massFax + cover) {
        const QWidget* control = Control(window, id);
        if (!control->isVisible()) {
            continue;
        }
        QVERIFY2(inside.contains(control->geometry()), qPrintable(QString::number(id)));
        QVERIFY(window.rect().contains(control->geometry()));
        for (int number : {1001, 1002, 1003}) {
            QVERIFY(!control->geometry().intersects(Control(window, number)->geometry()));
        }
        if (!cover.contains(id)) {
            continue;
        }
        for (int other : massFax) {
            if (Control(window, other)->isVisible()) {
                QVERIFY2(!control->geometry().intersects(Control(window, other)->geometry()),
                         qPrintable(QStringLiteral("%1 and %2").arg(id).arg(other)));
            }
        }
    }
    // What lies below the number group stays below it and inside the window.
    const QRect group = Control(window, 1010)->geometry();
    // These are the SID edit, Options, Preview, Send, Close and 1015; each must start below the
    // number frame, whichever rows are shown.
    for (int id : {1094, 1016, 1022, kSend, 2, 1015}) {
        const QRect rect = Control(window, id)->geometry();
        QVERIFY2(rect.top() > group.bottom(), qPrintable(QString::number(id)));
        QVERIFY(window.rect().contains(rect));
    }
}

QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
