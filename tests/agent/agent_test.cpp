#include "agent/sent_fax_notices.h"
#include "agent/spool_jobs.h"
#include "core/language_table.h"
#include "journal/sent_fax_journal.h"
#include "service/result_messages.h"
#include "test_service_process.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

using lumi::JobNameKind;

namespace {

constexpr int kWaitMs = 20000;

// Records each start with --sent-faxes ID (the Sent faxes window) in opened.log, and each run in
// runs.log beside itself and its process id in pid_<job id>; clears the job
// at its end as Lumidesk does, or, while a file "fail" (or "fail_<job id>") lies beside it, ends
// with status 3 and leaves the job; it ends with status 4 when it cannot lock the job as
// Lumidesk does. It keeps running while a file "hold" (or "hold_<job id>") lies beside it. The
// pause widens the window in which an overlapping second run would show in the log.
constexpr const char* kStandIn = R"(#!/bin/sh
here=$(dirname "$0")
if [ "$1" = "--sent-faxes" ]; then
    echo "sent-faxes $2" >> "$here/opened.log"
    exit 0
fi
id=${1##*__ps__}
id=${id%.taken}
echo "start $1" >> "$here/runs.log"
echo $$ > "$here/pid_$id"
sleep 0.2
while [ -e "$here/hold" ] || [ -e "$here/hold_$id" ]; do sleep 0.05; done
if [ -e "$here/fail" ] || [ -e "$here/fail_$id" ]; then
    echo "end $1" >> "$here/runs.log"
    exit 3
fi
# Lumidesk flocks the job file while it converts it: the agent's claim must not stand in its way.
flock -n "$1" true || exit 4
rm -f -- "$1" "$(dirname "$1")/job_${id}_"*
echo "end $1" >> "$here/runs.log"
)";

// A spool root with this user's folder, the agent program and the stand-in beside it, and a
// runtime folder of its own for the session lock.
struct Sandbox {
    QTemporaryDir dir;
    QString bin = dir.filePath(QStringLiteral("bin"));
    QString runtime = dir.filePath(QStringLiteral("runtime"));
    QString root = dir.filePath(QStringLiteral("spool"));
    QString folder = root + QLatin1Char('/') + QString::number(::getuid());

    bool prepare() {
        if (!dir.isValid() || !QDir().mkpath(bin) || !QDir().mkpath(runtime) ||
            !QDir().mkpath(folder) || ::chmod(QFile::encodeName(runtime).constData(), 0700) != 0 ||
            ::chmod(QFile::encodeName(folder).constData(), 0700) != 0) {
            return false;
        }
        // A copy, not a link: the agent finds Lumidesk through its own resolved path. The
        // language file lies beside the programs.
        if (!QFile::copy(QStringLiteral(LUMIDESK_AGENT), bin + QStringLiteral("/lumidesk-agent")) ||
            !QFile::copy(QFileInfo(QStringLiteral(LUMIDESK_AGENT)).path() +
                             QStringLiteral("/lang.ini"),
                         bin + QStringLiteral("/lang.ini"))) {
            return false;
        }
        QFile standIn(bin + QStringLiteral("/lumidesk"));
        if (!standIn.open(QIODevice::WriteOnly) || standIn.write(kStandIn) < 0) {
            return false;
        }
        standIn.close();
        return standIn.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // A job as the backend leaves it: one image, then the job file. seconds sets its time of
    // arrival (0: now).
    bool writeJob(const QString& name, qint64 seconds = 0, const QString& in = {}) const {
        const QString target = in.isEmpty() ? folder : in;
        const QString id =
            name.section(QStringLiteral("__ps__"), 1).section(QLatin1Char('.'), 0, 0);
        const QString image = target + QStringLiteral("/job_") + id + QStringLiteral("_1");
        QFile imageFile(image);
        if (!imageFile.open(QIODevice::WriteOnly) || imageFile.write("P5\n1 1\n255\n\x80") < 0) {
            return false;
        }
        const QString text =
            QStringLiteral("kestro\r\n") + image + QStringLiteral("__page_numbers__1");
        // Written under a name no agent takes and renamed into place whole, its time already
        // set, as the backend places a job: a running agent may claim it the moment it appears.
        const QString placed = target + QLatin1Char('/') + name;
        QFile job(target + QStringLiteral("/.") + name + QStringLiteral(".part"));
        if (!job.open(QIODevice::WriteOnly) ||
            job.write(reinterpret_cast<const char*>(text.utf16()), text.size() * 2) < 0) {
            return false;
        }
        job.close();
        const timespec times[2] = {{seconds, 0}, {seconds, 0}};
        if (seconds != 0 &&
            ::utimensat(AT_FDCWD, QFile::encodeName(job.fileName()).constData(), times, 0) != 0) {
            return false;
        }
        return ::rename(QFile::encodeName(job.fileName()).constData(),
                        QFile::encodeName(placed).constData()) == 0;
    }

    QStringList logLines() const {
        QFile log(bin + QStringLiteral("/runs.log"));
        if (!log.open(QIODevice::ReadOnly)) {
            return {};
        }
        return QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    // The file names of the runs that ended, in order.
    QStringList finishedRuns() const {
        QStringList runs;
        for (const QString& line : logLines()) {
            if (line.startsWith(QStringLiteral("end "))) {
                runs << QFileInfo(line.mid(4)).fileName();
            }
        }
        return runs;
    }

    // Every run ended before the next began.
    bool runsNeverOverlapped() const {
        const QStringList lines = logLines();
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const QString expected =
                (i % 2 == 0 ? QStringLiteral("start ") : QStringLiteral("end ")) +
                lines[i - i % 2].mid(6);
            if (lines[i] != expected) {
                return false;
            }
        }
        return lines.size() % 2 == 0;
    }

    QStringList folderNames() const {
        return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    }

    // The runs of one job (by its file name) that began.
    qsizetype startsOf(const QString& name) const {
        qsizetype starts = 0;
        for (const QString& line : logLines()) {
            starts += line.startsWith(QStringLiteral("start ")) &&
                      QFileInfo(line.mid(6)).fileName() == name;
        }
        return starts;
    }

    // Creates (or removes) a marker file beside the stand-in: "hold_5", "fail", ...
    bool mark(const QString& name, bool present = true) const {
        QFile marker(bin + QLatin1Char('/') + name);
        if (!present) {
            return marker.remove();
        }
        return marker.open(QIODevice::WriteOnly);
    }

    // The stand-in's process id for a job id, once it has started.
    pid_t standInOf(const QString& id) const {
        QFile file(bin + QStringLiteral("/pid_") + id);
        return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toInt() : 0;
    }

    // Nobody holds the claim lock of the job file name (as a new agent would find it).
    bool claimFree(const QString& name) const {
        const int fd = ::open(QFile::encodeName(folder + QLatin1Char('/') + name).constData(),
                              O_RDWR | O_CLOEXEC);
        if (fd < 0) {
            return false;
        }
        struct flock probe {};
        probe.l_type = F_WRLCK;
        probe.l_whence = SEEK_SET;
        const bool free = ::fcntl(fd, F_OFD_GETLK, &probe) == 0 && probe.l_type == F_UNLCK;
        ::close(fd);
        return free;
    }

    // The user's settings file, app_config.ini, as the agent reads it.
    QString settingsFile() const {
        return dir.filePath(QStringLiteral("config/lumidesk/app_config.ini"));
    }

    // The journal of sent faxes in the user's data folder.
    QString journalFile() const {
        return dir.filePath(QStringLiteral("data/lumidesk/journal.sqlite3"));
    }

    // Settings naming the account and service the follow-up asks (the password saved in clear,
    // as a settings file from before sealing holds it); the shortest status pause.
    bool writeAccount(const QString& serverName, const QString& caFile,
                      const QString& password) const {
        if (!QDir().mkpath(QFileInfo(settingsFile()).path())) {
            return false;
        }
        QFile settings(settingsFile());
        const QString text = QStringLiteral("[OPTIONS]\r\nUSER_NAME=tester@example.test\r\n"
                                            "USER_PASS=%1\r\nSAVE_PASS=1\r\nSERV_NAME=%2\r\n"
                                            "CA_FILE=%3\r\nTIMEOUT=1000\r\n")
                                 .arg(password, serverName, caFile);
        return settings.open(QIODevice::WriteOnly) && settings.write(text.toUtf8()) > 0;
    }

    // The ids the Sent faxes window was opened at, in order.
    QStringList openedAt() const {
        QFile log(bin + QStringLiteral("/opened.log"));
        if (!log.open(QIODevice::ReadOnly)) {
            return {};
        }
        return QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    // An agent; sessionRuntime stands for the runtime folder of another session of the user.
    // Without a bus address it finds no session bus.
    std::unique_ptr<QProcess> startAgent(const QString& sessionRuntime = {},
                                         const QString& bus = {}) const {
        auto agent = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                   bus.isEmpty()
                       ? QStringLiteral("unix:path=") + dir.filePath(QStringLiteral("no-bus"))
                       : bus);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"),
                   sessionRuntime.isEmpty() ? runtime : sessionRuntime);
        agent->setProcessEnvironment(env);
        agent->start(bin + QStringLiteral("/lumidesk-agent"),
                     {QStringLiteral("--spool-root"), root});
        return agent;
    }
};

// Ends an agent with sig; true when it ended cleanly (status 0, no crash).
bool EndsCleanly(QProcess& agent, int sig = SIGTERM) {
    if (agent.state() != QProcess::Running ||
        ::kill(static_cast<pid_t>(agent.processId()), sig) != 0 ||
        !agent.waitForFinished(kWaitMs)) {
        return false;
    }
    return agent.exitStatus() == QProcess::NormalExit && agent.exitCode() == 0;
}

// Kills an agent with SIGKILL, as a crash or an out-of-memory kill would; true once it is gone.
bool KilledHard(QProcess& agent) {
    return agent.state() == QProcess::Running &&
           ::kill(static_cast<pid_t>(agent.processId()), SIGKILL) == 0 &&
           agent.waitForFinished(kWaitMs);
}

// A session bus of the test's own (dbus-daemon) with a notification service that records what
// it is asked to show.
class NotificationService : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    ~NotificationService() override {
        QDBusConnection::disconnectFromBus(name_);
        if (daemon_.state() != QProcess::NotRunning) {
            daemon_.kill();
            daemon_.waitForFinished(kWaitMs);
        }
    }

    // The bus address once the bus runs and the service is on it; empty when that failed.
    // serve false: the bus runs without a notification service.
    QString start(bool serve = true) {
        daemon_.start(QStringLiteral("dbus-daemon"),
                      {QStringLiteral("--session"), QStringLiteral("--nofork"),
                       QStringLiteral("--print-address=1")});
        if (!daemon_.waitForStarted(kWaitMs)) {
            return {};
        }
        QByteArray line;
        while (!line.contains('\n') && daemon_.waitForReadyRead(kWaitMs)) {
            line += daemon_.readAllStandardOutput();
        }
        const QString address = QString::fromUtf8(line).trimmed();
        QDBusConnection bus = QDBusConnection::connectToBus(address, name_);
        if (!serve) {
            return bus.isConnected() ? address : QString();
        }
        if (address.isEmpty() ||
            !bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), this,
                                QDBusConnection::ExportAllSlots) ||
            !bus.registerService(QStringLiteral("org.freedesktop.Notifications"))) {
            return {};
        }
        return address;
    }

    // "summary|body" of each notification shown.
    QStringList shown;
    // The actions of each notification shown: key, label, key, label...
    QList<QStringList> actions;

    // The user picks action of notification id (the id Notify gave).
    bool invoke(uint id, const QString& action) {
        QDBusMessage signal = QDBusMessage::createSignal(
            QStringLiteral("/org/freedesktop/Notifications"),
            QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("ActionInvoked"));
        signal << id << action;
        return QDBusConnection(name_).send(signal);
    }

public slots:
    uint Notify(const QString&, uint, const QString&, const QString& summary, const QString& body,
                const QStringList& actionList, const QVariantMap&, int) {
        shown << summary + QLatin1Char('|') + body;
        actions << actionList;
        return static_cast<uint>(shown.size());
    }

private:
    QProcess daemon_;
    // A connection of its own for each bus.
    QString name_ = QStringLiteral("notifications-%1").arg(reinterpret_cast<quintptr>(this));
};

// The test service's state with two faxes just accepted: F1001 to three numbers, the second of
// which ends busy, and F1002 to one.
std::string ServiceStateWithFaxes() {
    const std::string accepted = std::to_string(QDateTime::currentMSecsSinceEpoch());
    const std::string faxes =
        R"("faxes": {"F1001": {"owner": "tester@example.test", "pages": 1, "accepted_ms": )" +
        accepted + R"(, "recipients": [{"number": "+15550001", "final": "OK"},
                                         {"number": "+15550002", "final": "BU"},
                                         {"number": "+15550003", "final": "OK"}]},
                     "F1002": {"owner": "tester@example.test", "pages": 1, "accepted_ms": )" +
        accepted + R"(, "recipients": [{"number": "+15550004", "final": "OK"}]}})";
    std::string state = lumi::test::DefaultState();
    const std::string none = R"("faxes": {})";
    state.replace(state.find(none), none.size(), faxes);
    const std::string next = R"("next_fax": 1001)";
    state.replace(state.find(next), next.size(), R"("next_fax": 1003)");
    return state;
}

// Writes a send into the journal from a program that ends at once, as the desktop program leaves
// one whose window closed while the service still worked on it; its id, 0 when that failed.
qint64 WriteClosedSend(const QString& journal, const QStringList& numbers) {
    QProcess writer;
    writer.start(QStringLiteral(SENT_FAX_WRITER),
                 QStringList{journal, QStringLiteral("Quarterly report"),
                             QStringLiteral("tester@example.test"), QStringLiteral("F1001")} +
                     numbers);
    if (!writer.waitForFinished(kWaitMs) || writer.exitCode() != 0) {
        return 0;
    }
    return writer.readAllStandardOutput().trimmed().toLongLong();
}

} // namespace

class AgentTest : public QObject {
    Q_OBJECT

private slots:
    void jobNameKinds_data();
    void jobNameKinds();
    void claimRenamesJob();
    void claimFails_data();
    void claimFails();
    void takesWaitingJobsInOrder();
    void takesJobWrittenWhileRunning();
    void waitsForFolderToAppear();
    void neverTakesPartialJobs();
    void failedRunStaysForNextStart();
    void runCutShortStaysForNextStart();
    void secondAgentExitsAtOnce();
    void agentOfAnotherSessionStandsBy();
    void killedAgentLeavesRunningJobAlone();
    void abandonedClaimOfferedOnceMore();
    void staleJobs_data();
    void staleJobs();
    void refusesFolderNotItsOwn_data();
    void refusesFolderNotItsOwn();
    void endsCleanlyOnSignal_data();
    void endsCleanlyOnSignal();
    void noticeText_data();
    void noticeText();
    void followsSentFaxToItsEnd_data();
    void followsSentFaxToItsEnd();
    void followsNothingWithoutSavedPassword();
    void oneAgentOfTheUserFollows();
    void followsOnceTheJournalOpens();
};

void AgentTest::jobNameKinds_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<JobNameKind>("kind");
    QTest::newRow("complete") << "Report__ps__7" << JobNameKind::Complete;
    QTest::newRow("title holding the marker") << "a__ps__b__ps__12" << JobNameKind::Complete;
    QTest::newRow("taken") << "Report__ps__7.taken" << JobNameKind::Taken;
    QTest::newRow("partial job file") << ".Report__ps__7.part" << JobNameKind::None;
    QTest::newRow("dot name") << ".Report__ps__7" << JobNameKind::None;
    QTest::newRow("dot name taken") << ".Report__ps__7.taken" << JobNameKind::None;
    QTest::newRow("no id") << "Report__ps__" << JobNameKind::None;
    QTest::newRow("id with letters") << "Report__ps__7a" << JobNameKind::None;
    QTest::newRow("other suffix") << "Report__ps__7.tmp" << JobNameKind::None;
    QTest::newRow("taken twice") << "Report__ps__7.taken.taken" << JobNameKind::None;
    QTest::newRow("image") << "job_7_1" << JobNameKind::None;
    QTest::newRow("no marker") << "Report_7" << JobNameKind::None;
}

void AgentTest::jobNameKinds() {
    QFETCH(QString, name);
    QFETCH(JobNameKind, kind);
    QCOMPARE(lumi::KindOfJobName(name.toStdString()), kind);
}

void AgentTest::claimRenamesJob() {
    Sandbox box;
    QVERIFY(box.prepare());
    QVERIFY(box.writeJob(QStringLiteral("Report__ps__7")));
    const auto claimed = lumi::ClaimSpoolJob(box.folder.toStdString(), "Report__ps__7");
    QVERIFY(claimed);
    QCOMPARE(QString::fromStdString(*claimed), box.folder + QStringLiteral("/Report__ps__7.taken"));
    QCOMPARE(box.folderNames(), QStringList({"Report__ps__7.taken", "job_7_1"}));
}

void AgentTest::claimFails_data() {
    QTest::addColumn<QStringList>("present");
    QTest::addColumn<QStringList>("after");
    // Another agent was first: the job is gone, nothing changes.
    QTest::newRow("job gone") << QStringList{} << QStringList{};
    // A claimed job of that name is still being run: it is never overwritten.
    QTest::newRow("claimed name in use")
        << QStringList{"Report__ps__7", "Report__ps__7.taken"}
        << QStringList{"Report__ps__7", "Report__ps__7.taken", "job_7_1"};
}

void AgentTest::claimFails() {
    QFETCH(QStringList, present);
    QFETCH(QStringList, after);
    Sandbox box;
    QVERIFY(box.prepare());
    for (const QString& name : present) {
        QVERIFY(box.writeJob(name));
    }
    QCOMPARE(lumi::ClaimSpoolJob(box.folder.toStdString(), "Report__ps__7"), std::nullopt);
    QCOMPARE(box.folderNames(), after);
}

void AgentTest::takesWaitingJobsInOrder() {
    Sandbox box;
    QVERIFY(box.prepare());
    const qint64 t = 1'700'000'000;
    QVERIFY(box.writeJob(QStringLiteral("Zeta__ps__3"), t + 1));
    QVERIFY(box.writeJob(QStringLiteral("Alpha__ps__9"), t + 3));
    QVERIFY(box.writeJob(QStringLiteral("Left__ps__4.taken"), t + 2));
    QVERIFY(box.writeJob(QStringLiteral("Beta__ps__5"), t + 1));

    auto agent = box.startAgent();
    QTRY_COMPARE_WITH_TIMEOUT(box.finishedRuns().size(), 4, kWaitMs);
    QCOMPARE(box.finishedRuns(), QStringList({"Beta__ps__5.taken", "Zeta__ps__3.taken",
                                              "Left__ps__4.taken", "Alpha__ps__9.taken"}));
    QVERIFY(box.runsNeverOverlapped());
    QCOMPARE(box.folderNames(), QStringList());
    QVERIFY(EndsCleanly(*agent));
}

void AgentTest::takesJobWrittenWhileRunning() {
    Sandbox box;
    QVERIFY(box.prepare());
    QVERIFY(box.writeJob(QStringLiteral("First__ps__1")));
    auto agent = box.startAgent();
    QTRY_COMPARE_WITH_TIMEOUT(box.finishedRuns().size(), 1, kWaitMs);

    QVERIFY(box.writeJob(QStringLiteral("Second__ps__2")));
    QVERIFY(box.writeJob(QStringLiteral("Third__ps__3")));
    QTRY_COMPARE_WITH_TIMEOUT(box.finishedRuns().size(), 3, kWaitMs);
    QCOMPARE(box.finishedRuns(),
             QStringList({"First__ps__1.taken", "Second__ps__2.taken", "Third__ps__3.taken"}));
    QVERIFY(box.runsNeverOverlapped());
    QVERIFY(EndsCleanly(*agent));
}

void AgentTest::waitsForFolderToAppear() {
    Sandbox box;
    QVERIFY(box.prepare());
    QVERIFY(QDir(box.folder).removeRecursively());
    auto agent = box.startAgent();
    QByteArray said;
    QTRY_VERIFY_WITH_TIMEOUT((said += agent->readAllStandardError()).contains("waiting for"),
                             kWaitMs);

    QCOMPARE(::mkdir(QFile::encodeName(box.folder).constData(), 0700), 0);
    QVERIFY(box.writeJob(QStringLiteral("Late__ps__11")));
    QTRY_COMPARE_WITH_TIMEOUT(box.finishedRuns(), QStringList({"Late__ps__11.taken"}), kWaitMs);
    QVERIFY(EndsCleanly(*agent));
}

void AgentTest::neverTakesPartialJobs() {
    Sandbox box;
    QVERIFY(box.prepare());
    const qint64 t = 1'700'000'000;
    QVERIFY(box.writeJob(QStringLiteral(".Draft__ps__6.part"), t));
    QVERIFY(box.writeJob(QStringLiteral(".Hidden__ps__8"), t));
    QVERIFY(box.writeJob(QStringLiteral("Draft__ps__6.tmp"), t));
    QVERIFY(QFile::link(box.folder + QStringLiteral("/Draft__ps__6.tmp"),
                        box.folder + QStringLiteral("/Linked__ps__12")));
    QVERIFY(box.writeJob(QStringLiteral("Real__ps__7"), t + 1));

    auto agent = box.startAgent();
    QTRY_COMPARE_WITH_TIMEOUT(box.finishedRuns().size(), 1, kWaitMs);
    QCOMPARE(box.finishedRuns(), QStringList({"Real__ps__7.taken"}));
    QVERIFY(box.folderNames().contains(QStringLiteral(".Draft__ps__6.part")));
    QVERIFY(box.folderNames().contains(QStringLiteral("Linked__ps__12")));

    // Renamed into place, the same file is a job.
    QVERIFY(QFile::rename(box.folder + QStringLiteral("/.Draft__ps__6.part"),
                          box.folder + QStringLiteral("/Draft__ps__6")));
    QTRY_COMPARE_WITH_TIMEOUT(box.finishedRuns().size(), 2, kWaitMs);
    QCOMPARE(box.finishedRuns().last(), QStringLiteral("Draft__ps__6.taken"));
    QVERIFY(box.folderNames().contains(QStringLiteral(".Hidden__ps__8")));
    QVERIFY(box.runsNeverOverlapped());
    QVERIFY(EndsCleanly(*agent));
}

void AgentTest::failedRunStaysForNextStart() {
    Sandbox box;
    QVERIFY(box.prepare());
    QFile fail(box.bin + QStringLiteral("/fail"));
    QVERIFY(fail.open(QIODevice::WriteOnly));
    fail.close();
    QVERIFY(box.writeJob(QStringLiteral("Bad__ps__2")));

    auto first = box.startAgent();
    QTRY_COMPARE_WITH_TIMEOUT(box.finishedRuns().size(), 1, kWaitMs);
    QCOMPARE(box.folderNames(), QStringList({"Bad__ps__2.taken", "job_2_1"}));

    // A later job runs, the failed one is not taken again by the same agent.
    QVERIFY(fail.remove());
    QVERIFY(box.writeJob(QStringLiteral("Good__ps__3")));
    QTRY_COMPARE_WITH_TIMEOUT(box.finishedRuns().size(), 2, kWaitMs);
    QCOMPARE(box.finishedRuns(), QStringList({"Bad__ps__2.taken", "Good__ps__3.taken"}));
    QCOMPARE(box.folderNames(), QStringList({"Bad__ps__2.taken", "job_2_1"}));
    QVERIFY(EndsCleanly(*first));

    auto second = box.startAgent();
    QTRY_COMPARE_WITH_TIMEOUT(box.finishedRuns().size(), 3, kWaitMs);
    QCOMPARE(box.finishedRuns().last(), QStringLiteral("Bad__ps__2.taken"));
    QCOMPARE(box.folderNames(), QStringList());
    QVERIFY(box.runsNeverOverlapped());
    QVERIFY(EndsCleanly(*second));
}

void AgentTest::runCutShortStaysForNextStart() {
    Sandbox box;
    QVERIFY(box.prepare());
    QFile hold(box.bin + QStringLiteral("/hold"));
    QVERIFY(hold.open(QIODevice::WriteOnly));
    hold.close();
    QVERIFY(box.writeJob(QStringLiteral("Held__ps__5")));

    // The agent ends while Lumidesk still works on the job: the run ends with it.
    auto first = box.startAgent();
    QTRY_COMPARE_WITH_TIMEOUT(box.logLines().size(), 1, kWaitMs);
    QVERIFY(EndsCleanly(*first));
    QCOMPARE(box.folderNames(), QStringList({"Held__ps__5.taken", "job_5_1"}));

    QVERIFY(hold.remove());
    auto second = box.startAgent();
    QTRY_COMPARE_WITH_TIMEOUT(box.finishedRuns(), QStringList({"Held__ps__5.taken"}), kWaitMs);
    QCOMPARE(box.folderNames(), QStringList());
    QVERIFY(EndsCleanly(*second));
}

void AgentTest::secondAgentExitsAtOnce() {
    Sandbox box;
    QVERIFY(box.prepare());
    QVERIFY(box.writeJob(QStringLiteral("One__ps__1")));
    auto first = box.startAgent();
    QTRY_COMPARE_WITH_TIMEOUT(box.finishedRuns().size(), 1, kWaitMs);

    auto second = box.startAgent();
    QVERIFY(second->waitForFinished(kWaitMs));
    QCOMPARE(second->exitStatus(), QProcess::NormalExit);
    QCOMPARE(second->exitCode(), 0);
    QVERIFY(second->readAllStandardError().contains("another agent already runs"));

    QVERIFY(box.writeJob(QStringLiteral("Two__ps__2")));
    QTRY_COMPARE_WITH_TIMEOUT(box.finishedRuns().size(), 2, kWaitMs);
    QCOMPARE(box.finishedRuns(), QStringList({"One__ps__1.taken", "Two__ps__2.taken"}));
    QVERIFY(EndsCleanly(*first));
}

void AgentTest::agentOfAnotherSessionStandsBy() {
    Sandbox box;
    QVERIFY(box.prepare());
    const QString otherSession = box.dir.filePath(QStringLiteral("runtime2"));
    QVERIFY(QDir().mkpath(otherSession));
    QCOMPARE(::chmod(QFile::encodeName(otherSession).constData(), 0700), 0);
    QVERIFY(box.mark(QStringLiteral("hold")));
    QVERIFY(box.writeJob(QStringLiteral("One__ps__1")));
    auto first = box.startAgent();
    QTRY_COMPARE_WITH_TIMEOUT(box.logLines().size(), 1, kWaitMs);

    // The same user logged in a second time: that session's agent leaves the jobs to the first.
    auto second = box.startAgent(otherSession);
    QByteArray said;
    QTRY_VERIFY_WITH_TIMEOUT((said += second->readAllStandardError()).contains("standing by"),
                             kWaitMs);
    QVERIFY(box.writeJob(QStringLiteral("Two__ps__2")));
    QVERIFY(box.mark(QStringLiteral("hold"), false));
    QTRY_COMPARE_WITH_TIMEOUT(box.finishedRuns().size(), 2, kWaitMs);

    // The first session ends: the second session's agent takes the next job.
    QVERIFY(EndsCleanly(*first));
    QVERIFY(box.writeJob(QStringLiteral("Three__ps__3")));
    QTRY_COMPARE_WITH_TIMEOUT(box.finishedRuns().size(), 3, kWaitMs);
    QCOMPARE(box.finishedRuns(),
             QStringList({"One__ps__1.taken", "Two__ps__2.taken", "Three__ps__3.taken"}));
    QVERIFY(box.runsNeverOverlapped());
    QVERIFY(EndsCleanly(*second));
}

void AgentTest::killedAgentLeavesRunningJobAlone() {
    Sandbox box;
    QVERIFY(box.prepare());
    const qint64 t = 1'700'000'000;
    QVERIFY(box.mark(QStringLiteral("hold_5")));
    QVERIFY(box.writeJob(QStringLiteral("Held__ps__5"), t));
    auto first = box.startAgent();
    QTRY_COMPARE_WITH_TIMEOUT(box.logLines().size(), 1, kWaitMs);
    QVERIFY(KilledHard(*first));

    // Lumidesk still works on the job: the next agent takes the later job, not that one.
    QVERIFY(box.writeJob(QStringLiteral("Next__ps__6"), t + 1));
    auto second = box.startAgent();
    QTRY_COMPARE_WITH_TIMEOUT(box.finishedRuns(), QStringList({"Next__ps__6.taken"}), kWaitMs);
    QVERIFY(box.mark(QStringLiteral("hold_5"), false));
    QTRY_COMPARE_WITH_TIMEOUT(box.finishedRuns().size(), 2, kWaitMs);
    QCOMPARE(box.startsOf(QStringLiteral("Held__ps__5.taken")), 1);
    QCOMPARE(box.folderNames(), QStringList());
    QVERIFY(EndsCleanly(*second));
}

void AgentTest::abandonedClaimOfferedOnceMore() {
    Sandbox box;
    QVERIFY(box.prepare());
    const qint64 t = 1'700'000'000;
    QVERIFY(box.mark(QStringLiteral("hold_5")));
    QVERIFY(box.mark(QStringLiteral("fail_5")));
    QVERIFY(box.writeJob(QStringLiteral("Lost__ps__5"), t));
    auto first = box.startAgent();
    QTRY_VERIFY_WITH_TIMEOUT(box.standInOf(QStringLiteral("5")) > 0, kWaitMs);
    QVERIFY(KilledHard(*first));
    // Lumidesk dies as well: nobody holds the claim any more.
    QCOMPARE(::kill(box.standInOf(QStringLiteral("5")), SIGKILL), 0);
    QTRY_VERIFY_WITH_TIMEOUT(box.claimFree(QStringLiteral("Lost__ps__5.taken")), kWaitMs);
    QVERIFY(box.mark(QStringLiteral("hold_5"), false));

    // Offered once more; failing again, it stays for the next start rather than running in a
    // loop while a later job goes through.
    auto second = box.startAgent();
    QTRY_COMPARE_WITH_TIMEOUT(box.finishedRuns(), QStringList({"Lost__ps__5.taken"}), kWaitMs);
    QVERIFY(box.writeJob(QStringLiteral("Later__ps__6"), t + 1));
    QTRY_COMPARE_WITH_TIMEOUT(box.finishedRuns().size(), 2, kWaitMs);
    QCOMPARE(box.finishedRuns(), QStringList({"Lost__ps__5.taken", "Later__ps__6.taken"}));
    QCOMPARE(box.startsOf(QStringLiteral("Lost__ps__5.taken")), 2);
    QCOMPARE(box.folderNames(), QStringList({"Lost__ps__5.taken", "job_5_1"}));
    QVERIFY(EndsCleanly(*second));
}

void AgentTest::staleJobs_data() {
    QTest::addColumn<QString>("oldName");
    QTest::addColumn<QString>("keepSetting"); // SPOOL_KEEP_DAYS in the settings; empty: none
    QTest::addColumn<bool>("service");        // a notification service runs in the session
    QTest::addColumn<QStringList>("runs");
    QTest::addColumn<QStringList>("shown");
    const QString told = QStringLiteral(
        "Old print jobs removed|These print jobs waited more than 14 days without being opened "
        "and were removed: Old report");
    QTest::newRow("printed while nobody was logged in")
        << "Old report__ps__8" << QString() << true << QStringList{"Fresh__ps__9.taken"}
        << QStringList{told};
    QTest::newRow("abandoned claim") << "Old report__ps__8.taken" << QString() << true
                                     << QStringList{"Fresh__ps__9.taken"} << QStringList{told};
    QTest::newRow("kept longer by the setting")
        << "Old report__ps__8"
        << "20" << true << QStringList{"Old report__ps__8.taken", "Fresh__ps__9.taken"}
        << QStringList{};
    QTest::newRow("nobody to tell: opened, not lost")
        << "Old report__ps__8" << QString() << false
        << QStringList{"Old report__ps__8.taken", "Fresh__ps__9.taken"} << QStringList{};
}

void AgentTest::staleJobs() {
    QFETCH(QString, oldName);
    QFETCH(QString, keepSetting);
    QFETCH(bool, service);
    QFETCH(QStringList, runs);
    QFETCH(QStringList, shown);
    Sandbox box;
    QVERIFY(box.prepare());
    if (!keepSetting.isEmpty()) {
        QVERIFY(QDir().mkpath(QFileInfo(box.settingsFile()).path()));
        QFile settings(box.settingsFile());
        QVERIFY(settings.open(QIODevice::WriteOnly));
        QVERIFY(settings.write("[OPTIONS]\r\nSPOOL_KEEP_DAYS=" + keepSetting.toLatin1() + "\r\n") >
                0);
    }
    NotificationService notifications;
    QString bus;
    if (service) {
        bus = notifications.start();
        QVERIFY(!bus.isEmpty());
    }
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    QVERIFY(box.writeJob(oldName, now - 15 * 86400));
    QVERIFY(box.writeJob(QStringLiteral("Fresh__ps__9"), now));

    auto agent = box.startAgent({}, bus);
    QTRY_VERIFY_WITH_TIMEOUT(box.finishedRuns().contains(QStringLiteral("Fresh__ps__9.taken")),
                             kWaitMs);
    QCOMPARE(box.finishedRuns(), runs);
    QCOMPARE(notifications.shown, shown);
    QCOMPARE(box.folderNames(), QStringList());
    QVERIFY(EndsCleanly(*agent));
}

void AgentTest::refusesFolderNotItsOwn_data() {
    QTest::addColumn<QString>("setup");
    QTest::newRow("symbolic link") << "link";
    QTest::newRow("open to others") << "mode";
    QTest::newRow("another user's") << "owner";
}

void AgentTest::refusesFolderNotItsOwn() {
    QFETCH(QString, setup);
    Sandbox box;
    QVERIFY(box.prepare());
    const QByteArray folder = QFile::encodeName(box.folder);
    std::function<bool()> putRight;
    if (setup == QLatin1String("link")) {
        // A real folder of ours with a job, reached through a link in the user's place.
        const QString elsewhere = box.dir.filePath(QStringLiteral("elsewhere"));
        QVERIFY(QDir(box.folder).removeRecursively());
        QCOMPARE(::mkdir(QFile::encodeName(elsewhere).constData(), 0700), 0);
        QVERIFY(box.writeJob(QStringLiteral("Planted__ps__4"), 0, elsewhere));
        QVERIFY(QFile::link(elsewhere, box.folder));
        putRight = [&box, folder, elsewhere] {
            return QFile::remove(box.folder) && ::mkdir(folder.constData(), 0700) == 0 &&
                   QFile::rename(elsewhere + QStringLiteral("/Planted__ps__4"),
                                 box.folder + QStringLiteral("/Planted__ps__4"));
        };
    } else if (setup == QLatin1String("mode")) {
        QVERIFY(box.writeJob(QStringLiteral("Planted__ps__4")));
        QCOMPARE(::chmod(folder.constData(), 0770), 0);
        putRight = [folder] {
            return ::chmod(folder.constData(), 0700) == 0;
        };
    } else {
        if (::geteuid() != 0) {
            QSKIP("giving a folder to another user needs root");
        }
        QVERIFY(box.writeJob(QStringLiteral("Planted__ps__4")));
        const uid_t other = ::getuid() == 64999 ? 64998 : 64999;
        QCOMPARE(::chown(folder.constData(), other, ::getgid()), 0);
        putRight = [folder] {
            return ::chown(folder.constData(), ::getuid(), ::getgid()) == 0;
        };
    }

    auto agent = box.startAgent();
    QByteArray said;
    QTRY_VERIFY_WITH_TIMEOUT((said += agent->readAllStandardError()).contains("refusing"), kWaitMs);
    QCOMPARE(box.logLines(), QStringList());
    QVERIFY(QFileInfo::exists(box.folder + QStringLiteral("/Planted__ps__4")));
    QCOMPARE(agent->state(), QProcess::Running);

    // Put right, the folder is the user's again and its job is taken.
    QVERIFY(putRight());
    QTRY_COMPARE_WITH_TIMEOUT(box.finishedRuns(), QStringList({"Planted__ps__4.taken"}), kWaitMs);
    QVERIFY(EndsCleanly(*agent));
}

void AgentTest::endsCleanlyOnSignal_data() {
    QTest::addColumn<int>("sig");
    QTest::newRow("SIGTERM") << SIGTERM;
    QTest::newRow("SIGINT") << SIGINT;
}

void AgentTest::endsCleanlyOnSignal() {
    QFETCH(int, sig);
    Sandbox box;
    QVERIFY(box.prepare());
    QVERIFY(box.writeJob(QStringLiteral("One__ps__1")));
    auto first = box.startAgent();
    QTRY_COMPARE_WITH_TIMEOUT(box.finishedRuns().size(), 1, kWaitMs);
    QVERIFY(EndsCleanly(*first, sig));

    // The session lock went with it: the next agent works.
    QVERIFY(box.writeJob(QStringLiteral("Two__ps__2")));
    auto next = box.startAgent();
    QTRY_COMPARE_WITH_TIMEOUT(box.finishedRuns().size(), 2, kWaitMs);
    QVERIFY(EndsCleanly(*next));
}

void AgentTest::noticeText_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("statuses"); // the service's code of each recipient
    QTest::addColumn<QString>("errorText");
    QTest::addColumn<QString>("summary");
    QTest::addColumn<QString>("body");
    const QStringList three{"OK", "BU", "OK"};
    QTest::newRow("partly delivered")
        << "en"
        << "Quarterly report" << three << QString() << "Fax partly delivered: Quarterly report"
        << "Delivered to 2 of 3 \u2014 4930123457: Line busy";
    QTest::newRow("delivered to all")
        << "en"
        << "Invoice" << QStringList{"OK", "OK"} << QString() << "Fax delivered: Invoice"
        << "Delivered to 2 of 2";
    QTest::newRow("none delivered")
        << "en"
        << "Invoice" << QStringList{"NA", "51"} << QString() << "Fax not delivered: Invoice"
        << "Delivered to 0 of 2 \u2014 4930123456: No answer, 4930123457: Unknown status";
    QTest::newRow("unknown to the service") << "en"
                                            << "Invoice" << QStringList{"", ""} << "Fax not found"
                                            << "Fax not delivered: Invoice"
                                            << "Fax not found";
    QTest::newRow("untitled: the fax id")
        << "en" << QString() << QStringList{"OK"} << QString() << "Fax delivered: F1001"
        << "Delivered to 1 of 1";
    QTest::newRow("German") << "de"
                            << "Angebot" << three << QString()
                            << "Fax teilweise zugestellt: Angebot"
                            << "An 2 von 3 zugestellt \u2014 4930123457: Besetzt";
    QTest::newRow("Russian") << "ru"
                             << "Счёт" << three << QString() << "Факс доставлен частично: Счёт"
                             << "Доставлено: 2 из 3 \u2014 4930123457: Линия занята";
}

void AgentTest::noticeText() {
    QFETCH(QString, language);
    QFETCH(QString, title);
    QFETCH(QStringList, statuses);
    QFETCH(QString, errorText);
    QFETCH(QString, summary);
    QFETCH(QString, body);
    lumi::LanguageTable table;
    const QString file =
        QFileInfo(QStringLiteral(LUMIDESK_AGENT)).path() + QStringLiteral("/lang.ini");
    QVERIFY(lumi::LoadLanguage(table, file.toStdU16String(), language.toStdU16String()));
    lumi::SentFax send;
    send.id = 7;
    send.title = title.toStdU16String();
    send.faxId = u"F1001";
    send.errorText = errorText.toStdU16String();
    int delivered = 0;
    for (qsizetype i = 0; i < statuses.size(); ++i) {
        lumi::SentRecipient r;
        r.number = u"493012345" + QString::number(6 + i).toStdU16String();
        r.statusCode = statuses[i] == QLatin1String("OK") ? lumi::SentRecipient::kDelivered
                                                          : lumi::SentRecipient::kNotDelivered;
        r.serviceStatus = statuses[i].toStdU16String();
        r.statusText = errorText.isEmpty()
                           ? lumi::FaxStatusText(table, statuses[i].toStdU16String())
                           : errorText.toStdU16String();
        r.final = true;
        send.recipients.push_back(r);
        delivered += statuses[i] == QLatin1String("OK");
    }
    send.state = delivered == statuses.size() ? lumi::SendState::DeliveredToAll
                 : delivered > 0              ? lumi::SendState::PartlyDelivered
                                              : lumi::SendState::Failed;
    const lumi::SentFaxNoticeText notice = lumi::NoticeTextFor(table, send);
    QCOMPARE(notice.title, summary);
    QCOMPARE(notice.text, body);
}

void AgentTest::followsSentFaxToItsEnd_data() {
    QTest::addColumn<bool>("service"); // a notification service runs in the session
    QTest::addColumn<bool>("bus");     // the session has a bus (always, with a service)
    QTest::addColumn<bool>("relogin"); // the user logs out and in between two readings
    QTest::newRow("notification service") << true << true << false;
    QTest::newRow("bus without a notification service") << false << true << false;
    QTest::newRow("no session bus") << false << false << false;
    QTest::newRow("logged out and in meanwhile") << true << true << true;
}

void AgentTest::followsSentFaxToItsEnd() {
    QFETCH(bool, service);
    QFETCH(bool, bus);
    QFETCH(bool, relogin);
    Sandbox box;
    QVERIFY(box.prepare());
    lumi::test::ClearProxyEnvironment();
    // Two faxes the service still works on: one whose window has closed, one whose window (this
    // test, as its recorder) is still open.
    const std::string state = ServiceStateWithFaxes();
    lumi::test::TestServiceProcess faxService(
        box.dir.filePath(QStringLiteral("service")).toStdString(), state,
        R"({"fax_seconds": 100000})");
    QVERIFY(faxService.running());
    QVERIFY(box.writeAccount(QString::fromStdString(faxService.serverName()),
                             QString::fromStdString(faxService.caFile()),
                             QStringLiteral("secret-1")));

    // The first send is written by a program that has ended since, the second by this test.
    const qint64 closed =
        WriteClosedSend(box.journalFile(), {"+15550001", "+15550002", "+15550003"});
    QVERIFY(closed > 0);
    lumi::JournalProblem problem;
    auto journal = lumi::OpenSentFaxJournal(box.journalFile().toStdString(), &problem);
    lumi::SentFax open;
    open.started = QDateTime::currentSecsSinceEpoch();
    open.title = u"Still open";
    open.pages = 1;
    open.login = u"tester@example.test";
    open.recipients.push_back({});
    open.recipients.back().number = u"+15550004";
    const auto openId = journal->beginSend(open);
    QVERIFY(openId);
    QVERIFY(journal->recordTransfer(*openId, u"F1002", u"0.10"));

    NotificationService notifications;
    QString address;
    if (bus) {
        address = notifications.start(service);
        QVERIFY(!address.isEmpty());
    }
    auto agent = box.startAgent({}, address);

    // Read while the service still works on it: recorded, not final.
    QTRY_VERIFY_WITH_TIMEOUT(journal->find(closed) &&
                                 journal->find(closed)->recipients.size() == 3 &&
                                 journal->find(closed)->recipients[0].lastChecked > 0,
                             kWaitMs);
    auto reading = journal->find(closed);
    QCOMPARE(reading->state, lumi::SendState::Sent);
    for (const lumi::SentRecipient& r : reading->recipients) {
        QVERIFY(!r.final);
    }
    QVERIFY(notifications.shown.isEmpty());
    if (relogin) {
        // The journal is all there is to know: the next session's agent goes on from it.
        QVERIFY(EndsCleanly(*agent));
        agent = box.startAgent({}, address);
    }

    // The service is done with it: the agent records the end.
    faxService.setConfig(R"({"fax_seconds": 0})");
    QTRY_COMPARE_WITH_TIMEOUT(journal->find(closed)->state, lumi::SendState::PartlyDelivered,
                              kWaitMs);
    const lumi::SentFax ended = *journal->find(closed);
    QVERIFY(ended.ended > 0);
    QStringList statuses;
    for (const lumi::SentRecipient& r : ended.recipients) {
        QVERIFY(r.final);
        statuses << QString::fromStdU16String(r.number) + QLatin1Char(' ') +
                        QString::fromStdU16String(r.statusText);
    }
    QCOMPARE(statuses,
             QStringList({"+15550001 Successful", "+15550002 Line busy", "+15550003 Successful"}));

    if (service) {
        QTRY_COMPARE_WITH_TIMEOUT(notifications.shown.size(), 1, kWaitMs);
        QCOMPARE(notifications.shown.first(),
                 QStringLiteral("Fax partly delivered: Quarterly report|Delivered to 2 of 3 "
                                "\u2014 +15550002: Line busy"));
        QCOMPARE(notifications.actions.first(), QStringList({"default", "Show in Sent faxes"}));
        // Its default action opens the Sent faxes window at that send.
        QVERIFY(notifications.invoke(1, QStringLiteral("default")));
        QTRY_COMPARE_WITH_TIMEOUT(
            box.openedAt(), QStringList({QStringLiteral("sent-faxes %1").arg(closed)}), kWaitMs);
    }

    // The send whose window is open was left to it: never asked for, never touched.
    const lumi::SentFax untouched = *journal->find(*openId);
    QCOMPARE(untouched.state, lumi::SendState::Sent);
    QCOMPARE(untouched.recipients.front().lastChecked, std::int64_t{0});
    for (const std::string& request : faxService.captures()) {
        QVERIFY(request.find("F1002") == std::string::npos);
    }
    QCOMPARE(agent->state(), QProcess::Running);
    QVERIFY(EndsCleanly(*agent));
    // Whatever it said, the password was not part of it; a missing notification service is
    // nothing to complain of.
    const QByteArray said = agent->readAllStandardError();
    QVERIFY2(!said.contains("secret-1") && !said.contains("otification"), said.constData());
}

void AgentTest::followsNothingWithoutSavedPassword() {
    Sandbox box;
    QVERIFY(box.prepare());
    lumi::test::ClearProxyEnvironment();
    lumi::test::TestServiceProcess faxService(
        box.dir.filePath(QStringLiteral("service")).toStdString(), lumi::test::DefaultState());
    QVERIFY(faxService.running());
    QVERIFY(box.writeAccount(QString::fromStdString(faxService.serverName()),
                             QString::fromStdString(faxService.caFile()), QString()));
    QVERIFY(WriteClosedSend(box.journalFile(), {"+15550001"}) > 0);

    // A job printed after the agent started is opened: by then the agent has looked at the
    // journal and left it alone.
    NotificationService notifications;
    const QString bus = notifications.start();
    QVERIFY(!bus.isEmpty());
    auto agent = box.startAgent({}, bus);
    QVERIFY(box.writeJob(QStringLiteral("Later__ps__3")));
    QTRY_COMPARE_WITH_TIMEOUT(box.finishedRuns(), QStringList({"Later__ps__3.taken"}), kWaitMs);
    QVERIFY(EndsCleanly(*agent));
    const QByteArray said = agent->readAllStandardError();
    QVERIFY2(!said.contains("journal") && !said.contains("refused"), said.constData());
    QCOMPARE(faxService.captures().size(), std::size_t{0});
    QVERIFY(notifications.shown.isEmpty());
}

void AgentTest::oneAgentOfTheUserFollows() {
    Sandbox box;
    QVERIFY(box.prepare());
    lumi::test::ClearProxyEnvironment();
    lumi::test::TestServiceProcess faxService(
        box.dir.filePath(QStringLiteral("service")).toStdString(), ServiceStateWithFaxes(),
        R"({"fax_seconds": 100000})");
    QVERIFY(faxService.running());
    QVERIFY(box.writeAccount(QString::fromStdString(faxService.serverName()),
                             QString::fromStdString(faxService.caFile()),
                             QStringLiteral("secret-1")));
    const qint64 closed =
        WriteClosedSend(box.journalFile(), {"+15550001", "+15550002", "+15550003"});
    QVERIFY(closed > 0);
    auto journal = lumi::OpenSentFaxJournal(box.journalFile().toStdString(), nullptr);
    NotificationService notifications;
    const QString bus = notifications.start();
    QVERIFY(!bus.isEmpty());

    auto first = box.startAgent({}, bus);
    QTRY_VERIFY_WITH_TIMEOUT(journal->find(closed)->recipients[0].lastChecked > 0, kWaitMs);
    // The same user logged in a second time: that session's agent leaves the sends to the first.
    const QString otherSession = box.dir.filePath(QStringLiteral("runtime2"));
    QVERIFY(QDir().mkpath(otherSession));
    QCOMPARE(::chmod(QFile::encodeName(otherSession).constData(), 0700), 0);
    auto second = box.startAgent(otherSession, bus);
    QByteArray said;
    QTRY_VERIFY_WITH_TIMEOUT(
        (said += second->readAllStandardError()).contains("follows the sent faxes; standing by"),
        kWaitMs);

    faxService.setConfig(R"({"fax_seconds": 0})");
    QTRY_COMPARE_WITH_TIMEOUT(journal->find(closed)->state, lumi::SendState::PartlyDelivered,
                              kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(notifications.shown.size(), 1, kWaitMs);
    QVERIFY(EndsCleanly(*first));
    QVERIFY(EndsCleanly(*second));
    QCOMPARE(notifications.shown.size(), 1);
}

void AgentTest::followsOnceTheJournalOpens() {
    Sandbox box;
    QVERIFY(box.prepare());
    lumi::test::ClearProxyEnvironment();
    lumi::test::TestServiceProcess faxService(
        box.dir.filePath(QStringLiteral("service")).toStdString(), ServiceStateWithFaxes(),
        R"({"fax_seconds": 0})");
    QVERIFY(faxService.running());
    QVERIFY(box.writeAccount(QString::fromStdString(faxService.serverName()),
                             QString::fromStdString(faxService.caFile()),
                             QStringLiteral("secret-1")));
    // A folder where the journal file should be: the agent's first round cannot open it.
    QVERIFY(QDir().mkpath(box.journalFile()));
    auto agent = box.startAgent();
    QByteArray said;
    QTRY_VERIFY_WITH_TIMEOUT(
        (said += agent->readAllStandardError()).contains("the journal of sent faxes"), kWaitMs);

    // The journal can be opened now: a later round opens it and follows its send.
    QVERIFY(QDir(box.journalFile()).removeRecursively());
    const qint64 closed =
        WriteClosedSend(box.journalFile(), {"+15550001", "+15550002", "+15550003"});
    QVERIFY(closed > 0);
    auto journal = lumi::OpenSentFaxJournal(box.journalFile().toStdString(), nullptr);
    QTRY_COMPARE_WITH_TIMEOUT(journal->find(closed)->state, lumi::SendState::PartlyDelivered,
                              kWaitMs);
    QVERIFY(EndsCleanly(*agent));
}

QTEST_GUILESS_MAIN(AgentTest)
#include "agent_test.moc"
