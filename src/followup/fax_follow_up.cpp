#include "followup/fax_follow_up.h"

#include "platform/secret_wipe.h"
#include "platform/unicode.h"
#include "service/form_body.h"
#include "service/recipient_outcome.h"
#include "service/result_messages.h"
#include "service/result_reader.h"
#include "service/send_summary.h"
#include "service/service_endpoint.h"
#include "service/service_transport.h"

#include <algorithm>
#include <chrono>

namespace lumi {

namespace {

constexpr std::size_t kFieldWidth = 260;
// The worker's wait after a status query that found the fax still pending.
constexpr std::int64_t kWorkerRetryPauseMs = 1000;

std::size_t AccountDigest(const FollowUpAccount& account) {
    std::u16string key = account.login + u'\n' + account.password;
    const std::size_t digest = std::hash<std::u16string>{}(key);
    WipeText(key);
    return digest;
}

// The "get_fax_status" body: action, username, password, pagescount, faxId, close delimiter.
std::string StatusBody(const FollowUpAccount& account, std::u16string_view faxId, int pages) {
    std::string password = ToAnsiText(account.password);
    std::string passwordPart = TextPart("password", password);
    std::string body = TextPart("action", "get_fax_status");
    body += TextPart("username", ToAnsiText(account.login));
    body += passwordPart;
    body += TextPart("pagescount", std::to_string(std::max(pages, 1)));
    body += TextPart("faxId", ToAnsiText(faxId));
    body += kCloseDelimiter;
    WipeText(password);
    WipeText(passwordPart);
    return body;
}

// The journal matches a reading's recipients by number: each is given the number as the journal
// spells it (the service may write it otherwise). Once the reading is final, a recipient of the
// send that the reply did not name is final too, with no outcome: nothing more will be heard of
// it, and the send must not stay pending for its sake.
void MatchJournalNumbers(const SentFax& send, std::vector<SentRecipient>& reading, bool final,
                         LanguageTable& language) {
    std::vector<bool> named(send.recipients.size(), false);
    for (SentRecipient& r : reading) {
        const std::u16string digits = DigitsOfNumber(r.number);
        for (std::size_t i = 0; i < send.recipients.size(); ++i) {
            const std::u16string& mine = send.recipients[i].number;
            if (!named[i] &&
                (mine == r.number || (!digits.empty() && DigitsOfNumber(mine) == digits))) {
                named[i] = true;
                r.number = mine;
                break;
            }
        }
    }
    if (!final) {
        return;
    }
    for (std::size_t i = 0; i < send.recipients.size(); ++i) {
        if (!named[i] && !send.recipients[i].final) {
            SentRecipient unheard = send.recipients[i];
            unheard.statusCode = SentRecipient::kNotDelivered;
            unheard.statusText = FaxStatusText(language, u"51");
            unheard.final = true;
            reading.push_back(std::move(unheard));
        }
    }
}

// The send's end over every recipient the journal holds: a reading may name only some of them,
// and those final before keep their outcome.
std::optional<SendState> JournalEnd(SentFaxJournal& journal, std::int64_t id) {
    const std::optional<SentFax> send = journal.find(id);
    return send ? FinalSendState(send->recipients) : std::nullopt;
}

} // namespace

std::int64_t SystemFollowUpClock::nowMs() const {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

FollowUpAccount::~FollowUpAccount() {
    WipeText(password);
}

FollowUpAccount FollowUpAccount::FromSettings(const FaxSession& settings) {
    FollowUpAccount account;
    account.login = settings.userName.str();
    account.password = settings.userPassword.str();
    account.serverName = settings.serverName.str();
    account.scriptPath = settings.scriptPath.str();
    account.caFile = settings.caFile.str();
    account.statusPauseMs = std::max<std::int64_t>(settings.timeout, 0) + kWorkerRetryPauseMs;
    return account;
}

StatusReading ReadFaxStatus(ServiceEnvironment& env, const FollowUpAccount& account,
                            std::u16string_view faxId, int pages) {
    StatusReading reading;
    const auto endpoint =
        MakeServiceEndpoint(account.serverName, account.scriptPath, account.caFile);
    if (!endpoint) {
        return reading;
    }
    std::string body = StatusBody(account, faxId, pages);
    env.buffer->clear();
    const TransportOutcome outcome = SendDirect(*endpoint, env.limits, *env.buffer, body);
    WipeText(body);
    if (outcome.error != TransportError::None) {
        return reading;
    }
    const ReplyDocument reply = ReplyDocument::FromBytes(env.buffer->bytes());
    if (!reply.readable()) {
        return reading;
    }
    const std::u16string error = reply.text(u"API_RESULT/ERROR");
    reading.errorCode = error.empty() ? 0 : ReplyInteger(error);
    switch (reading.errorCode) {
    case 0:
        break;
    case 301:
        reading.kind = StatusReading::Kind::SlowDown;
        return reading;
    case 107:
    case 108:
        reading.kind = StatusReading::Kind::Refused;
        return reading;
    case 200:
    case 201:
        reading.kind = StatusReading::Kind::NoSuchFax;
        return reading;
    default:
        return reading;
    }
    const int entries = reply.count(u"API_RESULT/GET_FAX_STATUS/FAX/FAX_ID");
    if (entries == 0 || reply.text(u"API_RESULT/GET_FAX_STATUS/FAX/FAX_ID") != faxId) {
        // Not a word about our fax: asked again later.
        return reading;
    }
    for (int i = 0; i < entries; ++i) {
        reading.entries.push_back(
            {reply.text(u"API_RESULT/GET_FAX_STATUS/FAX/RECIPIENT", i, kFieldWidth),
             reply.text(u"API_RESULT/GET_FAX_STATUS/FAX/STATUS", i, kFieldWidth),
             reply.text(u"API_RESULT/GET_FAX_STATUS/FAX/COST", i, kFieldWidth)});
    }
    reading.kind = StatusReading::Kind::Recipients;
    return reading;
}

FaxFollowUp::FaxFollowUp(SentFaxJournal& journal, ServiceEnvironment& env,
                         const FollowUpClock& clock)
    : journal_(journal), env_(env), clock_(clock), schedule_(FollowUpAccount().statusPauseMs) {}

FollowUpRound FaxFollowUp::runDue(const FollowUpAccount& account) {
    FollowUpRound round;
    if (!account.usable()) {
        return round;
    }
    const std::size_t digest = AccountDigest(account);
    if (refusedAccount_ == digest) {
        round.refused = true;
        return round;
    }
    refusedAccount_.reset();
    schedule_.setBase(account.statusPauseMs);
    std::vector<std::int64_t> unended;
    for (const auto& [id, end] : unended_) {
        unended.push_back(id);
    }
    for (const std::int64_t id : unended) {
        endRecorded(id, round);
    }

    const std::int64_t now = clock_.nowMs();
    std::vector<SentFax> followed;
    for (SentFax& send : journal_.pending(now / 1000 - kFollowUpSeconds)) {
        if (journal_.recorderRuns(send.id)) {
            continue;
        }
        // Every recipient final but the end never written (the process stopped between the two
        // writes): nothing is left to ask, the end follows from the journal.
        if (const std::optional<SendState> state = FinalSendState(send.recipients)) {
            schedule_.forget(send.id);
            if (!unended_.contains(send.id)) {
                unended_[send.id] = {*state, u""};
                endRecorded(send.id, round);
            }
            continue;
        }
        // Another login's faxes cannot be asked for with this one; a send whose window (or
        // terminal) still runs is followed there.
        if (!StillFollowed(send.started, now) || send.faxId.empty() ||
            (!send.login.empty() && !EqualsIgnoreAsciiCase(send.login, account.login))) {
            continue;
        }
        followed.push_back(std::move(send));
    }
    std::vector<std::int64_t> ids;
    for (const SentFax& send : followed) {
        ids.push_back(send.id);
    }
    schedule_.keepOnly(ids);
    for (const SentFax& send : followed) {
        if (schedule_.due(send.id, clock_.nowMs()) && !followOne(account, send, round)) {
            break;
        }
    }
    return round;
}

void FaxFollowUp::endRecorded(std::int64_t sendId, FollowUpRound& round) {
    const auto it = unended_.find(sendId);
    if (it == unended_.end() ||
        !journal_.endSend(sendId, it->second.state, it->second.errorText, clock_.nowMs() / 1000)) {
        return;
    }
    unended_.erase(it);
    if (std::optional<SentFax> done = journal_.find(sendId)) {
        round.ended.push_back(std::move(*done));
    }
}

bool FaxFollowUp::followOne(const FollowUpAccount& account, const SentFax& send,
                            FollowUpRound& round) {
    ++round.readings;
    const StatusReading reading = ReadFaxStatus(env_, account, send.faxId, send.pages);
    const std::int64_t now = clock_.nowMs();
    // Every recipient is final by now, so the journal no longer lists the send as pending: an
    // end that could not be written is kept and written by a later round.
    auto ended = [&](SendState state, const std::u16string& errorText) {
        schedule_.forget(send.id);
        unended_[send.id] = {state, errorText};
        endRecorded(send.id, round);
    };
    switch (reading.kind) {
    case StatusReading::Kind::Refused:
        refusedAccount_ = AccountDigest(account);
        round.refused = true;
        schedule_.read(send.id, now);
        return false;
    case StatusReading::Kind::SlowDown:
        // Asking for the other sends now would only draw the same answer.
        schedule_.read(send.id, now, true);
        return false;
    case StatusReading::Kind::NoReading:
        schedule_.read(send.id, now);
        return true;
    case StatusReading::Kind::NoSuchFax: {
        // Nothing more will be heard of any recipient: each is final with the service's word.
        const std::u16string message = ResultMessage(*env_.language, reading.errorCode);
        std::vector<SentRecipient> recipients;
        for (const SentRecipient& r : send.recipients) {
            if (!r.final) {
                SentRecipient closed = r;
                closed.statusCode = SentRecipient::kNotDelivered;
                closed.statusText = message;
                closed.final = true;
                recipients.push_back(std::move(closed));
            }
        }
        const std::optional<SendState> state =
            journal_.recordStatus(send.id, recipients, now / 1000) ? JournalEnd(journal_, send.id)
                                                                   : std::nullopt;
        if (state) {
            // The service's word explains the end only when nothing was delivered.
            ended(*state, *state == SendState::Failed ? message : u"");
        } else {
            schedule_.read(send.id, now);
        }
        return true;
    }
    case StatusReading::Kind::Recipients:
        break;
    }
    std::vector<SentRecipient> recipients =
        JournalRecipients(*env_.language, reading.entries, now / 1000);
    MatchJournalNumbers(send, recipients, FinalSendState(recipients).has_value(), *env_.language);
    const std::optional<SendState> state = journal_.recordStatus(send.id, recipients, now / 1000)
                                               ? JournalEnd(journal_, send.id)
                                               : std::nullopt;
    if (state) {
        ended(*state, u"");
    } else {
        schedule_.read(send.id, now);
    }
    return true;
}

} // namespace lumi
