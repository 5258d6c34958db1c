/*
 * Records each send in the sent-fax journal and keeps a copy of the sent document. OpenSendJournal
 * opens the journal, fills the setup with contacts, keep days and folder, and makes a
 * JournalRecorder for it. The recorder expects starting first: it begins the journal row and gets
 * the id that accepted, statusRead and ended then write to, and without that id they write
 * nothing. Journal problems reach the user through the tell callback. AskBeforeSendingAgain looks
 * back one day over earlier sends of the same document for recipients that would get it again.
 */
#include "service/journal_recorder.h"

#include "core/fax_session.h"
#include "core/page_count.h"
#include "journal/kept_documents.h"
#include "platform/unicode.h"
#include "service/fax_request_bodies.h"
#include "service/recipient_outcome.h"
#include "service/result_messages.h"
#include "service/send_summary.h"

#include <algorithm>
#include <ctime>

namespace lumi {

namespace {

constexpr int kNotRecorded = 260;
constexpr int kMovedAside = 261;
constexpr int kNotKept = 262;
constexpr int kSentStillPending = 263;
constexpr int kSentDelivered = 264;
// One day in seconds: how far back AskBeforeSendingAgain looks.
constexpr std::int64_t kDuplicateWindow = 24 * 60 * 60;

std::int64_t Now() {
    return static_cast<std::int64_t>(std::time(nullptr));
}

// A contact matches on the exact number or, when the number has digits, on equal DigitsOfNumber
// results. The first match wins; with no match the name is empty.
std::u16string NameOf(std::u16string_view number, const std::vector<Contact>& contacts) {
    const std::u16string digits = DigitsOfNumber(number);
    for (const Contact& contact : contacts) {
        if (contact.number == number ||
            (!digits.empty() && DigitsOfNumber(contact.number) == digits)) {
            return contact.name;
        }
    }
    return {};
}

} // namespace

// The same destinations a send counts: the filled number slots first, in their order, then the
// numbers file's non-empty lines.
std::vector<SentRecipient> RecipientsOfSend(const FaxSession& session,
                                            const std::vector<Contact>& contacts) {
    std::vector<std::u16string> numbers;
    for (const auto& number : session.numbers) {
        if (!number.empty()) {
            numbers.push_back(number.str());
        }
    }
    if (NumbersFileInUse(session)) {
        if (const auto list = ReadNumbersFile(session)) {
            // A file saved by some editors begins with a byte-order mark; it is no part of the
            // first number.
            std::size_t start = list->starts_with("\xEF\xBB\xBF") ? 3 : 0;
            while (start < list->size()) {
                const std::size_t end = std::min(list->find('\n', start), list->size());
                std::string line = list->substr(start, end - start);
                // Dropping trailing CR and spaces makes a CR LF line give the same number as an LF
                // line; a line of only spaces is skipped.
                while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) {
                    line.pop_back();
                }
                if (!line.empty()) {
                    numbers.push_back(Utf8ToUtf16(line));
                }
                // For a last line with no newline, end is size(), so start moves past the end and
                // the loop stops.
                start = end + 1;
            }
        }
    }
    std::vector<SentRecipient> recipients;
    for (auto& number : numbers) {
        SentRecipient recipient;
        recipient.contactName = NameOf(number, contacts);
        recipient.number = std::move(number);
        recipients.push_back(std::move(recipient));
    }
    return recipients;
}

SendJournal OpenSendJournal(const AppContext& context, LanguageTable& table,
                            JournalRecordSetup setup, JournalRecorder::Tell tell,
                            const std::string& journalPath) {
    SendJournal made;
    // How the journal opened is stored in setup.opened; starting reads it later to tell the user
    // when the journal was moved aside.
    made.journal =
        OpenSentFaxJournal(journalPath.empty() ? DefaultJournalPath() : journalPath, &setup.opened);
    setup.contacts = ReadContactBook(context.configPath);
    setup.keepDays = SentKeepDays(context.configPath);
    // An empty sentFolder falls back to the default folder.
    if (setup.sentFolder.empty()) {
        setup.sentFolder = DefaultSentFolder();
    }
    made.recorder =
        std::make_unique<JournalRecorder>(*made.journal, table, std::move(setup), std::move(tell));
    return made;
}

std::optional<std::u16string> AskBeforeSendingAgain(SentFaxJournal& journal, LanguageTable& table,
                                                    const std::string& document,
                                                    const FaxSession& session, std::int64_t now) {
    const auto hash = DocumentHash(document);
    // Without a hash no earlier send can be matched, so no question is asked.
    if (!hash) {
        return std::nullopt;
    }
    std::vector<std::u16string> numbers;
    // No contacts are needed here: only the numbers matter, and they are compared by digits.
    for (const SentRecipient& r : RecipientsOfSend(session, {})) {
        numbers.push_back(DigitsOfNumber(r.number));
    }
    for (const SentFax& earlier : journal.sendsOfDocument(*hash, now - kDuplicateWindow)) {
        // Still with the service, or being sent by another process right now.
        const bool underWay = (earlier.state == SendState::Sent && !earlier.faxId.empty()) ||
                              earlier.state == SendState::Uploading;
        for (const SentRecipient& r : earlier.recipients) {
            const bool delivered = r.statusCode == SentRecipient::kDelivered;
            // A recipient counts only when it was delivered, or is not final in a send still under
            // way. It must also share its digits with a number of this send. The first such
            // recipient decides the message.
            const bool pending = underWay && !r.final;
            if ((!delivered && !pending) || std::find(numbers.begin(), numbers.end(),
                                                      DigitsOfNumber(r.number)) == numbers.end()) {
                continue;
            }
            const std::time_t when = static_cast<std::time_t>(earlier.started);
            std::tm tm{};
            ::localtime_r(&when, &tm);
            std::tm today{};
            const std::time_t nowTime = static_cast<std::time_t>(now);
            ::localtime_r(&nowTime, &today);
            char text[32];
            // A send started today shows only hours and minutes; one from another day also shows
            // its date.
            const bool sameDay = tm.tm_yday == today.tm_yday && tm.tm_year == today.tm_year;
            const std::size_t length =
                std::strftime(text, sizeof text, sameDay ? "%H:%M" : "%Y-%m-%d %H:%M", &tm);
            return GetLangString(table, delivered ? kSentDelivered : kSentStillPending, r.number,
                                 Utf8ToUtf16(std::string(text, length)));
        }
    }
    return std::nullopt;
}

void RemoveOldSentDocuments(const AppContext& context) {
    RemoveOldKeptDocuments(DefaultSentFolder(), SentKeepDays(context.configPath), Now());
}

JournalRecorder::JournalRecorder(SentFaxJournal& journal, LanguageTable& table,
                                 JournalRecordSetup setup, Tell tell)
    : journal_(journal), table_(table), setup_(std::move(setup)), tell_(std::move(tell)) {}

void JournalRecorder::failed() {
    // told_ keeps a failing journal from being reported more than once per recorder; without tell_
    // nothing is said and told_ stays unset.
    if (told_ || !tell_) {
        return;
    }
    told_ = true;
    const JournalProblem problem = journal_.lastProblem();
    // The path alone when the problem has no cause.
    const std::string cause =
        problem.cause.empty() ? problem.path : problem.path + ": " + problem.cause;
    tell_(GetLangString(table_, kNotRecorded, Utf8ToUtf16(cause)));
}

void JournalRecorder::starting(const FaxSession& session) {
    // A journal moved aside while opening is told on each call to starting.
    if (setup_.opened.kind == JournalProblem::Kind::MovedAside && tell_) {
        tell_(GetLangString(table_, kMovedAside, Utf8ToUtf16(setup_.opened.path)));
    }
    SentFax send;
    send.started = Now();
    send.title = setup_.title;
    send.pages = PageCountFromFileName(session.documentPath);
    send.attempts = static_cast<int>(session.attempts);
    send.sid = session.sid.str();
    send.transitionReport = session.transitionReport != 0;
    send.transitionReportAttach = session.transitionReportAttach != 0;
    // The account's name only: the password stays out of the journal.
    send.login = session.userName.str();
    send.documentHash = DocumentHash(setup_.document).value_or(std::string());
    send.recipients = RecipientsOfSend(session, setup_.contacts);
    id_ = journal_.beginSend(send);
    // Without an id nothing later is recorded: the failure is told and no document copy is kept.
    if (!id_) {
        failed();
        return;
    }
    // A keepDays of zero or less keeps no copy. A copy that could not be made is told with its
    // cause; a copy whose path the journal cannot store counts as a journal failure.
    if (setup_.keepDays > 0) {
        const KeptDocument kept =
            KeepDocument(setup_.document, setup_.sentFolder, *id_, setup_.mayLink);
        if (kept.path.empty()) {
            if (tell_) {
                tell_(GetLangString(table_, kNotKept, Utf8ToUtf16(kept.cause)));
            }
        } else if (!journal_.recordKeptDocument(*id_, kept.path)) {
            failed();
        }
    }
}

void JournalRecorder::accepted(const FaxSession& session) {
    if (id_ && !journal_.recordTransfer(*id_, session.faxId.str(), session.prebilling.str())) {
        failed();
    }
}

void JournalRecorder::statusRead(const std::vector<RecipientReading>& recipients) {
    // Stored even without an id, so ended can fall back on the last reading.
    lastReading_ = recipients;
    if (!id_) {
        return;
    }
    const std::int64_t now = Now();
    if (!journal_.recordStatus(*id_, JournalRecipients(table_, recipients, now), now)) {
        failed();
    }
}

void JournalRecorder::ended(SendEnding ending, const std::u16string& errorText) {
    if (!id_) {
        return;
    }
    // Interrupted for any ending the switch does not name.
    SendState state = SendState::Interrupted;
    switch (ending) {
    case SendEnding::Accepted:
        // The journal's rows say it, not the last reading: they keep a delivery that a later
        // reading no longer names. Recipients the service still works on are followed after the
        // window: Sent until then.
        if (const auto send = journal_.find(*id_)) {
            state = FinalSendState(send->recipients).value_or(SendState::Sent);
        } else {
            // When the row cannot be found, the last reading is converted instead, with time 0.
            state = FinalSendState(JournalRecipients(table_, lastReading_, 0))
                        .value_or(SendState::Sent);
        }
        break;
    case SendEnding::NotSent:
        state = SendState::Failed;
        break;
    case SendEnding::Stopped:
        state = SendState::Interrupted;
        break;
    }
    if (!journal_.endSend(*id_, state, errorText, Now())) {
        failed();
    }
}

} // namespace lumi
