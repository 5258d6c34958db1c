#pragma once

#include "core/fax_session.h"
#include "followup/follow_up_schedule.h"
#include "journal/sent_fax_journal.h"
#include "service/send_recorder.h"
#include "service/service_environment.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumi {

// Wall-clock milliseconds (Unix time), given to the follow-up so that its timing can be tried
// without waiting.
class FollowUpClock {
public:
    virtual ~FollowUpClock() = default;
    virtual std::int64_t nowMs() const = 0;
};

class SystemFollowUpClock : public FollowUpClock {
public:
    std::int64_t nowMs() const override;
};

// The account and service the readings are asked of, as the settings hold them.
struct FollowUpAccount {
    std::u16string login;
    std::u16string password;
    std::u16string serverName;
    std::u16string scriptPath;
    std::u16string caFile;
    // The pause between two status readings of the Fax sending window: the status timeout and
    // the second the worker waits after a query that found the fax pending.
    std::int64_t statusPauseMs = 11000;

    FollowUpAccount() = default;
    FollowUpAccount(const FollowUpAccount&) = default;
    FollowUpAccount& operator=(const FollowUpAccount&) = default;
    ~FollowUpAccount();

    static FollowUpAccount FromSettings(const FaxSession& settings);
    // Nothing can be asked without a login and a saved password.
    bool usable() const { return !login.empty() && !password.empty(); }
};

// What one status query brought.
struct StatusReading {
    enum class Kind {
        Recipients, // the fax's recipients as they stand
        NoReading,  // no reply, an unreadable one, another fax's, or an error that may pass
        SlowDown,   // the service asks to be asked less often
        Refused,    // the login or password was refused, or the account is locked
        NoSuchFax,  // the service does not know the fax, or it was canceled: nothing to wait for
    };
    Kind kind = Kind::NoReading;
    int errorCode = 0;
    std::vector<RecipientReading> entries;
};

// One "get_fax_status" exchange for faxId, read from the bytes received. The password leaves
// memory with the request body.
StatusReading ReadFaxStatus(ServiceEnvironment& env, const FollowUpAccount& account,
                            std::u16string_view faxId, int pages);

// What one round of the follow-up did.
struct FollowUpRound {
    std::vector<SentFax> ended; // sends that reached their end, as the journal now holds them
    int readings = 0;           // status queries asked
    bool refused = false;       // the service refused the account; nothing more is asked with it
};

// Follows the sends the journal lists as pending once their window is gone: asks the service for
// each one's status when it is due, records every reading and ends the send when every recipient
// is final. Sends whose recorder (the desktop program or the terminal) still runs are left to it,
// as are sends of another login and sends older than kFollowUpSeconds. One round at a time; the
// object may move between threads between rounds.
class FaxFollowUp {
public:
    FaxFollowUp(SentFaxJournal& journal, ServiceEnvironment& env, const FollowUpClock& clock);

    // Reads every pending send that is due.
    FollowUpRound runDue(const FollowUpAccount& account);
    // When the next known send is due (clock milliseconds); nothing when none is followed.
    std::optional<std::int64_t> nextDue() const { return schedule_.nextDue(); }
    const FollowUpSchedule& schedule() const { return schedule_; }

private:
    bool followOne(const FollowUpAccount& account, const SentFax& send, FollowUpRound& round);
    // Writes the end kept for sendId; reports the send as ended once it is written.
    void endRecorded(std::int64_t sendId, FollowUpRound& round);

    SentFaxJournal& journal_;
    ServiceEnvironment& env_;
    const FollowUpClock& clock_;
    FollowUpSchedule schedule_;
    // The account the service refused (a digest of login and password): never asked with again,
    // so a stale password cannot lock the account.
    std::optional<std::size_t> refusedAccount_;
    // Ends decided but not yet written (the journal was busy): written first in every round.
    struct End {
        SendState state;
        std::u16string errorText;
    };
    std::map<std::int64_t, End> unended_;
};

} // namespace lumi
