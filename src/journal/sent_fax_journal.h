#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumi {

// What became of a send, as the journal keeps it.
enum class SendState {
    Uploading,       // recorded before the upload; still so when the process died meanwhile
    Sent,            // the service took the fax; some recipients are not final yet
    DeliveredToAll,  // every recipient final and delivered
    PartlyDelivered, // every recipient final, some delivered
    Failed,          // nothing delivered: refused upload, or every recipient failed
    Interrupted,     // the send stopped before its end (window closed while uploading, killed)
};

// One recipient of a send as last read from the service.
struct SentRecipient {
    std::u16string number;
    std::u16string contactName; // the contact book's name for the number at the time of the send
    // What the reading says: -1 before the first one, else one of kDelivered, kNotDelivered or
    // kUnderWay (the service's own code, two letters, is in serviceStatus).
    int statusCode = -1;
    std::u16string statusText; // the text shown for that code
    std::u16string cost;
    std::int64_t lastChecked = 0; // Unix seconds (UTC); 0 never read
    bool final = false;           // delivered or failed for good; no further reading changes it
    std::u16string serviceStatus; // the service's status code as it sent it ("OK", "BU", ...)
    bool operator==(const SentRecipient&) const = default;

    static constexpr int kDelivered = 0;
    static constexpr int kNotDelivered = 1;
    static constexpr int kUnderWay = 2;
};

// One send. Times are Unix seconds (UTC); 0 is "not yet".
struct SentFax {
    std::int64_t id = 0; // the journal's own number, from 1
    std::int64_t started = 0;
    std::int64_t ended = 0;
    std::u16string title; // the document's name as the main window showed it
    int pages = 0;
    int attempts = 0;
    std::u16string sid;
    bool transitionReport = false;
    bool transitionReportAttach = false;
    std::u16string faxId; // empty until the service gave one
    std::u16string prebilling;
    SendState state = SendState::Uploading;
    std::u16string errorText; // the error the user was shown, if any
    std::u16string login;     // the account's login name; never the password
    std::string keptDocument; // the kept copy of the fax document; empty when none was kept
    std::string documentHash; // content hash of the fax document's pages (duplicate check)
    std::vector<SentRecipient> recipients;
    bool operator==(const SentFax&) const = default;
};

// The state's name as the journal file and the terminal write it: "uploading", "sent",
// "delivered", "partly-delivered", "failed", "interrupted".
const char* SendStateName(SendState state);

// What the user should be told after opening the journal or after a write that failed.
struct JournalProblem {
    enum class Kind {
        None,
        CannotOpen, // folder or file not writable, locked beyond the busy timeout
        MovedAside, // the file was damaged; it was renamed and a new journal started
    };
    Kind kind = Kind::None;
    std::string path;  // the journal file, or for MovedAside the damaged file's new name
    std::string cause; // the cause in words (errno text or SQLite's message)
};

// The journal of sent faxes: an SQLite file of its own, written by every process that sends,
// read by the windows, the terminal and the session agent. No call throws; a call that cannot
// reach the file returns false / nullopt / an empty list and leaves the cause in lastProblem().
class SentFaxJournal {
public:
    virtual ~SentFaxJournal() = default;

    // A new send, before its upload: returns its id.
    virtual std::optional<std::int64_t> beginSend(const SentFax& send) = 0;
    // The transfer's outcome: the fax id and prebilling the service gave (state becomes Sent),
    // or the refusal (state Failed, with the error text shown).
    virtual bool recordTransfer(std::int64_t id, const std::u16string& faxId,
                                const std::u16string& prebilling) = 0;
    // One status reading: the recipients as they now stand (matched by number), checked at `when`.
    virtual bool recordStatus(std::int64_t id, const std::vector<SentRecipient>& recipients,
                              std::int64_t when) = 0;
    // The end of the send as its window or the terminal saw it.
    virtual bool endSend(std::int64_t id, SendState state, const std::u16string& errorText,
                         std::int64_t when) = 0;

    virtual std::optional<SentFax> find(std::int64_t id) = 0;
    // Newest first; `search` (may be empty) matches number, contact name or title, ignoring case.
    virtual std::vector<SentFax> list(const std::u16string& search, int limit) = 0;
    // Sends with a fax id and a recipient not final, or still "sent" though every recipient is
    // final (the end was never written), started after `since`: the agent follows them.
    virtual std::vector<SentFax> pending(std::int64_t since) = 0;
    // Removes the send, its recipients and its kept document.
    virtual bool remove(std::int64_t id) = 0;
    // Sends of a document with this content hash started at `since` or later, newest first.
    virtual std::vector<SentFax> sendsOfDocument(const std::string& documentHash,
                                                 std::int64_t since) {
        (void)documentHash;
        (void)since;
        return {};
    }
    // Where the send's fax document was kept (after beginSend, which gives the id it is named by).
    virtual bool recordKeptDocument(std::int64_t id, const std::string& path) {
        (void)id;
        (void)path;
        return false;
    }
    // Whether the process that began the send (its window or the terminal) still runs and so
    // follows the send itself; false for a send that is not there.
    virtual bool recorderRuns(std::int64_t id) {
        (void)id;
        return false;
    }

    virtual JournalProblem lastProblem() const = 0;
};

// Opens (creating as needed) the journal file at `path`: folder 0700, file 0600, WAL, busy
// timeout, schema migrated to the current version. A damaged file is moved aside and a new one
// started (problem kind MovedAside). Never returns null: a journal that cannot be opened is one
// whose every call fails with the problem set.
std::unique_ptr<SentFaxJournal> OpenSentFaxJournal(const std::string& path,
                                                   JournalProblem* problem);
// The same with another wait for a journal that another process holds locked (the default is
// five seconds).
std::unique_ptr<SentFaxJournal> OpenSentFaxJournal(const std::string& path, JournalProblem* problem,
                                                   int busyTimeoutMs);

// The digits of a number alone: "+49 (30) 123-456" and "4930123456" are one number.
std::u16string DigitsOfNumber(std::u16string_view number);

// $XDG_DATA_HOME/lumidesk/journal.sqlite3 (XDG_DATA_HOME defaulting to ~/.local/share).
std::string DefaultJournalPath();

} // namespace lumi
