/*
 * Keeps the journal of sent faxes in an SQLite file. OpenSentFaxJournal makes the file private,
 * moves a damaged one aside, brings its layout up to date, and sets up WAL and two search
 * functions before handing the connection to SqliteJournal. Each journal call holds one mutex,
 * writes inside a transaction and leaves its outcome in problem_ for lastProblem. A send goes
 * through beginSend, recordTransfer, recordStatus readings and endSend, and the writer's pid and
 * mark let a reader tell an upload cut off by a dead process.
 */
#include "journal/sent_fax_journal.h"

#include "journal/journal_schema.h"
#include "platform/file_io.h"
#include "platform/file_lock.h"
#include "platform/known_folders.h"
#include "platform/unicode.h"

#include <sqlite3.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace lumi {

namespace {

// Used by the two-argument OpenSentFaxJournal: a call waits up to five seconds for another
// process's lock before failing as busy.
constexpr int kDefaultBusyTimeoutMs = 5000;

} // namespace

const char* SendStateName(SendState state) {
    switch (state) {
    case SendState::Uploading:
        return "uploading";
    case SendState::Sent:
        return "sent";
    case SendState::DeliveredToAll:
        return "delivered";
    case SendState::PartlyDelivered:
        return "partly-delivered";
    case SendState::Failed:
        return "failed";
    case SendState::Interrupted:
        return "interrupted";
    }
    // Reached only for a value outside the listed enumerators.
    return "interrupted";
}

namespace {

// Interrupted is left out of the loop because it is the fallback: an unknown name, such as one a
// later program wrote, reads as interrupted.
SendState StateFromName(std::string_view name) {
    for (SendState state : {SendState::Uploading, SendState::Sent, SendState::DeliveredToAll,
                            SendState::PartlyDelivered, SendState::Failed}) {
        if (name == SendStateName(state)) {
            return state;
        }
    }
    return SendState::Interrupted;
}

std::string ErrnoText(int error) {
    return std::strerror(error);
}

// --- the writing process ---------------------------------------------------------------------

std::string ReadSmallFile(const std::string& path) {
    // Reads at most 4096 bytes; a file that cannot be read gives an empty string.
    return ReadWholeFile(path, 4096).value_or(std::string());
}

// The process's start time in clock ticks after boot (field 22 of /proc/<pid>/stat); empty
// when there is no such process.
std::string StartTicksOf(pid_t pid) {
    const std::string stat = ReadSmallFile("/proc/" + std::to_string(pid) + "/stat");
    // The command name (field 2) may hold spaces and parentheses; the fields after it start
    // behind its last ')'.
    const auto close = stat.rfind(')');
    if (close == std::string::npos) {
        return {};
    }
    std::size_t pos = close + 1;
    // After the last ')' the loop skips fields 3 to 21 and returns field 22. For "1234 (a b) S 1
    // …" the search starts behind "b)", so spaces inside the command name cannot shift the count.
    for (int field = 3; field <= 22; ++field) {
        while (pos < stat.size() && stat[pos] == ' ') {
            ++pos;
        }
        const auto end = stat.find(' ', pos);
        if (field == 22) {
            return stat.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        }
        // A line that ends before field 22 gives an empty start time.
        if (end == std::string::npos) {
            return {};
        }
        pos = end;
    }
    return {};
}

std::string BootId() {
    std::string id = ReadSmallFile("/proc/sys/kernel/random/boot_id");
    // The kernel ends the id with a newline, which is removed so that marks compare equal.
    while (!id.empty() && (id.back() == '\n' || id.back() == ' ')) {
        id.pop_back();
    }
    return id;
}

// Tells this process apart from a later one that got the same id (after it ended or a restart).
std::string ProcessMark(pid_t pid) {
    const std::string ticks = StartTicksOf(pid);
    // The boot id tells a pid apart after a restart, and the start ticks tell apart a pid reused
    // within the same boot. The mark is empty when /proc has no start time for the pid.
    return ticks.empty() ? std::string() : BootId() + "/" + ticks;
}

// Rows written before the writer columns existed hold pid 0 and count as gone. A row without a
// mark falls back to ProcessIsGone. Otherwise the writer is gone as soon as the live mark differs,
// which includes the empty mark of a process that no longer exists.
bool WriterIsGone(pid_t pid, const std::string& mark) {
    if (pid <= 0) {
        return true;
    }
    if (mark.empty()) {
        return ProcessIsGone(pid);
    }
    return ProcessMark(pid) != mark;
}

// --- case-blind matching for the search ------------------------------------------------------

// Lower case for the scripts the program's languages write (Latin, Greek, Cyrillic); enough
// for names and titles, without a locale.
char16_t FoldChar(char16_t c) {
    // ASCII capitals move up by 0x20, for example 'A' to 'a'.
    if (c >= u'A' && c <= u'Z') {
        return c + 0x20;
    }
    if (c < 0xC0) {
        return c;
    }
    // Latin-1 capitals 0xC0–0xDE move up by 0x20, except 0xD7, the multiplication sign, which has
    // no lower case.
    if (c <= 0xDE && c != 0xD7) {
        return c + 0x20;
    }
    // In these Latin Extended-A ranges capitals are even and small letters odd, so setting the low
    // bit lowers a capital and leaves a small letter as it is: 0x100 becomes 0x101.
    if ((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177)) {
        return c | 1;
    }
    // Here capitals are odd, so only an odd code moves up by one: 0x139 becomes 0x13A, while 0x13A
    // stays.
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) {
        return (c & 1) ? c + 1 : c;
    }
    // The one capital whose small letter lies in Latin-1.
    if (c == 0x178) {
        return 0xFF;
    }
    // Greek capitals move up by 0x20; 0x3A2 is skipped because it holds no capital.
    if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) {
        return c + 0x20;
    }
    // Cyrillic 0x400–0x40F lower to 0x450–0x45F, and 0x410–0x42F to 0x430–0x44F below.
    if (c >= 0x400 && c <= 0x40F) {
        return c + 0x50;
    }
    if (c >= 0x410 && c <= 0x42F) {
        return c + 0x20;
    }
    // Even/odd capital and small pairs, lowered by setting the low bit as in the Latin ranges.
    if ((c >= 0x460 && c <= 0x481) || (c >= 0x48A && c <= 0x4BF)) {
        return c | 1;
    }
    return c;
}

// Folds one UTF-16 unit at a time, so the length never changes; surrogate halves fall in none of
// the ranges and pass through unchanged.
std::u16string Fold(std::u16string_view text) {
    std::u16string folded(text);
    for (auto& c : folded) {
        c = FoldChar(c);
    }
    return folded;
}

// A search that looks like a fax number ("+49 30 123", "030-123") is compared on its digits
// alone, as numbers are written in many ways; empty when the search is not such.
std::u16string NumberDigits(std::u16string_view text) {
    // "+49 (30) 1234" gives "49301234", while "Müller 12" gives nothing because of its letters. A
    // search made only of separators, such as "+", gives empty digits, which digits_contain never
    // matches.
    std::u16string digits;
    for (char16_t c : text) {
        if (c >= u'0' && c <= u'9') {
            digits += c;
        } else if (c != u' ' && c != u'+' && c != u'-' && c != u'(' && c != u')' && c != u'/' &&
                   c != u'.') {
            return {};
        }
    }
    return digits;
}

// "0049 30 1234" and "+49 30 1234" both give "49301234", so the two spellings compare equal.
std::u16string AllDigits(std::u16string_view number) {
    std::u16string digits = DigitsOfNumber(number);
    // "0049…" is "+49…" written with the international call prefix.
    if (digits.starts_with(u"00")) {
        digits.erase(0, 2);
    }
    return digits;
}

// The row (position) a reading's number stands for: the same text, else the same digits; -1
// if none. A row another entry of the reading named already is left to a later one of the same
// number (a number sent to twice).
std::int64_t RowOfNumber(const std::vector<std::pair<std::int64_t, std::u16string>>& rows,
                         std::vector<bool>& named, std::u16string_view number) {
    // Exact text is tried across every row before any digit comparison. With rows 0 "030 1" and 1
    // "+49 30 1", the reading "0049 30 1" matches no text, then its digits "49301" match row 1.
    // Two rows of the same number are taken in order by two entries of a reading.
    const std::u16string digits = AllDigits(number);
    for (const bool byDigits : {false, true}) {
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const std::u16string& mine = rows[i].second;
            // A number without digits matches only by its exact text.
            const bool same =
                byDigits ? !digits.empty() && AllDigits(mine) == digits : mine == number;
            if (same && !named[i]) {
                named[i] = true;
                return rows[i].first;
            }
        }
    }
    return -1;
}

std::u16string ColumnText16(sqlite3_value* value) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
    // A NULL value reads as an empty string.
    return text ? Utf8ToUtf16(text) : std::u16string();
}

// folded_contains(text, folded needle)
void FoldedContains(sqlite3_context* context, int, sqlite3_value** args) {
    // The needle comes already folded from list; only the column text is folded here, once per
    // row. An empty needle matches every text.
    const std::u16string needle = ColumnText16(args[1]);
    sqlite3_result_int(context, Fold(ColumnText16(args[0])).find(needle) != std::u16string::npos);
}

// digits_contain(number, digits)
void DigitsContain(sqlite3_context* context, int, sqlite3_value** args) {
    const std::u16string needle = ColumnText16(args[1]);
    std::u16string digits;
    for (char16_t c : ColumnText16(args[0])) {
        if (c >= u'0' && c <= u'9') {
            digits += c;
        }
    }
    // Only the digits of the stored number are searched, so "030-12" matches "+49 030 1234"
    // through "03012" inside "490301234".
    sqlite3_result_int(context, !needle.empty() && digits.find(needle) != std::u16string::npos);
}

// --- statements ------------------------------------------------------------------------------

class Statement {
public:
    // A failed prepare leaves stmt_ null: step() then reports SQLITE_ERROR so the caller's failure
    // path runs, and sqlite3_finalize accepts null.
    Statement(sqlite3* db, const char* sql) {
        if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK) {
            stmt_ = nullptr;
        }
    }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool ok() const { return stmt_ != nullptr; }
    // Ready to run again with new values.
    void reset() {
        // Reset alone keeps the earlier bindings; clearing them keeps one row's values from
        // carrying over to the next.
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
    }
    void bind(int index, std::int64_t value) { sqlite3_bind_int64(stmt_, index, value); }
    void bind(int index, const std::string& value) {
        sqlite3_bind_text(stmt_, index, value.data(), static_cast<int>(value.size()),
                          SQLITE_TRANSIENT);
    }
    void bind(int index, std::u16string_view value) { bind(index, Utf16ToUtf8(value)); }
    // SQLITE_ROW, SQLITE_DONE or an error code.
    int step() { return stmt_ ? sqlite3_step(stmt_) : SQLITE_ERROR; }
    bool run() { return step() == SQLITE_DONE; }

    std::int64_t integer(int column) const { return sqlite3_column_int64(stmt_, column); }
    std::string text(int column) const {
        const auto* value = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
        return value ? std::string(value) : std::string();
    }
    std::u16string text16(int column) const { return Utf8ToUtf16(text(column)); }

private:
    sqlite3_stmt* stmt_ = nullptr;
};

// readSend reads these columns by index 0 to 17, so the order here and there must change together.
constexpr const char* kSendColumns =
    "id, started, ended, title, pages, attempts, sid, transition_report, "
    "transition_report_attach, fax_id, prebilling, state, error_text, login, kept_document, "
    "document_hash, writer_pid, writer_mark";

// --- the journal -----------------------------------------------------------------------------

class SqliteJournal final : public SentFaxJournal {
public:
    // db null: a journal that could not be opened; every call fails with `problem`.
    SqliteJournal(sqlite3* db, std::string path, JournalProblem problem)
        : db_(db), path_(std::move(path)), openProblem_(std::move(problem)) {
        // Until a call succeeds, lastProblem reports why the journal could not be opened.
        problem_ = openProblem_;
    }
    // sqlite3_close_v2 accepts a null connection, so a journal that never opened closes quietly.
    ~SqliteJournal() override { sqlite3_close_v2(db_); }

    std::optional<std::int64_t> beginSend(const SentFax& send) override {
        std::lock_guard lock(mutex_);
        if (!begin()) {
            return std::nullopt;
        }
        Statement insert(db_, "INSERT INTO sends (started, ended, title, pages, attempts, sid,"
                              " transition_report, transition_report_attach, fax_id, prebilling,"
                              " state, error_text, login, kept_document, document_hash,"
                              " writer_pid, writer_mark)"
                              " VALUES (?, 0, ?, ?, ?, ?, ?, ?, ?, ?, ?, '', ?, ?, ?, ?, ?)");
        // A start of 0 stands for now, in Unix seconds.
        insert.bind(1, send.started ? send.started : static_cast<std::int64_t>(::time(nullptr)));
        insert.bind(2, send.title);
        insert.bind(3, send.pages);
        insert.bind(4, send.attempts);
        insert.bind(5, send.sid);
        insert.bind(6, send.transitionReport ? 1 : 0);
        insert.bind(7, send.transitionReportAttach ? 1 : 0);
        insert.bind(8, send.faxId);
        insert.bind(9, send.prebilling);
        // A new send is written as uploading, with ended 0 and an empty error text, whatever state
        // the given send holds; later calls move it on.
        insert.bind(10, std::string(SendStateName(SendState::Uploading)));
        insert.bind(11, send.login);
        insert.bind(12, send.keptDocument);
        insert.bind(13, send.documentHash);
        insert.bind(14, static_cast<std::int64_t>(::getpid()));
        // The mark is stored beside the pid so that a later process reusing the pid is not taken
        // for this writer.
        insert.bind(15, ProcessMark(::getpid()));
        if (!insert.run()) {
            return rollback();
        }
        // The rowid of this insert, because the mutex and the write transaction keep any other
        // insert off this connection meanwhile.
        const std::int64_t id = sqlite3_last_insert_rowid(db_);
        int position = 0;
        for (const auto& recipient : send.recipients) {
            // Recipients get positions 0, 1, 2 … in the order of send.recipients; recordStatus
            // matches readings against these positions.
            Statement add(db_, "INSERT INTO recipients (send_id, position, number, contact_name,"
                               " status_code, status_text, cost, last_checked, final,"
                               " service_status)"
                               " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
            add.bind(1, id);
            add.bind(2, position++);
            add.bind(3, recipient.number);
            add.bind(4, recipient.contactName);
            add.bind(5, recipient.statusCode);
            add.bind(6, recipient.statusText);
            add.bind(7, recipient.cost);
            add.bind(8, recipient.lastChecked);
            add.bind(9, recipient.final ? 1 : 0);
            add.bind(10, recipient.serviceStatus);
            if (!add.run()) {
                return rollback();
            }
        }
        // commit() rolls back and records the cause itself when COMMIT fails.
        if (!commit()) {
            return std::nullopt;
        }
        return id;
    }

    bool recordTransfer(std::int64_t id, const std::u16string& faxId,
                        const std::u16string& prebilling) override {
        std::lock_guard lock(mutex_);
        if (!ready()) {
            return false;
        }
        Statement update(db_,
                         "UPDATE sends SET fax_id = ?, prebilling = ?, state = ? WHERE id = ?");
        update.bind(1, faxId);
        update.bind(2, prebilling);
        update.bind(
            3, std::string(SendStateName(faxId.empty() ? SendState::Failed : SendState::Sent)));
        update.bind(4, id);
        return finishUpdate(update, id);
    }

    bool recordStatus(std::int64_t id, const std::vector<SentRecipient>& recipients,
                      std::int64_t when) override {
        std::lock_guard lock(mutex_);
        if (!begin()) {
            return false;
        }
        // The check runs inside the write transaction, so the send cannot vanish before the
        // updates. Any step result other than a row reads as absent.
        if (!exists(id)) {
            rollback();
            // rollback() records SQLite's message first; fail() then replaces it with the missing
            // id.
            return fail("no send " + std::to_string(id) + " in the journal");
        }
        // The service may write a number otherwise than the send did ("+49 30 …", "0049 30 …"):
        // a reading names the row of the same text, else the first of the same digits.
        std::vector<std::pair<std::int64_t, std::u16string>> rows;
        {
            Statement select(db_, "SELECT position, number FROM recipients WHERE send_id = ?"
                                  " ORDER BY position");
            if (!select.ok()) {
                rollback();
                return false;
            }
            select.bind(1, id);
            int step = SQLITE_ROW;
            while ((step = select.step()) == SQLITE_ROW) {
                rows.emplace_back(select.integer(0), select.text16(1));
            }
            if (step != SQLITE_DONE) {
                rollback();
                return false;
            }
        }
        // Only a delivery is for good: a failure may still be followed by the service's retry,
        // whose later reading replaces it.
        Statement update(db_, "UPDATE recipients SET status_code = ?, status_text = ?, cost = ?,"
                              " last_checked = ?, final = ?, service_status = ?"
                              " WHERE send_id = ? AND position = ?"
                              " AND (final = 0 OR status_code <> ?)");
        // The last condition skips a row that is already final with the delivered code. Such a row
        // keeps its delivery, while a final failure can still be replaced by a later reading.
        if (!update.ok()) {
            rollback();
            return false;
        }
        std::vector<bool> named(rows.size(), false);
        for (const auto& recipient : recipients) {
            // A reading for a number the send never had is skipped, and so is a second reading of
            // a number whose rows are all taken.
            const std::int64_t row = RowOfNumber(rows, named, recipient.number);
            if (row < 0) {
                continue;
            }
            update.reset();
            update.bind(1, recipient.statusCode);
            update.bind(2, recipient.statusText);
            update.bind(3, recipient.cost);
            // The reading's time, given by the caller, becomes last_checked of every row it
            // updates.
            update.bind(4, when);
            update.bind(5, recipient.final ? 1 : 0);
            update.bind(6, recipient.serviceStatus);
            update.bind(7, id);
            update.bind(8, row);
            update.bind(9, std::int64_t{SentRecipient::kDelivered});
            if (!update.run()) {
                rollback();
                return false;
            }
        }
        // Unlike finishUpdate, a reading that changed no row still succeeds.
        return commit();
    }

    bool endSend(std::int64_t id, SendState state, const std::u16string& errorText,
                 std::int64_t when) override {
        std::lock_guard lock(mutex_);
        if (!ready()) {
            return false;
        }
        Statement update(db_, "UPDATE sends SET state = ?, ended = ?,"
                              " error_text = CASE WHEN ?3 = '' THEN error_text ELSE ?3 END"
                              " WHERE id = ?4");
        // Through the CASE on ?3, an empty errorText keeps the error text already stored, and only
        // a non-empty one replaces it.
        update.bind(1, std::string(SendStateName(state)));
        update.bind(2, when);
        update.bind(3, errorText);
        update.bind(4, id);
        return finishUpdate(update, id);
    }

    std::optional<SentFax> find(std::int64_t id) override {
        std::lock_guard lock(mutex_);
        if (!ready()) {
            return std::nullopt;
        }
        const std::string sql = std::string("SELECT ") + kSendColumns + " FROM sends WHERE id = ?";
        Statement select(db_, sql.c_str());
        select.bind(1, id);
        // An id that does not exist is a success with no send and clears the problem; only an
        // SQLite error sets it.
        const int rc = select.step();
        if (rc != SQLITE_ROW) {
            if (rc != SQLITE_DONE) {
                return failNothing();
            }
            succeed();
            return std::nullopt;
        }
        SentFax send = readSend(select);
        if (!readRecipients(send)) {
            return failNothing();
        }
        succeed();
        return send;
    }

    std::vector<SentFax> list(const std::u16string& search, int limit) override {
        std::lock_guard lock(mutex_);
        if (!ready()) {
            return {};
        }
        // The search is folded once here for folded_contains and reduced to digits for
        // digits_contain. A send matches when its title, or any recipient's name or number, holds
        // the search case-blind, or when a number's digits hold the search's digits.
        const std::u16string folded = Fold(search);
        std::string sql = std::string("SELECT ") + kSendColumns + " FROM sends s";
        if (!search.empty()) {
            sql += " WHERE folded_contains(s.title, ?1) OR EXISTS (SELECT 1 FROM recipients r"
                   " WHERE r.send_id = s.id AND (folded_contains(r.contact_name, ?1)"
                   " OR folded_contains(r.number, ?1) OR digits_contain(r.number, ?2)))";
        }
        // Newest first; the id breaks ties between sends started in the same second.
        sql += " ORDER BY s.started DESC, s.id DESC";
        // A limit of zero or below lists every send.
        if (limit > 0) {
            sql += " LIMIT ?3";
        }
        return readSends(sql, [&](Statement& select) {
            if (!search.empty()) {
                select.bind(1, folded);
                select.bind(2, NumberDigits(search));
            }
            if (limit > 0) {
                select.bind(3, limit);
            }
        });
    }

    std::vector<SentFax> pending(std::int64_t since) override {
        std::lock_guard lock(mutex_);
        if (!ready()) {
            return {};
        }
        // Listed are sends with a fax id, started at or after since, and either a recipient not
        // yet final or still in the sent state with at least one recipient. A send without
        // recipients is never listed, and one that endSend moved on drops out once all its
        // recipients are final.
        const std::string sql = std::string("SELECT ") + kSendColumns +
                                " FROM sends s WHERE s.fax_id <> '' AND s.started >= ?"
                                " AND (EXISTS (SELECT 1 FROM recipients r"
                                " WHERE r.send_id = s.id AND r.final = 0)"
                                " OR (s.state = ? AND EXISTS (SELECT 1 FROM recipients r"
                                " WHERE r.send_id = s.id)))"
                                " ORDER BY s.started, s.id";
        // A send still "sent" whose recipients are all final lost its end (the process stopped
        // between the status and the end): it stays listed until the end is written.
        return readSends(sql, [&](Statement& select) {
            select.bind(1, since);
            select.bind(2, std::string(SendStateName(SendState::Sent)));
        });
    }

    bool remove(std::int64_t id) override {
        std::lock_guard lock(mutex_);
        if (!begin()) {
            return false;
        }
        std::string kept;
        {
            // The kept document's path is read before the rows go, because the file is removed
            // only after the deletion commits.
            Statement select(db_, "SELECT kept_document FROM sends WHERE id = ?");
            select.bind(1, id);
            if (select.step() == SQLITE_ROW) {
                kept = select.text(0);
            }
        }
        // Recipients are deleted explicitly as well, so removal does not depend on the
        // foreign_keys setting for the cascade.
        Statement recipients(db_, "DELETE FROM recipients WHERE send_id = ?");
        recipients.bind(1, id);
        Statement send(db_, "DELETE FROM sends WHERE id = ?");
        send.bind(1, id);
        if (!recipients.run() || !send.run()) {
            rollback();
            return false;
        }
        // sqlite3_changes counts the rows of the last statement, the deletion from sends, so a
        // missing id gives false.
        const bool removed = sqlite3_changes(db_) > 0;
        // For a missing id the empty transaction still commits and clears the problem, and the
        // call returns false with nothing to report.
        if (!commit() || !removed) {
            return false;
        }
        // The file is removed only after the commit, so a failed deletion leaves it in place; the
        // result of unlink is not checked.
        if (!kept.empty()) {
            ::unlink(kept.c_str());
        }
        return true;
    }

    std::vector<SentFax> sendsOfDocument(const std::string& documentHash,
                                         std::int64_t since) override {
        std::lock_guard lock(mutex_);
        if (!ready()) {
            return {};
        }
        // Every send of the same document content started at or after since, newest first.
        const std::string sql = std::string("SELECT ") + kSendColumns +
                                " FROM sends s WHERE s.document_hash = ? AND s.started >= ?"
                                " ORDER BY s.started DESC, s.id DESC";
        return readSends(sql, [&](Statement& select) {
            select.bind(1, documentHash);
            select.bind(2, since);
        });
    }

    bool recordKeptDocument(std::int64_t id, const std::string& path) override {
        std::lock_guard lock(mutex_);
        if (!ready()) {
            return false;
        }
        Statement update(db_, "UPDATE sends SET kept_document = ? WHERE id = ?");
        update.bind(1, path);
        update.bind(2, id);
        return finishUpdate(update, id);
    }

    bool recorderRuns(std::int64_t id) override {
        std::lock_guard lock(mutex_);
        if (!ready()) {
            return false;
        }
        Statement select(db_, "SELECT writer_pid, writer_mark FROM sends WHERE id = ?");
        select.bind(1, id);
        const int rc = select.step();
        if (rc != SQLITE_ROW) {
            if (rc != SQLITE_DONE) {
                return failSqlite();
            }
            succeed();
            return false;
        }
        succeed();
        // True only while the process that began the send still runs with the same mark; a missing
        // send or an SQLite error gives false.
        return !WriterIsGone(static_cast<pid_t>(select.integer(0)), select.text(1));
    }

    JournalProblem lastProblem() const override {
        std::lock_guard lock(mutex_);
        return problem_;
    }

private:
    bool ready() {
        if (!db_) {
            // A journal that could not be opened puts its open problem back on each call, so
            // lastProblem keeps reporting it.
            problem_ = openProblem_;
            return false;
        }
        return true;
    }

    bool fail(std::string cause) {
        // Every failure, an SQLite error included, is reported as CannotOpen with the journal's
        // path and the cause.
        problem_ = {JournalProblem::Kind::CannotOpen, path_, std::move(cause)};
        return false;
    }
    bool failSqlite() { return fail(sqlite3_errmsg(db_)); }
    std::nullopt_t failNothing() {
        failSqlite();
        return std::nullopt;
    }
    void succeed() { problem_ = {}; }

    bool begin() {
        if (!ready()) {
            return false;
        }
        // The write lock at once, so that waiting for it is the busy timeout's and a reader
        // never has to be upgraded in the middle (which SQLite refuses under WAL).
        if (sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) {
            return failSqlite();
        }
        return true;
    }
    std::nullopt_t rollback() {
        // The message is taken before ROLLBACK, which could replace it with its own.
        failSqlite();
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        return std::nullopt;
    }
    bool commit() {
        if (sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
            // A failed COMMIT is rolled back so that no transaction stays open on the connection.
            rollback();
            return false;
        }
        succeed();
        return true;
    }

    bool exists(std::int64_t id) {
        Statement select(db_, "SELECT 1 FROM sends WHERE id = ?");
        select.bind(1, id);
        // Any step result other than a row, an error included, reads as absent.
        return select.step() == SQLITE_ROW;
    }

    bool finishUpdate(Statement& update, std::int64_t id) {
        if (!update.run()) {
            return failSqlite();
        }
        // No row changed means the id does not exist, which is reported as a failure.
        if (sqlite3_changes(db_) == 0) {
            return fail("no send " + std::to_string(id) + " in the journal");
        }
        succeed();
        return true;
    }

    SentFax readSend(const Statement& row) const {
        SentFax send;
        send.id = row.integer(0);
        send.started = row.integer(1);
        send.ended = row.integer(2);
        send.title = row.text16(3);
        send.pages = static_cast<int>(row.integer(4));
        send.attempts = static_cast<int>(row.integer(5));
        send.sid = row.text16(6);
        send.transitionReport = row.integer(7) != 0;
        send.transitionReportAttach = row.integer(8) != 0;
        send.faxId = row.text16(9);
        send.prebilling = row.text16(10);
        send.state = StateFromName(row.text(11));
        send.errorText = row.text16(12);
        send.login = row.text16(13);
        send.keptDocument = row.text(14);
        send.documentHash = row.text(15);
        // A send still uploading whose process is gone was cut off: the process died or was
        // killed before the service answered.
        if (send.state == SendState::Uploading &&
            WriterIsGone(static_cast<pid_t>(row.integer(16)), row.text(17))) {
            send.state = SendState::Interrupted;
        }
        return send;
    }

    bool readRecipients(SentFax& send) {
        Statement select(db_, "SELECT number, contact_name, status_code, status_text, cost,"
                              " last_checked, final, service_status FROM recipients"
                              " WHERE send_id = ?"
                              " ORDER BY position");
        select.bind(1, send.id);
        int rc = 0;
        while ((rc = select.step()) == SQLITE_ROW) {
            SentRecipient recipient;
            recipient.number = select.text16(0);
            recipient.contactName = select.text16(1);
            recipient.statusCode = static_cast<int>(select.integer(2));
            recipient.statusText = select.text16(3);
            recipient.cost = select.text16(4);
            recipient.lastChecked = select.integer(5);
            recipient.final = select.integer(6) != 0;
            recipient.serviceStatus = select.text16(7);
            send.recipients.push_back(std::move(recipient));
        }
        // An error part way through returns false and leaves the recipients read so far in send.
        return rc == SQLITE_DONE;
    }

    template <typename Bind> std::vector<SentFax> readSends(const std::string& sql, Bind bind) {
        // One read transaction, so the sends and their recipients are of one moment.
        if (sqlite3_exec(db_, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK) {
            failSqlite();
            return {};
        }
        std::vector<SentFax> sends;
        Statement select(db_, sql.c_str());
        // The caller binds the values for its own SQL; the statement is prepared before bind runs.
        bind(select);
        int rc = 0;
        while ((rc = select.step()) == SQLITE_ROW) {
            sends.push_back(readSend(select));
        }
        bool ok = rc == SQLITE_DONE;
        for (auto& send : sends) {
            if (!ok) {
                break;
            }
            ok = readRecipients(send);
        }
        if (!ok) {
            failSqlite();
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
            return {};
        }
        // Ending the read transaction; its result is not checked.
        sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
        succeed();
        return sends;
    }

    sqlite3* db_ = nullptr;
    std::string path_;
    JournalProblem openProblem_;
    // Mutable, so the const lastProblem can still lock it.
    mutable std::mutex mutex_;
    JournalProblem problem_;
};

// --- opening ---------------------------------------------------------------------------------

std::pair<std::string, std::string> SplitFolder(const std::string& path) {
    // "/home/u/journal.sqlite3" gives "/home/u" and "journal.sqlite3", "/j" gives "/" and "j", and
    // a bare "j" gives "." and "j".
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) {
        return {".", path};
    }
    return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

std::string LocalDate(std::time_t when) {
    std::tm tm{};
    ::localtime_r(&when, &tm);
    char text[32];
    // strftime returns the number of characters written, and 0 when they do not fit, which gives
    // an empty date rather than garbage.
    return std::string(text, std::strftime(text, sizeof text, "%Y-%m-%d", &tm));
}

enum class Health { Sound, Damaged, Unusable };

// Whether the file is a database SQLite can read whole. Unusable: it could not be read now
// (locked beyond the timeout, no memory), which says nothing about the file itself.
Health CheckHealth(sqlite3* db, std::string* cause) {
    sqlite3_stmt* stmt = nullptr;
    // quick_check returns rows of findings; the first one is "ok" for a sound file.
    int rc = sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &stmt, nullptr);
    std::string verdict;
    if (rc == SQLITE_OK) {
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
            if (verdict.empty() && text) {
                verdict = text;
            }
        }
    }
    // Extended result codes are on for this connection, so the low byte gives the primary code: a
    // SQLITE_BUSY_RECOVERY becomes SQLITE_BUSY.
    const int primary = rc & 0xFF;
    if (primary != SQLITE_OK && primary != SQLITE_DONE) {
        *cause = sqlite3_errmsg(db);
    }
    sqlite3_finalize(stmt);
    // Only a file SQLite finds damaged is moved aside; busy or out of memory below leaves it in
    // place as Unusable.
    if (primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT) {
        return Health::Damaged;
    }
    if (primary != SQLITE_DONE) {
        return Health::Unusable;
    }
    if (verdict != "ok") {
        *cause = "the database is damaged: " + verdict;
        return Health::Damaged;
    }
    return Health::Sound;
}

// Renames the damaged file to <name>.damaged-<date> (then -2, -3 ...), never over another file;
// its write-ahead log goes with it, so that the new journal does not replay it.
std::optional<std::string> MoveAside(const std::string& path, std::string* cause) {
    const std::string base = path + ".damaged-" + LocalDate(::time(nullptr));
    // The first name is "<path>.damaged-<date>", and later ones get "-2" up to "-999" when earlier
    // ones are taken.
    for (int n = 1; n < 1000; ++n) {
        const std::string target = n == 1 ? base : base + "-" + std::to_string(n);
        // RENAME_NOREPLACE fails with EEXIST when the name is taken, which moves on to the next
        // number; any other error stops the search.
        if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
            ::rename((path + "-wal").c_str(), (target + "-wal").c_str());
            ::unlink((path + "-shm").c_str());
            return target;
        }
        if (errno != EEXIST) {
            *cause = ErrnoText(errno);
            return std::nullopt;
        }
    }
    *cause = "too many damaged journals beside it";
    return std::nullopt;
}

// Creates the file when missing with mode 0600 whatever the umask (SQLite gives its -wal and
// -shm files the mode of the database).
bool MakeJournalFile(const std::string& path, std::string* cause) {
    // O_NOFOLLOW refuses a symbolic link at the journal's path, and fchmod brings an existing file
    // to 0600 as well.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        *cause = ErrnoText(errno);
        return false;
    }
    const bool ok = ::fchmod(fd, 0600) == 0;
    if (!ok) {
        *cause = ErrnoText(errno);
    }
    ::close(fd);
    return ok;
}

sqlite3* OpenDatabase(const std::string& path, int busyTimeoutMs, std::string* cause) {
    sqlite3* db = nullptr;
    const int rc =
        sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        *cause = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        sqlite3_close_v2(db);
        return nullptr;
    }
    // CheckHealth relies on extended codes, masking them down to the primary code.
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, busyTimeoutMs);
    return db;
}

bool Configure(sqlite3* db, std::string* cause) {
    // WAL: readers (the windows, the agent) never wait for a send that records; NORMAL sync is
    // safe under WAL and spares a disk flush on every status reading.
    const char* pragmas = "PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL;"
                          " PRAGMA foreign_keys = ON;";
    char* message = nullptr;
    if (sqlite3_exec(db, pragmas, nullptr, nullptr, &message) != SQLITE_OK) {
        *cause = message ? message : sqlite3_errmsg(db);
        sqlite3_free(message);
        return false;
    }
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    // SQLITE_DETERMINISTIC tells SQLite that the same arguments always give the same result, which
    // both functions keep.
    return sqlite3_create_function_v2(db, "folded_contains", 2, flags, nullptr, FoldedContains,
                                      nullptr, nullptr, nullptr) == SQLITE_OK &&
           sqlite3_create_function_v2(db, "digits_contain", 2, flags, nullptr, DigitsContain,
                                      nullptr, nullptr, nullptr) == SQLITE_OK;
}

std::unique_ptr<SentFaxJournal> Failed(const std::string& path, std::string cause,
                                       JournalProblem* problem) {
    JournalProblem failed{JournalProblem::Kind::CannotOpen, path, std::move(cause)};
    if (problem) {
        *problem = failed;
    }
    // An object is returned even on failure, so callers always get a journal whose calls fail with
    // this problem.
    return std::make_unique<SqliteJournal>(nullptr, path, failed);
}

} // namespace

std::unique_ptr<SentFaxJournal> OpenSentFaxJournal(const std::string& path, JournalProblem* problem,
                                                   int busyTimeoutMs) {
    if (problem) {
        *problem = {};
    }
    if (path.empty()) {
        return Failed(path, "there is no home folder to keep it in", problem);
    }
    const auto [folder, name] = SplitFolder(path);
    struct stat before {};
    // Whether the folder existed is taken before MakeFolders, so only a folder made now is forced
    // to 0700.
    const bool existed = ::stat(folder.c_str(), &before) == 0 && S_ISDIR(before.st_mode);
    if (!MakeFolders(folder, 0700)) {
        int error = errno;
        struct stat st {};
        if (::stat(folder.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) {
            // A file where the folder should be is reported as ENOTDIR rather than with whatever
            // errno MakeFolders left.
            error = ENOTDIR;
        }
        return Failed(path, folder + ": " + ErrnoText(error), problem);
    }
    if (!existed) {
        // Explicitly, since the umask may have taken bits of the folder made just now.
        if (::chmod(folder.c_str(), 0700) != 0) {
            return Failed(path, folder + ": " + ErrnoText(errno), problem);
        }
    } else if ((before.st_mode & 077) != 0) {
        // Closed to others, but never opened further: a folder the user made read-only stays so.
        ::chmod(folder.c_str(), before.st_mode & 0700);
    }
    // Processes that open the journal at once must not both move a damaged file aside (the
    // second would move the first one's new journal).
    const auto openLock = FileLock::Acquire(path + ".lock");
    // The lock lives until the function returns, covering the health check, the move aside and the
    // migration.
    if (!openLock) {
        return Failed(path, ErrnoText(errno), problem);
    }
    std::string cause;
    // The file is made before SQLite opens it, so the database and its -wal and -shm files start
    // at 0600.
    if (!MakeJournalFile(path, &cause)) {
        return Failed(path, cause, problem);
    }
    sqlite3* db = OpenDatabase(path, busyTimeoutMs, &cause);
    if (!db) {
        return Failed(path, cause, problem);
    }
    JournalProblem opened;
    const Health health = CheckHealth(db, &cause);
    // A file that could not be read now is left in place; the open fails without moving it.
    if (health == Health::Unusable) {
        sqlite3_close_v2(db);
        return Failed(path, cause, problem);
    }
    if (health == Health::Damaged) {
        sqlite3_close_v2(db);
        std::string moveCause;
        const auto aside = MoveAside(path, &moveCause);
        if (!aside) {
            return Failed(path,
                          "the journal is damaged (" + cause +
                              ") and cannot be moved aside: " + moveCause,
                          problem);
        }
        // The open still succeeds, but the caller learns through MovedAside where the damaged file
        // went and why.
        opened = {JournalProblem::Kind::MovedAside, *aside, cause};
        if (!MakeJournalFile(path, &cause) || !(db = OpenDatabase(path, busyTimeoutMs, &cause))) {
            return Failed(path, cause, problem);
        }
    }
    // The layout first: a file of a later program is left exactly as it is.
    switch (MigrateJournal(db, &cause)) {
    case SchemaResult::Current:
        break;
    case SchemaResult::Newer:
        sqlite3_close_v2(db);
        return Failed(path, "it was written by a newer version of Lumidesk", problem);
    case SchemaResult::Failed:
        sqlite3_close_v2(db);
        return Failed(path, cause, problem);
    }
    if (!Configure(db, &cause)) {
        sqlite3_close_v2(db);
        return Failed(path, cause, problem);
    }
    if (problem) {
        *problem = opened;
    }
    return std::make_unique<SqliteJournal>(db, path, JournalProblem{});
}

std::unique_ptr<SentFaxJournal> OpenSentFaxJournal(const std::string& path,
                                                   JournalProblem* problem) {
    return OpenSentFaxJournal(path, problem, kDefaultBusyTimeoutMs);
}

// Keeps only the ASCII digits: "+49 (30) 1234" gives "49301234".
std::u16string DigitsOfNumber(std::u16string_view number) {
    std::u16string digits;
    for (const char16_t c : number) {
        if (c >= u'0' && c <= u'9') {
            digits += c;
        }
    }
    return digits;
}

std::string DefaultJournalPath() {
    const auto folder = UserDataFolder(false);
    // Empty when there is no user data folder; OpenSentFaxJournal then fails for the missing home
    // folder.
    return folder ? *folder + "/journal.sqlite3" : std::string();
}

} // namespace lumi
