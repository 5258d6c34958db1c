#pragma once

#include "agent/spool_jobs.h"
#include "platform/file_lock.h"

#include <QFileSystemWatcher>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QTimer>

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <sys/types.h>

namespace lumi {

// Hands every job that lands in the user's spool folder to Lumidesk: claims it by a rename and
// runs the program with the claimed path, one job at a time, oldest first. A claim is alive while
// its job file is locked: the lock is taken before the rename and handed down to Lumidesk, so a
// job stays with its Lumidesk even when the agent is killed. A claimed job whose lock is free was
// abandoned (its agent and Lumidesk are gone): it is offered once more, never in a loop. The
// program clears its own job when it ends, and a claimed job whose run failed stays for the next
// start; the agent itself removes only stale jobs (setStaleJobs), and only once the user has been
// told. Only one agent of a user takes jobs (a lock on the user's spool folder); one of another
// session stands by and takes over when that one ends. A folder that is not the user's own is
// refused (nothing is taken from it) until it is put right.
class SpoolAgent : public QObject {
    Q_OBJECT

public:
    // folder: the user's spool folder; program: the Lumidesk program to run for each job.
    SpoolAgent(std::string folder, uid_t owner, QString program, QObject* parent = nullptr);
    // A run still going is asked to end (SIGTERM); its job stays claimed for the next start.
    ~SpoolAgent() override;

    // Tells the user which stale jobs are to be removed (their titles); false when nobody could
    // be told, and the jobs are then opened as any other.
    using StaleJobsNotice = std::function<bool(const std::vector<std::string>& titles)>;
    // Jobs that waited more than keepDays days unopened (printed while nobody was logged in) are
    // removed after notice has told the user of them; keepDays 0 keeps them all.
    void setStaleJobs(int keepDays, StaleJobsNotice notice);

    // Takes the jobs already waiting, then follows the folder.
    void start();

private:
    void look();
    bool holdFolder();
    void watch(const QString& path);
    void runNext();
    // Removes the stale jobs among jobs; true when any was removed.
    bool removeStale(const std::vector<SpoolJob>& jobs);
    void run(const std::string& path, JobLock lock);
    void finished(int exitCode, QProcess::ExitStatus status);
    void failedToStart(QProcess::ProcessError error);

    std::string folder_;
    uid_t owner_;
    QString program_;
    QFileSystemWatcher watcher_;
    QTimer rescan_;
    // A claim held by a process of an earlier agent is looked at again soon: it may be
    // abandoned any moment.
    QTimer recheck_;
    QProcess process_;
    bool stopped_ = false;
    bool running_ = false;
    bool standingBy_ = false;
    std::optional<SpoolFolderState> lastState_;
    std::optional<FileLock> folderLock_;
    // The lock of the job being run, held until its run ends.
    std::optional<JobLock> jobLock_;
    // Claimed jobs this agent has run: each at most once.
    std::set<std::string> offered_;
    int keepDays_ = 0;
    StaleJobsNotice staleNotice_;
};

} // namespace lumi
