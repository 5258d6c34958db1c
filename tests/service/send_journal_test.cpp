// The send against the test service as the journal of sent faxes keeps it: every way a send ends
// leaves its row, and a journal that cannot be written never stops the send.

#include "journal/kept_documents.h"
#include "journal/sent_fax_journal.h"
#include "platform/unicode.h"
#include "service/journal_recorder.h"
#include "service/recipient_outcome.h"
#include "service/result_messages.h"
#include "service/send_worker.h"
#include "service_fixture.h"

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <sys/stat.h>

namespace lumi::test {
namespace {

using namespace status_control;

// Expected journal data for one recipient: the number as the send wrote it, the last service
// status, and whether that status is final.
struct RecipientRow {
    std::u16string number;
    std::u16string serviceStatus;
    bool final;
};

struct JournalSendCase {
    const char* name;
    std::string config;        // the test service's
    int closeAfterStatusReply; // the user closes the window after the n-th status reply (0: no)
    SendState state;
    std::u16string faxId;
    std::u16string errorText; // "#<code> " and the language string's number below, or empty
    int errorString;
    std::vector<RecipientRow> recipients;
};

void PrintTo(const JournalSendCase& c, std::ostream* os) {
    *os << c.name;
}

// Runs SendWorker with a journal recorder against the test service, then reads the journal back
// from its default location.
class SendJournalTest : public ServiceTest {
protected:
    std::string journalPath() const {
        return home_->home() + "/.local/share/lumidesk/journal.sqlite3";
    }

    // Runs the send with a recorder on the journal at path (the default one when empty), with the
    // given lines in the settings' OPTIONS; what the user was told comes back.
    std::vector<std::u16string> send(const std::string& path = {}, bool mayLink = false,
                                     const std::string& options = "") {
        // Settings are rewritten as UTF-16 before each send. The options lines go into OPTIONS,
        // and the contact book holds the second recipient's number written with spaces, so the
        // recorded name must come from matching numbers after they are normalised.
        WriteUtf16File(home_->settingsPath(),
                       "[OPTIONS]\r\n" + options +
                           "[CONTACT_BOOK]\r\nfax1=+1 555 0002\r\nname1=Müller GmbH\r\n");
        std::vector<std::u16string> told;
        JournalRecordSetup setup;
        setup.title = u"Angebot 7.pdf";
        setup.document = document_;
        setup.mayLink = mayLink;
        setup.sentFolder = sentFolder_;
        // Opens the journal at path, or at the default when path is empty. Every message it would
        // show the user is pushed onto told.
        const SendJournal journal = OpenSendJournal(
            context_, table_, std::move(setup),
            [&told](const std::u16string& text) { told.push_back(text); }, path);
        // told is returned only after SendWorker returns, so it holds everything reported during
        // the send.
        SendWorker(&context_, env_, journal.recorder.get());
        return told;
    }
    std::string sentFolder_; // empty: the user's data folder's
    // Reopens the default journal and lists its sends.
    std::vector<SentFax> rows() { return OpenSentFaxJournal(journalPath(), nullptr)->list(u"", 0); }
};

class SendJournalCases : public SendJournalTest,
                         public ::testing::WithParamInterface<JournalSendCase> {};

TEST_P(SendJournalCases, TheRowTellsHowTheSendEnded) {
    const JournalSendCase& c = GetParam();
    StartService(c.config);
    FakeWindow& w = OpenWindow();
    w.closeAfterStatusReply = c.closeAfterStatusReply;
    // No message to the user is expected in any of these cases.
    EXPECT_TRUE(send().empty());

    const auto sends = rows();
    ASSERT_EQ(sends.size(), 1u);
    const SentFax& row = sends[0];
    EXPECT_EQ(row.state, c.state);
    EXPECT_EQ(row.title, u"Angebot 7.pdf");
    // These values are the same in every case, so only how the send ended changes the row.
    EXPECT_EQ(row.pages, 3);
    EXPECT_EQ(row.attempts, 2);
    EXPECT_EQ(row.sid, u"LUMI TEST");
    EXPECT_TRUE(row.transitionReport);
    EXPECT_TRUE(row.transitionReportAttach);
    EXPECT_EQ(row.login, u"tester@example.test");
    EXPECT_EQ(row.faxId, c.faxId);
    // The row's errorText is "#<code> " plus the language string, or the given text alone. Code
    // 110 adds string 86. Code 105 has fixed text, so its case expects "#105 105", matching the
    // result-message table.
    EXPECT_EQ(row.errorText, c.errorString ? c.errorText + Lang(c.errorString) : c.errorText);
    EXPECT_GT(row.started, 0);
    EXPECT_GE(row.ended, row.started);
    ASSERT_EQ(row.recipients.size(), 3u);
    // The name the contact book had for the number, though written otherwise there.
    EXPECT_EQ(row.recipients[1].contactName, u"Müller GmbH");
    EXPECT_EQ(row.recipients[0].contactName, u"");
    for (std::size_t i = 0; i < 3; ++i) {
        const SentRecipient& r = row.recipients[i];
        EXPECT_EQ(r.number, session_.numbers[i].str()) << i;
        // Cases with no recipient rows never got a status reply: the status code is -1 and the
        // time last checked is 0.
        if (c.recipients.empty()) {
            EXPECT_EQ(r.statusCode, -1) << i; // never read
            EXPECT_EQ(r.lastChecked, 0) << i;
            continue;
        }
        // The number stays as the send wrote it, even when the service's reply wrote it otherwise.
        EXPECT_EQ(r.number, c.recipients[i].number) << i;
        EXPECT_EQ(r.serviceStatus, c.recipients[i].serviceStatus) << i;
        EXPECT_EQ(r.final, c.recipients[i].final) << i;
        EXPECT_EQ(r.statusText, FaxStatusText(table_, c.recipients[i].serviceStatus)) << i;
        EXPECT_GT(r.lastChecked, 0) << i;
    }
}

// The test service's setup whose first status reply names the recipients and statuses given
// (later replies deliver to all).
std::string FirstStatusReply(const std::vector<std::pair<std::string, std::string>>& entries) {
    std::string body = "<API_RESULT><ERROR>0</ERROR><GET_FAX_STATUS><RESULT>0</RESULT>";
    for (const auto& [number, status] : entries) {
        body += "<FAX><FAX_ID>F1001</FAX_ID><RECIPIENT>" + number +
                "</RECIPIENT><COST>0.00</COST><STATUS>" + status + "</STATUS></FAX>";
    }
    body += "</GET_FAX_STATUS></API_RESULT>";
    // "from" and "to" of 1 limit the raw body to the first get_fax_status. The body is placed into
    // the JSON string as is, so entries must hold no double quote or backslash.
    return R"({"fax_seconds": 0, "faults": [{"action": "get_fax_status", "from": 1, "to": 1,)"
           R"( "kind": "raw", "body": ")" +
           body + R"("}]})";
}

// With fax_seconds at 600, ClosedWhilePending ends before any status arrives: the row stays Sent,
// and each recipient has an empty status that is not final. In DeliveredAfterBusyLine, the later
// delivery replaces the BU reading.
INSTANTIATE_TEST_SUITE_P(
    Ends, SendJournalCases,
    ::testing::Values(
        JournalSendCase{"DeliveredToAll",
                        R"({"fax_seconds": 0})",
                        0,
                        SendState::DeliveredToAll,
                        u"F1001",
                        u"",
                        0,
                        {{u"+15550001", u"OK", true},
                         {u"+15550002", u"OK", true},
                         {u"+15550003", u"OK", true}}},
        JournalSendCase{"PartlyDelivered",
                        R"({"fax_seconds": 0, "final_status": {"+15550002": "BU"}})",
                        // A failed recipient keeps the fax pending for the polling:
                        // the user closes the window once the statuses are in.
                        1,
                        SendState::PartlyDelivered,
                        u"F1001",
                        u"",
                        0,
                        {{u"+15550001", u"OK", true},
                         {u"+15550002", u"BU", true},
                         {u"+15550003", u"OK", true}}},
        // The service retries the busy line of +15550003 and reaches it: the delivery replaces
        // the failure of the first reading.
        JournalSendCase{
            "DeliveredAfterBusyLine",
            FirstStatusReply({{"+15550001", "OK"}, {"+15550002", "OK"}, {"+15550003", "BU"}}),
            0,
            SendState::DeliveredToAll,
            u"F1001",
            u"",
            0,
            {{u"+15550001", u"OK", true},
             {u"+15550002", u"OK", true},
             {u"+15550003", u"OK", true}}},
        // The service writes the numbers otherwise than the send did.
        JournalSendCase{
            "NumbersWrittenOtherwise",
            FirstStatusReply({{"001 555 0001", "OK"}, {"+1 555 0002", "OK"}, {"1-555-0003", "OK"}}),
            0,
            SendState::DeliveredToAll,
            u"F1001",
            u"",
            0,
            {{u"+15550001", u"OK", true},
             {u"+15550002", u"OK", true},
             {u"+15550003", u"OK", true}}},
        JournalSendCase{
            "ClosedWhilePending",
            R"({"fax_seconds": 600})",
            2,
            SendState::Sent,
            u"F1001",
            u"",
            0,
            {{u"+15550001", u"", false}, {u"+15550002", u"", false}, {u"+15550003", u"", false}}},
        JournalSendCase{"RefusedAtAuthentication",
                        R"({"faults": [{"action": "authentication", "error": 105}]})",
                        0,
                        SendState::Failed,
                        u"",
                        u"#105 105",
                        0,
                        {}},
        JournalSendCase{"RefusedUpload",
                        R"({"faults": [{"action": "transfer", "error": 110}]})",
                        0,
                        SendState::Failed,
                        u"",
                        u"#110 ",
                        86,
                        {}}),
    [](const ::testing::TestParamInfo<JournalSendCase>& info) { return info.param.name; });

// The password is sent with every request; it never reaches the journal's files.
TEST_F(SendJournalTest, ThePasswordStaysOutOfTheJournal) {
    StartService(R"({"fax_seconds": 0})");
    OpenWindow();
    send();
    ASSERT_EQ(rows().size(), 1u);
    std::string bytes;
    // The journal file and its write-ahead log, when one exists, are scanned together, since the
    // row data may sit in either.
    for (const char* suffix : {"", "-wal"}) {
        if (std::filesystem::exists(journalPath() + suffix)) {
            bytes += ReadBytes(journalPath() + suffix);
        }
    }
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(bytes.find("secret-1"), std::string::npos);
    // The login must be found, which shows the scanned bytes do hold the row data.
    EXPECT_NE(bytes.find("tester@example.test"), std::string::npos);
}

// A journal that cannot be written: the fax goes all the same, and the user is told once why
// this send is not recorded.
TEST_F(SendJournalTest, UnwritableJournalTellsOnceAndTheFaxGoes) {
    StartService(R"({"fax_seconds": 0})");
    FakeWindow& w = OpenWindow();
    // A plain file where the journal's folder should be makes opening the journal fail.
    WriteBytes(Work("not-a-folder"), "a file");
    const std::string path = Work("not-a-folder") + "/journal.sqlite3";
    const auto told = send(path);

    // The third recipient's status shows string 35, so the fax went despite the journal failing.
    EXPECT_EQ(w.text(kFirstRecipientStatus + 2), Lang(35)); // delivered
    EXPECT_EQ(session_.faxId, u"F1001");
    ASSERT_EQ(told.size(), 1u);
    // Only the part of string 260 before its %s is fixed, and the system's error text follows it.
    const std::u16string expectedStart = Lang(260).substr(0, Lang(260).find(u"%s"));
    EXPECT_EQ(told[0].substr(0, expectedStart.size()), expectedStart);
    EXPECT_NE(told[0].find(u"Not a directory"), std::u16string::npos) << Utf16ToUtf8(told[0]);
}

// A damaged journal is moved aside, the user told where it went, and the send recorded anew.
TEST_F(SendJournalTest, DamagedJournalIsMovedAsideAndTheSendRecorded) {
    StartService(R"({"fax_seconds": 0})");
    OpenWindow();
    std::filesystem::create_directories(home_->home() + "/.local/share/lumidesk");
    // 8192 bytes of 'x' take the place of the journal file, so it is not a database.
    WriteBytes(journalPath(), std::string(8192, 'x'));
    const auto told = send();

    ASSERT_EQ(told.size(), 1u);
    // The message names the journal path with ".damaged-" appended, where the old file was moved.
    EXPECT_NE(told[0].find(Utf8ToUtf16(journalPath() + ".damaged-")), std::u16string::npos)
        << Utf16ToUtf8(told[0]);
    const auto sends = rows();
    ASSERT_EQ(sends.size(), 1u);
    EXPECT_EQ(sends[0].state, SendState::DeliveredToAll);
}

} // namespace
} // namespace lumi::test

namespace lumi::test {
namespace {

std::string Sha256Sum(const std::string& path) {
    std::string out;
    // The path is quoted with single quotes for the shell. If popen fails, the output stays empty.
    if (FILE* pipe = ::popen(("sha256sum '" + path + "'").c_str(), "r")) {
        char buffer[128];
        while (std::fgets(buffer, sizeof buffer, pipe)) {
            out += buffer;
        }
        ::pclose(pipe);
    }
    // The digest is the first field of the sha256sum output. With no space found, the whole output
    // is returned.
    return out.substr(0, out.find(' '));
}

struct KeptCase {
    const char* name;
    std::string options; // lines of the settings' OPTIONS
    bool mayLink;
    bool kept;
    // Hard-linked rather than copied, so both paths share one inode.
    bool linked; // the same file as the document, not a copy
};

void PrintTo(const KeptCase& c, std::ostream* os) {
    *os << c.name;
}

class KeptDocumentCases : public SendJournalTest, public ::testing::WithParamInterface<KeptCase> {};

TEST_P(KeptDocumentCases, TheDocumentIsKeptAsSettingsSay) {
    const KeptCase& c = GetParam();
    StartService(R"({"fax_seconds": 0})");
    OpenWindow();
    ::chmod(document_.c_str(), 0600);
    EXPECT_TRUE(send({}, c.mayLink, c.options).empty());
    const auto sends = rows();
    ASSERT_EQ(sends.size(), 1u);
    const SentFax& row = sends[0];
    // The content's hash, for the duplicate check, whether or not the document is kept.
    EXPECT_EQ(row.documentHash, Sha256Sum(document_));
    EXPECT_EQ(row.documentHash.size(), 64u);
    const std::string folder = home_->home() + "/.local/share/lumidesk/sent";
    if (!c.kept) {
        EXPECT_EQ(row.keptDocument, "");
        EXPECT_FALSE(std::filesystem::exists(folder + "/" + std::to_string(row.id) + ".tif"));
        return;
    }
    // Kept documents are named by the row id under the data folder's "sent" folder, and that
    // folder's mode is 0700.
    EXPECT_EQ(row.keptDocument, folder + "/" + std::to_string(row.id) + ".tif");
    EXPECT_TRUE(ReadBytes(row.keptDocument) == ReadBytes(document_));
    struct stat kept {};
    struct stat original {};
    ASSERT_EQ(::stat(row.keptDocument.c_str(), &kept), 0);
    ASSERT_EQ(::stat(document_.c_str(), &original), 0);
    EXPECT_EQ(kept.st_mode & 07777, 0600u);
    EXPECT_EQ(kept.st_ino == original.st_ino, c.linked);
    struct stat dir {};
    ASSERT_EQ(::stat(folder.c_str(), &dir), 0);
    EXPECT_EQ(dir.st_mode & 07777, 0700u);
}

// SENT_KEEP_DAYS=0 keeps nothing, even when linking is allowed. With no OPTIONS line, the document
// is still kept.
INSTANTIATE_TEST_SUITE_P(
    Keeping, KeptDocumentCases,
    ::testing::Values(KeptCase{"CopiedByDefault", "", false, true, false},
                      KeptCase{"LinkedWhenTheProgramsOwn", "", true, true, true},
                      KeptCase{"KeptForTheDaysSet", "SENT_KEEP_DAYS=7\r\n", false, true, false},
                      KeptCase{"NoneWithZeroDays", "SENT_KEEP_DAYS=0\r\n", true, false, false}),
    [](const ::testing::TestParamInfo<KeptCase>& info) { return info.param.name; });

// A document that cannot be kept is told, and the fax goes and is recorded.
TEST_F(SendJournalTest, DocumentThatCannotBeKeptIsToldAndTheFaxGoes) {
    StartService(R"({"fax_seconds": 0})");
    OpenWindow();
    // A file at the sent folder's path means the copy cannot be made.
    sentFolder_ = Work("sent-is-a-file");
    WriteBytes(sentFolder_, "a file where the folder goes");
    const auto told = send();
    ASSERT_EQ(told.size(), 1u);
    // Only the part of string 262 before its %s is fixed, and the folder's path must follow it.
    const std::u16string start = Lang(262).substr(0, Lang(262).find(u"%s"));
    EXPECT_EQ(told[0].substr(0, start.size()), start);
    EXPECT_NE(told[0].find(Utf8ToUtf16(sentFolder_)), std::u16string::npos) << Utf16ToUtf8(told[0]);
    const auto sends = rows();
    ASSERT_EQ(sends.size(), 1u);
    EXPECT_EQ(sends[0].state, SendState::DeliveredToAll);
    // The row is still recorded as delivered, with no kept document.
    EXPECT_EQ(sends[0].keptDocument, "");
}

} // namespace
} // namespace lumi::test

namespace lumi::test {
namespace {

// An earlier send in the journal, as the duplicate check finds it.
struct EarlierSendCase {
    const char* name;
    bool sameContent;
    std::int64_t ageSeconds;
    std::u16string number; // the earlier send's recipient
    std::u16string status; // its last reading ("" never read)
    bool transferred;      // the service gave a fax id
    SendState end;         // Uploading: not ended
    int question;          // the language string asked with (0: nothing asked)
};

void PrintTo(const EarlierSendCase& c, std::ostream* os) {
    *os << c.name;
}

// Each case writes one earlier send into the journal, then asks whether the fixture's document
// would be sent again to its numbers.
class SendAgainCases : public SendJournalTest,
                       public ::testing::WithParamInterface<EarlierSendCase> {};

TEST_P(SendAgainCases, AsksOnlyWhenTheSameDocumentWentToTheNumber) {
    const EarlierSendCase& c = GetParam();
    const std::string other = Work("other_res__3.tif");
    // The same bytes plus a suffix, so this document's hash never equals the fixture document's.
    WriteBytes(other, ReadBytes(document_) + "changed");
    const std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
    auto journal = OpenSentFaxJournal(journalPath(), nullptr);

    SentFax earlier;
    earlier.started = now - c.ageSeconds;
    earlier.documentHash = DocumentHash(c.sameContent ? document_ : other).value();
    SentRecipient recipient;
    recipient.number = c.number;
    earlier.recipients = {recipient};
    // Only the steps a case needs are applied. Uploading means endSend is never called, as for a
    // send still in progress.
    const auto id = journal->beginSend(earlier);
    ASSERT_TRUE(id);
    if (c.transferred) {
        ASSERT_TRUE(journal->recordTransfer(*id, u"F77", u"0.10"));
    }
    if (!c.status.empty()) {
        ASSERT_TRUE(journal->recordStatus(
            *id, JournalRecipients(table_, {{c.number, c.status, u"0.10"}}, now), now));
    }
    if (c.end != SendState::Uploading) {
        ASSERT_TRUE(journal->endSend(*id, c.end, u"", now));
    }

    // Asks only for the same content sent to the same number less than a day ago. String 264
    // covers a delivered send, and 263 one still pending or being sent. Failed, interrupted,
    // refused, other-number, older and other-content sends ask nothing, and "+1 555 0002" still
    // matches after numbers are normalised.
    const auto question = AskBeforeSendingAgain(*journal, table_, document_, session_, now);
    if (c.question == 0) {
        EXPECT_FALSE(question) << Utf16ToUtf8(question.value_or(u""));
        return;
    }
    ASSERT_TRUE(question);
    std::tm tm{};
    const std::time_t when = static_cast<std::time_t>(now - c.ageSeconds);
    ::localtime_r(&when, &tm);
    std::tm today{};
    const std::time_t nowTime = static_cast<std::time_t>(now);
    ::localtime_r(&nowTime, &today);
    char at[32];
    // The earlier time is shown as hours and minutes when its day of the year equals today's, and
    // with the full date otherwise.
    std::strftime(at, sizeof at, tm.tm_yday == today.tm_yday ? "%H:%M" : "%Y-%m-%d %H:%M", &tm);
    // The question fills the number and the time into the language string.
    EXPECT_EQ(*question, GetLangString(table_, c.question, c.number, Utf8ToUtf16(at)));
}

INSTANTIATE_TEST_SUITE_P(
    EarlierSends, SendAgainCases,
    ::testing::Values(
        EarlierSendCase{"Delivered", true, 3600, u"+15550001", u"OK", true,
                        SendState::DeliveredToAll, 264},
        EarlierSendCase{"StillPending", true, 600, u"+15550003", u"", true, SendState::Sent, 263},
        EarlierSendCase{"PendingAfterAReading", true, 600, u"+15550002", u"SB", true,
                        SendState::Sent, 263},
        EarlierSendCase{"BeingSentNow", true, 5, u"+15550001", u"", false, SendState::Uploading,
                        263},
        EarlierSendCase{"NumberWrittenOtherwise", true, 3600, u"+1 555 0002", u"OK", true,
                        SendState::DeliveredToAll, 264},
        EarlierSendCase{"FailedThere", true, 600, u"+15550001", u"BU", true, SendState::Failed, 0},
        EarlierSendCase{"NeverReachedTheService", true, 600, u"+15550001", u"", false,
                        SendState::Interrupted, 0},
        EarlierSendCase{"RefusedUpload", true, 600, u"+15550001", u"", false, SendState::Failed, 0},
        EarlierSendCase{"AnotherNumber", true, 600, u"+15550009", u"OK", true,
                        SendState::DeliveredToAll, 0},
        EarlierSendCase{"MoreThanADayAgo", true, 25 * 3600, u"+15550001", u"OK", true,
                        SendState::DeliveredToAll, 0},
        EarlierSendCase{"OtherContent", false, 600, u"+15550001", u"OK", true,
                        SendState::DeliveredToAll, 0}),
    [](const ::testing::TestParamInfo<EarlierSendCase>& info) { return info.param.name; });

// The recipients a send is recorded with, from a numbers file as editors save it.
struct NumbersFileCase {
    const char* name;
    std::string content;
};

void PrintTo(const NumbersFileCase& c, std::ostream* os) {
    *os << c.name;
}

class NumbersFileRecipients : public ::testing::TestWithParam<NumbersFileCase> {};

TEST_P(NumbersFileRecipients, EachLineIsOneNumber) {
    // mkdtemp replaces the six X's and creates the folder, so each run writes its own file.
    char folder[] = "/tmp/lumi-numbers-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string path = std::string(folder) + "/numbers.txt";
    {
        std::FILE* file = std::fopen(path.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        // Bytes are written exactly as given, with no line-end translation.
        std::fwrite(GetParam().content.data(), 1, GetParam().content.size(), file);
        std::fclose(file);
    }
    FaxSession session;
    session.massFaxFile = Utf8ToUtf16(path);
    std::vector<std::u16string> numbers;
    // Each line is one recipient. CR line ends and a UTF-8 mark must not reach the numbers, so all
    // three files give the same two.
    for (const SentRecipient& r : RecipientsOfSend(session, {})) {
        numbers.push_back(r.number);
    }
    EXPECT_EQ(numbers, (std::vector<std::u16string>{u"+15550001", u"+15550002"}));
    std::filesystem::remove_all(folder);
}

INSTANTIATE_TEST_SUITE_P(
    Files, NumbersFileRecipients,
    ::testing::Values(NumbersFileCase{"Plain", "+15550001\n+15550002\n"},
                      NumbersFileCase{"WindowsLineEnds", "+15550001\r\n+15550002\r\n"},
                      NumbersFileCase{"ByteOrderMark", "\xEF\xBB\xBF+15550001\r\n+15550002\r\n"}),
    [](const ::testing::TestParamInfo<NumbersFileCase>& info) { return info.param.name; });

} // namespace
} // namespace lumi::test
