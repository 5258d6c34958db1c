/*
 * Starts the desktop program with command-line arguments inside a TempHome and checks which window
 * opens first, what the main window offers and which files stay in the spool folder, the home
 * folder and the private temporary folder. Most tests call RunDesktopProgram in-process and act
 * through the firstWindowShown hook; windows opened later are answered by ModalDialogWatch objects
 * matched by object name, and message boxes are read through MessageBoxCatcher. Print jobs come
 * from test::MakePrintJob, other documents from Ghostscript, earlier sends are written straight
 * into the journal, and sending tests inspect the requests a TestServiceProcess captured.
 */
#include "../service/test_service_process.h"
#include "app/desktop_program.h"
#include "core/language_table.h"
#include "core/mass_fax_numbers.h"
#include "dialogs/sent_faxes_window.h"
#include "gui_records.h"
#include "journal/sent_fax_journal.h"
#include "service/progress_window.h"
#include "windowkit/dialog_builder.h"
#include "windowkit/qt_text.h"

#include <QDialog>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTreeWidget>
#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <functional>

using namespace lumi;
using lumi::test::ModalDialogWatch;
using lumi::test::TempHome;

namespace {

// What the first window showed: its object name and the text of control 1021, which the tests
// search for the document's name.
struct FirstWindow {
    QString resource;
    QString documentLine;
};

// Runs the program with its arguments and closes its first window as soon as it shows.
FirstWindow RunAndClose(const std::vector<std::string>& arguments) {
    FirstWindow seen;
    DesktopProgramHooks hooks;
    // seen is captured by reference; RunDesktopProgram returns only after the run has ended, so
    // seen is filled before it is returned.
    hooks.firstWindowShown = [&seen](QDialog& window) {
        seen.resource = window.objectName();
        seen.documentLine = ReadControlText(window, 1021);
        // Ends the window with result 2, the same result the dialogs here give when closed without
        // OK.
        window.done(2);
    };
    RunDesktopProgram(arguments, hooks);
    return seen;
}

// What the main window offers: a number is typed, and whether Send may then be pressed is noted.
struct Offer {
    QString resource;
    QString documentLine;
    // Stays false when no window shows, as in the rows where the named file is missing.
    bool sendEnabled = false;
};

// Runs the program and closes its first window once it has typed a number; whileShown runs while
// the window is up.
Offer RunTypingANumber(const std::vector<std::string>& arguments,
                       const std::function<void()>& whileShown = {}) {
    Offer seen;
    DesktopProgramHooks hooks;
    hooks.firstWindowShown = [&](QDialog& window) {
        seen.resource = window.objectName();
        seen.documentLine = ReadControlText(window, 1021);
        // Types into the first number field; Send's state is read after it, so a disabled Send
        // then means there is no document rather than no number.
        QTest::keyClicks(Control(window, 1001), "49301");
        seen.sendEnabled = Control(window, 1)->isEnabled();
        // Runs while the window is still up, when files that exist only for the window's life,
        // such as the fax document, can still be seen.
        if (whileShown) {
            whileShown();
        }
        window.done(2);
    };
    RunDesktopProgram(arguments, hooks);
    return seen;
}

QStringList FilesUnder(const QString& folder) {
    QStringList files;
    // Walks subfolders too but keeps only file names, so the same name in two folders appears
    // twice; sorting makes the lists comparable with QCOMPARE.
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        files << QFileInfo(it.next()).fileName();
    }
    files.sort();
    return files;
}

// What the main window shows after a send that came back to it.
struct MainWindowSeen {
    bool visible = false;
    QString focus;
    QStringList numbers;
    int attempts = 0;
    QString sid;
};

MainWindowSeen LookAt(QDialog& main) {
    MainWindowSeen seen;
    seen.visible = main.isVisible();
    // Controls carry their ids as object names, so the focus "1001" the tests expect is the first
    // number field.
    seen.focus = main.focusWidget() ? main.focusWidget()->objectName() : QString();
    // The three number fields, 1001 to 1003, in order; an empty field reads as an empty string.
    for (int id = 1001; id <= 1003; ++id) {
        seen.numbers << ReadControlText(main, id);
    }
    // 1093 is read into attempts and 1094 into sid, so the tests can show both survive a send that
    // came back to the window.
    seen.attempts = Control<QSpinBox>(main, 1093)->value();
    seen.sid = ReadControlText(main, 1094);
    return seen;
}

void Send(QDialog& main) {
    Control<QPushButton>(main, 1)->click(); // returns when the Fax sending window has closed
}

} // namespace

class DesktopProgramTest : public QObject {
    Q_OBJECT
private slots:
    void firstWindowFollowsTheArguments_data();
    void firstWindowFollowsTheArguments();
    void jobIsConvertedShownAndCleanedUp();
    void aFailedConversionIsToldAndOffersNothingToSend();
    void cancelledCredentialsKeepTheJobUntilTheMainWindowCloses();
    void failedSendKeepsTheJobForASecondSend();
    void aDocumentOpenedDirectlyBecomesTheFaxDocument_data();
    void aDocumentOpenedDirectlyBecomesTheFaxDocument();
    void aDocumentThatCannotBeRenderedIsToldAndOffersNothing();
    void contactBookSyncedFromTheServiceFillsTheNumbers();
    void massFaxListIsConfirmedAndItsFileGoesWithTheRun();
    void settingsThatCannotBeSavedAtTheEndAreTold();
    void aFileIsNamedRelativeToTheFolderTheProgramStartedIn_data();
    void aFileIsNamedRelativeToTheFolderTheProgramStartedIn();
    void theEndOfTheSessionKeepsThePrintJobAndRemovesTheFaxDocument_data();
    void theEndOfTheSessionKeepsThePrintJobAndRemovesTheFaxDocument();
    void resendOpensTheMainWindowOnTheKeptDocument_data();
    void resendOpensTheMainWindowOnTheKeptDocument();
    void aJournalThatCannotBeOpenedIsToldBeforeTheSentFaxes_data();
    void aJournalThatCannotBeOpenedIsToldBeforeTheSentFaxes();
    void resendUploadsTheKeptDocumentToTheFailedNumbersOnly_data();
    void resendUploadsTheKeptDocumentToTheFailedNumbersOnly();
    void theSameDocumentAgainAsksFirst_data();
    void theSameDocumentAgainAsksFirst();
};

void DesktopProgramTest::firstWindowFollowsTheArguments_data() {
    QTest::addColumn<QStringList>("arguments"); // JOB: a print job in a folder named config
    QTest::addColumn<QString>("resource");      // empty: no window
    QTest::addColumn<QString>("told");          // the file named in a message, if any
    // Started from the menu: no document, so the Options window.
    QTest::newRow("no arguments") << QStringList{} << "dialog106"
                                  << "";
    QTest::newRow("/config alone") << QStringList{"/config"} << "dialog106"
                                   << "";
    QTest::newRow("--config before a job") << QStringList{"--config", "JOB"} << "dialog106"
                                           << "";
    // The Options window is still what was asked for; the file is named all the same.
    QTest::newRow("--config after a missing file")
        << QStringList{"/nonexistent/job", "--config"} << "dialog106"
        << "/nonexistent/job";
    QTest::newRow("config inside a path") << QStringList{"JOB"} << "dialog104"
                                          << "";
    // Nothing to send: no main window with an empty document.
    QTest::newRow("missing file") << QStringList{"/srv/config/job"} << ""
                                  << "/srv/config/job";
    // The journal of sent faxes, also at an entry (the notification of a send starts it so).
    QTest::newRow("--sent-faxes") << QStringList{"--sent-faxes"} << "dialog115"
                                  << "";
    QTest::newRow("--sent-faxes ID") << QStringList{"--sent-faxes", "12"} << "dialog115"
                                     << "";
}

void DesktopProgramTest::firstWindowFollowsTheArguments() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, resource);
    QFETCH(QString, told);
    TempHome home;
    // The job is made under a folder named config, so the "config inside a path" row shows that
    // the word inside a path is not taken as the --config option.
    const QString job =
        test::MakePrintJob(QString::fromStdString(home.root()) + "/srv/config", {"--pages", "1"});
    QVERIFY(!job.isEmpty());
    std::vector<std::string> args{"lumidesk"};
    for (const QString& a : arguments) {
        // Each "JOB" in the row is replaced by the path of the print job made above.
        args.push_back(a == "JOB" ? job.toStdString() : a.toStdString());
    }
    // Catches any message box of the run, so rows with a file to tell read its text and the others
    // check none appeared.
    test::MessageBoxCatcher message;
    QCOMPARE(RunAndClose(args).resource, resource);
    QCOMPARE(message.answered(), !told.isEmpty());
    if (!told.isEmpty()) {
        QCOMPARE(message.text(), QString("The file %1 cannot be opened: No such file or directory. "
                                         "There is nothing to send.")
                                     .arg(told));
    }
    // Every row, even one where no window opens, must leave a settings file behind.
    QVERIFY(QFileInfo::exists(QString::fromStdString(home.settingsPath())));
}

void DesktopProgramTest::jobIsConvertedShownAndCleanedUp() {
    TempHome home;
    const QString spool = QString::fromStdString(home.root()) + "/spool";
    const QString job = test::MakePrintJob(
        spool, {"--pages", "3", "--per-image", "1", "--title", "Quarterly report"});
    QVERIFY(!job.isEmpty());
    // Three pages with --per-image 1 give one image per page plus the job file.
    QCOMPARE(FilesUnder(spool).size(), 4); // three images and the job file

    const FirstWindow seen = RunAndClose({"lumidesk", job.toStdString()});
    QCOMPARE(seen.resource, QString("dialog104"));
    QVERIFY2(seen.documentLine.contains("Quarterly report"), qPrintable(seen.documentLine));
    // Images, job file and the fax document made of them are gone.
    QCOMPARE(FilesUnder(spool), QStringList{});
    const QStringList left = FilesUnder(QString::fromStdString(home.home()));
    // No .tif anywhere under home, so the fax document made from the images is gone as well.
    QVERIFY2(left.filter(".tif").isEmpty(), qPrintable(left.join(' ')));
}

void DesktopProgramTest::aFailedConversionIsToldAndOffersNothingToSend() {
    TempHome home;
    const QString spool = QString::fromStdString(home.root()) + "/spool";
    const QString job =
        test::MakePrintJob(spool, {"--pages", "3", "--per-image", "1", "--id", "4"});
    QVERIFY(!job.isEmpty());
    // job_4_3 is the third image of the job made with id 4; cutting it to half its size makes the
    // conversion fail partway.
    QFile image(spool + "/job_4_3");
    QVERIFY(image.resize(image.size() / 2));

    test::MessageBoxCatcher failure;
    const Offer seen = RunTypingANumber({"lumidesk", job.toStdString()});

    QVERIFY(failure.answered());
    QVERIFY2(failure.text().startsWith("The document could not be converted"),
             qPrintable(failure.text()));
    QCOMPARE(seen.resource, QString("dialog104"));
    // Send stays disabled even with a number typed, since no converted document exists.
    QVERIFY(!seen.sendEnabled);
    const QStringList left = FilesUnder(QString::fromStdString(home.home()));
    QVERIFY2(left.filter(".tif").isEmpty(), qPrintable(left.join(' ')));
}

void DesktopProgramTest::cancelledCredentialsKeepTheJobUntilTheMainWindowCloses() {
    TempHome home; // no credentials saved: the send asks for them
    const QString spool = QString::fromStdString(home.root()) + "/spool";
    const QString job = test::MakePrintJob(spool, {"--pages", "2", "--per-image", "1"});
    QVERIFY(!job.isEmpty());

    bool asked = false;
    bool discardAsked = false;
    QStringList jobFilesAfterSend;
    QStringList documentsAfterSend;
    MainWindowSeen after;
    DesktopProgramHooks hooks;
    hooks.firstWindowShown = [&](QDialog& main) {
        Control<QLineEdit>(main, 1001)->setText("+15550001");
        // Lives until the hook returns; pressing Escape in the credentials dialog cancels the send
        // before it reaches any service.
        ModalDialogWatch credentials("dialog107", [&asked](QWidget& dialog) {
            asked = true;
            QTest::keyClick(&dialog, Qt::Key_Escape);
            return true;
        });
        Send(main);
        // Read right after the cancelled send, while the main window is still open: the job and
        // the fax document must both still exist.
        jobFilesAfterSend = FilesUnder(spool);
        documentsAfterSend = FilesUnder(QString::fromStdString(home.home())).filter(".tif");
        after = LookAt(main);
        // The fax reached no one: closing asks before the document goes, and the user agrees.
        ModalDialogWatch discard("discardUndelivered", [&discardAsked](QWidget& box) {
            discardAsked = true;
            static_cast<QMessageBox&>(box).button(QMessageBox::Yes)->click();
            return true;
        });
        // Closing with button 2 ends the run; the checks after RunDesktopProgram show that the job
        // and the fax document go only now.
        Control<QPushButton>(main, 2)->click(); // the user closes the main window
    };
    RunDesktopProgram({"lumidesk", job.toStdString()}, hooks);

    QVERIFY(asked);
    QVERIFY(discardAsked);
    QVERIFY(after.visible);
    QCOMPARE(after.numbers, (QStringList{"+15550001", "", ""}));
    QCOMPARE(after.focus, QString("1001"));
    // Two images and the job file, still there so the document can be sent again from the same
    // window.
    QCOMPARE(jobFilesAfterSend.size(), 3); // two images and the job file
    QCOMPARE(documentsAfterSend.size(), 1);
    // Closing the main window ends the run, and the job goes with it.
    QCOMPARE(FilesUnder(spool), QStringList{});
    QCOMPARE(FilesUnder(QString::fromStdString(home.home())).filter(".tif"), QStringList{});
}

void DesktopProgramTest::failedSendKeepsTheJobForASecondSend() {
    test::ClearProxyEnvironment();
    TempHome home;
    test::TestServiceProcess service(home.root() + "/service", test::DefaultState(),
                                     R"({"fax_seconds": 0})");
    QVERIFY(service.running());
    // The account of the test service, saved as the program would find it at start.
    const std::string settings = "[OPTIONS]\r\nSERV_NAME=" + service.serverName() +
                                 "\r\nCA_FILE=" + service.caFile() +
                                 "\r\nUSER_NAME=tester@example.test\r\nUSER_PASS=secret-1\r\n"
                                 "CLOSE_WND=0\r\nTIMEOUT=1000\r\n";
    // Written as UTF-16 with CRLF line ends; CLOSE_WND is 0 here, while the resend test, whose
    // sending window closes by itself, writes 1, so the watches below press Close themselves.
    test::WriteUtf16File(home.settingsPath(), settings);
    const QString spool = QString::fromStdString(home.root()) + "/spool";
    const QString job = test::MakePrintJob(spool, {"--pages", "1"});
    QVERIFY(!job.isEmpty());
    const QString homeFolder = QString::fromStdString(home.home());

    QString firstValidation;
    QStringList jobFilesAfterFirst;
    QStringList documentsAfterFirst;
    MainWindowSeen afterFirst;
    QString secondStatus;
    int mainResult = -1;
    DesktopProgramHooks hooks;
    hooks.firstWindowShown = [&](QDialog& main) {
        // A blank number: the service finds no destination in it.
        Control<QLineEdit>(main, 1001)->setText(" ");
        // Attempts and sender id are changed before the first send so the checks after it can show
        // both are kept.
        Control<QSpinBox>(main, 1093)->setValue(3);
        Control<QLineEdit>(main, 1094)->setText("LUMI TEST");
        {
            ModalDialogWatch sending("dialog103", [&firstValidation](QWidget& window) {
                // Returning false leaves the window alone until its Close button is enabled, that
                // is until the send has stopped.
                if (!Control(window, status_control::kClose)->isEnabled()) {
                    return false;
                }
                firstValidation = ReadControlText(window, status_control::kValidationRow);
                Control<QPushButton>(window, status_control::kClose)->click();
                return true;
            });
            Send(main);
        }
        jobFilesAfterFirst = FilesUnder(spool);
        documentsAfterFirst = FilesUnder(homeFolder).filter(".tif");
        afterFirst = LookAt(main);

        Control<QLineEdit>(main, 1001)->setText("+15550001");
        ModalDialogWatch sending("dialog103", [&secondStatus](QWidget& window) {
            // The second watch also waits for a total cost, so it reads the first recipient's
            // status only once the send has reported back.
            if (!Control(window, status_control::kClose)->isEnabled() ||
                ReadControlText(window, status_control::kTotalCost).isEmpty()) {
                return false;
            }
            secondStatus = ReadControlText(window, status_control::kFirstRecipientStatus);
            Control<QPushButton>(window, status_control::kClose)->click();
            return true;
        });
        Send(main);
        mainResult = main.result();
    };
    RunDesktopProgram({"lumidesk", job.toStdString()}, hooks);

    // The blank number makes the service's validation row start with "#103 ".
    QVERIFY2(firstValidation.startsWith("#103 "), qPrintable(firstValidation));
    QVERIFY(afterFirst.visible);
    QCOMPARE(afterFirst.numbers, (QStringList{" ", "", ""}));
    QCOMPARE(afterFirst.attempts, 3);
    QCOMPARE(afterFirst.sid, QString("LUMI TEST"));
    QCOMPARE(afterFirst.focus, QString("1001"));
    // Still the image and the job file after the failed send, ready for the second one.
    QCOMPARE(jobFilesAfterFirst.size(), 2); // the image and the job file
    QCOMPARE(documentsAfterFirst.size(), 1);

    // Language entry 35 is read from the loaded table, so the comparison holds in whatever
    // language was loaded.
    QCOMPARE(secondStatus, ToQString(GetLangString(TheLanguageTable(), 35)));
    QCOMPARE(mainResult, 1); // the send reached everyone: the run ends by itself
    QCOMPARE(FilesUnder(spool), QStringList{});
    QCOMPARE(FilesUnder(homeFolder).filter(".tif"), QStringList{});
    QStringList actions;
    for (const std::string& name : service.captureNames()) {
        // Drops the first five characters of each capture name and everything from its first dot
        // on, leaving the action's name.
        actions << QString::fromStdString(name).mid(5).section('.', 0, 0);
    }
    // One authentication for each send, but only the second send transferred a document and asked
    // for its status; the blank number stopped the first before any transfer.
    QCOMPARE(actions,
             (QStringList{"authentication", "authentication", "transfer", "get_fax_status"}));
}

namespace {

// A document of the given pages made by the real Ghostscript ("ps": the PostScript itself).
QString MakeDocument(const QString& folder, const QString& name, const QString& device, int pages) {
    const QString path = folder + "/" + name;
    // One showpage per page: for pages = 2 the program draws "Page 1" and "Page 2", each with a
    // filled square.
    QByteArray program = "%!PS\n";
    for (int k = 1; k <= pages; ++k) {
        program += "/Helvetica findfont 40 scalefont setfont 72 700 moveto (Page " +
                   QByteArray::number(k) + ") show 72 72 200 200 rectfill showpage\n";
    }
    // For "ps" the PostScript is itself the document; otherwise it is written next to the target
    // as the name plus ".ps", for example "Offer 2027.png.ps", and rendered into the target.
    const QString source = device == "ps" ? path : path + ".ps";
    QFile file(source);
    if (!file.open(QIODevice::WriteOnly) || file.write(program) != program.size()) {
        return {};
    }
    file.close();
    if (device != "ps") {
        // Renders at 40 dpi with the chosen device; the source is removed whether or not
        // Ghostscript succeeded, and a nonzero status gives an empty path, which every caller
        // checks.
        const int status = QProcess::execute(
            "/usr/bin/gs", {"-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-r40", "-sDEVICE=" + device,
                            "-sOutputFile=" + path, source});
        QFile::remove(source);
        if (status != 0) {
            return {};
        }
    }
    return path;
}

// The private temporary folder of the run, inside the test's home.
class PrivateTempFolder {
public:
    // Creates root/runtime with owner-only permissions and sets it as XDG_RUNTIME_DIR, overwriting
    // any value, so the run's temporary files land where the test can check they are gone.
    explicit PrivateTempFolder(const TempHome& home)
        : path_(QString::fromStdString(home.root()) + "/runtime") {
        QDir().mkpath(path_);
        QFile::setPermissions(path_, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        ::setenv("XDG_RUNTIME_DIR", path_.toLocal8Bit().constData(), 1);
    }
    // The variable is left unset once the test ends.
    ~PrivateTempFolder() { ::unsetenv("XDG_RUNTIME_DIR"); }
    const QString& path() const { return path_; }

private:
    QString path_;
};

} // namespace

void DesktopProgramTest::aDocumentOpenedDirectlyBecomesTheFaxDocument_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("device");
    QTest::addColumn<int>("pages");
    QTest::newRow("3-page PDF") << "Offer 2027.pdf"
                                << "pdfwrite" << 3;
    QTest::newRow("PostScript") << "Offer 2027.ps"
                                << "ps" << 2;
    QTest::newRow("PNG") << "Offer 2027.png"
                         << "pnggray" << 1;
    QTest::newRow("JPEG") << "Offer 2027.jpg"
                          << "jpeggray" << 1;
}

void DesktopProgramTest::aDocumentOpenedDirectlyBecomesTheFaxDocument() {
    QFETCH(QString, name);
    QFETCH(QString, device);
    QFETCH(int, pages);
    TempHome home;
    const PrivateTempFolder temp(home);
    const QString folder = QString::fromStdString(home.root()) + "/documents";
    QDir().mkpath(folder);
    const QString document = MakeDocument(folder, name, device, pages);
    QVERIFY(!document.isEmpty());
    QFile original(document);
    QVERIFY(original.open(QIODevice::ReadOnly));
    // The bytes before the run, compared after it to show the user's file was not changed.
    const QByteArray before = original.readAll();

    QStringList made;
    const Offer seen = RunTypingANumber({"lumidesk", document.toStdString()}, [&] {
        // Taken while the main window is up, since the fax document is removed when the run ends.
        made = FilesUnder(QString::fromStdString(home.home())).filter("_res__");
    });

    QCOMPARE(seen.resource, QString("dialog104"));
    QVERIFY2(seen.documentLine.contains("Offer 2027"), qPrintable(seen.documentLine));
    QVERIFY(seen.sendEnabled);
    // The fax document counts the document's pages.
    QCOMPARE(made.size(), 1);
    // The fax document's name ends in "_res__" and the page count, as in "tosend-1234_res__3.tif"
    // for the 3-page PDF, so the part after the marker is "3.tif".
    QCOMPARE(made[0].section("_res__", 1), QString("%1.tif").arg(pages));
    // The user's file stays as it was; what the run made is gone.
    QVERIFY(original.seek(0));
    QCOMPARE(original.readAll(), before);
    // Nothing the run made is left in the private temporary folder.
    QCOMPARE(QDir(temp.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList{});
    const QStringList left = FilesUnder(QString::fromStdString(home.home()));
    QVERIFY2(left.filter(".tif").isEmpty(), qPrintable(left.join(' ')));
}

void DesktopProgramTest::aDocumentThatCannotBeRenderedIsToldAndOffersNothing() {
    TempHome home;
    const PrivateTempFolder temp(home);
    const QString document = QString::fromStdString(home.root()) + "/broken.pdf";
    QFile file(document);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // A PDF whose catalog refers to object 2, which the file never defines, so Ghostscript cannot
    // render any page of it.
    file.write("%PDF-1.4\n1 0 obj << /Type /Catalog /Pages 2 0 R >>\nendobj\n%%EOF\n");
    file.close();

    test::MessageBoxCatcher failure;
    const Offer seen = RunTypingANumber({"lumidesk", document.toStdString()});

    QVERIFY(failure.answered());
    QVERIFY2(failure.text().startsWith("Your document could not be prepared for faxing: "
                                       "Ghostscript could not render"),
             qPrintable(failure.text()));
    QCOMPARE(seen.resource, QString("dialog104"));
    QVERIFY(!seen.sendEnabled);
    // The broken file is the user's own and must stay where it was.
    QVERIFY(QFileInfo::exists(document));
    QCOMPARE(QDir(temp.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList{});
}

void DesktopProgramTest::contactBookSyncedFromTheServiceFillsTheNumbers() {
    TempHome home;
    test::TestServiceProcess service(home.root() + "/service", test::DefaultState());
    QVERIFY(service.running());
    const std::string settings = "[OPTIONS]\r\nSERV_NAME=" + service.serverName() +
                                 "\r\nCA_FILE=" + service.caFile() +
                                 "\r\nUSER_NAME=tester@example.test\r\nUSER_PASS=secret-1\r\n";
    // No CLOSE_WND or TIMEOUT line here; the hook ends the main window itself once the numbers are
    // read.
    test::WriteUtf16File(home.settingsPath(), settings);
    const QString job =
        test::MakePrintJob(QString::fromStdString(home.root()) + "/spool", {"--pages", "1"});
    QVERIFY(!job.isEmpty());

    bool buttonEnabled = false;
    QStringList rowsAfterSync;
    QStringList numbers;
    DesktopProgramHooks hooks;
    hooks.firstWindowShown = [&](QDialog& main) {
        Control<QLineEdit>(main, 1001)->setText("+15550001");
        ModalDialogWatch book("dialog112", [&](QWidget& dialog) {
            Control<QPushButton>(dialog, 1079)->click(); // returns when the sync has ended
            auto* list = Control<QTreeWidget>(dialog, 1076);
            for (int r = 0; r < list->topLevelItemCount(); ++r) {
                rowsAfterSync << list->topLevelItem(r)->text(0);
                // Every synced row is checked, so all of them are taken when 1075 is pressed.
                list->topLevelItem(r)->setCheckState(0, Qt::Checked);
            }
            Control<QPushButton>(dialog, 1075)->click();
            return true;
        });
        // Read before the click, to show the button was usable in the first place.
        buttonEnabled = Control(main, 1069)->isEnabled();
        Control<QPushButton>(main, 1069)->click();
        for (int id = 1001; id <= 1003; ++id) {
            numbers << ReadControlText(main, id);
        }
        main.done(2);
    };
    RunDesktopProgram({"lumidesk", job.toStdString()}, hooks);

    QVERIFY(buttonEnabled);
    // Both rows come back from the sync; after 1075 they fill the two number fields that were
    // still empty, in this order.
    QCOMPARE(rowsAfterSync, (QStringList{"+15550107", "+15550109"}));
    // The typed number stays; the chosen ones fill the empty fields.
    QCOMPARE(numbers, (QStringList{"+15550001", "+15550107", "+15550109"}));
}

void DesktopProgramTest::massFaxListIsConfirmedAndItsFileGoesWithTheRun() {
    TempHome home;
    // SHOW_ADVANCED=1 is the only setting written; the test then uses control 1079 of the main
    // window.
    test::WriteUtf16File(home.settingsPath(), "[OPTIONS]\r\nSHOW_ADVANCED=1\r\n");
    const QString job =
        test::MakePrintJob(QString::fromStdString(home.root()) + "/spool", {"--pages", "1"});
    QVERIFY(!job.isEmpty());
    // The file the numbers list is written to; it is read during the run and must be gone after
    // it.
    const std::optional<std::string> numbersFile = NumbersFilePath();
    QVERIFY(numbersFile);

    bool sendBefore = true;
    bool sendAfter = false;
    QByteArray written;
    DesktopProgramHooks hooks;
    hooks.firstWindowShown = [&](QDialog& main) {
        // After this click Send stays disabled until a list of numbers has been given.
        Control<QAbstractButton>(main, 1079)->click();
        sendBefore = Control(main, 1)->isEnabled();
        ModalDialogWatch list("dialog113", [&](QWidget& dialog) {
            // 1072 takes a number, 1077 adds it to the list and button 1 confirms the list.
            Control<QLineEdit>(dialog, 1072)->setText("+15550021");
            Control<QPushButton>(dialog, 1077)->click();
            Control<QPushButton>(dialog, 1)->click();
            return true;
        });
        // Opens the list dialog, which the watch above fills and confirms before this click
        // returns.
        Control<QPushButton>(main, 1071)->click();
        sendAfter = Control(main, 1)->isEnabled();
        QFile file(QString::fromStdString(*numbersFile));
        if (file.open(QIODevice::ReadOnly)) {
            written = file.readAll();
        }
        main.done(2);
    };
    RunDesktopProgram({"lumidesk", job.toStdString()}, hooks);

    QVERIFY(!sendBefore);
    QVERIFY(sendAfter);
    // One number per line, each ending in a newline.
    QCOMPARE(written, QByteArray("+15550021\n"));
    // The list belonged to this run.
    QVERIFY(!QFileInfo::exists(QString::fromStdString(*numbersFile)));
}

void DesktopProgramTest::settingsThatCannotBeSavedAtTheEndAreTold() {
    // The settings file is a link to a file that does not exist: the write at the end is refused,
    // and the user is told where and why instead of losing the settings without a word.
    TempHome home;
    const QString settings = QString::fromStdString(home.settingsPath());
    QVERIFY(QDir().mkpath(QFileInfo(settings).path()));
    // A symbolic link, in the settings file's folder, to a file that does not exist.
    QVERIFY(QFile::link(QString::fromStdString(home.root()) + "/gone.ini", settings));

    test::MessageBoxCatcher told;
    QCOMPARE(RunAndClose({"lumidesk", "--config"}).resource, QString("dialog106"));
    QVERIFY(told.answered());
    QCOMPARE(told.text(),
             QString("Your settings could not be saved in %1: it is a symbolic link to "
                     "a file that does not exist. The changes made to them in this "
                     "session are lost.")
                 .arg(settings));
    // The program did not write through the link: its target still does not exist.
    QVERIFY(!QFileInfo::exists(QString::fromStdString(home.root()) + "/gone.ini"));
}

namespace {

// The current folder changed for the time of a test, as a shell's cd before starting a program.
class CurrentFolder {
public:
    // Saves the current folder, switches to the given one, and the destructor switches back to the
    // saved one.
    explicit CurrentFolder(const QString& folder) : before_(QDir::currentPath()) {
        QDir::setCurrent(folder);
    }
    ~CurrentFolder() { QDir::setCurrent(before_); }

private:
    QString before_;
};

} // namespace

void DesktopProgramTest::aFileIsNamedRelativeToTheFolderTheProgramStartedIn_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("named");    // as typed, relative to the starting folder
    QTest::addColumn<QString>("resource"); // empty: no window
    QTest::addColumn<QString>("documentName");
    // MakePrintJob names the job from its title, "__ps__" and its id, as the QCOMPARE in the test
    // checks for this row.
    QTest::newRow("print job") << "job"
                               << "Quarterly report__ps__5"
                               << "dialog104"
                               << "Quarterly report";
    QTest::newRow("PDF in a subfolder") << "pdf"
                                        << "letters/Offer 2027.pdf"
                                        << "dialog104"
                                        << "Offer 2027";
    QTest::newRow("missing file") << "none"
                                  << "letter.pdf"
                                  << ""
                                  << "";
}

void DesktopProgramTest::aFileIsNamedRelativeToTheFolderTheProgramStartedIn() {
    QFETCH(QString, kind);
    QFETCH(QString, named);
    QFETCH(QString, resource);
    QFETCH(QString, documentName);
    TempHome home;
    const PrivateTempFolder temp(home);
    const QString start = QString::fromStdString(home.root()) + "/start";
    QVERIFY(QDir().mkpath(start + "/letters"));
    if (kind == "job") {
        const QString job =
            test::MakePrintJob(start, {"--pages", "2", "--id", "5", "--title", "Quarterly report"});
        // The relative name in the row must be exactly where MakePrintJob put the job.
        QCOMPARE(job, start + "/" + named);
    } else if (kind == "pdf") {
        QVERIFY(!MakeDocument(start + "/letters", "Offer 2027.pdf", "pdfwrite", 2).isEmpty());
    }

    test::MessageBoxCatcher message;
    Offer seen;
    {
        // The block restores the current folder before the checks, so a failed check cannot leave
        // the test process in start.
        const CurrentFolder current(start);
        seen = RunTypingANumber({"lumidesk", named.toStdString()});
    }

    QCOMPARE(seen.resource, resource);
    if (!resource.isEmpty()) {
        QVERIFY(!message.answered());
        QVERIFY2(seen.documentLine.contains(documentName), qPrintable(seen.documentLine));
        QVERIFY(seen.sendEnabled);
    } else {
        QVERIFY(message.answered());
        // The message names the absolute path, the relative name joined to the folder the program
        // started in.
        QCOMPARE(message.text(), QString("The file %1/%2 cannot be opened: No such file or "
                                         "directory. There is nothing to send.")
                                     .arg(start, named));
    }
    const QStringList left = FilesUnder(QString::fromStdString(home.home()));
    QVERIFY2(left.filter(".tif").isEmpty(), qPrintable(left.join(' ')));
}

void DesktopProgramTest::theEndOfTheSessionKeepsThePrintJobAndRemovesTheFaxDocument_data() {
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGHUP") << int(SIGHUP);
}

void DesktopProgramTest::theEndOfTheSessionKeepsThePrintJobAndRemovesTheFaxDocument() {
    QFETCH(int, signal);
    TempHome home;
    const QString spool = QString::fromStdString(home.root()) + "/spool";
    const QString job = test::MakePrintJob(spool, {"--pages", "2", "--per-image", "1"});
    QVERIFY(!job.isEmpty());
    const QStringList printed = FilesUnder(spool);
    QCOMPARE(printed.size(), 3); // two images and the job file
    const QString homeFolder = QString::fromStdString(home.home());

    // The real program, as the agent starts it in a desktop session.
    QProcess program;
    // ForwardedChannels sends the program's output to the test's own output.
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start(LUMIDESK_PROGRAM, {job});
    QVERIFY(program.waitForStarted());
    // The fax document is there once the conversion has ended and the main window opens.
    QTRY_COMPARE_WITH_TIMEOUT(FilesUnder(homeFolder).filter("_res__").size(), 1, 60000);
    const QString document = FilesUnder(homeFolder).filter("_res__").value(0);
    // The fax document carries the process id: for pid 4321 and two pages it is
    // "tosend-4321_res__2.tif".
    QCOMPARE(document, QString("tosend-%1_res__2.tif").arg(QString::number(program.processId())));

    QCOMPARE(::kill(static_cast<pid_t>(program.processId()), signal), 0);
    QVERIFY(program.waitForFinished(60000));

    // Ended by itself, through its clean-up, not killed by the signal.
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    // A normal exit with code 128 plus the signal number: 143 for SIGTERM (15) and 129 for SIGHUP
    // (1) on Linux.
    QCOMPARE(program.exitCode(), 128 + signal);
    QCOMPARE(FilesUnder(homeFolder).filter(".tif"), QStringList{});
    // The print job stays for the next session.
    QCOMPARE(FilesUnder(spool), printed);
}

void DesktopProgramTest::resendOpensTheMainWindowOnTheKeptDocument_data() {
    QTest::addColumn<QStringList>("arguments"); // ID: the send's id
    QTest::addColumn<int>("button");            // pressed in the Sent faxes window; 0: none shows
    QTest::addColumn<QStringList>("numbers");   // what the main window then offers
    // 1106 offers the recipients not delivered, leaving the third field empty, while 1107 offers
    // all three in their journal order.
    QTest::newRow("window, failed recipients")
        << QStringList{"--sent-faxes", "ID"} << 1106 << QStringList{"4940987654", "4989111222", ""};
    QTest::newRow("window, all") << QStringList{"--sent-faxes", "ID"} << 1107
                                 << QStringList{"4930123456", "4940987654", "4989111222"};
    QTest::newRow("--resend") << QStringList{"--resend", "ID"} << 0
                              << QStringList{"4940987654", "4989111222", ""};
    QTest::newRow("--resend --all") << QStringList{"--resend", "ID", "--all"} << 0
                                    << QStringList{"4930123456", "4940987654", "4989111222"};
}

void DesktopProgramTest::resendOpensTheMainWindowOnTheKeptDocument() {
    QFETCH(QStringList, arguments);
    QFETCH(int, button);
    QFETCH(QStringList, numbers);
    TempHome home;
    const QString kept = QString::fromStdString(home.root()) + "/kept.tif";
    {
        QFile file(kept);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Only a few bytes; the checks need the file to exist before and after the run.
        file.write("II*");
    }
    std::int64_t id = 0;
    {
        // The block closes the journal before the program opens it.
        JournalProblem problem;
        auto journal = OpenSentFaxJournal(DefaultJournalPath(), &problem);
        SentFax send;
        send.title = u"Quarterly report";
        send.pages = 2;
        send.keptDocument = kept.toStdString();
        auto recipient = [](std::u16string number, std::u16string status) {
            SentRecipient r;
            r.number = std::move(number);
            // "OK" counts as delivered and any other status as not delivered; final marks each
            // status as settled.
            r.statusCode =
                status == u"OK" ? SentRecipient::kDelivered : SentRecipient::kNotDelivered;
            r.serviceStatus = std::move(status);
            r.final = true;
            return r;
        };
        send.recipients = {recipient(u"4930123456", u"OK"), recipient(u"4940987654", u"BU"),
                           recipient(u"4989111222", u"NA")};
        // value_or(0) leaves id 0 if beginSend gives no id.
        id = journal->beginSend(send).value_or(0);
        QVERIFY(journal->endSend(id, SendState::PartlyDelivered, u"", 1797500600));
    }
    std::vector<std::string> args{"lumidesk"};
    for (const QString& a : arguments) {
        args.push_back(a == "ID" ? std::to_string(id) : a.toStdString());
    }

    QString first;
    QStringList offered;
    QString documentLine;
    bool sendEnabled = false;
    auto lookAtMain = [&](QWidget& main) {
        for (int edit : {1001, 1002, 1003}) {
            offered << ReadControlText(main, edit);
        }
        documentLine = ReadControlText(main, 1021);
        sendEnabled = Control(main, 1)->isEnabled();
        static_cast<QDialog&>(main).done(2);
        return true;
    };
    // Set up before the run: the main window appears either as the first window (--resend) or
    // after a button in the Sent faxes window, and this watch reads it and ends it with done(2).
    ModalDialogWatch main(QStringLiteral("dialog104"), lookAtMain);
    DesktopProgramHooks hooks;
    hooks.firstWindowShown = [&](QDialog& window) {
        first = window.objectName();
        // Only the Sent faxes window gets a button press; for --resend the first window is the
        // main window, which the watch above handles.
        if (auto* sent = qobject_cast<SentFaxesWindow*>(&window)) {
            // The window must open with the send named on the command line already selected.
            QCOMPARE(sent->selectedId(), std::optional<std::int64_t>(id));
            Control<QPushButton>(window, button)->click();
        }
    };
    QCOMPARE(RunDesktopProgram(args, hooks), 0);
    QCOMPARE(first, QString(button ? "dialog115" : "dialog104"));
    QVERIFY(main.done());
    QCOMPARE(offered, numbers);
    QVERIFY(sendEnabled);
    QVERIFY2(documentLine.contains("Quarterly report"), qPrintable(documentLine));
    // The kept document is the journal's: the run leaves it where it was.
    QVERIFY(QFileInfo::exists(kept));
}

void DesktopProgramTest::aJournalThatCannotBeOpenedIsToldBeforeTheSentFaxes_data() {
    QTest::addColumn<bool>("damaged");  // else: a file stands where the journal's folder belongs
    QTest::addColumn<QString>("named"); // what the message names
    QTest::newRow("folder taken by a file") << false << "journal.sqlite3";
    // The message names the damaged file's new name, which begins with this text.
    QTest::newRow("damaged file") << true << "journal.sqlite3.damaged-";
}

// An empty list must not pass for a journal without sends: the user hears that the journal could
// not be opened, or where its damaged file went, and the window still opens.
void DesktopProgramTest::aJournalThatCannotBeOpenedIsToldBeforeTheSentFaxes() {
    QFETCH(bool, damaged);
    QFETCH(QString, named);
    TempHome home;
    const QString journal = QString::fromStdString(DefaultJournalPath());
    const QString folder = QFileInfo(journal).path();
    if (damaged) {
        QVERIFY(QDir().mkpath(folder));
        // 4096 bytes of 'x' stand at the journal's path.
        test::WriteBytes(journal.toStdString(), std::string(4096, 'x'));
    } else {
        QVERIFY(QDir().mkpath(QFileInfo(folder).path()));
        // A plain file takes the place of the journal's folder, so the journal cannot be created
        // there.
        test::WriteBytes(folder.toStdString(), "not a folder");
    }
    QString told;
    ModalDialogWatch problem("journalProblem", [&told](QWidget& box) {
        told = static_cast<QMessageBox&>(box).text();
        static_cast<QMessageBox&>(box).button(QMessageBox::Ok)->click();
        return true;
    });
    QString first;
    DesktopProgramHooks hooks;
    hooks.firstWindowShown = [&first](QDialog& window) {
        first = window.objectName();
        window.done(0);
    };
    // The run still ends with 0 after the problem was told and the window closed.
    QCOMPARE(RunDesktopProgram({"lumidesk", "--sent-faxes"}, hooks), 0);
    QVERIFY(problem.done());
    QVERIFY2(told.contains(named), qPrintable(told));
    QCOMPARE(first, QString("dialog115"));
}

void DesktopProgramTest::resendUploadsTheKeptDocumentToTheFailedNumbersOnly_data() {
    QTest::addColumn<QStringList>("statuses"); // of +1555000N, N from 1
    QTest::addColumn<int>("pages");
    QTest::addColumn<QStringList>("sentTo");
    QTest::newRow("two of three failed")
        << QStringList{"OK", "BU", "NA"} << 1 << QStringList{"+15550002", "+15550003"};
    // More numbers than the main window has fields: all of them go, as a mass fax.
    QTest::newRow("five failed") << QStringList{"BU", "NA", "BU", "NA", "BU"} << 4
                                 << QStringList{"+15550001", "+15550002", "+15550003", "+15550004",
                                                "+15550005"};
}

void DesktopProgramTest::resendUploadsTheKeptDocumentToTheFailedNumbersOnly() {
    QFETCH(QStringList, statuses);
    QFETCH(int, pages);
    QFETCH(QStringList, sentTo);
    test::ClearProxyEnvironment();
    TempHome home;
    test::TestServiceProcess service(home.root() + "/service", test::DefaultState(),
                                     R"({"fax_seconds": 0})");
    QVERIFY(service.running());
    test::WriteUtf16File(home.settingsPath(),
                         "[OPTIONS]\r\nSERV_NAME=" + service.serverName() +
                             "\r\nCA_FILE=" + service.caFile() +
                             "\r\nUSER_NAME=tester@example.test\r\nUSER_PASS=secret-1\r\n"
                             "CLOSE_WND=1\r\nTIMEOUT=1000\r\n");
    // The kept copy of a document sent before, named "<id>.tif" as it is kept: its bytes, not a
    // new conversion, go again.
    const std::string keptFolder = home.home() + "/.local/share/lumidesk/sent";
    QVERIFY(QDir().mkpath(QString::fromStdString(keptFolder)));
    std::string kept;
    std::int64_t id = 0;
    {
        JournalProblem problem;
        auto journal = OpenSentFaxJournal(DefaultJournalPath(), &problem);
        SentFax send;
        send.title = u"Quarterly report";
        send.pages = pages;
        for (int i = 0; i < statuses.size(); ++i) {
            SentRecipient r;
            // Number i + 1 goes with status i: +15550001 for i = 0, and so on.
            r.number = u"+1555000" + QString::number(i + 1).toStdU16String();
            r.serviceStatus = statuses[i].toStdU16String();
            r.statusCode =
                r.serviceStatus == u"OK" ? SentRecipient::kDelivered : SentRecipient::kNotDelivered;
            r.final = true;
            send.recipients.push_back(r);
        }
        id = journal->beginSend(send).value_or(0);
        QVERIFY(id > 0);
        kept = keptFolder + "/" + std::to_string(id) + ".tif";
        // The length 25 is passed because the bytes hold a '\0' after the first three, giving 3 +
        // 1 + 21 characters; built from the literal alone the string would stop at the '\0'.
        test::WriteBytes(kept, std::string("II*\0kept-document-bytes-7", 25));
        // Records the kept copy against the send, so the resend takes it from the journal.
        QVERIFY(journal->recordKeptDocument(id, kept));
        QVERIFY(journal->endSend(id, SendState::PartlyDelivered, u"", 1797500600));
    }

    int mainResult = -1;
    DesktopProgramHooks hooks;
    hooks.firstWindowShown = [&](QDialog& main) {
        Send(main); // returns when the Fax sending window has closed by itself
        mainResult = main.result();
    };
    QCOMPARE(RunDesktopProgram({"lumidesk", "--resend", std::to_string(id)}, hooks), 0);
    QCOMPARE(mainResult, 1); // every number of the resend has the fax now

    std::string transfer;
    for (const std::string& request : service.captures()) {
        // The upload is the captured request holding the kept file's bytes; if several did, the
        // last one is used.
        if (request.find("kept-document-bytes-7") != std::string::npos) {
            transfer = request;
        }
    }
    QVERIFY2(!transfer.empty(), "the kept document was not uploaded");
    for (int i = 1; i <= statuses.size(); ++i) {
        const QString number = QStringLiteral("+1555000%1").arg(i);
        // Each number must be in the upload exactly when the row lists it: in "two of three
        // failed", +15550001, whose status is OK, must be absent.
        QVERIFY2((transfer.find(number.toStdString()) != std::string::npos) ==
                     sentTo.contains(number),
                 qPrintable(number));
    }
    // The pagescount form field: its value runs from after this marker to the next CRLF and must
    // equal the page count recorded in the journal.
    const std::string marker = "name=\"pagescount\"\r\n\r\n";
    const std::size_t at = transfer.find(marker);
    QVERIFY(at != std::string::npos);
    QCOMPARE(
        QString::fromStdString(transfer.substr(
            at + marker.size(), transfer.find("\r\n", at + marker.size()) - at - marker.size())),
        QString::number(pages));
    // The kept document stays for the journal; the resend is a send of its own there.
    QVERIFY(QFileInfo::exists(QString::fromStdString(kept)));
    JournalProblem problem;
    const auto sends = OpenSentFaxJournal(DefaultJournalPath(), &problem)->list(u"", 0);
    // The original send and the resend.
    QCOMPARE(sends.size(), std::size_t{2});
    // In the first row the original has three recipients and the resend two, so a front() with two
    // recipients is the resend.
    QCOMPARE(QString::fromStdU16String(sends.front().title), QString("Quarterly report"));
    QCOMPARE(sends.front().pages, pages);
    QCOMPARE(int(sends.front().recipients.size()), int(sentTo.size()));
}

void DesktopProgramTest::theSameDocumentAgainAsksFirst_data() {
    QTest::addColumn<bool>("sendAgain");
    QTest::newRow("declined") << false;
    QTest::newRow("confirmed") << true;
}

// A second run with a print job of the same content, to the number that has the first one: the
// program asks before it sends, and sends only when told to.
void DesktopProgramTest::theSameDocumentAgainAsksFirst() {
    QFETCH(bool, sendAgain);
    test::ClearProxyEnvironment();
    TempHome home;
    test::TestServiceProcess service(home.root() + "/service", test::DefaultState(),
                                     R"({"fax_seconds": 0})");
    QVERIFY(service.running());
    test::WriteUtf16File(home.settingsPath(),
                         "[OPTIONS]\r\nSERV_NAME=" + service.serverName() +
                             "\r\nCA_FILE=" + service.caFile() +
                             "\r\nUSER_NAME=tester@example.test\r\nUSER_PASS=secret-1\r\n"
                             "SAVE_PASS=1\r\nCLOSE_WND=1\r\nTIMEOUT=1000\r\n");
    // Counts the captured requests whose names contain "transfer", that is the uploads made so far
    // across both runs.
    auto transfers = [&service] {
        const auto names = service.captureNames();
        return std::count_if(names.begin(), names.end(), [](const std::string& name) {
            return name.find("transfer") != std::string::npos;
        });
    };
    for (int run = 0; run < 2; ++run) {
        // Each run gets its own spool folder, but both jobs are made with the same options, so the
        // second holds the same content as the first.
        const QString spool = QString::fromStdString(home.root()) + "/spool" + QString::number(run);
        const QString job = test::MakePrintJob(spool, {"--pages", "1"});
        QVERIFY(!job.isEmpty());
        QString question;
        bool stillShown = false;
        DesktopProgramHooks hooks;
        hooks.firstWindowShown = [&](QDialog& main) {
            Control<QLineEdit>(main, 1001)->setText("+15550001");
            ModalDialogWatch ask("sendAgain", [&](QWidget& box) {
                question = static_cast<QMessageBox&>(box).text();
                // When LUMIDESK_SCREENSHOT_DIR is set, an image of the question is saved there.
                if (const char* shots = std::getenv("LUMIDESK_SCREENSHOT_DIR")) {
                    box.grab().save(QString::fromUtf8(shots) + QStringLiteral("/send_again.png"));
                }
                static_cast<QMessageBox&>(box)
                    .button(sendAgain ? QMessageBox::Yes : QMessageBox::No)
                    ->click();
                return true;
            });
            Send(main);
            // Still visible only if the send did not end the run.
            stillShown = main.isVisible();
            if (stillShown) {
                // Answers Yes to the question asked when the window closes with an undelivered
                // document.
                ModalDialogWatch discard("discardUndelivered", [](QWidget& box) {
                    static_cast<QMessageBox&>(box).button(QMessageBox::Yes)->click();
                    return true;
                });
                main.done(2);
            }
        };
        RunDesktopProgram({"lumidesk", job.toStdString()}, hooks);
        if (run == 0) {
            QCOMPARE(question, QString()); // nothing sent before: nothing asked
            QVERIFY(!stillShown);
            // The first run sent once and asked nothing.
            QCOMPARE(transfers(), 1);
            continue;
        }
        QVERIFY2(question.startsWith(QStringLiteral("Sent to +15550001 at ")),
                 qPrintable(question));
        QVERIFY2(question.endsWith(QStringLiteral(", delivered. Send again?")),
                 qPrintable(question));
        // Confirmed gives a second upload; declined leaves the count at one.
        QCOMPARE(transfers(), sendAgain ? 2 : 1);
        // Declined, the main window stays with the document for another number.
        QCOMPARE(stillShown, !sendAgain);
    }
}

#include "desktop_program_test.moc"

QTEST_MAIN(DesktopProgramTest)
