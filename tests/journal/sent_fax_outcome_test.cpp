// Which recipients a resend goes to, and the journal as CSV.
#include "journal/journal_csv.h"
#include "journal/sent_fax_outcome.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace lumi {
namespace {

// Short aliases for the SentRecipient status constants, so each case row can name a delivered,
// not-delivered or still-under-way recipient in a few characters.
constexpr int kDeliveredStatus = SentRecipient::kDelivered;
constexpr int kBusy = SentRecipient::kNotDelivered;
constexpr int kPending = SentRecipient::kUnderWay;

// Builds a recipient with only the fields the resend choice reads in these cases: the number, the
// status code and whether that status is final. Every other field keeps its default.
SentRecipient R(std::u16string number, int code, bool final) {
    SentRecipient r;
    r.number = std::move(number);
    r.statusCode = code;
    r.final = final;
    return r;
}

// One resend scenario: the send's overall state, its recipients in order, and the numbers a resend
// to failed recipients must yield, listed in recipient order.
struct ResendCase {
    const char* name;
    SendState state;
    std::vector<SentRecipient> recipients;
    std::vector<std::u16string> failed; // what "resend to the failed recipients" takes
};

class ResendNumbersTest : public ::testing::TestWithParam<ResendCase> {};

// Checks both modes of ResendNumbers on the same send. With false the result must be exactly the
// case's failed list. With true it must be every recipient's number in recipient order, whatever
// the state or the status codes.
TEST_P(ResendNumbersTest, FailedAndAll) {
    const ResendCase& c = GetParam();
    SentFax send;
    send.state = c.state;
    send.recipients = c.recipients;
    EXPECT_EQ(ResendNumbers(send, false), c.failed);
    std::vector<std::u16string> all;
    for (const SentRecipient& r : c.recipients) {
        all.push_back(r.number);
    }
    EXPECT_EQ(ResendNumbers(send, true), all);
}

// In PartlyDelivered, recipients 2 and 3 have a final not-delivered status, so both are resent and
// recipient 1 is not. DeliveredToAll resends nobody. A Failed send resends every recipient even
// though their codes are -1 and not final. The last lambda names each instance after its case.
INSTANTIATE_TEST_SUITE_P(
    Journal, ResendNumbersTest,
    ::testing::Values(ResendCase{"PartlyDelivered",
                                 SendState::PartlyDelivered,
                                 {R(u"1", kDeliveredStatus, true), R(u"2", kBusy, true),
                                  R(u"3", kBusy, true)},
                                 {u"2", u"3"}},
                      ResendCase{"DeliveredToAll",
                                 SendState::DeliveredToAll,
                                 {R(u"1", kDeliveredStatus, true), R(u"2", kDeliveredStatus, true)},
                                 {}},
                      // Still followed: a pending recipient may yet be reached.
                      ResendCase{"SentStillPending",
                                 SendState::Sent,
                                 {R(u"1", kPending, false), R(u"2", kBusy, true)},
                                 {u"2"}},
                      // Nothing more comes of a send that never got through or stopped half way.
                      ResendCase{"FailedUpload",
                                 SendState::Failed,
                                 {R(u"1", -1, false), R(u"2", -1, false)},
                                 {u"1", u"2"}},
                      ResendCase{"Interrupted",
                                 SendState::Interrupted,
                                 {R(u"1", kDeliveredStatus, true), R(u"2", kPending, false)},
                                 {u"2"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Reads the whole file in binary mode, so the CRLF line ends the CSV writer emits reach the
// comparison byte for byte.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// One CSV scenario: a single send and the exact text expected after the header, one CRLF-ended
// line per recipient.
struct CsvCase {
    const char* name;
    SentFax send;
    std::string lines; // the lines after the header
};

// Fixes the id, times, pages, state and fax id, so every expected line starts with the same send
// columns and only the title and recipients vary. ended is 400 seconds after started, which is why
// the expected ended column is six minutes forty seconds past the started one.
SentFax CsvSend(std::u16string title, std::vector<SentRecipient> recipients) {
    SentFax s;
    s.id = 12;
    s.started = 1797500000;
    s.ended = 1797500400;
    s.title = std::move(title);
    s.pages = 2;
    s.state = SendState::PartlyDelivered;
    s.faxId = u"F-9";
    s.recipients = std::move(recipients);
    return s;
}

// Each recipient is checked 300 seconds after the send started, so its last_checked column is five
// minutes past started. Its final flag is written as 1. An omitted service status leaves the
// service_status column empty.
SentRecipient Reading(std::u16string number, std::u16string name, int code, std::u16string text,
                      std::u16string cost, std::u16string service = {}) {
    SentRecipient r;
    r.serviceStatus = std::move(service);
    r.number = std::move(number);
    r.contactName = std::move(name);
    r.statusCode = code;
    r.statusText = std::move(text);
    r.cost = std::move(cost);
    r.lastChecked = 1797500300;
    r.final = true;
    return r;
}

class JournalCsvTest : public ::testing::TestWithParam<CsvCase> {};

// Writes the one send into a fresh folder and compares the whole file with the fixed header
// followed by the case's lines. The header's 16 names fix the column order that every expected
// line follows.
TEST_P(JournalCsvTest, OneLinePerRecipient) {
    const CsvCase& c = GetParam();
    char folder[] = "/tmp/lumi-csv-XXXXXX";
    // mkdtemp replaces the trailing XXXXXX in place, so folder must be a writable array, not a
    // string literal.
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string path = std::string(folder) + "/sent.csv";
    const CsvWrite written = WriteJournalCsv({c.send}, path);
    // If the write fails, the writer's cause is printed beside the failed assertion.
    ASSERT_TRUE(written.written) << written.cause;
    const std::string header = "id,started,ended,title,pages,state,fax_id,error,number,name,"
                               "status_code,service_status,status,cost,last_checked,final\r\n";
    EXPECT_EQ(ReadFile(path), header + c.lines);
    std::remove(path.c_str());
    rmdir(folder);
}

// A field holding a comma, quote or line break is wrapped in double quotes with inner quotes
// doubled, as with "Müller, Anna" and the "big" title. A title starting with '=', directly or
// after a tab or carriage return, is quoted with an apostrophe put in front of it. A send with no
// recipients still gives one line: its eight send columns and eight empty ones.
INSTANTIATE_TEST_SUITE_P(
    Journal, JournalCsvTest,
    ::testing::Values(
        CsvCase{"TwoRecipients",
                CsvSend(u"Offer",
                        {Reading(u"+4930123456", u"Müller, Anna", 0, u"Successful", u"0.12", u"OK"),
                         Reading(u"4940", u"", 1, u"Line busy", u"")}),
                "12,2026-12-17T09:33:20Z,2026-12-17T09:40:00Z,Offer,2,partly-delivered,F-9,,"
                "+4930123456,\"Müller, Anna\",0,OK,Successful,0.12,2026-12-17T09:38:20Z,1\r\n"
                "12,2026-12-17T09:33:20Z,2026-12-17T09:40:00Z,Offer,2,partly-delivered,F-9,,"
                "4940,,1,,Line busy,,2026-12-17T09:38:20Z,1\r\n"},
        CsvCase{"QuotesAndLineBreaksInTitle",
                CsvSend(u"The \"big\"\nplan", {Reading(u"1", u"", 0, u"OK", u"")}),
                "12,2026-12-17T09:33:20Z,2026-12-17T09:40:00Z,\"The \"\"big\"\"\nplan\",2,"
                "partly-delivered,F-9,,1,,0,,OK,,2026-12-17T09:38:20Z,1\r\n"},
        // A spreadsheet must not run a title as a formula.
        CsvCase{"FormulaTitle", CsvSend(u"=HYPERLINK(\"x\")", {Reading(u"1", u"", 0, u"OK", u"")}),
                "12,2026-12-17T09:33:20Z,2026-12-17T09:40:00Z,\"'=HYPERLINK(\"\"x\"\")\",2,"
                "partly-delivered,F-9,,1,,0,,OK,,2026-12-17T09:38:20Z,1\r\n"},
        // Spreadsheets skip a leading tab or carriage return before they look for a formula.
        CsvCase{"FormulaTitleAfterTab", CsvSend(u"\t=1+2", {Reading(u"1", u"", 0, u"OK", u"")}),
                "12,2026-12-17T09:33:20Z,2026-12-17T09:40:00Z,\"'\t=1+2\",2,"
                "partly-delivered,F-9,,1,,0,,OK,,2026-12-17T09:38:20Z,1\r\n"},
        CsvCase{"FormulaTitleAfterCarriageReturn",
                CsvSend(u"\r=1+2", {Reading(u"1", u"", 0, u"OK", u"")}),
                "12,2026-12-17T09:33:20Z,2026-12-17T09:40:00Z,\"'\r=1+2\",2,"
                "partly-delivered,F-9,,1,,0,,OK,,2026-12-17T09:38:20Z,1\r\n"},
        CsvCase{"NoRecipients", CsvSend(u"Empty", {}),
                "12,2026-12-17T09:33:20Z,2026-12-17T09:40:00Z,Empty,2,partly-delivered,F-9,,,,,,"
                ",,,\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// The send list is empty, so only the unreachable folder can make the write fail. The result must
// say it failed and carry a non-empty cause.
TEST(JournalCsv, UnwritableFolderSaysWhy) {
    const CsvWrite written = WriteJournalCsv({}, "/nonexistent-folder/sent.csv");
    EXPECT_FALSE(written.written);
    EXPECT_FALSE(written.cause.empty());
}

} // namespace
} // namespace lumi
