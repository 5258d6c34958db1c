#pragma once

#include "agent/spool_jobs.h"

#include <QFileSystemWatcher>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QTimer>

#include <optional>
#include <set>
#include <string>
#include <sys/types.h>

namespace lumi {

// Hands every job that lands in the user's spool folder to Lumidesk: claims it by a rename and
// runs the program with the claimed path, one job at a time, oldest first. It never deletes a
// job: the program clears its own job when it ends, and a claimed job whose run failed stays for
// the next start. A folder that is not the user's own is refused (nothing is taken from it) until
// it is put right.
class SpoolAgent : public QObject {
    Q_OBJECT

public:
    // folder: the user's spool folder; program: the Lumidesk program to run for each job.
    SpoolAgent(std::string folder, uid_t owner, QString program, QObject* parent = nullptr);
    // A run still going is asked to end (SIGTERM); its job stays claimed for the next start.
    ~SpoolAgent() override;

    // Takes the jobs already waiting, then follows the folder.
    void start();

private:
    void look();
    void watch(const QString& path);
    void runNext();
    void run(const std::string& path);
    void finished(int exitCode, QProcess::ExitStatus status);
    void failedToStart(QProcess::ProcessError error);

    std::string folder_;
    uid_t owner_;
    QString program_;
    QFileSystemWatcher watcher_;
    QTimer rescan_;
    QProcess process_;
    bool stopped_ = false;
    bool scanned_ = false;
    bool running_ = false;
    std::optional<SpoolFolderState> lastState_;
    // Claimed jobs found at the first look: left by an earlier run that did not end well.
    std::set<std::string> leftovers_;
};

} // namespace lumi
