#pragma once

#include "core/fax_session.h"
#include "followup/fax_follow_up.h"
#include "journal/sent_fax_journal.h"
#include "platform/file_lock.h"
#include "service/exchange_buffer.h"
#include "service/pauser.h"
#include "service/service_environment.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <string>

class QThread;

namespace lumi {

// Follows the sends that were still pending when their window closed, in the background of the
// session agent: each round of readings runs on a thread of its own, the next one is set for
// when a send is due (at the latest a minute later, to find sends whose window has closed
// since). The journal is the whole state, so an agent started at a new login goes on where the
// last one stopped. Only one agent of a user follows (a lock beside the journal). Without a
// saved login and password nothing is asked and nothing is said.
class SentFaxFollower : public QObject {
    Q_OBJECT

public:
    // The account as the settings hold it now; asked before every round, so a password saved
    // meanwhile is used from the next round on.
    using AccountSource = std::function<FollowUpAccount()>;

    SentFaxFollower(std::string journalPath, AccountSource account, QObject* parent = nullptr);
    // A round still running is cut short (its request abandoned) and waited for.
    ~SentFaxFollower() override;

    void start();

signals:
    // A followed send reached its end; the journal already says so.
    void sendEnded(const lumi::SentFax& send);

private:
    void round();
    void roundDone();
    void lookAgainIn(std::int64_t milliseconds);
    void say(const QString& text);

    std::string journalPath_;
    AccountSource account_;
    QTimer timer_;
    QThread* worker_ = nullptr;
    std::optional<FileLock> lock_;
    bool standingBy_ = false;

    // Used only by the round's thread, one round at a time.
    SystemFollowUpClock clock_;
    ExchangeBuffer buffer_;
    SteadyPauser pauser_;
    SharedFlag keepGoing_;
    ServiceEnvironment env_;
    std::unique_ptr<SentFaxJournal> journal_;
    std::unique_ptr<FaxFollowUp> followUp_;
    JournalProblem problem_;
    FollowUpRound lastRound_;
    QString lastSaid_;
};

} // namespace lumi
