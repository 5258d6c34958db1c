/*
 * Tests the SQLite-backed sent-fax journal and the kept-document helpers with GoogleTest. Each
 * test works in its own Scratch folder. Helpers build SentFax and SentRecipient values with every
 * field set, and tests write through the journal's calls, then read back with find or list, often
 * from a second opening or a forked process. Some helpers write through the SQLite C API directly
 * to make states the journal's own calls cannot, such as a first-layout file, a foreign writer
 * mark or a held lock. Sections cover each way a send ends, number matching, dying writers,
 * migration, unusable files, file modes, concurrent writers, search, removal, the default path and
 * old-document cleanup.
 */
#include "journal/kept_documents.h"
#include "journal/sent_fax_journal.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <grp.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

namespace lumi {
namespace {

namespace fs = std::filesystem;

// A folder of its own for each test, removed at its end.
class Scratch {
public:
    // mkdtemp fills in the Xs of the local array and makes the folder with mode 0700.
    Scratch() {
        char name[] = "/tmp/journal-test-XXXXXX";
        root_ = ::mkdtemp(name);
    }
    ~Scratch() {
        std::error_code ignored;
        // Gives the owner full rights on every entry first, because some tests make folders 0555
        // and remove_all cannot delete inside them. Errors are ignored, so the destructor never
        // throws.
        for (const auto& entry : fs::recursive_directory_iterator(root_, ignored)) {
            fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
        }
        fs::remove_all(root_, ignored);
    }
    const std::string& root() const { return root_; }
    // The journal sits in a lumidesk subfolder, which the journal makes itself unless a test made
    // it.
    std::string journal() const { return root_ + "/lumidesk/journal.sqlite3"; }

private:
    std::string root_;
};

// A file that cannot be opened reads as an empty string, so a missing journal still compares equal
// before and after.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Today's local date as YYYY-MM-DD, the part of the moved-aside file name that tests rebuild.
std::string Today() {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    ::localtime_r(&now, &tm);
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", &tm);
    return text;
}

mode_t ModeOf(const std::string& path) {
    struct stat st {};
    // Keeps only the permission bits; a file that cannot be stat'ed gives 0, which never equals
    // 0600 or 0700.
    return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// Runs SQL on a file through the C API, as another program (or an older Lumidesk) would.
void ExecSql(const std::string& path, const std::string& sql) {
    sqlite3* db = nullptr;
    // A failing ASSERT leaves only this helper, and the calling test carries on.
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    char* message = nullptr;
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message);
    EXPECT_EQ(rc, SQLITE_OK) << (message ? message : "");
    sqlite3_free(message);
    sqlite3_close(db);
}

int UserVersion(const std::string& path) {
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &stmt, nullptr);
    const int version = sqlite3_step(stmt) == SQLITE_ROW ? sqlite3_column_int(stmt, 0) : -1;
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return version;
}

// Sets only the number and contact name; every status field keeps its default.
SentRecipient Recipient(std::u16string number, std::u16string name = {}) {
    SentRecipient recipient;
    recipient.number = std::move(number);
    recipient.contactName = std::move(name);
    return recipient;
}

// A reading of the service's status ("OK", "" for under way, else a failure) as the journal keeps
// it.
SentRecipient Reading(std::u16string number, std::u16string status, std::u16string text,
                      std::u16string cost, bool final) {
    SentRecipient recipient;
    recipient.number = std::move(number);
    // "OK" counts as delivered, an empty status as under way, and any other code, e.g. "BU", as
    // not delivered.
    recipient.statusCode = status == u"OK"  ? SentRecipient::kDelivered
                           : status.empty() ? SentRecipient::kUnderWay
                                            : SentRecipient::kNotDelivered;
    recipient.serviceStatus = std::move(status);
    recipient.statusText = std::move(text);
    recipient.cost = std::move(cost);
    recipient.final = final;
    return recipient;
}

SentFax NewSend(std::u16string title, std::vector<SentRecipient> recipients,
                std::int64_t started = 1'700'000'000) {
    // Every field gets a value other than its default, so comparing a whole read-back SentFax
    // shows any column that does not round-trip.
    SentFax send;
    send.started = started;
    send.title = std::move(title);
    send.pages = 3;
    send.attempts = 2;
    send.sid = u"Lumidesk Büro";
    send.transitionReport = true;
    send.transitionReportAttach = false;
    send.login = u"anna";
    send.keptDocument = "/home/anna/.local/share/lumidesk/sent/1.tif";
    send.documentHash = "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08";
    send.recipients = std::move(recipients);
    return send;
}

std::unique_ptr<SentFaxJournal> Open(const std::string& path, JournalProblem* problem = nullptr) {
    JournalProblem ignored;
    // Callers that pass no problem get it written to a local that is discarded.
    return OpenSentFaxJournal(path, problem ? problem : &ignored);
}

// ---------------------------------------------------------------------------------------------
// Every way a send can end, written step by step as a sender writes it and read back after each
// step.

struct RecordingCase {
    const char* name;
    std::vector<SentRecipient> recipients;
    std::optional<std::u16string> faxId; // nothing: the service never answered; empty: refused
    // Each inner list is given to one recordStatus call, in order.
    std::vector<std::vector<SentRecipient>> readings;
    // The state passed to endSend at the end of the case.
    SendState end;
    std::u16string errorText;
    // What the journal holds at the end, per recipient in order.
    std::vector<SentRecipient> expectedRecipients;
    SendState expectedState;
    bool expectPending; // followed further after the window closed
};

std::ostream& operator<<(std::ostream& out, const RecordingCase& c) {
    return out << c.name;
}

class JournalRecording : public testing::TestWithParam<RecordingCase> {};

// Applies a reading to what the test expects: recipients matched by number, deliveries kept.
void Apply(std::vector<SentRecipient>& recipients, const std::vector<SentRecipient>& reading,
           std::int64_t when) {
    for (const auto& r : reading) {
        for (auto& mine : recipients) {
            if (mine.number == r.number &&
                !(mine.final && mine.statusCode == SentRecipient::kDelivered)) {
                mine.statusCode = r.statusCode;
                mine.statusText = r.statusText;
                mine.cost = r.cost;
                mine.final = r.final;
                mine.serviceStatus = r.serviceStatus;
                mine.lastChecked = when;
            }
        }
    }
}

TEST_P(JournalRecording, EachStepReadsBackAsWritten) {
    const RecordingCase& c = GetParam();
    Scratch scratch;
    auto journal = Open(scratch.journal());

    SentFax expected = NewSend(u"Angebot Nr. 7 – Müller", c.recipients);
    // The id filled in here makes expected equal to the whole row, so find is compared field by
    // field before any upload.
    const auto id = journal->beginSend(expected);
    ASSERT_TRUE(id) << journal->lastProblem().cause;
    expected.id = *id;
    EXPECT_EQ(journal->find(*id), expected) << "before the upload";

    if (c.faxId) {
        ASSERT_TRUE(journal->recordTransfer(*id, *c.faxId, u"1.20"));
        expected.faxId = *c.faxId;
        expected.prebilling = u"1.20";
        // An empty fax id means the upload was refused and the send is Failed; any other id means
        // Sent.
        expected.state = c.faxId->empty() ? SendState::Failed : SendState::Sent;
        EXPECT_EQ(journal->find(*id), expected) << "after the transfer";
    }
    // Readings are stamped 1'700'000'100, then 60 s apart, and endSend gets the next value, e.g.
    // two readings end the send at 1'700'000'220.
    std::int64_t when = 1'700'000'100;
    for (const auto& reading : c.readings) {
        ASSERT_TRUE(journal->recordStatus(*id, reading, when));
        Apply(expected.recipients, reading, when);
        EXPECT_EQ(journal->find(*id), expected) << "after the reading at " << when;
        when += 60;
    }
    ASSERT_TRUE(journal->endSend(*id, c.end, c.errorText, when));
    expected.state = c.end;
    expected.ended = when;
    expected.errorText = c.errorText;
    EXPECT_EQ(journal->find(*id), expected) << "at the end";

    // What the test's own bookkeeping says must also be what the case names.
    EXPECT_EQ(expected.state, c.expectedState);
    ASSERT_EQ(expected.recipients.size(), c.expectedRecipients.size());
    for (std::size_t i = 0; i < c.expectedRecipients.size(); ++i) {
        EXPECT_EQ(expected.recipients[i].statusCode, c.expectedRecipients[i].statusCode) << i;
        EXPECT_EQ(expected.recipients[i].statusText, c.expectedRecipients[i].statusText) << i;
        EXPECT_EQ(expected.recipients[i].final, c.expectedRecipients[i].final) << i;
    }

    // A fresh opening (another process) reads the same.
    auto again = Open(scratch.journal());
    EXPECT_EQ(again->find(*id), expected);
    // Only WindowClosedWhilePending, with kB not final, is expected to leave a send to follow.
    const auto pending = again->pending(0);
    EXPECT_EQ(pending.size(), c.expectPending ? 1u : 0u);
    EXPECT_EQ(again->lastProblem().kind, JournalProblem::Kind::None);
}

const std::u16string kA = u"4930123456";
const std::u16string kB = u"+44 20 7946 0018";

// Each case gives the recipients, the fax id, the readings, the end state and error text, then the
// expected recipients, state and whether the send stays pending.
INSTANTIATE_TEST_SUITE_P(
    EndStates, JournalRecording,
    testing::Values(RecordingCase{"DeliveredToAll",
                                  {Recipient(kA, u"Müller GmbH"), Recipient(kB, u"Иван Петров")},
                                  u"F-100",
                                  {{Reading(kA, u"", u"in progress", u"", false),
                                    Reading(kB, u"OK", u"delivered", u"0.40", true)},
                                   {Reading(kA, u"OK", u"delivered", u"0.30", true)}},
                                  SendState::DeliveredToAll,
                                  u"",
                                  {Reading(kA, u"OK", u"delivered", u"0.30", true),
                                   Reading(kB, u"OK", u"delivered", u"0.40", true)},
                                  SendState::DeliveredToAll,
                                  false},
                    RecordingCase{"PartlyDelivered",
                                  {Recipient(kA), Recipient(kB)},
                                  u"F-101",
                                  {{Reading(kA, u"OK", u"delivered", u"0.30", true),
                                    Reading(kB, u"BU", u"line busy", u"", true)}},
                                  SendState::PartlyDelivered,
                                  u"",
                                  {Reading(kA, u"OK", u"delivered", u"0.30", true),
                                   Reading(kB, u"BU", u"line busy", u"", true)},
                                  SendState::PartlyDelivered,
                                  false},
                    RecordingCase{"FailedForEveryRecipient",
                                  {Recipient(kA)},
                                  u"F-102",
                                  {{Reading(kA, u"", u"in progress", u"", false)},
                                   {Reading(kA, u"NA", u"no answer", u"", true)}},
                                  SendState::Failed,
                                  u"",
                                  {Reading(kA, u"NA", u"no answer", u"", true)},
                                  SendState::Failed,
                                  false},
                    RecordingCase{"RefusedUpload",
                                  {Recipient(kA)},
                                  u"",
                                  {},
                                  SendState::Failed,
                                  u"Your balance is too low to send this fax.",
                                  {Recipient(kA)},
                                  SendState::Failed,
                                  false},
                    RecordingCase{"WindowClosedWhilePending",
                                  {Recipient(kA), Recipient(kB)},
                                  u"F-103",
                                  {{Reading(kA, u"OK", u"delivered", u"0.30", true),
                                    Reading(kB, u"", u"in progress", u"", false)}},
                                  SendState::Sent,
                                  u"",
                                  {Reading(kA, u"OK", u"delivered", u"0.30", true),
                                   Reading(kB, u"", u"in progress", u"", false)},
                                  SendState::Sent,
                                  true},
                    RecordingCase{"WindowClosedWhileUploading",
                                  {Recipient(kA)},
                                  std::nullopt,
                                  {},
                                  SendState::Interrupted,
                                  u"",
                                  {Recipient(kA)},
                                  SendState::Interrupted,
                                  false},
                    // A late answer that contradicts a final one does not undo it.
                    RecordingCase{"FinalReadingStays",
                                  {Recipient(kA), Recipient(kB)},
                                  u"F-104",
                                  {{Reading(kA, u"OK", u"delivered", u"0.30", true),
                                    Reading(kB, u"", u"in progress", u"", false)},
                                   {Reading(kA, u"", u"in progress", u"", false),
                                    Reading(kB, u"OK", u"delivered", u"0.40", true)}},
                                  SendState::DeliveredToAll,
                                  u"",
                                  {Reading(kA, u"OK", u"delivered", u"0.30", true),
                                   Reading(kB, u"OK", u"delivered", u"0.40", true)},
                                  SendState::DeliveredToAll,
                                  false},
                    // The service retries a busy line: its later delivery replaces the failure.
                    RecordingCase{"DeliveredAfterBusyLine",
                                  {Recipient(kA)},
                                  u"F-105",
                                  {{Reading(kA, u"BU", u"line busy", u"", true)},
                                   {Reading(kA, u"OK", u"delivered", u"0.30", true)}},
                                  SendState::DeliveredToAll,
                                  u"",
                                  {Reading(kA, u"OK", u"delivered", u"0.30", true)},
                                  SendState::DeliveredToAll,
                                  false},
                    RecordingCase{"DeliveryStaysAfterBusyLine",
                                  {Recipient(kA), Recipient(kB)},
                                  u"F-106",
                                  {{Reading(kA, u"OK", u"delivered", u"0.30", true),
                                    Reading(kB, u"", u"in progress", u"", false)},
                                   {Reading(kA, u"BU", u"line busy", u"", true),
                                    Reading(kB, u"OK", u"delivered", u"0.40", true)}},
                                  SendState::DeliveredToAll,
                                  u"",
                                  {Reading(kA, u"OK", u"delivered", u"0.30", true),
                                   Reading(kB, u"OK", u"delivered", u"0.40", true)},
                                  SendState::DeliveredToAll,
                                  false}),
    [](const testing::TestParamInfo<RecordingCase>& info) { return info.param.name; });

// ---------------------------------------------------------------------------------------------
// A reading names its recipient as the service writes the number; the row is found all the same.

struct NumberMatchCase {
    const char* name;
    std::u16string stored; // as the send wrote it
    std::u16string read;   // as the service's reading names it
};

std::ostream& operator<<(std::ostream& out, const NumberMatchCase& c) {
    return out << c.name;
}

class JournalNumberMatch : public testing::TestWithParam<NumberMatchCase> {};

TEST_P(JournalNumberMatch, ReadingReachesTheRow) {
    const NumberMatchCase& c = GetParam();
    Scratch scratch;
    auto journal = Open(scratch.journal());
    const auto id = journal->beginSend(NewSend(u"Angebot", {Recipient(c.stored), Recipient(kB)}));
    ASSERT_TRUE(id);
    ASSERT_TRUE(journal->recordTransfer(*id, u"F-200", u"0.60"));
    // The reading names the first recipient as c.read, while the row holds c.stored.
    ASSERT_TRUE(
        journal->recordStatus(*id, {Reading(c.read, u"OK", u"delivered", u"0.30", true)}, 1));
    const auto send = journal->find(*id);
    ASSERT_TRUE(send);
    EXPECT_EQ(send->recipients[0].number, c.stored);
    EXPECT_EQ(send->recipients[0].statusCode, SentRecipient::kDelivered);
    EXPECT_TRUE(send->recipients[0].final);
    // Proves the match did not spill onto kB, which keeps the status code of a recipient never
    // read.
    EXPECT_EQ(send->recipients[1].statusCode, -1) << "the other recipient is not touched";
}

// The cases match across a leading plus, spaces, dashes, brackets and a "00" prefix, e.g. "0049 30
// 123456" finds "+49 30 123456".
INSTANTIATE_TEST_SUITE_P(
    Numbers, JournalNumberMatch,
    testing::Values(NumberMatchCase{"SameText", u"4930123456", u"4930123456"},
                    NumberMatchCase{"WithPlusAndSpaces", u"4930123456", u"+49 30 123456"},
                    NumberMatchCase{"WithInternationalPrefix", u"+49 30 123456", u"0049 30 123456"},
                    NumberMatchCase{"WithDashesAndBrackets", u"+49 (30) 123-456", u"4930123456"}),
    [](const testing::TestParamInfo<NumberMatchCase>& info) { return info.param.name; });

// ---------------------------------------------------------------------------------------------
// A send whose process dies: the row stays and says how far it got.

struct KilledCase {
    const char* name;
    bool transferred; // the service gave a fax id before the process died
    int signal;       // 0: the process ended without ending the send
    SendState whileRunning;
    SendState afterDeath;
    std::u16string faxId;
};

std::ostream& operator<<(std::ostream& out, const KilledCase& c) {
    return out << c.name;
}

class JournalKilledSend : public testing::TestWithParam<KilledCase> {};

TEST_P(JournalKilledSend, RowSaysHowFarItGot) {
    const KilledCase& c = GetParam();
    Scratch scratch;
    Open(scratch.journal()); // made before the child, so only the child's send is in it
    // One pipe tells the parent the child has written; the other tells the child the parent has
    // looked and it may die.
    int toParent[2];
    int toChild[2];
    ASSERT_EQ(::pipe(toParent), 0);
    ASSERT_EQ(::pipe(toChild), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        auto journal = Open(scratch.journal());
        const auto id = journal->beginSend(NewSend(u"Killed", {Recipient(kA)}));
        if (id && c.transferred) {
            journal->recordTransfer(*id, u"F-200", u"0.30");
        }
        // 'y' only when beginSend gave an id, which the parent asserts before reading.
        const char ready = id ? 'y' : 'n';
        (void)!::write(toParent[1], &ready, 1);
        char go = 0;
        (void)!::read(toChild[0], &go, 1);
        // SIGKILL leaves no chance to end the send, and _exit also skips the child journal's
        // destructor, so in every case the send is left unended.
        if (c.signal) {
            ::raise(c.signal);
        }
        ::_exit(0);
    }
    char ready = 0;
    ASSERT_EQ(::read(toParent[0], &ready, 1), 1);
    ASSERT_EQ(ready, 'y');
    // While the child lives, its send reads as Uploading, or as Sent once a fax id was recorded.
    auto journal = Open(scratch.journal());
    auto sends = journal->list(u"", 0);
    ASSERT_EQ(sends.size(), 1u);
    EXPECT_EQ(sends[0].state, c.whileRunning);

    const char go = 'g';
    ASSERT_EQ(::write(toChild[1], &go, 1), 1);
    int status = 0;
    // The child is reaped before the second read, so the writer is surely gone by then.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    if (c.signal) {
        ASSERT_TRUE(WIFSIGNALED(status));
    }
    for (int fd : {toParent[0], toParent[1], toChild[0], toChild[1]}) {
        ::close(fd);
    }
    // The same journal object reads again and now finds Interrupted where no fax id was recorded.
    // The read state follows whether the writer still lives; the dead child wrote nothing more.
    sends = journal->list(u"", 0);
    ASSERT_EQ(sends.size(), 1u);
    EXPECT_EQ(sends[0].state, c.afterDeath);
    EXPECT_EQ(sends[0].faxId, c.faxId);
    EXPECT_EQ(sends[0].recipients.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Deaths, JournalKilledSend,
    testing::Values(KilledCase{"KilledWhileUploading", false, SIGKILL, SendState::Uploading,
                               SendState::Interrupted, u""},
                    KilledCase{"KilledAfterTheFaxId", true, SIGKILL, SendState::Sent,
                               SendState::Sent, u"F-200"},
                    KilledCase{"EndedWithoutEndingTheSend", false, 0, SendState::Uploading,
                               SendState::Interrupted, u""}),
    [](const testing::TestParamInfo<KilledCase>& info) { return info.param.name; });

// A process that got the id of the writer after it died is not taken for the writer.
TEST(JournalWriter, ReusedProcessIdIsNotTheWriter) {
    Scratch scratch;
    auto journal = Open(scratch.journal());
    const auto id = journal->beginSend(NewSend(u"Mine", {Recipient(kA)}));
    ASSERT_TRUE(id);
    EXPECT_EQ(journal->find(*id)->state, SendState::Uploading);
    // Rewrites the row's writer mark through SQL so it no longer names this writer. find must then
    // report Interrupted, so the journal judges the writer by more than a process id.
    ExecSql(scratch.journal(), "UPDATE sends SET writer_mark = 'another-boot/1'");
    EXPECT_EQ(journal->find(*id)->state, SendState::Interrupted);
}

// ---------------------------------------------------------------------------------------------
// Files of the first layout, made as that version made them, are brought up to date.

// The first layout exactly as it shipped; kept here apart from the program's copy so that a
// change to that copy shows.
constexpr const char* kFirstLayout =
    "CREATE TABLE sends (id INTEGER PRIMARY KEY AUTOINCREMENT, started INTEGER NOT NULL,"
    " ended INTEGER NOT NULL DEFAULT 0, title TEXT NOT NULL DEFAULT '',"
    " pages INTEGER NOT NULL DEFAULT 0, attempts INTEGER NOT NULL DEFAULT 0,"
    " sid TEXT NOT NULL DEFAULT '', transition_report INTEGER NOT NULL DEFAULT 0,"
    " transition_report_attach INTEGER NOT NULL DEFAULT 0, fax_id TEXT NOT NULL DEFAULT '',"
    " prebilling TEXT NOT NULL DEFAULT '', state TEXT NOT NULL,"
    " error_text TEXT NOT NULL DEFAULT '', login TEXT NOT NULL DEFAULT '',"
    " kept_document TEXT NOT NULL DEFAULT '', document_hash TEXT NOT NULL DEFAULT '');"
    "CREATE TABLE recipients (send_id INTEGER NOT NULL REFERENCES sends(id) ON DELETE CASCADE,"
    " position INTEGER NOT NULL, number TEXT NOT NULL, contact_name TEXT NOT NULL DEFAULT '',"
    " status_code INTEGER NOT NULL DEFAULT -1, status_text TEXT NOT NULL DEFAULT '',"
    " cost TEXT NOT NULL DEFAULT '', last_checked INTEGER NOT NULL DEFAULT 0,"
    " final INTEGER NOT NULL DEFAULT 0, PRIMARY KEY (send_id, position)) WITHOUT ROWID;"
    "PRAGMA user_version = 1;";

struct MigrationCase {
    const char* name;
    std::string rows; // SQL run on the first layout
    // The sends read back after opening: title, state, fax id, recipient count.
    std::vector<std::tuple<std::u16string, SendState, std::u16string, std::size_t>> expected;
};

std::ostream& operator<<(std::ostream& out, const MigrationCase& c) {
    return out << c.name;
}

class JournalMigration : public testing::TestWithParam<MigrationCase> {};

TEST_P(JournalMigration, FirstLayoutOpensAndTakesNewSends) {
    const MigrationCase& c = GetParam();
    Scratch scratch;
    fs::create_directories(scratch.root() + "/lumidesk");
    // The first layout and the case's rows go in one exec, and user_version 1 is asserted before
    // the journal touches the file.
    ExecSql(scratch.journal(), std::string(kFirstLayout) + c.rows);
    ASSERT_EQ(UserVersion(scratch.journal()), 1);

    JournalProblem problem;
    auto journal = Open(scratch.journal(), &problem);
    EXPECT_EQ(problem.kind, JournalProblem::Kind::None) << problem.cause;
    // Opening upgrades the file to user_version 2 without a problem.
    EXPECT_EQ(UserVersion(scratch.journal()), 2);

    const auto sends = journal->list(u"", 0);
    // list gives newest first, so Mahnung (started 200) comes before Rechnung (100). The old state
    // texts 'delivered' and 'failed' read as DeliveredToAll and Failed.
    ASSERT_EQ(sends.size(), c.expected.size());
    for (std::size_t i = 0; i < sends.size(); ++i) {
        const auto& [title, state, faxId, recipients] = c.expected[i];
        EXPECT_EQ(sends[i].title, title) << i;
        EXPECT_EQ(sends[i].state, state) << i;
        EXPECT_EQ(sends[i].faxId, faxId) << i;
        EXPECT_EQ(sends[i].recipients.size(), recipients) << i;
    }

    // Started later than every migrated row, so it lands in the upgraded tables and raises the
    // count by one.
    const auto id =
        journal->beginSend(NewSend(u"After the update", {Recipient(kA)}, 1'800'000'000));
    ASSERT_TRUE(id) << journal->lastProblem().cause;
    EXPECT_EQ(journal->find(*id)->state, SendState::Uploading);
    EXPECT_EQ(journal->list(u"", 0).size(), c.expected.size() + 1);
    // A second opening finds the file current and leaves it so.
    Open(scratch.journal(), &problem);
    EXPECT_EQ(problem.kind, JournalProblem::Kind::None);
    EXPECT_EQ(UserVersion(scratch.journal()), 2);
}

INSTANTIATE_TEST_SUITE_P(
    FromTheFirstLayout, JournalMigration,
    testing::Values(
        MigrationCase{"Empty", "", {}},
        MigrationCase{
            "DeliveredAndFailed",
            "INSERT INTO sends (id, started, ended, title, pages, fax_id, state) VALUES"
            " (1, 100, 160, 'Rechnung', 2, 'F-1', 'delivered'),"
            " (2, 200, 230, 'Mahnung', 1, '', 'failed');"
            "INSERT INTO recipients (send_id, position, number, status_code, final) VALUES"
            " (1, 0, '4930123456', 1, 1), (1, 1, '4940123456', 1, 1), (2, 0, '4930123456', -1, 0);",
            {{u"Mahnung", SendState::Failed, u"", 1},
             {u"Rechnung", SendState::DeliveredToAll, u"F-1", 2}}},
        // The first layout did not know its writers: a send left uploading there is over.
        MigrationCase{"LeftUploading",
                      "INSERT INTO sends (id, started, title, state) VALUES"
                      " (1, 100, 'Cut off', 'uploading');"
                      "INSERT INTO recipients (send_id, position, number) VALUES"
                      " (1, 0, '4930123456');",
                      {{u"Cut off", SendState::Interrupted, u"", 1}}}),
    [](const testing::TestParamInfo<MigrationCase>& info) { return info.param.name; });

// ---------------------------------------------------------------------------------------------
// Files and folders the journal cannot use as they are, and what the user is told.

struct ProblemCase {
    const char* name;
    // Prepares the scratch folder; returns the journal path to open.
    std::function<std::string(const Scratch&)> prepare;
    // What opening must report: MovedAside for a damaged file replaced by a new journal,
    // CannotOpen where nothing can be written.
    JournalProblem::Kind kind;
    std::string causeHas;    // part of the cause shown
    std::string asideSuffix; // MovedAside: the damaged file's name after the journal's
    bool opensInAChild;      // opened by an unprivileged child (the folder is not writable)
};

std::ostream& operator<<(std::ostream& out, const ProblemCase& c) {
    return out << c.name;
}

class JournalProblems : public testing::TestWithParam<ProblemCase> {};

// What opening reported, whether one beginSend after it worked, and the journal's last problem
// after that write.
struct Outcome {
    JournalProblem opened;
    bool wrote = false;
    JournalProblem afterWrite;
};

Outcome OpenAndWrite(const std::string& path) {
    Outcome outcome;
    // 200 is the journal's lock wait, kept short so the locked case gives up instead of stalling.
    auto journal = OpenSentFaxJournal(path, &outcome.opened, 200);
    // The journal is used without a null check, so OpenSentFaxJournal must return an object even
    // when it reports CannotOpen.
    outcome.wrote = journal->beginSend(NewSend(u"After", {Recipient(kA)})).has_value();
    outcome.afterWrite = journal->lastProblem();
    return outcome;
}

// In a child that cannot write the folder, even when the tests run as root; the outcome comes
// back through a pipe.
Outcome OpenAndWriteUnprivileged(const std::string& path) {
    int fds[2];
    // A failed pipe yields a default Outcome, which fails the test's expectations.
    if (::pipe(fds) != 0) {
        return {};
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        // Only root drops rights: groups first, then the group id, then the user id, since after
        // setresuid the process can no longer change its groups. Any failure exits with 2 and
        // sends nothing back.
        if (::geteuid() == 0 &&
            (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0 ||
             ::setresuid(65534, 65534, 65534) != 0)) {
            ::_exit(2);
        }
        const Outcome outcome = OpenAndWrite(path);
        // One field per line; getline reads them back in the same order, so a cause must hold no
        // newline.
        const std::string message = std::to_string(static_cast<int>(outcome.opened.kind)) + "\n" +
                                    outcome.opened.path + "\n" + outcome.opened.cause + "\n" +
                                    (outcome.wrote ? "1" : "0") + "\n" +
                                    std::to_string(static_cast<int>(outcome.afterWrite.kind)) +
                                    "\n" + outcome.afterWrite.cause + "\n";
        (void)!::write(fds[1], message.data(), message.size());
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string text;
    char buffer[512];
    ssize_t n = 0;
    // Reads until end of file, which comes only because the parent closed its own write end above.
    while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0) {
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    std::istringstream in(text);
    std::string kind, wrote, afterKind;
    Outcome outcome;
    std::getline(in, kind);
    std::getline(in, outcome.opened.path);
    std::getline(in, outcome.opened.cause);
    std::getline(in, wrote);
    std::getline(in, afterKind);
    std::getline(in, outcome.afterWrite.cause);
    // An empty line (child exited early) parses as 0 through atoi.
    outcome.opened.kind = static_cast<JournalProblem::Kind>(std::atoi(kind.c_str()));
    outcome.wrote = wrote == "1";
    outcome.afterWrite.kind = static_cast<JournalProblem::Kind>(std::atoi(afterKind.c_str()));
    return outcome;
}

TEST_P(JournalProblems, UserIsToldAndSendsGoOnWhereTheyCan) {
    const ProblemCase& c = GetParam();
    Scratch scratch;
    const std::string path = c.prepare(scratch);
    // Read before opening, so the later comparisons show whether opening changed the file.
    const std::string before = ReadFile(path);
    const Outcome outcome = c.opensInAChild ? OpenAndWriteUnprivileged(path) : OpenAndWrite(path);

    EXPECT_EQ(outcome.opened.kind, c.kind);
    EXPECT_NE(outcome.opened.cause.find(c.causeHas), std::string::npos) << outcome.opened.cause;
    if (c.kind == JournalProblem::Kind::MovedAside) {
        // The damaged file is kept whole under the name the user is told; a new journal works.
        EXPECT_EQ(outcome.opened.path, path + ".damaged-" + Today() + c.asideSuffix);
        EXPECT_TRUE(ReadFile(outcome.opened.path) == before) << "the damaged file was changed";
        EXPECT_TRUE(outcome.wrote) << outcome.afterWrite.cause;
        EXPECT_EQ(outcome.afterWrite.kind, JournalProblem::Kind::None);
        // A fresh opening of the same path finds exactly the one send written after the move.
        EXPECT_EQ(Open(path)->list(u"", 0).size(), 1u);
    } else {
        // Nothing is written and every call says why; the file (if any) is left as it was.
        EXPECT_EQ(outcome.opened.path, path);
        EXPECT_FALSE(outcome.wrote);
        EXPECT_EQ(outcome.afterWrite.kind, JournalProblem::Kind::CannotOpen);
        EXPECT_NE(outcome.afterWrite.cause.find(c.causeHas), std::string::npos)
            << outcome.afterWrite.cause;
        EXPECT_TRUE(ReadFile(path) == before) << "the file was changed";
        // No moved-aside copy may appear when the journal could not open.
        EXPECT_FALSE(fs::exists(path + ".damaged-" + Today()));
    }
}

// 200 lines of plain text give SQLite a file without a database header, which it reports as "not a
// database".
std::string NotADatabase(const Scratch& scratch) {
    fs::create_directories(scratch.root() + "/lumidesk");
    std::string text;
    for (int i = 0; i < 200; ++i) {
        text += "This is a letter, not a journal.\n";
    }
    WriteFile(scratch.journal(), text);
    return scratch.journal();
}

// A real journal whose table pages were overwritten.
std::string DamagedPages(const Scratch& scratch) {
    {
        auto journal = Open(scratch.journal());
        for (int i = 0; i < 300; ++i) {
            journal->beginSend(
                NewSend(u"Filler " + std::u16string(200, u'x'), {Recipient(kA), Recipient(kB)}));
        }
    }
    // Opened for reading and writing, so the file is not truncated; 16384 bytes from offset 12288
    // are overwritten and the rest stays, which SQLite reports as "malformed".
    std::fstream file(scratch.journal(), std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(4096 * 3);
    const std::string garbage(4096 * 4, '\x5a');
    file.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
    return scratch.journal();
}

INSTANTIATE_TEST_SUITE_P(
    Faults, JournalProblems,
    testing::Values(ProblemCase{"NotADatabase", NotADatabase, JournalProblem::Kind::MovedAside,
                                "not a database", "", false},
                    ProblemCase{"DamagedPages", DamagedPages, JournalProblem::Kind::MovedAside,
                                "malformed", "", false},
                    ProblemCase{"DamagedNameTakenToday",
                                [](const Scratch& scratch) {
                                    // A file already holding today's plain damaged name makes the
                                    // journal choose the name ending in "-2".
                                    const std::string path = NotADatabase(scratch);
                                    WriteFile(path + ".damaged-" + Today(), "an earlier one");
                                    return path;
                                },
                                JournalProblem::Kind::MovedAside, "not a database", "-2", false},
                    ProblemCase{"FolderIsAFile",
                                [](const Scratch& scratch) {
                                    // A file where the lumidesk folder should be, so the journal
                                    // cannot make the folder.
                                    WriteFile(scratch.root() + "/lumidesk",
                                              "a file where the folder goes");
                                    return scratch.journal();
                                },
                                JournalProblem::Kind::CannotOpen, "Not a directory", "", false},
                    ProblemCase{"FolderNotWritable",
                                [](const Scratch& scratch) {
                                    // The folder is readable but not writable, and the journal is
                                    // opened in the child that drops root.
                                    fs::create_directories(scratch.root() + "/lumidesk");
                                    ::chmod(scratch.root().c_str(), 0755);
                                    ::chmod((scratch.root() + "/lumidesk").c_str(), 0555);
                                    return scratch.journal();
                                },
                                JournalProblem::Kind::CannotOpen, "Permission denied", "", true},
                    ProblemCase{"FileNotWritable",
                                [](const Scratch& scratch) {
                                    // The journal is made by this process first. As root the child
                                    // becomes another user, for whom 0644 is already read-only;
                                    // otherwise the child is this user and needs 0444. The .lock
                                    // file is left writable so only the journal file blocks the
                                    // write.
                                    Open(scratch.journal());
                                    ::chmod(scratch.root().c_str(), 0755);
                                    ::chmod((scratch.root() + "/lumidesk").c_str(), 0755);
                                    // Readable by the child, which is not root (or is this user): a
                                    // file it may read but not write.
                                    ::chmod(scratch.journal().c_str(),
                                            ::geteuid() == 0 ? 0644 : 0444);
                                    ::chmod((scratch.journal() + ".lock").c_str(), 0666);
                                    return scratch.journal();
                                },
                                JournalProblem::Kind::CannotOpen, "Permission denied", "", true},
                    ProblemCase{"LockedByAnotherProgram",
                                [](const Scratch& scratch) {
                                    fs::create_directories(scratch.root() + "/lumidesk");
                                    // Held in rollback mode by a connection that is never closed:
                                    // no reader gets in until it ends.
                                    static sqlite3* holder = nullptr;
                                    sqlite3_close(holder);
                                    sqlite3_open(scratch.journal().c_str(), &holder);
                                    // An exclusive transaction with a pending insert holds the
                                    // lock, so the journal cannot read the file and reports
                                    // "locked".
                                    sqlite3_exec(holder,
                                                 "CREATE TABLE t (x); BEGIN EXCLUSIVE;"
                                                 " INSERT INTO t VALUES (1);",
                                                 nullptr, nullptr, nullptr);
                                    return scratch.journal();
                                },
                                JournalProblem::Kind::CannotOpen, "locked", "", false},
                    ProblemCase{"NewerLayout",
                                [](const Scratch& scratch) {
                                    fs::create_directories(scratch.root() + "/lumidesk");
                                    // user_version 9 is above the 2 this journal writes, so it
                                    // refuses the file and leaves it unchanged.
                                    ExecSql(scratch.journal(),
                                            "CREATE TABLE sends (x); PRAGMA user_version = 9;");
                                    return scratch.journal();
                                },
                                JournalProblem::Kind::CannotOpen, "newer version", "", false}),
    [](const testing::TestParamInfo<ProblemCase>& info) { return info.param.name; });

// A journal that another process holds for writing: the write waits its time, then gives up
// saying so, and the next write goes again.
TEST(JournalLocked, WriteGivesUpAndTheNextOneGoes) {
    Scratch scratch;
    JournalProblem problem;
    auto journal = OpenSentFaxJournal(scratch.journal(), &problem, 100);
    ASSERT_EQ(problem.kind, JournalProblem::Kind::None);
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(scratch.journal().c_str(), &other), SQLITE_OK);
    // BEGIN IMMEDIATE takes the write lock, so beginSend waits out its 100 and fails. After COMMIT
    // the same journal writes again and its last problem returns to None.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_FALSE(journal->beginSend(NewSend(u"Blocked", {Recipient(kA)})));
    EXPECT_EQ(journal->lastProblem().kind, JournalProblem::Kind::CannotOpen);
    EXPECT_NE(journal->lastProblem().cause.find("locked"), std::string::npos)
        << journal->lastProblem().cause;
    sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    EXPECT_TRUE(journal->beginSend(NewSend(u"Free", {Recipient(kA)})));
    EXPECT_EQ(journal->lastProblem().kind, JournalProblem::Kind::None);
}

// ---------------------------------------------------------------------------------------------
// Folder 0700 and files 0600, whatever the umask.

class JournalModes : public testing::TestWithParam<mode_t> {};

TEST_P(JournalModes, OnlyTheUserMayReadIt) {
    Scratch scratch;
    // The umask is restored after the block closes the journal.
    const mode_t old = ::umask(GetParam());
    {
        auto journal = Open(scratch.journal());
        ASSERT_TRUE(journal->beginSend(NewSend(u"Private", {Recipient(kA)})));
        EXPECT_EQ(ModeOf(scratch.root() + "/lumidesk"), 0700u);
        EXPECT_EQ(ModeOf(scratch.journal()), 0600u);
        // The -wal and -shm files, made beside the journal, are 0600 like it, even under 0277,
        // which would otherwise strip the owner's write bit.
        EXPECT_EQ(ModeOf(scratch.journal() + "-wal"), 0600u);
        EXPECT_EQ(ModeOf(scratch.journal() + "-shm"), 0600u);
    }
    ::umask(old);
}

INSTANTIATE_TEST_SUITE_P(Umasks, JournalModes, testing::Values(0000, 0022, 0077, 0277));

// A folder that exists with access for others is closed to them.
TEST(JournalModes, ExistingOpenFolderIsClosed) {
    Scratch scratch;
    // A folder that already exists with 0755 is narrowed to 0700 when the journal opens.
    fs::create_directories(scratch.root() + "/lumidesk");
    ::chmod((scratch.root() + "/lumidesk").c_str(), 0755);
    Open(scratch.journal());
    EXPECT_EQ(ModeOf(scratch.root() + "/lumidesk"), 0700u);
}

// ---------------------------------------------------------------------------------------------
// Two processes that record at the same time both keep all they wrote.

struct ConcurrentCase {
    int processes;
    int sendsEach;
};

class JournalConcurrent : public testing::TestWithParam<ConcurrentCase> {};

TEST_P(JournalConcurrent, EverySendOfEveryProcessIsKept) {
    const auto [processes, sendsEach] = GetParam();
    Scratch scratch;
    // A start gate: every child blocks on read, and closing both ends in the parent makes all
    // reads return together. Each child closes its own write end, else end of file never comes.
    int start[2];
    ASSERT_EQ(::pipe(start), 0);
    std::vector<pid_t> children;
    for (int p = 0; p < processes; ++p) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(start[1]);
            char go = 0;
            (void)!::read(start[0], &go, 1); // all start together when the pipe closes
            auto journal = Open(scratch.journal());
            int failures = 0;
            for (int i = 0; i < sendsEach; ++i) {
                // E.g. process 1, send 27 gives "PB b"; titles repeat within a process beyond 26
                // sends, which only the fax-id check relies on, and that holds per row.
                const std::u16string title = u"P" + std::u16string(1, char16_t(u'A' + p)) + u" " +
                                             std::u16string(1, char16_t(u'a' + i % 26));
                const auto id = journal->beginSend(NewSend(title, {Recipient(kA), Recipient(kB)}));
                // Each failed call counts once, and any failure makes the child exit with 1.
                failures += !id;
                if (!id) {
                    continue;
                }
                failures += !journal->recordTransfer(*id, u"F-" + title, u"0.70");
                failures += !journal->recordStatus(*id,
                                                   {Reading(kA, u"OK", u"delivered", u"0.30", true),
                                                    Reading(kB, u"", u"in progress", u"", false)},
                                                   10);
                failures += !journal->recordStatus(
                    *id, {Reading(kB, u"OK", u"delivered", u"0.40", true)}, 20);
                failures += !journal->endSend(*id, SendState::DeliveredToAll, u"", 30);
            }
            ::_exit(failures == 0 ? 0 : 1);
        }
        children.push_back(child);
    }
    ::close(start[0]);
    ::close(start[1]);
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a write failed in " << child;
    }
    const auto sends = Open(scratch.journal())->list(u"", 0);
    // 2 × 40 = 80 and 4 × 15 = 60 rows must all be there.
    ASSERT_EQ(sends.size(), static_cast<std::size_t>(processes * sendsEach));
    for (const auto& send : sends) {
        EXPECT_EQ(send.state, SendState::DeliveredToAll);
        EXPECT_EQ(send.faxId, u"F-" + send.title);
        ASSERT_EQ(send.recipients.size(), 2u);
        EXPECT_TRUE(send.recipients[0].final && send.recipients[1].final);
        // Every row has kB's later cost, so the second reading of each send was kept.
        EXPECT_EQ(send.recipients[1].cost, u"0.40");
    }
}

INSTANTIATE_TEST_SUITE_P(Processes, JournalConcurrent,
                         testing::Values(ConcurrentCase{2, 40}, ConcurrentCase{4, 15}),
                         [](const testing::TestParamInfo<ConcurrentCase>& info) {
                             return std::to_string(info.param.processes) + "Processes" +
                                    std::to_string(info.param.sendsEach) + "SendsEach";
                         });

// ---------------------------------------------------------------------------------------------
// Search by number, contact name or title, newest first.

struct SearchCase {
    const char* name;
    std::u16string search;
    int limit;
    std::vector<std::u16string> titles; // expected, newest first
};

std::ostream& operator<<(std::ostream& out, const SearchCase& c) {
    return out << c.name;
}

class JournalSearch : public testing::TestWithParam<SearchCase> {};

TEST_P(JournalSearch, FindsBySubjectNumberOrName) {
    const SearchCase& c = GetParam();
    Scratch scratch;
    auto journal = Open(scratch.journal());
    // Started at 1000, 3000 and 2000, so newest first is Angebot, Report 100%, Invoice March.
    ASSERT_TRUE(journal->beginSend(
        NewSend(u"Invoice March", {Recipient(u"+49 30 7654321", u"Müller GmbH")}, 1000)));
    ASSERT_TRUE(journal->beginSend(
        NewSend(u"Angebot", {Recipient(u"0301112223", u"Иван Петров"), Recipient(kA)}, 3000)));
    ASSERT_TRUE(journal->beginSend(
        NewSend(u"Report 100%", {Recipient(u"+1 555 0100", u"Smith & Sons")}, 2000)));

    std::vector<std::u16string> titles;
    // A limit of 0 returns all matches; 2 keeps the two newest.
    for (const auto& send : journal->list(c.search, c.limit)) {
        titles.push_back(send.title);
    }
    EXPECT_EQ(titles, c.titles);
}

// The cases show case-insensitive text search, Cyrillic and umlauts included. Numbers match by
// digits, e.g. "49 30 765" finds "+49 30 7654321". '%', '_' and a quote are taken literally, so
// '_' matches nothing because no text contains it.
INSTANTIATE_TEST_SUITE_P(
    Searches, JournalSearch,
    testing::Values(
        SearchCase{"Everything", u"", 0, {u"Angebot", u"Report 100%", u"Invoice March"}},
        SearchCase{"Limited", u"", 2, {u"Angebot", u"Report 100%"}},
        SearchCase{"TitleAnyCase", u"iNVOICE", 0, {u"Invoice March"}},
        SearchCase{"NameWithUmlautInCapitals", u"MÜLLER", 0, {u"Invoice March"}},
        SearchCase{"CyrillicName", u"иван", 0, {u"Angebot"}},
        SearchCase{"CyrillicNameInCapitals", u"ПЕТРОВ", 0, {u"Angebot"}},
        SearchCase{"NumberWrittenOtherwise", u"49 30 765", 0, {u"Invoice March"}},
        SearchCase{"NumberWithDash", u"030-111", 0, {u"Angebot"}},
        SearchCase{"NumberOfAnotherRecipient", u"4930123456", 0, {u"Angebot"}},
        SearchCase{"NumberDigitsSpreadOverTheText", u"5550100", 0, {u"Report 100%"}},
        SearchCase{"Ampersand", u"smith &", 0, {u"Report 100%"}},
        // Taken as text, never as SQL or a pattern.
        SearchCase{"PercentIsText", u"100%", 0, {u"Report 100%"}},
        SearchCase{"LonePercent", u"%", 0, {u"Report 100%"}}, SearchCase{"Underscore", u"_", 0, {}},
        SearchCase{"Quote", u"' OR 1=1 --", 0, {}}, SearchCase{"Nothing", u"nobody", 0, {}}),
    [](const testing::TestParamInfo<SearchCase>& info) { return info.param.name; });

// ---------------------------------------------------------------------------------------------

TEST(JournalRemoval, RemovedSendIsGoneWithItsRecipients) {
    Scratch scratch;
    auto journal = Open(scratch.journal());
    const auto keep = journal->beginSend(NewSend(u"Keep", {Recipient(kA)}));
    const auto drop = journal->beginSend(NewSend(u"Drop", {Recipient(kA), Recipient(kB)}));
    ASSERT_TRUE(keep && drop);
    // A second remove of the same id returns false, and searching by kB finds nothing, so the
    // dropped send's recipients went too.
    EXPECT_TRUE(journal->remove(*drop));
    EXPECT_FALSE(journal->find(*drop));
    EXPECT_FALSE(journal->remove(*drop));
    ASSERT_EQ(journal->list(kB, 0).size(), 0u);
    ASSERT_EQ(journal->list(u"", 0).size(), 1u);
    EXPECT_EQ(journal->find(*keep)->recipients.size(), 1u);
}

// Writes to a send that is not there fail and say so, and create nothing.
TEST(JournalRemoval, WritesToAnUnknownSendFail) {
    Scratch scratch;
    auto journal = Open(scratch.journal());
    // An id that was never created; the cause must name it.
    EXPECT_FALSE(journal->recordTransfer(42, u"F-1", u""));
    EXPECT_NE(journal->lastProblem().cause.find("42"), std::string::npos);
    EXPECT_FALSE(journal->recordStatus(42, {Reading(kA, u"OK", u"delivered", u"", true)}, 5));
    EXPECT_FALSE(journal->endSend(42, SendState::Failed, u"", 5));
    EXPECT_TRUE(journal->list(u"", 0).empty());
}

TEST(JournalPath, FollowsTheDataFolder) {
    // The variable is saved and restored, or removed when it was unset, so later tests see the
    // environment unchanged.
    const char* old = std::getenv("XDG_DATA_HOME");
    const std::string saved = old ? old : "";
    ::setenv("XDG_DATA_HOME", "/tmp/journal-path-test", 1);
    // The default path is $XDG_DATA_HOME/lumidesk/journal.sqlite3.
    EXPECT_EQ(DefaultJournalPath(), "/tmp/journal-path-test/lumidesk/journal.sqlite3");
    if (old) {
        ::setenv("XDG_DATA_HOME", saved.c_str(), 1);
    } else {
        ::unsetenv("XDG_DATA_HOME");
    }
}

// ---------------------------------------------------------------------------------------------
// Kept documents older than the days set go at start-up; nothing else in the folder is touched.

struct KeepDaysCase {
    int keepDays;
    std::vector<std::string> remaining;
};

class KeptDocumentRemoval : public testing::TestWithParam<KeepDaysCase> {};

TEST_P(KeptDocumentRemoval, OlderOnesGo) {
    const auto& [keepDays, remaining] = GetParam();
    Scratch scratch;
    const std::string folder = scratch.root() + "/sent";
    fs::create_directories(folder);
    // Each file's times are set to now − days × 86400 − 60. The extra minute puts a file just past
    // its age, e.g. 10 days gives 1'999'135'940.
    const std::int64_t now = 2'000'000'000;
    // name and age in days
    const std::vector<std::pair<std::string, int>> files = {{"1.tif", 40},      {"2.tif", 10},
                                                            {"3.tif", 0},       {"notes.txt", 40},
                                                            {"4.tif.part", 40}, {"x5.tif", 40}};
    for (const auto& [name, days] : files) {
        const std::string path = folder + "/" + name;
        WriteFile(path, "II*");
        const timeval times[2] = {{static_cast<time_t>(now - days * 86400 - 60), 0},
                                  {static_cast<time_t>(now - days * 86400 - 60), 0}};
        ASSERT_EQ(::utimes(path.c_str(), times), 0);
    }
    // The cases show that only names of digits plus ".tif" go: notes.txt, 4.tif.part and x5.tif
    // stay at 40 days. With 0 days even 3.tif, a minute old, goes; with 30 only 1.tif, with 5 also
    // 2.tif, and with 100 none.
    RemoveOldKeptDocuments(folder, keepDays, now);
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(folder)) {
        left.push_back(entry.path().filename().string());
    }
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, remaining);
}

INSTANTIATE_TEST_SUITE_P(
    Days, KeptDocumentRemoval,
    testing::Values(KeepDaysCase{30, {"2.tif", "3.tif", "4.tif.part", "notes.txt", "x5.tif"}},
                    KeepDaysCase{5, {"3.tif", "4.tif.part", "notes.txt", "x5.tif"}},
                    KeepDaysCase{0, {"4.tif.part", "notes.txt", "x5.tif"}},
                    KeepDaysCase{100,
                                 {"1.tif", "2.tif", "3.tif", "4.tif.part", "notes.txt", "x5.tif"}}),
    [](const testing::TestParamInfo<KeepDaysCase>& info) {
        return "Keep" + std::to_string(info.param.keepDays) + "Days";
    });

// Removing a send from the journal removes its kept document too.
TEST(JournalRemoval, KeptDocumentGoesWithTheSend) {
    Scratch scratch;
    auto journal = Open(scratch.journal());
    const std::string document = scratch.root() + "/fax.tif";
    WriteFile(document, "II* a fax");
    const auto id = journal->beginSend(NewSend(u"Kept", {Recipient(kA)}));
    ASSERT_TRUE(id);
    // The document is copied into the sent folder, and the original remains. An empty path comes
    // back with a cause when keeping fails.
    const KeptDocument kept = KeepDocument(document, scratch.root() + "/sent", *id, false);
    ASSERT_FALSE(kept.path.empty()) << kept.cause;
    ASSERT_TRUE(journal->recordKeptDocument(*id, kept.path));
    EXPECT_EQ(journal->find(*id)->keptDocument, kept.path);
    // Removing the send deletes the kept copy but not the document it came from.
    EXPECT_TRUE(journal->remove(*id));
    EXPECT_FALSE(fs::exists(kept.path));
    EXPECT_TRUE(fs::exists(document));
}

} // namespace
} // namespace lumi
