#include "agent/sent_fax_follower.h"

#include "platform/known_folders.h"

#include <QTextStream>
#include <QThread>

#include <algorithm>
#include <chrono>

namespace lumi {

namespace {

// How soon the journal is looked at again when no followed send is due before: sends whose
// window has closed meanwhile are picked up within this time.
constexpr std::int64_t kLookAgainMs = 60 * 1000;
// A send already due is read after this little breath, never in a tight loop.
constexpr std::int64_t kShortestWaitMs = 1000;
// A journal that could not be opened (locked beyond the busy timeout, its folder not there yet)
// is tried again this soon: until it opens, nothing is followed.
constexpr std::int64_t kReopenMs = 10 * 1000;

std::string LockPathBeside(const std::string& journalPath) {
    const std::size_t slash = journalPath.rfind('/');
    return (slash == std::string::npos ? std::string() : journalPath.substr(0, slash + 1)) +
           "follow-up.lock";
}

} // namespace

SentFaxFollower::SentFaxFollower(std::string journalPath, AccountSource account, QObject* parent)
    : QObject(parent), journalPath_(std::move(journalPath)), account_(std::move(account)) {
    keepGoing_.store(1);
    env_.buffer = &buffer_;
    env_.language = &TheLanguageTable();
    env_.pauser = &pauser_;
    env_.limits.keepGoing = &keepGoing_;
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &SentFaxFollower::round);
}

SentFaxFollower::~SentFaxFollower() {
    timer_.stop();
    if (worker_) {
        keepGoing_.store(0);
        worker_->wait();
        delete worker_;
    }
}

void SentFaxFollower::start() {
    timer_.start(0);
}

void SentFaxFollower::say(const QString& text) {
    // Said once, not every round.
    if (text != lastSaid_) {
        QTextStream(stderr) << "lumidesk-agent: " << text << '\n';
        lastSaid_ = text;
    }
}

void SentFaxFollower::lookAgainIn(std::int64_t milliseconds) {
    timer_.start(
        std::chrono::milliseconds(std::clamp(milliseconds, kShortestWaitMs, kLookAgainMs)));
}

void SentFaxFollower::round() {
    if (worker_) {
        return;
    }
    if (journalPath_.empty()) {
        // No folder for the journal (no usable home or data folder): the lock beside it would
        // land in the working folder. Nothing is followed in this session.
        say(QStringLiteral("there is no folder for the journal of sent faxes (no usable HOME or "
                           "XDG_DATA_HOME); sent faxes are not followed"));
        return;
    }
    FollowUpAccount account = account_();
    if (!account.usable()) {
        // Nobody to ask with: the desktop program follows its own sends while its window is open.
        lookAgainIn(kLookAgainMs);
        return;
    }
    if (!lock_) {
        const std::string lockPath = LockPathBeside(journalPath_);
        // The journal's folder, made as the journal makes it, so the lock can be taken before
        // the journal is first opened.
        if (const std::size_t slash = lockPath.rfind('/'); slash != std::string::npos) {
            MakeFolders(lockPath.substr(0, slash), 0700);
        }
        switch (FileLock::TryAcquire(lockPath, lock_)) {
        case FileLock::Try::Ours:
            standingBy_ = false;
            break;
        case FileLock::Try::HeldElsewhere:
            if (!standingBy_) {
                say(QStringLiteral(
                    "another agent of this user follows the sent faxes; standing by"));
                standingBy_ = true;
            }
            lookAgainIn(kLookAgainMs);
            return;
        case FileLock::Try::Failed:
            say(QStringLiteral("cannot lock %1; sent faxes are not followed")
                    .arg(QString::fromStdString(lockPath)));
            lookAgainIn(kLookAgainMs);
            return;
        }
    }
    worker_ = QThread::create([this, account = std::move(account)] {
        // A journal that could not be opened is opened afresh; its follow-up read nothing yet.
        if (!journal_ || problem_.kind == JournalProblem::Kind::CannotOpen) {
            followUp_.reset();
            journal_ = OpenSentFaxJournal(journalPath_, &problem_);
            followUp_ = std::make_unique<FaxFollowUp>(*journal_, env_, clock_);
        }
        lastRound_ = followUp_->runDue(account);
    });
    connect(worker_, &QThread::finished, this, &SentFaxFollower::roundDone);
    worker_->start();
}

void SentFaxFollower::roundDone() {
    worker_->wait();
    worker_->deleteLater();
    worker_ = nullptr;
    if (lastRound_.refused) {
        say(QStringLiteral("the fax service refused the saved login; sent faxes are followed "
                           "again once it is changed"));
    } else if (const JournalProblem problem = journal_->lastProblem();
               problem.kind != JournalProblem::Kind::None) {
        say(QStringLiteral("the journal of sent faxes %1: %2")
                .arg(QString::fromStdString(problem.path), QString::fromStdString(problem.cause)));
    }
    for (const SentFax& send : lastRound_.ended) {
        emit sendEnded(send);
    }
    lastRound_ = {};
    if (problem_.kind == JournalProblem::Kind::CannotOpen) {
        lookAgainIn(kReopenMs);
        return;
    }
    const std::optional<std::int64_t> next = followUp_->nextDue();
    lookAgainIn(next ? *next - clock_.nowMs() : kLookAgainMs);
}

} // namespace lumi
