#include "app/desktop_program.h"
#include "dialogs/dialog_builder.h"
#include "gui_records.h"

#include <QDialog>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTest>

using namespace lumi;
using lumi::test::TempHome;

namespace {

struct FirstWindow {
    QString resource;
    QString documentLine;
};

// Runs the program with its arguments and closes its first window as soon as it shows.
FirstWindow RunAndClose(const std::vector<std::string>& arguments) {
    FirstWindow seen;
    DesktopProgramHooks hooks;
    hooks.firstWindowShown = [&seen](QDialog& window) {
        seen.resource = window.objectName();
        seen.documentLine = ReadControlText(window, 1021);
        window.done(2);
    };
    RunDesktopProgram(arguments, hooks);
    return seen;
}

QStringList FilesUnder(const QString& folder) {
    QStringList files;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        files << QFileInfo(it.next()).fileName();
    }
    files.sort();
    return files;
}

} // namespace

class DesktopProgramTest : public QObject {
    Q_OBJECT
private slots:
    void firstWindowFollowsTheArguments_data();
    void firstWindowFollowsTheArguments();
    void jobIsConvertedShownAndCleanedUp();
    void aFailedConversionIsToldAndOffersNothingToSend();
};

void DesktopProgramTest::firstWindowFollowsTheArguments_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("resource");
    QTest::newRow("no arguments") << QStringList{} << "dialog104";
    QTest::newRow("/config alone") << QStringList{"/config"} << "dialog106";
    QTest::newRow("--config after a job")
        << QStringList{"/nonexistent/job", "--config"} << "dialog106";
    QTest::newRow("config inside a path") << QStringList{"/srv/config/job"} << "dialog104";
}

void DesktopProgramTest::firstWindowFollowsTheArguments() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, resource);
    TempHome home;
    std::vector<std::string> args{"lumidesk"};
    for (const QString& a : arguments) {
        args.push_back(a.toStdString());
    }
    QCOMPARE(RunAndClose(args).resource, resource);
    // The settings are written back however the run went.
    QVERIFY(QFileInfo::exists(QString::fromStdString(home.settingsPath())));
}

void DesktopProgramTest::jobIsConvertedShownAndCleanedUp() {
    TempHome home;
    const QString spool = QString::fromStdString(home.root()) + "/spool";
    const QString job = test::MakePrintJob(
        spool, {"--pages", "3", "--per-image", "1", "--title", "Quarterly report"});
    QVERIFY(!job.isEmpty());
    QCOMPARE(FilesUnder(spool).size(), 4); // three images and the job file

    const FirstWindow seen = RunAndClose({"lumidesk", job.toStdString()});
    QCOMPARE(seen.resource, QString("dialog104"));
    QVERIFY2(seen.documentLine.contains("Quarterly report"), qPrintable(seen.documentLine));
    // Images, job file and the fax document made of them are gone.
    QCOMPARE(FilesUnder(spool), QStringList{});
    const QStringList left = FilesUnder(QString::fromStdString(home.home()));
    QVERIFY2(left.filter(".tif").isEmpty(), qPrintable(left.join(' ')));
}

void DesktopProgramTest::aFailedConversionIsToldAndOffersNothingToSend() {
    TempHome home;
    const QString spool = QString::fromStdString(home.root()) + "/spool";
    const QString job =
        test::MakePrintJob(spool, {"--pages", "3", "--per-image", "1", "--id", "4"});
    QVERIFY(!job.isEmpty());
    QFile image(spool + "/job_4_3");
    QVERIFY(image.resize(image.size() / 2));

    test::MessageBoxCatcher failure;
    bool sendEnabled = true;
    QString resource;
    DesktopProgramHooks hooks;
    hooks.firstWindowShown = [&](QDialog& window) {
        resource = window.objectName();
        QTest::keyClicks(Control(window, 1001), "49301");
        sendEnabled = Control(window, 1)->isEnabled();
        window.done(2);
    };
    RunDesktopProgram({"lumidesk", job.toStdString()}, hooks);

    QVERIFY(failure.answered());
    QVERIFY2(failure.text().startsWith("The document could not be converted"),
             qPrintable(failure.text()));
    QCOMPARE(resource, QString("dialog104"));
    QVERIFY(!sendEnabled);
    const QStringList left = FilesUnder(QString::fromStdString(home.home()));
    QVERIFY2(left.filter(".tif").isEmpty(), qPrintable(left.join(' ')));
}

QTEST_MAIN(DesktopProgramTest)
#include "desktop_program_test.moc"
