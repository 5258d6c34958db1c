// The send from start to end against the test service: authentication, upload, polling, and what
// the sending-status window is told on the way.

#include "core/mass_fax_numbers.h"
#include "platform/file_io.h"
#include "platform/unicode.h"
#include "service/connection_check.h"
#include "service/fax_action.h"
#include "service/pauser.h"
#include "service/reply_file.h"
#include "service/result_messages.h"
#include "service/send_worker.h"
#include "service_fixture.h"

#include <algorithm>
#include <chrono>
#include <future>
#include <memory>
#include <thread>

namespace lumi::test {
namespace {

using namespace status_control;

std::vector<std::string> Actions(const TestServiceProcess& service) {
    std::vector<std::string> actions;
    for (const auto& name : service.captureNames()) {
        actions.push_back(name.substr(5, name.size() - 10)); // "0001-<action>.http"
    }
    return actions;
}

int Count(const std::vector<std::string>& v, const std::string& what) {
    return static_cast<int>(std::count(v.begin(), v.end(), what));
}

using SendTest = ServiceTest;

TEST_F(SendTest, ThreeNumbersFromStartToOk) {
    StartService(R"({"fax_seconds": 0, "price_per_page": 0.10})");
    FakeWindow& w = OpenWindow();
    EXPECT_EQ(SendWorker(&context_, env_), 0);

    EXPECT_EQ(Actions(*service_),
              (std::vector<std::string>{"authentication", "transfer", "get_fax_status"}));
    EXPECT_EQ(w.text(kValidationRow), Lang(35));
    EXPECT_EQ(w.text(kTransferRow), Lang(35));
    EXPECT_EQ(w.text(kFaxIdRow), u"F1001");
    EXPECT_EQ(w.text(kPagesRow), u"9"); // three pages to three numbers
    EXPECT_EQ(w.text(kPrebillingRow), u"0.90");
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(w.text(kFirstRecipient + i), session_.numbers[static_cast<std::size_t>(i)].str());
        EXPECT_EQ(w.text(kFirstRecipientStatus + i), Lang(35));
    }
    EXPECT_EQ(w.text(kTotalCost), u"0.90");
    EXPECT_EQ(w.text(kStatusLine), u""); // emptied once nothing is pending
    EXPECT_EQ(w.animationChanges, (std::vector<bool>{true, false}));
    EXPECT_GE(w.closeEnabled, 1);
    EXPECT_EQ(w.ended, 1); // CLOSE_WND: the worker ends the window itself

    // Upload progress: one step per KiB block of the document, the bar hidden afterwards.
    const auto size = ReadBytes(document_).size();
    EXPECT_EQ(w.rangeMaximum, size / 1024);
    EXPECT_EQ(w.steps, static_cast<int>((size + 1023) / 1024));
    // Hidden for authentication, shown for the upload, hidden after it, shown for the waiting.
    EXPECT_EQ(w.barChanges, (std::vector<bool>{false, true, false, true}));

    EXPECT_EQ(session_.errorCode, 0);
    EXPECT_EQ(session_.faxId, u"F1001");
    EXPECT_EQ(session_.prebilling, u"0.90");
    // One second after authentication and transfer, the timeout after the query, then the wait of
    // forty tenths of a second before the window closes by itself.
    ASSERT_EQ(pauser_.pauses.size(), 43u);
    EXPECT_EQ(std::vector<int>(pauser_.pauses.begin(), pauser_.pauses.begin() + 3),
              (std::vector<int>{1000, 1000, 1000}));
    EXPECT_EQ(std::count(pauser_.pauses.begin(), pauser_.pauses.end(), 100), 40);
    // The service received the whole document.
    EXPECT_NE(ReadBytes(service_->statePath()).find("\"document_bytes\": " + std::to_string(size)),
              std::string::npos);
}

TEST_F(SendTest, CloseDuringPollingEndsTheWorker) {
    StartService(R"({"fax_seconds": 600})");
    FakeWindow& w = OpenWindow();
    w.closeAfterStatusReply = 3;
    SendWorker(&context_, env_);
    EXPECT_EQ(Count(Actions(*service_), "get_fax_status"), 3);
    EXPECT_EQ(session_.errorCode, -1); // still pending
    EXPECT_EQ(w.text(kFirstRecipientStatus), Lang(37));
    EXPECT_TRUE(w.animating);
    EXPECT_FALSE(w.ended.has_value()); // closed by the user, not by the worker
}

struct DoublingCase {
    int timeout;
    std::vector<int> statusPauses; // the pause after each of the four queries
};

// Names the case in test listings.
void PrintTo(const DoublingCase& c, std::ostream* os) {
    *os << c.timeout;
}

class PauseDoublingTest : public ServiceTest, public ::testing::WithParamInterface<DoublingCase> {};

TEST_P(PauseDoublingTest, Error301DoublesThePauseUpToTheCap) {
    StartService(R"({"fax_seconds": 0,
                     "faults": [{"action": "get_fax_status", "error": 301, "from": 1, "to": 3}]})");
    session_.timeout = GetParam().timeout;
    FakeWindow& w = OpenWindow();
    SendWorker(&context_, env_);
    EXPECT_EQ(Count(Actions(*service_), "get_fax_status"), 4);
    // auth, transfer, then query / retry pairs
    const std::vector<int> expected = {1000,
                                       1000,
                                       GetParam().statusPauses[0],
                                       1000,
                                       GetParam().statusPauses[1],
                                       1000,
                                       GetParam().statusPauses[2],
                                       1000,
                                       GetParam().statusPauses[3]};
    ASSERT_GE(pauser_.pauses.size(), expected.size());
    EXPECT_EQ(std::vector<int>(pauser_.pauses.begin(), pauser_.pauses.begin() + 9), expected);
    EXPECT_EQ(session_.timeout, GetParam().statusPauses[3]);
    EXPECT_EQ(w.text(kValidationRow), Lang(35)); // 301 is never shown
    EXPECT_EQ(w.text(kFirstRecipientStatus), Lang(35));
}

INSTANTIATE_TEST_SUITE_P(Timeouts, PauseDoublingTest,
                         ::testing::Values(DoublingCase{1000, {2000, 4000, 8000, 8000}},
                                           DoublingCase{100000, {200000, 300000, 300000, 300000}},
                                           DoublingCase{400000, {400000, 400000, 400000, 400000}}));

TEST_F(SendTest, Error105DuringAuthenticationShowsTheCodeAndEndsTheSend) {
    StartService(R"({"faults": [{"action": "authentication", "error": 105}]})");
    FakeWindow& w = OpenWindow();
    SendWorker(&context_, env_);
    EXPECT_EQ(w.text(kValidationRow), u"#105 105");
    EXPECT_EQ(Actions(*service_), std::vector<std::string>{"authentication"});
    EXPECT_EQ(w.credentialAsks, 0);
    EXPECT_EQ(w.ended, 1);
}

TEST_F(SendTest, ServiceErrorDuringPollingIsShownAndPollingGoesOn) {
    StartService(R"({"fax_seconds": 0,
                     "faults": [{"action": "get_fax_status", "error": 110, "from": 1, "to": 1}]})");
    FakeWindow& w = OpenWindow();
    SendWorker(&context_, env_);
    EXPECT_EQ(Count(Actions(*service_), "get_fax_status"), 2);
    EXPECT_EQ(w.text(kValidationRow), u"#110 " + Lang(86));
    EXPECT_EQ(w.text(kFirstRecipientStatus), Lang(35));
}

TEST_F(SendTest, AnotherFaxIdEndsThePolling) {
    StartService(R"({"fax_seconds": 600,
                     "faults": [{"action": "get_fax_status", "kind": "fax_id", "value": "F9999"}]})");
    FakeWindow& w = OpenWindow();
    SendWorker(&context_, env_);
    EXPECT_EQ(Count(Actions(*service_), "get_fax_status"), 1);
    EXPECT_EQ(session_.errorCode, 0);
    EXPECT_EQ(w.text(kFirstRecipient), u""); // no row, no cost line written
    EXPECT_EQ(w.controls.count(kTotalCost), 0u);
    EXPECT_EQ(w.text(kStatusLine), Lang(53));
    EXPECT_EQ(w.animationChanges, (std::vector<bool>{true, false}));
}

struct OrderCase {
    const char* name;
    std::vector<std::string> finals; // final status of each recipient in order
    int statusQueries;               // 3: polling went on until the window closed
};

// Names the case in test listings.
void PrintTo(const OrderCase& c, std::ostream* os) {
    *os << c.name;
}

class StatusOrderTest : public ServiceTest, public ::testing::WithParamInterface<OrderCase> {};

TEST_P(StatusOrderTest, TheLastEntryThatIsNot51Decides) {
    const auto& finals = GetParam().finals;
    std::string map;
    for (std::size_t i = 0; i < finals.size(); ++i) {
        map += (i ? "," : "") + std::string("\"+1555000") + std::to_string(i + 1) + "\": \"" +
               finals[i] + "\"";
    }
    StartService(R"({"fax_seconds": 0, "final_status": {)" + map + "}}");
    session_.numbers[0] = u"+15550001";
    session_.numbers[1] = finals.size() > 1 ? u"+15550002" : u"";
    session_.numbers[2] = u"";
    FakeWindow& w = OpenWindow();
    w.closeAfterStatusReply = 3;
    SendWorker(&context_, env_);
    EXPECT_EQ(Count(Actions(*service_), "get_fax_status"), GetParam().statusQueries);
}

INSTANTIATE_TEST_SUITE_P(Statuses, StatusOrderTest,
                         ::testing::Values(OrderCase{"BU_then_OK_ends", {"BU", "OK"}, 1},
                                           OrderCase{"OK_then_BU_goes_on", {"OK", "BU"}, 3},
                                           OrderCase{"OK_then_51_ends", {"OK", "51"}, 1},
                                           OrderCase{"51_alone_ends", {"51"}, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

struct FourCase {
    const char* fourth;
    int statusQueries;
    const char16_t* totalCost;
};

// Names the case in test listings.
void PrintTo(const FourCase& c, std::ostream* os) {
    *os << c.fourth;
}

class FourRecipientsTest : public ServiceTest, public ::testing::WithParamInterface<FourCase> {};

TEST_P(FourRecipientsTest, ThreeRowsTheSumOfFourAndTheFourthDecides) {
    StartService(std::string(R"({"fax_seconds": 0, "final_status": {"+15550003": ")") +
                 GetParam().fourth + "\"}}");
    // The service takes several numbers separated by commas in one field.
    session_.numbers[0] = u"+15550001,+15550004";
    FakeWindow& w = OpenWindow();
    w.closeAfterStatusReply = 2;
    SendWorker(&context_, env_);
    EXPECT_EQ(Count(Actions(*service_), "get_fax_status"), GetParam().statusQueries);
    EXPECT_EQ(w.text(kFirstRecipient), u"+15550001");
    EXPECT_EQ(w.text(kFirstRecipient + 1), u"+15550004");
    EXPECT_EQ(w.text(kFirstRecipient + 2), u"+15550002");
    EXPECT_EQ(w.text(kTotalCost), GetParam().totalCost);
}

INSTANTIATE_TEST_SUITE_P(Fourth, FourRecipientsTest,
                         ::testing::Values(FourCase{"OK", 1, u"1.20"}, FourCase{"BU", 2, u"0.90"}));

TEST_F(SendTest, NumbersFileShowsOneRowForTheList) {
    StartService(R"({"fax_seconds": 0})");
    const std::string list = Work("mass_fax.txt");
    WriteFileAtomically(list, "+15550031\n+15550032\n+15550033\n+15550034\n");
    session_.massFaxFile = Utf8ToUtf16(list);
    session_.numbers = {};
    FakeWindow& w = OpenWindow();
    SendWorker(&context_, env_);
    EXPECT_EQ(session_.errorCode, 0);
    EXPECT_EQ(w.text(kFirstRecipient), Lang(117));
    EXPECT_EQ(w.text(kFirstRecipientStatus), Lang(37));
    EXPECT_EQ(w.controls.count(kFirstRecipient + 1), 0u);
    EXPECT_EQ(w.controls.count(kFirstRecipientStatus + 1), 0u);
    EXPECT_EQ(w.text(kTotalCost), u"1.20");
    EXPECT_EQ(w.text(kPagesRow), u"12"); // three pages to each of the four numbers of the list
}

TEST_F(SendTest, EmptyReplyToTheTransfer) {
    StartService(R"({"faults": [{"action": "transfer", "kind": "empty"}]})");
    FakeWindow& w = OpenWindow();
    SendWorker(&context_, env_);
    // An empty answer says nothing: no transfer row, no refused credentials, its own message.
    EXPECT_EQ(w.controls.count(kTransferRow), 0u);
    EXPECT_EQ(w.text(kValidationRow), Lang(140));
    EXPECT_EQ(session_.errorCode, kUnreadableReply);
    EXPECT_EQ(w.credentialAsks, 0);
    EXPECT_EQ(Actions(*service_), (std::vector<std::string>{"authentication", "transfer"}));
    EXPECT_EQ(ResultXml(), "");
}

TEST_F(SendTest, MissingDocumentSendsNothing) {
    StartService();
    session_.documentPath = Utf8ToUtf16(Work("gone_res__2.tif"));
    session_.errorCode = 55;
    const FaxActionResult result = RunFaxAction(env_, session_, FaxAction::Transfer);
    EXPECT_FALSE(result.succeeded);
    EXPECT_TRUE(service_->captureNames().empty());
    EXPECT_EQ(session_.errorCode, 55);
    EXPECT_EQ(pauser_.pauses, std::vector<int>{1000});
}

TEST_F(SendTest, DocumentThatCannotBeOpenedSendsNothingAndStoresAnEmptyReply) {
    StartService();
    WriteFileAtomically(*ResultFilePath(), "<API_RESULT><ERROR>0</ERROR></API_RESULT>");
    session_.documentPath = u""; // not "missing", so the upload is tried and cannot open it
    session_.errorCode = 55;
    const FaxActionResult result = RunFaxAction(env_, session_, FaxAction::Transfer);
    EXPECT_FALSE(result.succeeded);
    EXPECT_EQ(result.networkError, TransportError::Failed);
    EXPECT_TRUE(service_->captureNames().empty());
    EXPECT_TRUE(FileExists(*ResultFilePath()));
    EXPECT_EQ(ResultXml(), "");
    EXPECT_EQ(session_.errorCode, 55); // no reply came, so none was read
}

// The document went away while the main window was open: the send ends saying so, nothing is
// uploaded, and the window can be closed as after any failed send.
TEST_F(SendTest, VanishedDocumentEndsTheSendWithItsMessage) {
    StartService(R"({"fax_seconds": 0})");
    const std::string gone = Work("gone_res__2.tif");
    session_.documentPath = Utf8ToUtf16(gone);
    FakeWindow& w = OpenWindow();
    SendWorker(&context_, env_);
    EXPECT_EQ(Actions(*service_), std::vector<std::string>{"authentication"});
    EXPECT_EQ(w.text(kStatusLine), GetLangString(table_, 207, Utf8ToUtf16(gone)));
    EXPECT_EQ(w.text(kTransferRow), Lang(36));
    ASSERT_FALSE(w.barChanges.empty());
    EXPECT_FALSE(w.barChanges.back()); // no upload bar is left showing
    EXPECT_GE(w.closeEnabled, 1);
    EXPECT_EQ(session_.deliveredToAll, 0u);
    EXPECT_EQ(w.credentialAsks, 0);
}

// A numbers file as large as the mass-fax list may make goes out whole in both requests that carry
// it: the service gets well-formed requests and accepts the fax.
TEST_F(SendTest, NumbersFileAsLargeAsAllowedGoesOutWhole) {
    StartService(R"({"fax_seconds": 0})");
    std::string numbers = "+15550031\n+15550032\n";
    numbers.append(kNumbersFileLimit - numbers.size() - 1, ' ');
    numbers += '\n';
    ASSERT_EQ(numbers.size(), kNumbersFileLimit);
    const std::string list = Work("mass_fax.txt");
    WriteFileAtomically(list, numbers);
    session_.massFaxFile = Utf8ToUtf16(list);
    session_.numbers = {};
    FakeWindow& w = OpenWindow();
    SendWorker(&context_, env_);
    EXPECT_EQ(Actions(*service_),
              (std::vector<std::string>{"authentication", "transfer", "get_fax_status"}));
    const std::vector<std::string> requests = service_->captures();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_NE(requests[0].find(numbers), std::string::npos);
    EXPECT_NE(requests[1].find(numbers), std::string::npos);
    EXPECT_EQ(w.text(kValidationRow), Lang(35));
    EXPECT_EQ(w.text(kFaxIdRow), u"F1001");
    EXPECT_EQ(session_.errorCode, 0);
}

// The service takes long to answer a transfer it has received whole. The no-data limit does not
// apply then: the reply is waited for much longer, and the status line says so. When even that
// wait ends without a reply, the user learns that the service may have the fax.
struct SlowTransferCase {
    const char* name;
    int holdMilliseconds;
    long replySeconds;
    bool answered;
};

void PrintTo(const SlowTransferCase& c, std::ostream* os) {
    *os << c.name;
}

class SlowTransferReplyTest : public ServiceTest,
                              public ::testing::WithParamInterface<SlowTransferCase> {};

TEST_P(SlowTransferReplyTest, TheReplyIsWaitedForAfterTheLastByte) {
    const SlowTransferCase& c = GetParam();
    StartService(R"({"fax_seconds": 0, "faults": [{"action": "transfer", "kind": "slow",
                                                   "milliseconds": )" +
                 std::to_string(c.holdMilliseconds) + "}]}");
    env_.limits.stallSeconds = 1;
    env_.limits.transferReplySeconds = c.replySeconds;
    FakeWindow& w = OpenWindow();
    SendWorker(&context_, env_);
    EXPECT_NE(std::find(w.statusLines.begin(), w.statusLines.end(), Lang(220)),
              w.statusLines.end());
    EXPECT_EQ(w.uploadingChanges, (std::vector<bool>{true, false}));
    EXPECT_EQ(w.credentialAsks, 0);
    if (c.answered) {
        EXPECT_EQ(w.text(kFaxIdRow), u"F1001");
        EXPECT_EQ(session_.faxId, u"F1001");
        EXPECT_EQ(Actions(*service_),
                  (std::vector<std::string>{"authentication", "transfer", "get_fax_status"}));
        EXPECT_EQ(w.text(kStatusLine), u"");
        EXPECT_EQ(session_.deliveredToAll, 1u);
    } else {
        EXPECT_EQ(w.text(kStatusLine), Lang(137) + u" " + Lang(221));
        EXPECT_EQ(w.text(kFaxIdRow), u"");
        // Not sent again: the service may have it.
        EXPECT_EQ(Actions(*service_), (std::vector<std::string>{"authentication", "transfer"}));
        EXPECT_EQ(session_.deliveredToAll, 0u);
    }
}

TEST_P(SlowTransferReplyTest, ActionTellsWhetherTheServiceMayHaveTheFax) {
    const SlowTransferCase& c = GetParam();
    StartService(R"({"faults": [{"action": "transfer", "kind": "slow", "milliseconds": )" +
                 std::to_string(c.holdMilliseconds) + "}]}");
    env_.limits.stallSeconds = 1;
    env_.limits.transferReplySeconds = c.replySeconds;
    const FaxActionResult result = RunFaxAction(env_, session_, FaxAction::Transfer);
    EXPECT_EQ(result.succeeded, c.answered);
    EXPECT_EQ(result.mayHaveReachedService, !c.answered);
    EXPECT_EQ(result.networkError, c.answered ? TransportError::None : TransportError::NoAnswer);
}

INSTANTIATE_TEST_SUITE_P(
    Holds, SlowTransferReplyTest,
    ::testing::Values(SlowTransferCase{"beyond_the_stall_limit", 3000, 8, true},
                      SlowTransferCase{"beyond_the_reply_wait", 6000, 2, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SendTest, RefusedCredentialsAreAskedForAgain) {
    StartService(R"({"fax_seconds": 0})");
    session_.userPassword = u"wrong";
    FakeWindow& w = OpenWindow();
    w.credentials = {{u"tester@example.test", u"secret-1"}};
    SendWorker(&context_, env_);
    EXPECT_EQ(w.credentialAsks, 1);
    EXPECT_EQ(Actions(*service_), (std::vector<std::string>{"authentication", "authentication",
                                                            "transfer", "get_fax_status"}));
    EXPECT_EQ(session_.errorCode, 0);
}

TEST_F(SendTest, MissingCredentialsCancelledClosesTheWindowBeforeAnyRequest) {
    StartService();
    session_.userPassword = u"";
    FakeWindow& w = OpenWindow();
    SendWorker(&context_, env_);
    EXPECT_EQ(w.credentialAsks, 1);
    EXPECT_EQ(w.ended, 1);
    EXPECT_TRUE(service_->captureNames().empty());
}

TEST_F(SendTest, ServiceDownStartsOverAfterACountdownWhileTheWindowIsOpen) {
    session_.serverName = Utf8ToUtf16("127.0.0.1:" + std::to_string(ClosedLoopbackPort()));
    FakeWindow& w = OpenWindow();
    // One second after each attempt, then the countdown: five seconds, then ten.
    pauser_.onPause = [this](std::size_t count) {
        if (count == 1 + 5 + 1 + 3) {
            session_.statusWindowOpen.store(0); // the user closes the window
        }
    };
    SendWorker(&context_, env_);
    EXPECT_EQ(pauser_.pauses, (std::vector<int>(10, 1000)));
    const std::u16string cause = GetLangString(table_, 130, Lang(132));
    std::vector<std::u16string> expected = {cause};
    for (int left = 5; left >= 1; --left) {
        expected.push_back(cause + u" " + RetryCountdownText(table_, left));
    }
    expected.push_back(cause);
    expected.push_back(cause);
    for (int left = 10; left >= 8; --left) {
        expected.push_back(cause + u" " + RetryCountdownText(table_, left));
    }
    EXPECT_EQ(w.statusLines, expected);
    EXPECT_EQ(w.text(kValidationRow), u""); // no reply said anything about validation
    EXPECT_EQ(w.credentialAsks, 0);         // nobody refused the credentials
    EXPECT_GE(w.closeEnabled, 2);
    EXPECT_FALSE(w.ended.has_value());
}

// A send whose request got no reply: the status line names the cause, no row reads as a success,
// nobody is asked for credentials; only a service that was never reached is tried again.
enum class Fault { NothingListens, NameUnknown, SystemAuthorities, OtherAuthority, Stalls, Drops };

struct NoReplyCase {
    const char* name;
    Fault fault;
    int message;      // language string of the status line
    int cause;        // language string put into it; 0: none
    bool retried;     // counts down to another attempt
    int requestsSeen; // requests that reached the service
};

void PrintTo(const NoReplyCase& c, std::ostream* os) {
    *os << c.name;
}

class NoReplyTest : public ServiceTest, public ::testing::WithParamInterface<NoReplyCase> {};

TEST_P(NoReplyTest, TheCauseIsShownAndNothingReadsAsSuccess) {
    const NoReplyCase& c = GetParam();
    switch (c.fault) {
    case Fault::Stalls:
        StartService(R"({"faults": [{"action": "authentication", "kind": "slow",
                                     "milliseconds": 8000}]})");
        env_.limits.stallSeconds = 1;
        break;
    case Fault::Drops:
        StartService(R"({"faults": [{"action": "authentication", "kind": "drop"}]})");
        break;
    default:
        StartService();
    }
    std::unique_ptr<TestServiceProcess> other;
    switch (c.fault) {
    case Fault::NothingListens:
        session_.serverName = Utf8ToUtf16("127.0.0.1:" + std::to_string(ClosedLoopbackPort()));
        break;
    case Fault::NameUnknown:
        session_.serverName = u"lumidesk-service.invalid"; // a name that never resolves
        break;
    case Fault::SystemAuthorities:
        session_.caFile = u"";
        break;
    case Fault::OtherAuthority:
        other = std::make_unique<TestServiceProcess>(Work("other"), DefaultState());
        ASSERT_TRUE(other->running());
        session_.caFile = Utf8ToUtf16(other->caFile());
        break;
    default:
        break;
    }
    FakeWindow& w = OpenWindow();
    if (c.retried) {
        pauser_.onPause = [this](std::size_t count) {
            if (count == 3) {
                session_.statusWindowOpen.store(0); // during the countdown
            }
        };
    }
    SendWorker(&context_, env_);

    const std::u16string text = GetLangString(table_, c.message, Lang(c.cause));
    ASSERT_FALSE(w.statusLines.empty());
    EXPECT_EQ(w.statusLines.front(), text);
    EXPECT_EQ(w.text(kValidationRow), u"");
    EXPECT_EQ(w.text(kTransferRow), u"");
    EXPECT_EQ(w.credentialAsks, 0);
    EXPECT_EQ(static_cast<int>(service_->captureNames().size()), c.requestsSeen);
    if (c.retried) {
        EXPECT_EQ(w.text(kStatusLine), text + u" " + RetryCountdownText(table_, 4));
        EXPECT_FALSE(w.ended.has_value()); // closed by the user
    } else {
        EXPECT_EQ(w.text(kStatusLine), text);
        EXPECT_EQ(w.ended, 1); // the send ended; CLOSE_WND closed the window
    }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, NoReplyTest,
    ::testing::Values(NoReplyCase{"nothing_listens", Fault::NothingListens, 130, 132, true, 0},
                      NoReplyCase{"name_unknown", Fault::NameUnknown, 130, 131, true, 0},
                      NoReplyCase{"system_authorities", Fault::SystemAuthorities, 134, 0, false, 0},
                      NoReplyCase{"other_authority", Fault::OtherAuthority, 134, 0, false, 0},
                      NoReplyCase{"stalls", Fault::Stalls, 137, 0, false, 1},
                      NoReplyCase{"drops", Fault::Drops, 135, 0, false, 1}),
    [](const auto& info) { return std::string(info.param.name); });

struct CloseCase {
    const char* name;
    std::string config;
    std::vector<int> pauses; // every pause of the send; the window closes during the last one
};

void PrintTo(const CloseCase& c, std::ostream* os) {
    *os << c.name;
}

class CloseDuringPauseTest : public ServiceTest, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(CloseDuringPauseTest, NoFurtherRequestNorPause) {
    const CloseCase& c = GetParam();
    StartService(c.config);
    session_.timeout = 7000;
    OpenWindow();
    pauser_.onPause = [this, &c](std::size_t count) {
        if (count == c.pauses.size()) {
            session_.statusWindowOpen.store(0);
        }
    };
    SendWorker(&context_, env_);
    EXPECT_EQ(pauser_.pauses, c.pauses);
    EXPECT_EQ(Count(Actions(*service_), "get_fax_status"), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Pauses, CloseDuringPauseTest,
    ::testing::Values(
        // auth, transfer, the status pause, then the second between two queries
        CloseCase{"retry_pause", R"({"fax_seconds": 600})", {1000, 1000, 7000, 1000}},
        // the doubled status pause after "query less often"
        CloseCase{"status_pause_after_301",
                  R"({"fax_seconds": 600,
                      "faults": [{"action": "get_fax_status", "error": 301}]})",
                  {1000, 1000, 14000}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SendTest, ClosingTheWindowAbandonsARequestInFlight) {
    StartService(
        R"({"faults": [{"action": "authentication", "kind": "slow", "milliseconds": 60000}]})");
    env_.limits = TransportLimits{100, 100};
    FakeWindow& w = OpenWindow();
    session_.errorCode = 55;
    std::thread closer([this] {
        while (service_->captureNames().empty()) { // the request has reached the service
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        session_.statusWindowOpen.store(0);
    });
    const FaxActionResult result = RunFaxAction(env_, session_, FaxAction::Authenticate);
    closer.join();
    EXPECT_FALSE(result.succeeded);
    EXPECT_EQ(result.networkError, TransportError::Cancelled);
    EXPECT_EQ(session_.errorCode, 55); // no reply was read
    EXPECT_EQ(w.text(kValidationRow), u"");
    EXPECT_EQ(w.text(kStatusLine), u""); // closing is nothing to report
}

TEST_F(SendTest, UntrustedCertificateIsRefused) {
    StartService();
    TestServiceProcess other(Work("other"), DefaultState());
    ASSERT_TRUE(other.running());
    for (const std::string& ca : {std::string(), other.caFile()}) {
        session_.caFile = Utf8ToUtf16(ca); // the system's authorities, then another authority
        const FaxActionResult result = RunFaxAction(env_, session_, FaxAction::Authenticate);
        EXPECT_FALSE(result.succeeded);
        EXPECT_EQ(result.networkError, TransportError::Untrusted);
        EXPECT_FALSE(result.networkDetail.empty());
    }
    EXPECT_TRUE(service_->captureNames().empty()); // not one request reached the service
    FakeWindow& w = OpenWindow();
    SendWorker(&context_, env_);
    EXPECT_EQ(w.credentialAsks, 0);
    EXPECT_EQ(w.ended, 1);
    EXPECT_TRUE(service_->captureNames().empty());
}

TEST_F(SendTest, StalledServiceIsGivenUp) {
    StartService(
        R"({"faults": [{"action": "authentication", "kind": "slow", "milliseconds": 8000}]})");
    env_.limits.stallSeconds = 1;
    const FaxActionResult result = RunFaxAction(env_, session_, FaxAction::Authenticate);
    EXPECT_FALSE(result.succeeded);
    EXPECT_EQ(result.networkError, TransportError::NoAnswer);
    EXPECT_EQ(ResultXml(), "");
}

TEST_F(SendTest, OptionsCheckWritesNoWindow) {
    StartService();
    session_.documentPath = u"test_res_1_1.tif";
    session_.numbers[1] = u"";
    session_.numbers[2] = u"";
    const FaxActionResult result = RunFaxAction(env_, session_, FaxAction::Authenticate);
    EXPECT_TRUE(result.succeeded);
    EXPECT_EQ(session_.errorCode, 0);
    EXPECT_TRUE(session_.authenticated);
    EXPECT_TRUE(session_.validated);
}

TEST_F(SendTest, TwoInstancesSharingResultXmlEachReadTheirOwnReply) {
    StartService();
    // Two senders with buffers of their own, one with refused credentials, exchanging at the same
    // time through the one "result.xml": each must read its own reply every time.
    auto run = [this](std::u16string password, int expectedError, int* wrong) {
        FaxSession s = session_;
        s.userPassword = password;
        ExchangeBuffer buffer;
        RecordingPauser pauser;
        ServiceEnvironment env{&buffer, &table_, env_.limits, &pauser};
        for (int i = 0; i < 12; ++i) {
            RunFaxAction(env, s, FaxAction::Authenticate);
            *wrong += s.errorCode != expectedError;
        }
    };
    int wrongA = 0;
    int wrongB = 0;
    std::thread a(run, u"secret-1", 0, &wrongA);
    std::thread b(run, u"not-it", 107, &wrongB);
    a.join();
    b.join();
    EXPECT_EQ(wrongA, 0);
    EXPECT_EQ(wrongB, 0);
    EXPECT_EQ(service_->captureNames().size(), 24u);
}

TEST(PauseTest, ClosingTheWindowCutsThePauseShort) {
    // Shared with the pausing thread, which may outlive a failed test.
    struct Pause {
        SharedFlag open;
        SteadyPauser pauser;
        std::promise<void> returned;
    };
    auto pause = std::make_shared<Pause>();
    pause->open.store(1);
    std::future<void> pauseOver = pause->returned.get_future();
    std::thread worker([pause] {
        pause->pauser.pause(10 * 60 * 1000, &pause->open);
        pause->returned.set_value();
    });
    // While the window is open the pause goes on...
    EXPECT_EQ(pauseOver.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
    pause->open.store(0);
    // ...and Close ends it, far sooner than its ten minutes.
    const std::future_status afterClose = pauseOver.wait_for(std::chrono::seconds(30));
    EXPECT_EQ(afterClose, std::future_status::ready);
    if (afterClose == std::future_status::ready) {
        worker.join();
    } else {
        worker.detach(); // the test has failed; the ten minutes are not waited out
    }
}

// The connection check: what errorCode tells, and the borrowed fields put back in every case.
struct CheckCase {
    const char* name;
    const char* server; // "service", "closed" or a literal address
    const char16_t* password;
    int errorCode;
    TransportError network;
};

void PrintTo(const CheckCase& c, std::ostream* os) {
    *os << c.name;
}

class ConnectionCheckTest : public ServiceTest, public ::testing::WithParamInterface<CheckCase> {};

TEST_P(ConnectionCheckTest, ErrorCodeTellsTheOutcome) {
    const CheckCase& c = GetParam();
    StartService();
    const std::string server = c.server;
    if (server == "closed") {
        session_.serverName = Utf8ToUtf16("127.0.0.1:" + std::to_string(ClosedLoopbackPort()));
    } else if (server != "service") {
        session_.serverName = Utf8ToUtf16(server);
    }
    session_.userPassword = c.password;
    session_.errorCode = 0; // a success left from before must not be taken for this one
    const std::u16string document = session_.documentPath.str();
    const std::u16string first = session_.numbers[0].str();
    const FaxActionResult result = RunConnectionCheck(env_, session_);
    EXPECT_EQ(session_.errorCode, c.errorCode);
    EXPECT_EQ(result.networkError, c.network);
    EXPECT_EQ(session_.documentPath, document);
    EXPECT_EQ(session_.numbers[0], first);
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, ConnectionCheckTest,
    ::testing::Values(CheckCase{"accepted", "service", u"secret-1", 0, TransportError::None},
                      CheckCase{"refused", "service", u"wrong", 107, TransportError::None},
                      CheckCase{"invalid address", "bad host name:99999", u"secret-1",
                                kCheckNotSent, TransportError::Failed},
                      // Nobody refused the credentials.
                      CheckCase{"nothing listening", "closed", u"secret-1", kCheckNotSent,
                                TransportError::CannotConnect}),
    [](const auto& info) {
        std::string name = info.param.name;
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });

} // namespace
} // namespace lumi::test
