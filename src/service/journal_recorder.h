#pragma once

#include "core/app_context.h"
#include "core/contact_book.h"
#include "core/language_table.h"
#include "journal/sent_fax_journal.h"
#include "service/send_recorder.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lumi {

// What a send's record starts with besides what the session holds.
struct JournalRecordSetup {
    std::u16string title;          // the document's name as the user saw it
    std::string document;          // the fax document as sent (its content, not a link to it)
    bool mayLink = false;          // the document is the program's own: kept as a hard link
    std::vector<Contact> contacts; // the contact book now, for the recipients' names
    int keepDays = 0;              // 0: the document is not kept
    std::string sentFolder;        // where kept documents go
    JournalProblem opened;         // what opening the journal found; a file moved aside is told
};

// Writes a send into the journal of sent faxes at every step. A journal that cannot be written
// never stops the send: the user is told once, through tell, that this send is not recorded and
// why (tell runs on the worker's thread).
class JournalRecorder final : public SendRecorder {
public:
    using Tell = std::function<void(const std::u16string& text)>;
    JournalRecorder(SentFaxJournal& journal, LanguageTable& table, JournalRecordSetup setup,
                    Tell tell);

    void starting(const FaxSession& session) override;
    void accepted(const FaxSession& session) override;
    void statusRead(const std::vector<RecipientReading>& recipients) override;
    void ended(SendEnding ending, const std::u16string& errorText) override;

    // The send's id in the journal, once it is recorded.
    std::optional<std::int64_t> id() const { return id_; }

private:
    void failed();

    SentFaxJournal& journal_;
    LanguageTable& table_;
    JournalRecordSetup setup_;
    Tell tell_;
    std::optional<std::int64_t> id_;
    bool told_ = false;
    std::vector<RecipientReading> lastReading_;
};

// The journal and the recorder of one send, as both senders make them: the journal of the user's
// data folder (journalPath when given), the contact book of the settings in use.
struct SendJournal {
    std::unique_ptr<SentFaxJournal> journal;
    std::unique_ptr<JournalRecorder> recorder;
};
// setup gives the title and the document; the rest comes from the settings in use (the contact
// book, SENT_KEEP_DAYS) and the user's data folder, unless journalPath / sentFolder are given.
SendJournal OpenSendJournal(const AppContext& context, LanguageTable& table,
                            JournalRecordSetup setup, JournalRecorder::Tell tell,
                            const std::string& journalPath = {});

// Removes the kept documents older than SENT_KEEP_DAYS, as every program that sends does when it
// starts.
void RemoveOldSentDocuments(const AppContext& context);

// Before a send: the question to ask when the same document (the same content) went to one of the
// send's numbers within the last 24 hours and was delivered there or is still pending ("Sent to
// 4930123456 at 14:02, still pending. Send again?"); nothing when there is no such send.
std::optional<std::u16string> AskBeforeSendingAgain(SentFaxJournal& journal, LanguageTable& table,
                                                    const std::string& document,
                                                    const FaxSession& session, std::int64_t now);

// The recipients of a send: the numbers typed in and those of the numbers file in use, each with
// its name in the contact book (compared on the digits).
std::vector<SentRecipient> RecipientsOfSend(const FaxSession& session,
                                            const std::vector<Contact>& contacts);

} // namespace lumi
