/*
 * Unit tests for building multipart form fields, ANSI text conversion, page counts taken from file
 * names, result-code and fax-status texts, service endpoint URLs and the file lock. Most cases are
 * table-driven gtest parameterised suites. Each case type has a PrintTo, so the listing shows a
 * name, code or status instead of raw bytes. The message and status suites run on ServiceTest and
 * compare against Lang strings from its table_, so the expected text comes from the loaded
 * language file.
 */
#include "core/page_count.h"
#include "platform/file_lock.h"
#include "platform/unicode.h"
#include "service/form_body.h"
#include "service/result_messages.h"
#include "service/service_endpoint.h"
#include "service_fixture.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace lumi::test {
namespace {

// AppendFormField takes a cap of 771 UTF-16 units for the whole body. A part is appended whole or
// not at all. An empty name or empty value adds nothing, and so does a part whose framing would
// carry the body past the cap.
TEST(AppendFormFieldTest, EmptyValueOrNoRoomAddsNothing) {
    std::u16string body;
    AppendFormField(body, 771, u"action", u"get_user_preferences");
    // One part is a boundary line, a Content-Disposition header naming the field, a blank line,
    // the value and a closing CRLF.
    EXPECT_EQ(body, u"----AaB03x\r\nContent-Disposition: form-data; name=\"action\"\r\n\r\n"
                    u"get_user_preferences\r\n");
    // Every call after this must leave the body exactly as it is here.
    const std::u16string before = body;
    AppendFormField(body, 771, u"password", u"");
    EXPECT_EQ(body, before);
    AppendFormField(body, 771, u"", u"value");
    EXPECT_EQ(body, before);
    // Name and value exactly filling the room left: nothing.
    const std::size_t room = 771 - body.size();
    // Name 'n' (1 unit) plus room - 1 units of value adds up to exactly room.
    AppendFormField(body, 771, u"n", std::u16string(room - 1, u'x'));
    EXPECT_EQ(body, before);
    // One less fits the rule, but the part's framing would not: still nothing, never half a part.
    AppendFormField(body, 771, u"n", std::u16string(room - 2, u'x'));
    EXPECT_EQ(body, before);
}

// ASCII passes through unchanged, and the result is capped: 2000 digits come back as 1023 chars.
TEST(ToAnsiTextTest, EmptyAndBounded) {
    EXPECT_EQ(ToAnsiText(u""), "");
    EXPECT_EQ(ToAnsiText(u"+49 30 1234"), "+49 30 1234");
    EXPECT_EQ(ToAnsiText(std::u16string(2000, u'9')).size(), 1023u);
}

// One file name and the page count expected from it.
struct PageCase {
    const char16_t* name;
    int pages;
};

// Names the case in test listings.
void PrintTo(const PageCase& c, std::ostream* os) {
    *os << Utf16ToUtf8(c.name);
}

class PageCountTest : public ::testing::TestWithParam<PageCase> {};

TEST_P(PageCountTest, FromTheFileName) {
    EXPECT_EQ(PageCountFromFileName(GetParam().name), GetParam().pages);
}

// By the expected values, the count is the number after the last underscore before the path's
// first dot. "a_7.b.tif" gives 7, while "/a.b/c_5" and "/spool.d/c_5_x" give 0 because the first
// dot sits in a directory name. A name with no underscore, or an empty name, gives 0.
INSTANTIATE_TEST_SUITE_P(Names, PageCountTest,
                         ::testing::Values(PageCase{u"test_res_1_1.tif", 1},
                                           PageCase{u"/home/u/job_res__3.tif", 3},
                                           PageCase{u"nounderscore.tif", 0},
                                           PageCase{u"ends_12", 12}, PageCase{u"", 0},
                                           PageCase{u"/a.b/c_5", 0}, PageCase{u"/spool.d/c_5_x", 0},
                                           PageCase{u"a_7.b.tif", 7}));

struct MessageCase {
    int code;
    int languageString; // 0: the fixed text below
    const char16_t* fixed;
};

// Names the case in test listings.
void PrintTo(const MessageCase& c, std::ostream* os) {
    *os << c.code;
}

class ResultMessageTest : public ServiceTest, public ::testing::WithParamInterface<MessageCase> {};

TEST_P(ResultMessageTest, CodeToText) {
    const auto& c = GetParam();
    // A case with languageString 0 expects the fixed text; any other case expects that language
    // string from the fixture's table.
    EXPECT_EQ(ResultMessage(table_, c.code), c.languageString ? Lang(c.languageString) : c.fixed);
}

// Code 0 reads "OK". Codes 105, 106 and 109 come back as their own digits. Codes 117, 301 and -1
// all share string 95, which serves as the fallback for codes not listed.
INSTANTIATE_TEST_SUITE_P(
    Codes, ResultMessageTest,
    ::testing::Values(
        MessageCase{0, 0, u"OK"}, MessageCase{101, 80, nullptr}, MessageCase{104, 83, nullptr},
        MessageCase{105, 0, u"105"}, MessageCase{106, 0, u"106"}, MessageCase{107, 84, nullptr},
        MessageCase{108, 85, nullptr}, MessageCase{109, 0, u"109"}, MessageCase{110, 86, nullptr},
        MessageCase{116, 92, nullptr}, MessageCase{200, 93, nullptr}, MessageCase{201, 94, nullptr},
        MessageCase{401, 75, nullptr}, MessageCase{405, 79, nullptr}, MessageCase{117, 95, nullptr},
        MessageCase{301, 95, nullptr}, MessageCase{-1, 95, nullptr}));

struct StatusCase {
    const char16_t* status;
    int languageString;
};

// Names the case in test listings.
void PrintTo(const StatusCase& c, std::ostream* os) {
    *os << Utf16ToUtf8(c.status);
}

class FaxStatusTextTest : public ServiceTest, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(FaxStatusTextTest, StatusToText) {
    // Each two-letter status maps to its own language string. Empty maps to 37 and "OP" to 120.
    // Lowercase "ok" and "51" both fall to string 51, so matching is case-sensitive and unknown
    // statuses share 51.
    EXPECT_EQ(FaxStatusText(table_, GetParam().status), Lang(GetParam().languageString));
}

INSTANTIATE_TEST_SUITE_P(
    Statuses, FaxStatusTextTest,
    ::testing::Values(StatusCase{u"OK", 35}, StatusCase{u"", 37}, StatusCase{u"FA", 36},
                      StatusCase{u"NF", 38}, StatusCase{u"IT", 39}, StatusCase{u"CF", 40},
                      StatusCase{u"BU", 41}, StatusCase{u"CR", 42}, StatusCase{u"CE", 43},
                      StatusCase{u"NA", 44}, StatusCase{u"IN", 45}, StatusCase{u"SB", 46},
                      StatusCase{u"BA", 47}, StatusCase{u"LP", 48}, StatusCase{u"CS", 49},
                      StatusCase{u"RF", 50}, StatusCase{u"OP", 120}, StatusCase{u"ok", 51},
                      StatusCase{u"51", 51}));

struct EndpointCase {
    const char16_t* server;
    const char16_t* script;
    // A null url means MakeServiceEndpoint must return an empty result for this server and script.
    const char* url; // nullptr: refused
};

// Names the case in test listings.
void PrintTo(const EndpointCase& c, std::ostream* os) {
    *os << Utf16ToUtf8(c.server);
}

class EndpointTest : public ::testing::TestWithParam<EndpointCase> {};

TEST_P(EndpointTest, AddressFromServerAndScript) {
    // The third argument is passed empty in every case.
    const auto endpoint = MakeServiceEndpoint(GetParam().server, GetParam().script, u"");
    if (GetParam().url) {
        ASSERT_TRUE(endpoint);
        EXPECT_EQ(endpoint->url, GetParam().url);
    } else {
        EXPECT_FALSE(endpoint);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, EndpointTest,
    ::testing::Values(EndpointCase{u"api.telvane.example", u"scripts/fax_api/sendfax.php",
                                   "https://api.telvane.example/scripts/fax_api/sendfax.php"},
                      EndpointCase{u"127.0.0.1:8443", u"/x.php", "https://127.0.0.1:8443/x.php"},
                      EndpointCase{u"[::1]:8443", u"x.php", "https://[::1]:8443/x.php"},
                      EndpointCase{u"evil.example@127.0.0.1", u"x", nullptr},
                      EndpointCase{u"host/other", u"x", nullptr},
                      EndpointCase{u"host:0", u"x", nullptr},
                      EndpointCase{u"host:99999", u"x", nullptr},
                      EndpointCase{u"host:", u"x", nullptr}, EndpointCase{u"", u"x", nullptr},
                      EndpointCase{u"host", u"a b", nullptr},
                      EndpointCase{u"host", u"x#frag", nullptr}));

TEST(FileLockTest, ExcludesOtherHoldersUntilReleased) {
    TempHome home;
    const std::string path = home.root() + "/result.xml.lock";
    auto held = FileLock::Acquire(path);
    ASSERT_TRUE(held);
    // A second open gives a separate open file description; flock locks belong to the description,
    // so a dup of the held descriptor would share the lock instead of testing it.
    const int other = ::open(path.c_str(), O_RDWR);
    ASSERT_GE(other, 0);
    // LOCK_NB makes the contended lock fail at once rather than block the test.
    EXPECT_NE(::flock(other, LOCK_EX | LOCK_NB), 0);
    // Dropping the FileLock releases the lock, so the same non-blocking attempt now succeeds.
    held.reset();
    EXPECT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
    ::close(other);
}

} // namespace
} // namespace lumi::test
