/*
 * Tests the follow-up of sent faxes. FollowUpSchedule paces repeated status readings of each send
 * id: a pause starts at the base, doubles after each reading, doubles once more when the service
 * asks for a slow-down, and is capped at ten minutes. keepOnly forgets sends that are no longer
 * followed. FollowUpAccount is built from the session settings, StillFollowed applies the
 * seven-day span, and JournalRecipients with FinalSendState turn service status codes into journal
 * recipients and the end of a send.
 */
#include "followup/fax_follow_up.h"
#include "followup/follow_up_schedule.h"
#include "service/recipient_outcome.h"

#include "../unit/temp_home.h"
#include "core/language_table.h"
#include "platform/unicode.h"
#include "service/result_messages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lumi {
namespace {

// Times in these tests are milliseconds, so the ten-minute cap on a pause is 600000.
constexpr std::int64_t kMinute = 60 * 1000;

// One send read again and again, each reading taken the moment it is due.
struct PauseCase {
    const char* name;
    // The base pause in milliseconds, given to the FollowUpSchedule constructor and used as the
    // first pause.
    std::int64_t base;
    std::vector<bool> slowDowns;      // per reading: the service asked to be asked less often
    std::vector<std::int64_t> pauses; // the pause after each reading
};

class FollowUpPauseTest : public ::testing::TestWithParam<PauseCase> {};

// Each reading is taken exactly when due, so a pause is proved exact: one millisecond short is not
// due and the full pause is. With only send 7 in the schedule, nextDue must equal its due time.
TEST_P(FollowUpPauseTest, PausesGrowFromTheBaseUpToTenMinutes) {
    const PauseCase& c = GetParam();
    FollowUpSchedule schedule(c.base);
    // Any nonzero start works because only differences from it are checked.
    std::int64_t now = 1'000'000;
    std::vector<std::int64_t> pauses;
    EXPECT_TRUE(schedule.due(7, now)) << "a send met for the first time is due at once";
    for (const bool slowDown : c.slowDowns) {
        schedule.read(7, now, slowDown);
        const std::int64_t pause = schedule.pauseOf(7);
        pauses.push_back(pause);
        EXPECT_FALSE(schedule.due(7, now + pause - 1));
        EXPECT_EQ(schedule.nextDue(), now + pause);
        now += pause;
        EXPECT_TRUE(schedule.due(7, now));
    }
    EXPECT_EQ(pauses, c.pauses);
}

// With the default case, 11000 doubles to 22000 and on up to 352000; the next doubling, 704000,
// passes 600000 and is cut to the cap. With SlowDownDoublesOnceMore, the second reading doubles
// 11000 to 22000 and the slow-down makes it 44000; the fourth doubles 88000 to 176000 and then to
// 352000. A base of 15 minutes is cut on the first reading.
INSTANTIATE_TEST_SUITE_P(
    Readings, FollowUpPauseTest,
    ::testing::Values(
        PauseCase{"DefaultTimeoutDoublesToTheCap",
                  11000,
                  {false, false, false, false, false, false, false, false},
                  {11000, 22000, 44000, 88000, 176000, 352000, 10 * kMinute, 10 * kMinute}},
        PauseCase{"ShortestTimeout", 2000, {false, false, false}, {2000, 4000, 8000}},
        PauseCase{
            "BaseOverTheCapIsCut", 15 * kMinute, {false, false}, {10 * kMinute, 10 * kMinute}},
        PauseCase{"SlowDownDoublesOnceMore",
                  11000,
                  {false, true, false, true},
                  {11000, 44000, 88000, 352000}},
        PauseCase{
            "SlowDownNeverPassesTheCap", 5 * kMinute, {true, true}, {10 * kMinute, 10 * kMinute}}),
    [](const auto& info) { return std::string(info.param.name); });

// Send 1 is read at 0 (pause 2000) and again at 2000 (pause 4000, due at 6000). Send 2 is read at
// 1000 (pause 2000, due at 3000), so nextDue is the earliest due time, 3000.
TEST(FollowUpScheduleTest, SendsAreTimedApartAndForgottenWhenNoLongerFollowed) {
    FollowUpSchedule schedule(2000);
    EXPECT_EQ(schedule.nextDue(), std::nullopt);
    schedule.read(1, 0);
    schedule.read(1, 2000);
    schedule.read(2, 1000);
    EXPECT_EQ(schedule.pauseOf(1), 4000);
    EXPECT_EQ(schedule.pauseOf(2), 2000);
    EXPECT_EQ(schedule.nextDue(), 3000);
    EXPECT_FALSE(schedule.due(1, 5999));
    EXPECT_TRUE(schedule.due(2, 3000));

    // Dropping send 2 leaves it unknown: pauseOf reports 0, it is due at any time, and nextDue
    // falls back to send 1 at 6000.
    schedule.keepOnly({1});
    EXPECT_EQ(schedule.pauseOf(2), 0);
    EXPECT_TRUE(schedule.due(2, 0)) << "a send met again starts afresh";
    EXPECT_EQ(schedule.nextDue(), 6000);

    // A new base applies to what comes; a pause reached is not cut back.
    schedule.setBase(1000);
    // Send 1's reached pause of 4000 doubles to 8000 even though the new base is 1000.
    schedule.read(1, 6000);
    EXPECT_EQ(schedule.pauseOf(1), 8000);
}

// A timeout of 10000 in the settings gives a status pause of 11000.
TEST(FollowUpAccountTest, TheSettingsGiveTheAccountAndTheWindowsPause) {
    FaxSession settings;
    settings.userName = u"tester@example.test";
    settings.userPassword = u"secret-1";
    settings.serverName = u"127.0.0.1:8443";
    settings.scriptPath = u"scripts/fax_api/sendfax.php";
    settings.caFile = u"/tmp/ca.pem";
    settings.timeout = 10000;
    const FollowUpAccount account = FollowUpAccount::FromSettings(settings);
    EXPECT_EQ(account.login, u"tester@example.test");
    EXPECT_EQ(account.password, u"secret-1");
    EXPECT_EQ(account.serverName, u"127.0.0.1:8443");
    EXPECT_EQ(account.scriptPath, u"scripts/fax_api/sendfax.php");
    EXPECT_EQ(account.caFile, u"/tmp/ca.pem");
    // The status timeout and the second the sending worker waits after a pending reading.
    EXPECT_EQ(account.statusPauseMs, 11000);
    EXPECT_TRUE(account.usable());

    // An account is usable only with both a login and a password. Emptying either one makes it
    // unusable.
    settings.userPassword = u"";
    EXPECT_FALSE(FollowUpAccount::FromSettings(settings).usable());
    settings.userPassword = u"secret-1";
    settings.userName = u"";
    EXPECT_FALSE(FollowUpAccount::FromSettings(settings).usable());
}

struct SpanCase {
    const char* name;
    std::int64_t startedAgoSeconds;
    bool followed;
};

class FollowUpSpanTest : public ::testing::TestWithParam<SpanCase> {};

// StillFollowed takes the start in seconds and the current time in milliseconds. The cases put the
// limit at exactly seven days: 604799 seconds ago is still followed and 604800 is not.
TEST_P(FollowUpSpanTest, SendsAreFollowedForSevenDays) {
    const std::int64_t nowMs = 1'800'000'000'000;
    EXPECT_EQ(StillFollowed(nowMs / 1000 - GetParam().startedAgoSeconds, nowMs),
              GetParam().followed);
}

INSTANTIATE_TEST_SUITE_P(
    Ages, FollowUpSpanTest,
    ::testing::Values(SpanCase{"JustSent", 0, true}, SpanCase{"SixDays", 6 * 86400, true},
                      SpanCase{"OneSecondShortOfSevenDays", 7 * 86400 - 1, true},
                      SpanCase{"SevenDays", 7 * 86400, false},
                      SpanCase{"AMonth", 30 * 86400, false}),
    [](const auto& info) { return std::string(info.param.name); });

// A status reply's recipients as the journal keeps them, and the end they make.
struct OutcomeCase {
    const char* name;
    std::vector<std::u16string> statuses;
    // Per recipient: whether its status is settled and will not change.
    std::vector<bool> final;
    // std::nullopt means the send has not ended yet.
    std::optional<SendState> state;
    std::vector<int> codes; // what each reading says, as the journal keeps it
};

// Short names for the statusCode values the journal stores, so the tables below stay readable.
constexpr int kIn = SentRecipient::kDelivered;
constexpr int kOut = SentRecipient::kNotDelivered;
constexpr int kOn = SentRecipient::kUnderWay;

// The language table is loaded from the temporary home's lang.ini because JournalRecipients and
// FaxStatusText take it. If loading fails, the ASSERT ends the case before any reading.
class FollowUpOutcomeTest : public ::testing::TestWithParam<OutcomeCase> {
protected:
    void SetUp() override {
        ASSERT_TRUE(LoadLanguage(table_, Utf8ToUtf16(home_.programFolder() + "lang.ini"), u"en"));
    }
    test::TempHome home_;
    LanguageTable table_;
};

// Each status becomes a reading with the number +1555000 followed by its index and a cost of 0.10,
// all journalled at time 1234. The test then checks that number, raw status, status text and check
// time are carried onto each recipient.
TEST_P(FollowUpOutcomeTest, EveryRecipientFinalEndsTheSend) {
    const OutcomeCase& c = GetParam();
    std::vector<RecipientReading> entries;
    for (std::size_t i = 0; i < c.statuses.size(); ++i) {
        entries.push_back(
            {u"+1555000" + ToDecimal(static_cast<long long>(i)), c.statuses[i], u"0.10"});
    }
    const std::vector<SentRecipient> recipients = JournalRecipients(table_, entries, 1234);
    ASSERT_EQ(recipients.size(), c.statuses.size());
    std::vector<bool> final;
    std::vector<int> codes;
    for (std::size_t i = 0; i < recipients.size(); ++i) {
        final.push_back(recipients[i].final);
        EXPECT_EQ(recipients[i].number, entries[i].number);
        EXPECT_EQ(recipients[i].serviceStatus, c.statuses[i]);
        codes.push_back(recipients[i].statusCode);
        EXPECT_EQ(recipients[i].statusText, FaxStatusText(table_, c.statuses[i]));
        EXPECT_EQ(recipients[i].lastChecked, 1234);
    }
    EXPECT_EQ(final, c.final);
    EXPECT_EQ(codes, c.codes);
    EXPECT_EQ(FinalSendState(recipients), c.state);
}

// Final states: OK is delivered; BU, FA, NA and 51 are not delivered. Under way: an empty status,
// SB and OP, and also unknown codes such as ZZ or lowercase ok. BU is final in OneBusy but not
// while OP is under way. FinalSendState gives DeliveredToAll, PartlyDelivered or Failed once every
// recipient is final, and nullopt otherwise or when there are no recipients.
INSTANTIATE_TEST_SUITE_P(
    Replies, FollowUpOutcomeTest,
    ::testing::Values(
        OutcomeCase{
            "AllDelivered", {u"OK", u"OK"}, {true, true}, SendState::DeliveredToAll, {kIn, kIn}},
        OutcomeCase{"OneBusy",
                    {u"OK", u"BU", u"OK"},
                    {true, true, true},
                    SendState::PartlyDelivered,
                    {kIn, kOut, kIn}},
        OutcomeCase{"AllFailed", {u"FA", u"NA"}, {true, true}, SendState::Failed, {kOut, kOut}},
        // The service may still retry a busy line while another recipient is under way.
        OutcomeCase{"BusyWhileAnotherIsUnderWay",
                    {u"BU", u"OP", u"OK"},
                    {false, false, true},
                    std::nullopt,
                    {kOut, kOn, kIn}},
        OutcomeCase{"PendingAndQueued", {u"", u"SB"}, {false, false}, std::nullopt, {kOn, kOn}},
        OutcomeCase{"NoOutcomeIsFinal",
                    {u"OK", u"51"},
                    {true, true},
                    SendState::PartlyDelivered,
                    {kIn, kOut}},
        OutcomeCase{"NoOutcomeAlone", {u"51"}, {true}, SendState::Failed, {kOut}},
        OutcomeCase{"UnknownCodeWaits", {u"ZZ", u"OK"}, {false, true}, std::nullopt, {kOn, kIn}},
        OutcomeCase{"CaseMatters", {u"ok"}, {false}, std::nullopt, {kOn}},
        OutcomeCase{"NoRecipients", {}, {}, std::nullopt, {}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace lumi
