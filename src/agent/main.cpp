// lumidesk-agent: started in each desktop session, it opens Lumidesk for every job printed to the
// Kestro queue by this user.
#include "agent/sent_fax_follower.h"
#include "agent/sent_fax_notices.h"
#include "agent/spool_agent.h"
#include "agent/spool_jobs.h"
#include "agent/termination_signals.h"
#include "core/app_context.h"
#include "core/language_table.h"
#include "core/settings_store.h"
#include "core/startup.h"
#include "journal/sent_fax_journal.h"
#include "platform/file_lock.h"
#include "platform/known_folders.h"
#include "platform/module_folder.h"
#include "platform/profile.h"
#include "platform/unicode.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QTextStream>

#include <memory>
#include <unistd.h>

namespace {

constexpr const char* kDefaultSpoolRoot = "/var/spool/lumidesk";

constexpr int kDefaultKeepDays = 14;
constexpr int kNoticeTimeoutMs = 10000;

void Say(const QString& text) {
    QTextStream(stderr) << "lumidesk-agent: " << text << '\n';
}

QString ToQt(const std::u16string& text) {
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

// A notification through the session's freedesktop notification service; true once the service
// took it (waited for: removing jobs the user was never told of is worse than a short wait).
bool NotifyDesktop(const QString& title, const QString& text) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        return false;
    }
    const QString service = QStringLiteral("org.freedesktop.Notifications");
    QDBusMessage call =
        QDBusMessage::createMethodCall(service, QStringLiteral("/org/freedesktop/Notifications"),
                                       service, QStringLiteral("Notify"));
    call << QStringLiteral("Lumidesk") << 0u << QStringLiteral("lumidesk") << title << text
         << QStringList() << QVariantMap() << -1;
    return bus.call(call, QDBus::Block, kNoticeTimeoutMs).type() == QDBusMessage::ReplyMessage;
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("lumidesk-agent"));
    lumi::TerminationSignals termination;
    if (!termination.installed()) {
        Say(QStringLiteral("cannot set up the handling of SIGTERM and SIGINT"));
        return 1;
    }

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Opens Lumidesk for every job this user prints to the Kestro queue."));
    parser.addHelpOption();
    const QCommandLineOption rootOption(
        QStringLiteral("spool-root"),
        QStringLiteral("The spool root holding one folder per user (default %1).")
            .arg(QLatin1StringView(kDefaultSpoolRoot)),
        QStringLiteral("DIR"), QString::fromLatin1(kDefaultSpoolRoot));
    parser.addOption(rootOption);
    parser.process(app);
    if (!parser.positionalArguments().isEmpty()) {
        Say(QStringLiteral("unexpected argument %1").arg(parser.positionalArguments().first()));
        return 2;
    }

    // Lumidesk is the program beside the agent, never one found on PATH.
    const std::string folder = lumi::Utf16ToUtf8(lumi::ModuleFolder());
    const std::string program = folder.empty() ? std::string() : folder + "lumidesk";
    if (program.empty() || ::access(program.c_str(), X_OK) != 0) {
        Say(QStringLiteral("Lumidesk is not installed beside this program"));
        return 1;
    }

    const auto found = lumi::FindTempFolder();
    if (!found.path) {
        Say(QStringLiteral("no private runtime folder for the lock file: %1")
                .arg(QString::fromStdString(found.problem)));
        return 1;
    }
    const auto& runtime = found.path;
    std::optional<lumi::FileLock> lock;
    switch (lumi::FileLock::TryAcquire(*runtime + "lumidesk-agent.lock", lock)) {
    case lumi::FileLock::Try::Ours:
        break;
    case lumi::FileLock::Try::HeldElsewhere:
        Say(QStringLiteral("another agent already runs in this session"));
        return 0;
    case lumi::FileLock::Try::Failed:
        Say(QStringLiteral("cannot lock %1lumidesk-agent.lock")
                .arg(QString::fromStdString(*runtime)));
        return 1;
    }

    // The user's settings and language, as Lumidesk reads them.
    lumi::AppContext context;
    lumi::LanguageTable& table = lumi::TheLanguageTable();
    lumi::SettingsPreset preset;
    lumi::LoadSettings({}, &context, lumi::kSettingsFileName, nullptr, nullptr, table, &preset);
    // Started first in a new session, the agent may be the one that makes the user's settings.
    if (const std::string problem = lumi::SettingsPresetProblemText(preset); !problem.empty()) {
        Say(QString::fromStdString(problem));
    }
    const int keepDays =
        lumi::ProfileGetInt(context.configPath, u"OPTIONS", u"SPOOL_KEEP_DAYS", kDefaultKeepDays);

    const uid_t uid = ::getuid();
    const QString root = QDir(parser.value(rootOption)).absolutePath();
    lumi::SpoolAgent agent(lumi::SpoolFolderOf(root.toStdString(), uid), uid,
                           QString::fromStdString(program));
    agent.setStaleJobs(keepDays, [&table, keepDays](const std::vector<std::string>& titles) {
        std::u16string list;
        for (const std::string& title : titles) {
            list += (list.empty() ? u"" : u", ") + lumi::Utf8ToUtf16(title);
        }
        return NotifyDesktop(ToQt(lumi::GetLangString(table, 250)),
                             ToQt(lumi::GetLangString(table, 251, keepDays, list)));
    });
    QObject::connect(&termination, &lumi::TerminationSignals::received, &app,
                     &QCoreApplication::quit);

    // Sends still pending when their window closed are followed to their end and the user is
    // told how they ended. The account is read from the settings anew before every round.
    lumi::SentFaxNotices notices(table, QString::fromStdString(program));
    lumi::SentFaxFollower follower(lumi::DefaultJournalPath(), [&context] {
        lumi::AppContext reading = context;
        auto record = std::make_unique<lumi::FaxSession>();
        lumi::ReadOptions(&reading, record.get());
        return lumi::FollowUpAccount::FromSettings(*record);
    });
    QObject::connect(&follower, &lumi::SentFaxFollower::sendEnded, &notices,
                     &lumi::SentFaxNotices::show);
    follower.start();
    agent.start();
    return app.exec();
}
