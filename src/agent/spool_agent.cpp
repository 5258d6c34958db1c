#include "agent/spool_agent.h"

#include "agent/spool_jobs.h"

#include <QDebug>

#include <chrono>
#include <ctime>
#include <dirent.h>
#include <unistd.h>

namespace lumi {

namespace {

// File system watchers miss events (full queues, folders replaced): a slow rescan catches up.
constexpr std::chrono::seconds kRescanInterval{30};
constexpr std::chrono::milliseconds kEndGrace{3000};
constexpr std::chrono::seconds kRecheckInterval{1};

QString RefusalText(SpoolFolderState state, const std::string& folder) {
    const QString path = QString::fromStdString(folder);
    switch (state) {
    case SpoolFolderState::NotAFolder:
        return QStringLiteral("the spool folder %1 is not a folder (a link?); refusing it until "
                              "it is put right")
            .arg(path);
    case SpoolFolderState::ForeignOwner:
        return QStringLiteral("the spool folder %1 belongs to another user; refusing it until it "
                              "is put right")
            .arg(path);
    case SpoolFolderState::OpenToOthers:
        return QStringLiteral("the spool folder %1 is open to other users (mode is not 0700); "
                              "refusing it until it is put right")
            .arg(path);
    default:
        return QStringLiteral("the spool folder %1 cannot be examined").arg(path);
    }
}

// The title of a job file name: what stands before its last "__ps__".
std::string TitleOf(const std::string& name) {
    return name.substr(0, name.rfind("__ps__"));
}

// The job id of a job file name: the digits after its last "__ps__".
std::string IdOf(const std::string& name) {
    std::string id = name.substr(name.rfind("__ps__") + 6);
    return id.substr(0, id.find('.'));
}

// Removes the job file, then its page images (job_<id>_...).
void RemoveJob(const std::string& folder, const std::string& name) {
    ::unlink((folder + '/' + name).c_str());
    const std::string prefix = "job_" + IdOf(name) + "_";
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            if (std::string_view(entry->d_name).starts_with(prefix)) {
                ::unlinkat(::dirfd(dir), entry->d_name, 0);
            }
        }
        ::closedir(dir);
    }
}

} // namespace

SpoolAgent::SpoolAgent(std::string folder, uid_t owner, QString program, QObject* parent)
    : QObject(parent), folder_(std::move(folder)), owner_(owner), program_(std::move(program)) {
    rescan_.setInterval(kRescanInterval);
    connect(&rescan_, &QTimer::timeout, this, &SpoolAgent::look);
    recheck_.setInterval(kRecheckInterval);
    recheck_.setSingleShot(true);
    connect(&recheck_, &QTimer::timeout, this, &SpoolAgent::look);
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, &SpoolAgent::look);
    process_.setProgram(program_);
    process_.setProcessChannelMode(QProcess::ForwardedChannels);
    connect(&process_, &QProcess::finished, this, &SpoolAgent::finished);
    connect(&process_, &QProcess::errorOccurred, this, &SpoolAgent::failedToStart);
}

SpoolAgent::~SpoolAgent() {
    stopped_ = true;
    process_.disconnect(this);
    if (process_.state() != QProcess::NotRunning) {
        // A moment to clear its own work files; QProcess kills it after that.
        process_.terminate();
        process_.waitForFinished(static_cast<int>(kEndGrace.count()));
    }
}

void SpoolAgent::setStaleJobs(int keepDays, StaleJobsNotice notice) {
    keepDays_ = keepDays > 0 ? keepDays : 0;
    staleNotice_ = std::move(notice);
}

bool SpoolAgent::removeStale(const std::vector<SpoolJob>& jobs) {
    if (keepDays_ == 0 || !staleNotice_) {
        return false;
    }
    const std::time_t cutoff = std::time(nullptr) - static_cast<std::time_t>(keepDays_) * 86400;
    std::vector<std::string> names;
    std::vector<std::string> titles;
    // Held while they are removed: an abandoned claim nobody may take meanwhile.
    std::vector<JobLock> locks;
    for (const SpoolJob& job : jobs) {
        if (job.modified.tv_sec >= cutoff) {
            continue;
        }
        std::optional<JobLock> lock;
        const std::string path = folder_ + '/' + job.name;
        if (job.kind == JobNameKind::Taken) {
            // Only an abandoned claim: never the job a Lumidesk still works on.
            if (offered_.contains(job.name) || JobLock::TryTake(path, lock) != JobLock::Try::Ours) {
                continue;
            }
            locks.push_back(std::move(*lock));
        }
        names.push_back(job.name);
        titles.push_back(TitleOf(job.name));
    }
    if (names.empty()) {
        return false;
    }
    if (!staleNotice_(titles)) {
        // Never removed unseen: they are opened as any other job instead.
        qWarning().noquote() << "lumidesk-agent: no desktop notification could be shown; the"
                             << names.size() << "jobs older than" << keepDays_
                             << "days are opened instead of removed";
        keepDays_ = 0;
        return false;
    }
    for (const std::string& name : names) {
        qInfo().noquote() << "lumidesk-agent: removing" << QString::fromStdString(name)
                          << "- it waited more than" << keepDays_ << "days";
        RemoveJob(folder_, name);
    }
    return true;
}

void SpoolAgent::start() {
    rescan_.start();
    look();
}

void SpoolAgent::look() {
    if (stopped_) {
        return;
    }
    const SpoolFolderState state = CheckSpoolFolder(folder_, owner_);
    // Only the user's own folder is followed itself; else its parent tells when the first job
    // creates it or when it is put right (the backend creates it, then gives it to the user).
    const QString folder = QString::fromStdString(folder_);
    watch(state == SpoolFolderState::Ready ? folder : folder.section(QLatin1Char('/'), 0, -2));
    if (state != lastState_) {
        // Said once the watch is in place, so whoever waits for the word can act on the folder.
        lastState_ = state;
        if (state == SpoolFolderState::Ready) {
            qInfo().noquote() << "lumidesk-agent: taking jobs from" << folder;
        } else if (state == SpoolFolderState::Missing) {
            qInfo().noquote() << "lumidesk-agent: waiting for" << folder << "to appear";
        } else {
            qWarning().noquote() << "lumidesk-agent:" << RefusalText(state, folder_);
        }
    }
    if (state == SpoolFolderState::Ready && holdFolder()) {
        runNext();
    }
}

bool SpoolAgent::holdFolder() {
    if (folderLock_) {
        return true;
    }
    // An flock on the user's spool folder itself, which every session of the user sees,
    // whatever its runtime folder.
    switch (FileLock::TryAcquireFolder(folder_, folderLock_)) {
    case FileLock::Try::Ours:
        if (standingBy_) {
            standingBy_ = false;
            qInfo().noquote() << "lumidesk-agent: the other agent ended; taking jobs from"
                              << QString::fromStdString(folder_);
        }
        return true;
    case FileLock::Try::HeldElsewhere:
        // Another session of the user has the agent; this one takes over when that one ends
        // (tried again at each look).
        if (!standingBy_) {
            standingBy_ = true;
            qInfo().noquote() << "lumidesk-agent: another agent already runs for this user and"
                              << "takes the jobs of" << QString::fromStdString(folder_)
                              << "- standing by until it ends";
        }
        return false;
    case FileLock::Try::Failed:
        break;
    }
    qWarning().noquote() << "lumidesk-agent: cannot lock the spool folder"
                         << QString::fromStdString(folder_) << "- trying again later";
    return false;
}

void SpoolAgent::watch(const QString& path) {
    if (path.isEmpty() || watcher_.directories().contains(path)) {
        return;
    }
    if (!watcher_.directories().isEmpty()) {
        watcher_.removePaths(watcher_.directories());
    }
    watcher_.addPath(path); // may fail (no parent yet): the rescan covers that
}

void SpoolAgent::runNext() {
    if (running_ || stopped_) {
        return;
    }
    auto jobs = ListSpoolJobs(folder_);
    if (jobs && removeStale(*jobs)) {
        jobs = ListSpoolJobs(folder_);
    }
    if (!jobs) {
        return;
    }
    for (const SpoolJob& job : *jobs) {
        std::optional<JobLock> lock;
        if (job.kind == JobNameKind::Taken) {
            // Run by this agent already: not again.
            if (offered_.contains(job.name)) {
                continue;
            }
            const std::string path = folder_ + '/' + job.name;
            switch (JobLock::TryTake(path, lock)) {
            case JobLock::Try::Ours:
                // Abandoned: nobody works on it any more.
                run(path, std::move(*lock));
                return;
            case JobLock::Try::Held:
                recheck_.start();
                continue;
            case JobLock::Try::Gone:
                continue;
            }
            continue;
        }
        if (auto claimed = ClaimSpoolJob(folder_, job.name, &lock)) {
            run(*claimed, std::move(*lock));
            return;
        }
    }
}

void SpoolAgent::run(const std::string& path, JobLock lock) {
    running_ = true;
    offered_.insert(path.substr(path.rfind('/') + 1));
    if (!lock.handDownToChild()) {
        qWarning().noquote() << "lumidesk-agent: cannot hand the lock of"
                             << QString::fromStdString(path)
                             << "to Lumidesk; the claim lives only while this agent runs";
    }
    jobLock_.emplace(std::move(lock));
    qInfo().noquote() << "lumidesk-agent: starting Lumidesk for" << QString::fromStdString(path);
    process_.setArguments({QString::fromStdString(path)});
    process_.start();
}

void SpoolAgent::finished(int exitCode, QProcess::ExitStatus status) {
    const QString job = process_.arguments().value(0);
    if (status != QProcess::NormalExit || exitCode != 0) {
        qWarning().noquote() << "lumidesk-agent: Lumidesk did not end well for" << job
                             << "- the job stays for the next start";
    }
    running_ = false;
    jobLock_.reset();
    look();
}

void SpoolAgent::failedToStart(QProcess::ProcessError error) {
    if (error != QProcess::FailedToStart) {
        return; // the other errors end in finished()
    }
    qWarning().noquote() << "lumidesk-agent: cannot start" << program_ << "-"
                         << process_.errorString();
    running_ = false;
    jobLock_.reset();
    // The next job waits for the next look rather than failing the same way at once.
}

} // namespace lumi
