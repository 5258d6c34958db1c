/*
 * Tests the follow-up that asks a test fax service for the status of sends still pending in the
 * sent-fax journal, and checks what it writes back and reports. FollowUpTest builds a temporary
 * home, a language table, an exchange buffer, a pauser that never waits, the journal file and a
 * FaxFollowUp read through a ManualClock. StartService then launches the test service with the
 * given faxes and fills the account. PendingSend writes a send either from a forked child, which
 * is gone by the time the follow-up looks, or from the test process itself. Each test advances the
 * clock by hand, calls runDue and compares readings, journal rows, captured requests and nextDue
 * with what it expects.
 */
#include "followup/fax_follow_up.h"

#include "../service/test_service_process.h"
#include "../unit/temp_home.h"
#include "core/language_table.h"
#include "journal/sent_fax_journal.h"
#include "platform/unicode.h"
#include "service/exchange_buffer.h"
#include "service/pauser.h"
#include "service/result_messages.h"
#include "service/service_environment.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace lumi {
namespace {

// Seconds in a day; startedAgo is in seconds. With 7 * kDay (604800 s) the case expects no
// request, while with 6 * kDay it expects one.
constexpr std::int64_t kDay = 24 * 60 * 60;

// Clock whose time is only the field below, in milliseconds. Time moves only when a test adds to
// it, so pauses such as 2000 ms can be checked to the exact millisecond.
class ManualClock : public FollowUpClock {
public:
    // Gives back the field as it stands; nothing here advances it.
    std::int64_t nowMs() const override { return now; }
    std::int64_t now = 0;
};

// Pauses of the service client that take no time (the follow-up takes none of its own).
class NoPauser : public Pauser {
public:
    // Returns at once, whatever the duration and flag.
    void pause(int, const SharedFlag*) override {}
};

// Real wall time in milliseconds since the epoch. It seeds the manual clock and the service's
// accepted_ms, so the journal's start time and the service's acceptance time stay close to each
// other.
std::int64_t WallMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// The test service's state with the default account and the given faxes (JSON members).
std::string StateWithFaxes(const std::string& faxes) {
    // The default state must hold the text "faxes": {} exactly. std::string::replace throws
    // std::out_of_range if find gives npos.
    std::string state = test::DefaultState();
    const std::string empty = R"("faxes": {})";
    // Example: faxes = "F1001": {...} turns the member into "faxes": {"F1001": {...}}. Several
    // faxes are joined with "," by the caller, as in SlowDownEndsTheRound.
    state.replace(state.find(empty), empty.size(), R"("faxes": {)" + faxes + "}");
    return state;
}

std::string Fax(const std::string& id, const std::vector<std::string>& finals,
                bool canceled = false) {
    std::string recipients;
    for (std::size_t i = 0; i < finals.size(); ++i) {
        // Puts a comma before every recipient except the first.
        recipients += std::string(i ? "," : "") + R"({"number": "+1555000)" +
                      std::to_string(i + 1) + R"(", "final": ")" + finals[i] + R"("})";
    }
    return "\"" + id + R"(": {"owner": "tester@example.test", "pages": 2, "accepted_ms": )" +
           std::to_string(WallMs()) + R"(, "canceled": )" + (canceled ? "true" : "false") +
           R"(, "recipients": [)" + recipients + "]}";
}

// The numbers the service's faxes go to: +15550001, +15550002, ...
std::vector<std::u16string> Numbers(int count) {
    std::vector<std::u16string> numbers;
    for (int i = 1; i <= count; ++i) {
        numbers.push_back(u"+1555000" + ToDecimal(i));
    }
    return numbers;
}

// A journal, a test service and a follow-up whose clock the test moves.
class FollowUpTest : public ::testing::Test {
protected:
    // The home comes first because the language file and the journal path both live under it.
    // clock_.now is set before the follow-up is built and before any send is written, so start
    // times are measured against that value.
    void SetUp() override {
        home_ = std::make_unique<test::TempHome>();
        test::ClearProxyEnvironment();
        // ASSERT in SetUp stops the test here if the language table cannot be loaded.
        ASSERT_TRUE(LoadLanguage(table_, Utf8ToUtf16(home_->programFolder() + "lang.ini"), u"en"));
        buffer_ = std::make_unique<ExchangeBuffer>();
        // env_ holds raw pointers to buffer_, table_ and pauser_, so those members must outlive
        // every use of env_ and followUp_.
        env_ = ServiceEnvironment{buffer_.get(), &table_, TransportLimits{10, 10}, &pauser_};
        journal_ = OpenSentFaxJournal(home_->root() + "/data/journal.sqlite3", nullptr);
        clock_.now = WallMs();
        followUp_ = std::make_unique<FaxFollowUp>(*journal_, env_, clock_);
    }

    // The service keeps its files under root/service. The account's login matches the owner
    // written by Fax, and the server name and CA file come from the running service.
    void StartService(const std::string& faxes, const std::string& config) {
        service_ = std::make_unique<test::TestServiceProcess>(home_->root() + "/service",
                                                              StateWithFaxes(faxes), config);
        ASSERT_TRUE(service_->running());
        account_.login = u"tester@example.test";
        account_.password = u"secret-1";
        account_.serverName = Utf8ToUtf16(service_->serverName());
        account_.scriptPath = u"scripts/fax_api/sendfax.php";
        account_.caFile = Utf8ToUtf16(service_->caFile());
        // The base pause between readings. The pacing tests expect nextDue at now + 2000 after the
        // first reading and now + 4000 after the second.
        account_.statusPauseMs = 2000;
    }

    // A send as the desktop program leaves it when its window closed: fax id given, recipients
    // not read to their end, and the program that wrote it gone (a child process of the test).
    // recorderRuns: written by this test instead, as by a window still open.
    std::int64_t PendingSend(const std::u16string& faxId,
                             const std::vector<std::u16string>& numbers,
                             std::int64_t startedAgo = 60,
                             const std::u16string& login = u"tester@example.test",
                             bool recorderRuns = false) {
        // The same file that journal_ opened in SetUp, so the child and the follow-up share its
        // rows.
        const std::string path = home_->root() + "/data/journal.sqlite3";
        // Written by this process, so the recorder counts as still running.
        if (recorderRuns) {
            return WriteSend(*journal_, faxId, numbers, startedAgo, login);
        }
        // The pipe carries the new row id back, because the child's memory is separate from the
        // parent's.
        int pipeFds[2];
        EXPECT_EQ(::pipe(pipeFds), 0);
        const pid_t child = ::fork();
        // In the child: it opens its own journal, writes the send and closes the journal before
        // reporting. _exit then skips the parent's destructors and test framework that the child
        // inherited.
        if (child == 0) {
            ::close(pipeFds[0]);
            auto own = OpenSentFaxJournal(path, nullptr);
            const std::int64_t id = WriteSend(*own, faxId, numbers, startedAgo, login);
            own.reset();
            // The exit code is 0 only if the whole id went through the pipe.
            const bool written = ::write(pipeFds[1], &id, sizeof id) == sizeof id;
            ::_exit(written ? 0 : 1);
        }
        ::close(pipeFds[1]);
        std::int64_t id = 0;
        // Blocks until the child writes the id or ends. If the child ends without writing, read
        // returns 0, the expectation fails and id stays 0.
        EXPECT_EQ(::read(pipeFds[0], &id, sizeof id), static_cast<ssize_t>(sizeof id));
        ::close(pipeFds[0]);
        int status = 0;
        // Reaping the child makes sure the writing process is gone before the follow-up looks at
        // the send.
        EXPECT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        return id;
    }

    // Writes a send the way the desktop program starts one, then records its transfer with the
    // service's fax id. Returns 0 if either write fails, which callers catch with ASSERT_GT(id,
    // 0).
    std::int64_t WriteSend(SentFaxJournal& journal, const std::u16string& faxId,
                           const std::vector<std::u16string>& numbers, std::int64_t startedAgo,
                           const std::u16string& login) {
        SentFax send;
        // The start time is in seconds. Example: clock at 5,000,000 ms and startedAgo 60 give
        // started = 5000 - 60 = 4940.
        send.started = clock_.now / 1000 - startedAgo;
        send.title = u"Quarterly report";
        send.pages = 2;
        send.attempts = 3;
        send.login = login;
        // The recipients carry only their number; no status is set yet.
        for (const std::u16string& number : numbers) {
            SentRecipient r;
            r.number = number;
            send.recipients.push_back(r);
        }
        const auto id = journal.beginSend(send);
        if (!id || !journal.recordTransfer(*id, faxId, u"0.60")) {
            return 0;
        }
        return *id;
    }

    // Requests for faxId the service received.
    int QueriesFor(const std::string& faxId) const {
        // Counts captured status requests whose fax id stands on its own line right after the
        // blank line ending the headers.
        int count = 0;
        for (const std::string& request : service_->captures()) {
            // The bool adds 0 or 1 to the count.
            count += request.find("get_fax_status") != std::string::npos &&
                     request.find("\r\n\r\n" + faxId + "\r\n") != std::string::npos;
        }
        return count;
    }

    // The temporary home holds the language file, the journal and the service folder.
    std::unique_ptr<test::TempHome> home_;
    LanguageTable table_;
    std::unique_ptr<ExchangeBuffer> buffer_;
    NoPauser pauser_;
    ServiceEnvironment env_;
    std::unique_ptr<test::TestServiceProcess> service_;
    std::unique_ptr<SentFaxJournal> journal_;
    ManualClock clock_;
    // Built last in SetUp from journal_, env_ and clock_. As the last member it is destroyed
    // first.
    std::unique_ptr<FaxFollowUp> followUp_;
    FollowUpAccount account_;
};

// One round over one pending send.
struct RoundCase {
    // Also the generated test name, through the lambda at the end of INSTANTIATE_TEST_SUITE_P.
    const char* name;
    std::string faxes;  // the service's faxes
    std::string config; // the service's behaviour
    std::u16string faxId;
    // Seconds between the send's start and the clock.
    std::int64_t startedAgo = 60;
    std::u16string login = u"tester@example.test";
    std::u16string password = u"secret-1";
    bool recorderRuns = false;
    // Also the readings the round must report.
    int queries = 1;                           // requests the service received
    SendState state = SendState::Sent;         // the send's state after the round
    std::u16string errorText = {};             // shown with that state
    // When left empty, no recipient may have been checked (lastChecked 0) and the texts are not
    // compared.
    std::vector<std::u16string> statuses = {}; // the recipients' status texts after the round
    bool ended = false;                        // the round reports the send as ended
    std::vector<std::u16string> numbers = Numbers(2); // the send's recipients in the journal
    bool firstDelivered = false; // the journal has the first recipient delivered already
    // Recipients the journal holds as delivered before the round (read by the send's window).
    std::vector<std::u16string> deliveredBefore = {};
};

// Lets gtest print the case by its name rather than as raw bytes.
void PrintTo(const RoundCase& c, std::ostream* out) {
    *out << c.name;
}

class FollowUpRoundTest : public FollowUpTest, public ::testing::WithParamInterface<RoundCase> {};

// Writes the pending send and any earlier deliveries, runs one round, and checks the journal. A
// second round an hour later must report nothing ended.
TEST_P(FollowUpRoundTest, OneRoundOverAPendingSend) {
    const RoundCase& c = GetParam();
    StartService(c.faxes, c.config);
    account_.password = c.password;
    const std::int64_t id = PendingSend(c.faxId, c.numbers, c.startedAgo, c.login, c.recorderRuns);
    ASSERT_GT(id, 0);
    // Marks the first recipient as delivered and final, stamped with the current second, before
    // the follow-up reads anything.
    if (c.firstDelivered) {
        SentRecipient delivered;
        delivered.number = c.numbers.front();
        delivered.statusCode = SentRecipient::kDelivered;
        delivered.serviceStatus = u"OK";
        delivered.statusText = u"Successful";
        delivered.final = true;
        ASSERT_TRUE(journal_->recordStatus(id, {delivered}, clock_.now / 1000));
    }
    std::vector<SentRecipient> delivered;
    for (const std::u16string& number : c.deliveredBefore) {
        SentRecipient r;
        r.number = number;
        r.statusCode = SentRecipient::kDelivered;
        r.statusText = u"Successful";
        r.final = true;
        r.serviceStatus = u"OK";
        delivered.push_back(r);
    }
    // recordStatus is called only when there are earlier deliveries to record.
    ASSERT_TRUE(delivered.empty() || journal_->recordStatus(id, delivered, clock_.now / 1000));

    // One round with the account as the case leaves it, including any changed password.
    const FollowUpRound round = followUp_->runDue(account_);
    EXPECT_EQ(round.readings, c.queries);
    EXPECT_EQ(QueriesFor(Utf16ToUtf8(c.faxId)), c.queries);
    const std::optional<SentFax> send = journal_->find(id);
    ASSERT_TRUE(send);
    EXPECT_EQ(send->state, c.state);
    EXPECT_EQ(send->errorText, c.errorText);
    std::vector<std::u16string> statuses;
    for (const SentRecipient& r : send->recipients) {
        statuses.push_back(r.statusText);
        // Every recipient carries the round's second when the case expects status texts, and 0
        // otherwise.
        EXPECT_EQ(r.lastChecked, c.statuses.empty() ? 0 : clock_.now / 1000);
    }
    if (!c.statuses.empty()) {
        EXPECT_EQ(statuses, c.statuses);
    }
    EXPECT_EQ(send->ended != 0, c.ended);
    // An ended send is no longer pending, so it is neither asked for nor told again.
    bool pending = false;
    // The send must leave the pending list exactly when the round ended it.
    for (const SentFax& p : journal_->pending(0)) {
        pending = pending || p.id == id;
    }
    EXPECT_EQ(pending, !c.ended);
    // An hour later the send is due again if it is still pending. It must still not be reported as
    // ended a second time.
    clock_.now += 60 * 60 * 1000;
    const FollowUpRound later = followUp_->runDue(account_);
    EXPECT_TRUE(later.ended.empty());
    ASSERT_EQ(round.ended.size(), c.ended ? 1u : 0u);
    if (c.ended) {
        // The reported send equals the journal's row, including state, error text and end time.
        EXPECT_EQ(round.ended.front(), *send);
    }
}

// With fax_seconds 0 the cases expect final statuses, and with 100000 they expect Pending.
const std::string kFinal = R"({"fax_seconds": 0})";
const std::string kUnderWay = R"({"fax_seconds": 100000})";

// Each case sets the service's replies, the journal's earlier state, the login, the age and the
// password. Cases with queries 0 expect no request at all: the recorder still runs, another login,
// 7 days old, no saved password, or every recipient already final. AnotherLogin and
// LoginInOtherCase together expect login matching to ignore case.
INSTANTIATE_TEST_SUITE_P(
    Sends, FollowUpRoundTest,
    ::testing::Values(
        RoundCase{.name = "DeliveredToAll",
                  .faxes = Fax("F1001", {"OK", "OK"}),
                  .config = kFinal,
                  .faxId = u"F1001",
                  .state = SendState::DeliveredToAll,
                  .statuses = {u"Successful", u"Successful"},
                  .ended = true},
        RoundCase{.name = "PartlyDelivered",
                  .faxes = Fax("F1001", {"OK", "BU"}),
                  .config = kFinal,
                  .faxId = u"F1001",
                  .state = SendState::PartlyDelivered,
                  .statuses = {u"Successful", u"Line busy"},
                  .ended = true},
        RoundCase{.name = "Failed",
                  .faxes = Fax("F1001", {"NA", "FA"}),
                  .config = kFinal,
                  .faxId = u"F1001",
                  .state = SendState::Failed,
                  .statuses = {u"No answer", u"Failed"},
                  .ended = true},
        // The journal keeps the numbers as they were typed; the service writes them its way.
        RoundCase{.name = "NumbersWrittenOtherwise",
                  .faxes = Fax("F1001", {"OK", "BU"}),
                  .config = kFinal,
                  .faxId = u"F1001",
                  .state = SendState::PartlyDelivered,
                  .statuses = {u"Successful", u"Line busy"},
                  .ended = true,
                  .numbers = {u"+1 555-0001", u"+1 (555) 0002"}},
        // A delivery in the journal stands though a later reply contradicts it.
        RoundCase{.name = "DeliveryStandsAgainstALaterReply",
                  .faxes = Fax("F1001", {"BU", "OK"}),
                  .config = kFinal,
                  .faxId = u"F1001",
                  .state = SendState::DeliveredToAll,
                  .statuses = {u"Successful", u"Successful"},
                  .ended = true,
                  .firstDelivered = true},
        // A recipient the service's reply leaves out has no outcome once the rest is final.
        RoundCase{.name = "RecipientLeftOut",
                  .faxes = Fax("F1001", {"OK", "OK"}),
                  .config = kFinal,
                  .faxId = u"F1001",
                  .state = SendState::PartlyDelivered,
                  .statuses = {u"Successful", u"Successful", u"Unknown status"},
                  .ended = true,
                  .numbers = Numbers(3)},
        RoundCase{.name = "StillUnderWay",
                  .faxes = Fax("F1001", {"OK", "OK"}),
                  .config = kUnderWay,
                  .faxId = u"F1001",
                  .statuses = {u"Pending", u"Pending"}},
        RoundCase{.name = "UnknownToTheService",
                  .faxes = Fax("F1001", {"OK", "OK"}),
                  .config = kFinal,
                  .faxId = u"F1999",
                  .state = SendState::Failed,
                  .errorText = u"Fax not found",
                  .statuses = {u"Fax not found", u"Fax not found"},
                  .ended = true},
        RoundCase{.name = "Canceled",
                  .faxes = Fax("F1001", {"OK", "OK"}, true),
                  .config = kFinal,
                  .faxId = u"F1001",
                  .state = SendState::Failed,
                  .errorText = u"Fax canceled",
                  .statuses = {u"Fax canceled", u"Fax canceled"},
                  .ended = true},
        // A recipient delivered before keeps the send partly delivered, whatever the service
        // says of the rest.
        RoundCase{.name = "UnknownAfterADelivery",
                  .faxes = Fax("F1001", {"OK", "OK"}),
                  .config = kFinal,
                  .faxId = u"F1999",
                  .state = SendState::PartlyDelivered,
                  .statuses = {u"Successful", u"Fax not found"},
                  .ended = true,
                  .deliveredBefore = {u"+15550001"}},
        RoundCase{.name = "CanceledAfterADelivery",
                  .faxes = Fax("F1001", {"OK", "OK"}, true),
                  .config = kFinal,
                  .faxId = u"F1001",
                  .state = SendState::PartlyDelivered,
                  .statuses = {u"Fax canceled", u"Successful"},
                  .ended = true,
                  .deliveredBefore = {u"+15550002"}},
        RoundCase{.name = "ReplyLeavesOutADelivery",
                  .faxes = Fax("F1001", {"BU", "FA"}),
                  .config = kFinal,
                  .faxId = u"F1001",
                  .state = SendState::PartlyDelivered,
                  .statuses = {u"Line busy", u"Failed", u"Successful"},
                  .ended = true,
                  .numbers = Numbers(3),
                  .deliveredBefore = {u"+15550003"}},
        // Every recipient final but the end not written (the process stopped between the two
        // writes): the next round writes it without asking.
        RoundCase{.name = "EndNotWrittenBefore",
                  .faxes = Fax("F1001", {"OK", "OK"}),
                  .config = kFinal,
                  .faxId = u"F1001",
                  .queries = 0,
                  .state = SendState::DeliveredToAll,
                  .statuses = {u"Successful", u"Successful"},
                  .ended = true,
                  .deliveredBefore = Numbers(2)},
        RoundCase{.name = "ReplyAboutAnotherFax",
                  .faxes = Fax("F1001", {"OK", "OK"}),
                  .config = R"({"fax_seconds": 0, "faults": [{"action": "get_fax_status",
                                 "kind": "fax_id", "value": "F2000"}]})",
                  .faxId = u"F1001"},
        RoundCase{.name = "ServiceBusy",
                  .faxes = Fax("F1001", {"OK", "OK"}),
                  .config = R"({"fax_seconds": 0, "faults": [{"action": "get_fax_status",
                                 "error": 105}]})",
                  .faxId = u"F1001"},
        RoundCase{.name = "ReplyNotXml",
                  .faxes = Fax("F1001", {"OK", "OK"}),
                  .config = R"({"fax_seconds": 0, "faults": [{"action": "get_fax_status",
                                 "kind": "html"}]})",
                  .faxId = u"F1001"},
        RoundCase{.name = "RecorderStillRuns",
                  .faxes = Fax("F1001", {"OK", "OK"}),
                  .config = kFinal,
                  .faxId = u"F1001",
                  .recorderRuns = true,
                  .queries = 0},
        RoundCase{.name = "AnotherLogin",
                  .faxes = Fax("F1001", {"OK", "OK"}),
                  .config = kFinal,
                  .faxId = u"F1001",
                  .login = u"someone@example.test",
                  .queries = 0},
        RoundCase{.name = "LoginInOtherCase",
                  .faxes = Fax("F1001", {"OK", "OK"}),
                  .config = kFinal,
                  .faxId = u"F1001",
                  .login = u"Tester@Example.test",
                  .state = SendState::DeliveredToAll,
                  .statuses = {u"Successful", u"Successful"},
                  .ended = true},
        RoundCase{.name = "SevenDaysOld",
                  .faxes = Fax("F1001", {"OK", "OK"}),
                  .config = kFinal,
                  .faxId = u"F1001",
                  .startedAgo = 7 * kDay,
                  .queries = 0},
        RoundCase{.name = "SixDaysOld",
                  .faxes = Fax("F1001", {"OK", "OK"}),
                  .config = kFinal,
                  .faxId = u"F1001",
                  .startedAgo = 6 * kDay,
                  .state = SendState::DeliveredToAll,
                  .statuses = {u"Successful", u"Successful"},
                  .ended = true},
        RoundCase{.name = "NoSavedPassword",
                  .faxes = Fax("F1001", {"OK", "OK"}),
                  .config = kFinal,
                  .faxId = u"F1001",
                  .password = u"",
                  .queries = 0},
        RoundCase{.name = "WrongPassword",
                  .faxes = Fax("F1001", {"OK", "OK"}),
                  .config = kFinal,
                  .faxId = u"F1001",
                  .password = u"secret-2"}),
    [](const auto& info) { return std::string(info.param.name); });

// Walk with clock t: a reading at t sets nextDue to t+2000; at t+1999 nothing is asked. At t+2000
// a reading sets the next pause to 4000. After the switch to kFinal, nothing at +3999, then at
// +4000 the send ends PartlyDelivered (OK and BU). That makes 3 requests in all.
TEST_F(FollowUpTest, ReadingsArePacedUntilTheEnd) {
    StartService(Fax("F1001", {"OK", "BU"}), kUnderWay);
    const std::int64_t id = PendingSend(u"F1001", Numbers(2));

    EXPECT_EQ(followUp_->runDue(account_).readings, 1);
    EXPECT_EQ(followUp_->nextDue(), clock_.now + 2000);
    // Not due yet: nothing is asked.
    clock_.now += 1999;
    EXPECT_EQ(followUp_->runDue(account_).readings, 0);
    clock_.now += 1;
    EXPECT_EQ(followUp_->runDue(account_).readings, 1);
    EXPECT_EQ(followUp_->nextDue(), clock_.now + 4000);
    EXPECT_EQ(journal_->find(id)->state, SendState::Sent);

    // Changes the running service's replies without restarting it.
    service_->setConfig(kFinal);
    clock_.now += 3999;
    EXPECT_EQ(followUp_->runDue(account_).readings, 0);
    clock_.now += 1;
    const FollowUpRound last = followUp_->runDue(account_);
    EXPECT_EQ(last.readings, 1);
    ASSERT_EQ(last.ended.size(), 1u);
    EXPECT_EQ(last.ended.front().state, SendState::PartlyDelivered);
    // The end time is written in seconds of the manual clock.
    EXPECT_EQ(last.ended.front().ended, clock_.now / 1000);
    // No due time remains once nothing is pending.
    EXPECT_EQ(followUp_->nextDue(), std::nullopt);
    // Ended, it is no longer followed.
    clock_.now += 60 * 60 * 1000;
    EXPECT_EQ(followUp_->runDue(account_).readings, 0);
    EXPECT_EQ(QueriesFor("F1001"), 3);
}

// A closed loopback port makes the request fail to connect.
TEST_F(FollowUpTest, AnUnreachableServiceIsAskedAgainLater) {
    StartService(Fax("F1001", {"OK"}), kFinal);
    const std::int64_t id = PendingSend(u"F1001", Numbers(1));
    const std::u16string reachable = account_.serverName;
    account_.serverName = u"127.0.0.1:" + ToDecimal(test::ClosedLoopbackPort());
    // The failed attempt still counts as a reading, but it leaves the state Sent and lastChecked
    // 0, and the next try waits the base 2000 ms.
    EXPECT_EQ(followUp_->runDue(account_).readings, 1);
    EXPECT_EQ(journal_->find(id)->state, SendState::Sent);
    EXPECT_EQ(journal_->find(id)->recipients.front().lastChecked, 0);
    EXPECT_EQ(followUp_->nextDue(), clock_.now + 2000);

    account_.serverName = reachable;
    // Exactly the pause later, with the real server back, the send is read and ends.
    clock_.now += 2000;
    const FollowUpRound back = followUp_->runDue(account_);
    ASSERT_EQ(back.ended.size(), 1u);
    EXPECT_EQ(back.ended.front().state, SendState::DeliveredToAll);
}

// The fault answers only the first status request ("from" 1, "to" 1) with error 301. The test
// expects the pause after it to be 4000 instead of 2000.
TEST_F(FollowUpTest, SlowDownDoublesThePauseOnceMore) {
    StartService(Fax("F1001", {"OK"}), R"({"fax_seconds": 0, "faults": [{"action":
                 "get_fax_status", "error": 301, "from": 1, "to": 1}]})");
    PendingSend(u"F1001", Numbers(1));
    EXPECT_EQ(followUp_->runDue(account_).readings, 1);
    EXPECT_EQ(followUp_->nextDue(), clock_.now + 4000);
}

// Two sends and a 301 fault on the first request only. The round is expected to stop after that
// single request, leaving the second send untouched.
TEST_F(FollowUpTest, SlowDownEndsTheRound) {
    StartService(Fax("F1001", {"OK"}) + "," + Fax("F1002", {"OK"}),
                 R"({"fax_seconds": 0, "faults": [{"action": "get_fax_status", "error": 301,
                 "from": 1, "to": 1}]})");
    const std::int64_t first = PendingSend(u"F1001", Numbers(1));
    const std::int64_t second = PendingSend(u"F1002", Numbers(1));
    // The other send is not asked for after the service asked for fewer requests.
    EXPECT_EQ(followUp_->runDue(account_).readings, 1);
    EXPECT_EQ(service_->captures().size(), 1u);
    EXPECT_EQ(journal_->find(second)->state, SendState::Sent);

    // An hour later the fault is spent and both sends are read and finished.
    clock_.now += 60 * 60 * 1000;
    EXPECT_EQ(followUp_->runDue(account_).readings, 2);
    EXPECT_EQ(journal_->find(first)->state, SendState::DeliveredToAll);
    EXPECT_EQ(journal_->find(second)->state, SendState::DeliveredToAll);
}

// A wrong password is refused once. The same password is not tried again, even after an hour.
TEST_F(FollowUpTest, RefusedAccountIsNotAskedWithAgain) {
    StartService(Fax("F1001", {"OK"}) + "," + Fax("F1002", {"OK"}), kFinal);
    const std::int64_t first = PendingSend(u"F1001", Numbers(1));
    const std::int64_t second = PendingSend(u"F1002", Numbers(1));
    account_.password = u"secret-2";
    // The first refusal ends the round: the second send is not asked for with that password.
    FollowUpRound round = followUp_->runDue(account_);
    EXPECT_TRUE(round.refused);
    EXPECT_EQ(round.readings, 1);
    clock_.now += 60 * 60 * 1000;
    round = followUp_->runDue(account_);
    EXPECT_TRUE(round.refused);
    EXPECT_EQ(round.readings, 0);
    // Still one request in all: the second round sent nothing with the refused password.
    EXPECT_EQ(service_->captures().size(), 1u);

    // A new password saved: both are followed to their end.
    account_.password = u"secret-1";
    // Without advancing the clock, the changed password makes both sends due and read at once.
    round = followUp_->runDue(account_);
    EXPECT_FALSE(round.refused);
    EXPECT_EQ(round.readings, 2);
    EXPECT_EQ(journal_->find(first)->state, SendState::DeliveredToAll);
    EXPECT_EQ(journal_->find(second)->state, SendState::DeliveredToAll);
}

// The password appears in the captured request, while a byte search of the journal file finds it
// nowhere.
TEST_F(FollowUpTest, RequestsNeverCarryThePasswordBeyondTheService) {
    StartService(Fax("F1001", {"OK"}), kFinal);
    PendingSend(u"F1001", Numbers(1));
    followUp_->runDue(account_);
    // Only the request itself holds it; the journal never does.
    ASSERT_EQ(service_->captures().size(), 1u);
    EXPECT_NE(service_->captures().front().find("secret-1"), std::string::npos);
    EXPECT_EQ(test::ReadBytes(home_->root() + "/data/journal.sqlite3").find("secret-1"),
              std::string::npos);
}

// One send is written by a child that has exited, the other by this process.
TEST_F(FollowUpTest, TheJournalKnowsWhetherTheRecorderRuns) {
    StartService(Fax("F1001", {"OK"}), kFinal);
    const std::int64_t gone = PendingSend(u"F1001", Numbers(1));
    const std::int64_t running =
        PendingSend(u"F1002", Numbers(1), 60, u"tester@example.test", true);
    EXPECT_FALSE(journal_->recorderRuns(gone));
    EXPECT_TRUE(journal_->recorderRuns(running));
    // An id with no row answers false.
    EXPECT_FALSE(journal_->recorderRuns(running + 100)) << "no such send";
    // Another opening (another process) sees the same.
    auto again = OpenSentFaxJournal(home_->root() + "/data/journal.sqlite3", nullptr);
    // A second handle on the same file gives the same answers for both sends.
    EXPECT_TRUE(again->recorderRuns(running));
    EXPECT_FALSE(again->recorderRuns(gone));
}

} // namespace
} // namespace lumi
