// Replies that come but cannot be read, and replies in other encodings: a failed action with its
// own message, a status query asked again, values decoded as the service sent them.

#include "platform/unicode.h"
#include "service/address_book.h"
#include "service/fax_action.h"
#include "service/reply_file.h"
#include "service/result_messages.h"
#include "service/result_reader.h"
#include "service/send_worker.h"
#include "service/user_preferences.h"
#include "service_fixture.h"

#include <algorithm>

namespace lumi::test {
namespace {

using namespace status_control;

// This counts capture names that contain "-" + action + ".http"; for example, "transfer" matches
// every capture whose name ends in "-transfer.http".
int Requests(const TestServiceProcess& service, const std::string& action) {
    const auto names = service.captureNames();
    return static_cast<int>(std::count_if(names.begin(), names.end(), [&](const std::string& n) {
        return n.find("-" + action + ".http") != std::string::npos;
    }));
}

struct FaultCase {
    const char* name;
    // fault holds the fault's JSON members after "action"; Config splices them into the fault
    // object.
    std::string fault; // the fault's JSON members after "action"
};

// Names the case in test listings.
void PrintTo(const FaultCase& c, std::ostream* os) {
    *os << c.name;
}

// Config("authentication", R"("kind": "empty")") gives {"fax_seconds": 0, "faults": [{"action":
// "authentication", "to": 1, "kind": "empty"}]}.
std::string Config(const std::string& action, const std::string& fault) {
    return R"({"fax_seconds": 0, "faults": [{"action": ")" + action + R"(", "to": 1, )" + fault +
           "}]}";
}

// Each of these kinds is applied to get_fax_status replies.
const FaultCase kStatusFaults[] = {
    {"dropped", R"("kind": "drop")"},
    {"empty", R"("kind": "empty")"},
    {"html", R"("kind": "html")"},
    {"nul", R"("kind": "nul")"},
};

class StatusReplyFaultTest : public ServiceTest, public ::testing::WithParamInterface<FaultCase> {};

// The worker must ask for the status again after a faulty reply, so exactly two get_fax_status
// captures are expected, with every recipient then shown with Lang(35).
TEST_P(StatusReplyFaultTest, QueryIsAskedAgainUntilEveryRecipientIsOk) {
    StartService(Config("get_fax_status", GetParam().fault));
    FakeWindow& w = OpenWindow();
    SendWorker(&context_, env_);
    EXPECT_EQ(Requests(*service_, "get_fax_status"), 2);
    for (int i = 0; i < 3; ++i) {
        // Recipient rows and their status controls take consecutive ids from kFirstRecipient and
        // kFirstRecipientStatus.
        EXPECT_EQ(w.text(kFirstRecipient + i), session_.numbers[static_cast<std::size_t>(i)].str());
        EXPECT_EQ(w.text(kFirstRecipientStatus + i), Lang(35));
    }
    EXPECT_EQ(session_.errorCode, 0);
    EXPECT_EQ(session_.deliveredToAll, 1u);
}

// The lambda names each instance after its case, such as dropped or html.
INSTANTIATE_TEST_SUITE_P(Faults, StatusReplyFaultTest, ::testing::ValuesIn(kStatusFaults),
                         [](const auto& info) { return std::string(info.param.name); });

// unknown_encoding declares a character set that does not exist; other_document is well-formed XML
// whose root is not API_RESULT.
const FaultCase kUnreadableAnswers[] = {
    {"empty", R"("kind": "empty")"},
    {"html", R"("kind": "html")"},
    {"nul", R"("kind": "nul")"},
    {"unknown_encoding",
     R"("kind": "raw", "body": "<?xml version=\"1.0\" encoding=\"x-no-such-set\"?><API_RESULT><ERROR>0</ERROR><AUTHENTICATION><RESULT>0</RESULT></AUTHENTICATION></API_RESULT>")"},
    {"other_document",
     R"("kind": "raw", "body": "<RESULT><AUTHENTICATION><RESULT>0</RESULT></AUTHENTICATION></RESULT>")"},
};

class AuthenticationReplyFaultTest : public ServiceTest,
                                     public ::testing::WithParamInterface<FaultCase> {};

// An unreadable authentication reply must end the send at once. No credentials are asked,
// Lang(140) is shown on the validation row, no transfer is requested, and Close is enabled.
TEST_P(AuthenticationReplyFaultTest, SendEndsWithTheMessageAndAsksNoCredentials) {
    StartService(Config("authentication", GetParam().fault));
    FakeWindow& w = OpenWindow();
    SendWorker(&context_, env_);
    EXPECT_EQ(w.credentialAsks, 0);
    EXPECT_EQ(w.text(kValidationRow), Lang(140));
    // Lang(35) on any control would mean some step was reported as done, so every control is
    // checked.
    for (const auto& [id, text] : w.controls) {
        EXPECT_NE(text, Lang(35)) << "control " << id;
    }
    EXPECT_EQ(session_.errorCode, kUnreadableReply);
    EXPECT_EQ(session_.deliveredToAll, 0u);
    EXPECT_EQ(Requests(*service_, "authentication"), 1);
    EXPECT_EQ(Requests(*service_, "transfer"), 0);
    EXPECT_GE(w.closeEnabled, 1);
}

TEST_P(AuthenticationReplyFaultTest, ActionFailsAsUnreadable) {
    StartService(Config("authentication", GetParam().fault));
    // The action runs without a window, and the reply must be flagged unreadable rather than
    // treated as a network error.
    const FaxActionResult result = RunFaxAction(env_, session_, FaxAction::Authenticate);
    EXPECT_FALSE(result.succeeded);
    EXPECT_TRUE(result.unreadableReply);
    EXPECT_EQ(result.networkError, TransportError::None);
    // The message for the stored error code is the same Lang(140) text that the window shows.
    EXPECT_EQ(ResultMessage(table_, session_.errorCode), Lang(140));
}

INSTANTIATE_TEST_SUITE_P(Answers, AuthenticationReplyFaultTest,
                         ::testing::ValuesIn(kUnreadableAnswers),
                         [](const auto& info) { return std::string(info.param.name); });

using ReplyOutcomeTest = ServiceTest;

TEST_F(ReplyOutcomeTest, StatusOfAnotherFaxIsNotDeliveredToAll) {
    // The status reply names fax F9999 instead of the one sent, so the send ends without error yet
    // is not delivered to all.
    StartService(R"({"fax_seconds": 0, "faults": [{"action": "get_fax_status", "kind": "fax_id",
                                                    "value": "F9999"}]})");
    OpenWindow();
    SendWorker(&context_, env_);
    EXPECT_EQ(session_.errorCode, 0);
    EXPECT_EQ(session_.deliveredToAll, 0u);
}

struct EncodingCase {
    const char* name;
    const char* charset;
    const char* header; // UTF-8
};

// Names the case in test listings.
void PrintTo(const EncodingCase& c, std::ostream* os) {
    *os << c.name;
}

class PreferencesEncodingTest : public ServiceTest,
                                public ::testing::WithParamInterface<EncodingCase> {};

// The header comes in the service's encoding, is shown as it is, and a change of another setting
// sends it back unchanged.
TEST_P(PreferencesEncodingTest, HeaderSurvivesAChangeOfAnotherSetting) {
    // DefaultState contains "Tester & Co" in quotes, so find succeeds, and the case's header
    // replaces it.
    std::string state = DefaultState();
    const std::string old = "\"Tester & Co\"";
    state.replace(state.find(old), old.size(), std::string("\"") + GetParam().header + "\"");
    // Only the first get_user_preferences reply (to 1) is sent in the case's charset.
    StartService(R"({"faults": [{"action": "get_user_preferences", "to": 1, "kind": "encoding",
                                 "value": ")" +
                     std::string(GetParam().charset) + R"("}]})",
                 state);
    const std::u16string header = Utf8ToUtf16(GetParam().header);

    ASSERT_TRUE(GetUserPreferences(&context_, env_));
    // After GetUserPreferences the reply's bytes are in buffer_, and FromBytes decodes them by
    // their declared encoding.
    UserPreferences p = ReadUserPreferences(ReplyDocument::FromBytes(buffer_->bytes()));
    EXPECT_EQ(p.faxHeader, header);
    p.smsNumber = u"+15550177";
    // setWideText puts the body built from the changed preferences into buffer_ for
    // UpdateUserPreferences to send.
    buffer_->setWideText(SavePreferencesBody(session_, p));
    ASSERT_TRUE(UpdateUserPreferences(&context_, env_));

    ASSERT_TRUE(GetUserPreferences(&context_, env_)); // in UTF-8 now
    const UserPreferences back = ReadUserPreferences(ReplyDocument::FromBytes(buffer_->bytes()));
    EXPECT_EQ(back.faxHeader, header);
    EXPECT_EQ(back.smsNumber, u"+15550177");
}

INSTANTIATE_TEST_SUITE_P(
    Encodings, PreferencesEncodingTest,
    ::testing::Values(EncodingCase{"windows_1252", "windows-1252",
                                   "M\xc3\xbcller & S\xc3\xb6hne \xe2\x80\x93 B\xc3\xbcro"},
                      EncodingCase{"iso_8859_1", "ISO-8859-1", "M\xc3\xbcller & S\xc3\xb6hne"},
                      EncodingCase{"koi8_r", "KOI8-R",
                                   "\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82"},
                      EncodingCase{"utf16", "UTF-16", "M\xc3\xbcller \xe2\x80\x93 \xd0\x96"}),
    [](const auto& info) { return std::string(info.param.name); });

// Unlike the parameterized test, this fault has no "to" member.
TEST_F(ReplyOutcomeTest, StoredReplyInWindows1252ReadsAsSent) {
    std::string state = DefaultState();
    const std::string old = "\"Tester & Co\"";
    state.replace(state.find(old), old.size(), "\"B\xc3\xbcro \xe2\x80\x93 Nord\"");
    StartService(R"({"faults": [{"action": "get_user_preferences", "kind": "encoding",
                                 "value": "windows-1252"}]})",
                 state);
    ASSERT_TRUE(GetUserPreferences(&context_, env_));
    // The header is read from the stored reply file, not from buffer_, and must equal the text
    // written into the state above.
    EXPECT_EQ(ReadUserPreferences(*ResultFilePath()).faxHeader, u"B\u00fcro \u2013 Nord");
}

} // namespace
} // namespace lumi::test
