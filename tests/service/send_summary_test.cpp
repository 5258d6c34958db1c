/*
 * Checks the one-line text the sending-status window shows for a send's progress, in English. Each
 * case either builds a summary from its recipients' statuses or, when no reply was heard, uses a
 * default summary, then compares the formatted text. The language table is loaded once for the
 * whole suite before any case runs.
 */
#include "core/language_table.h"
#include "platform/unicode.h"
#include "service/send_summary.h"

#include <gtest/gtest.h>

namespace lumi {
namespace {

struct SummaryCase {
    const char* name;
    // When false, the recipients are ignored and a default summary stands for "no reply yet".
    bool heard;
    std::vector<RecipientState> recipients;
    bool ended;
    std::u16string text;
};

class SendSummaryTest : public ::testing::TestWithParam<SummaryCase> {
protected:
    static void SetUpTestSuite() {
        // Every case formats through this shared table, so it must hold the English strings first.
        ASSERT_TRUE(LoadLanguage(TheLanguageTable(),
                                 Utf8ToUtf16(LUMIDESK_RESOURCES_DIR "/lang.ini"), u"en"));
    }
};

TEST_P(SendSummaryTest, TellsHowTheSendIsGoing) {
    const SummaryCase& c = GetParam();
    // EmptyReply shows that a heard reply with no recipients reads the same as no reply at all.
    const SendSummary summary = c.heard ? SummariseRecipients(c.recipients) : SendSummary{};
    EXPECT_EQ(SendSummaryText(TheLanguageTable(), summary, c.ended), c.text);
}

// Each case is named by its name field, so the names must be unique and usable as test names.
INSTANTIATE_TEST_SUITE_P(
    Recipients, SendSummaryTest,
    ::testing::Values(
        SummaryCase{"NoReplyYet", false, {}, false, u"Lumidesk is sending your fax…"},
        SummaryCase{"OnePending",
                    true,
                    {{u"+1", u"OK"}, {u"+2", u""}},
                    false,
                    u"Sending: 1 of 2 recipients reached"},
        SummaryCase{"QueuedAndUnderWay",
                    true,
                    {{u"+1", u"SB"}, {u"+2", u"OP"}},
                    false,
                    u"Sending: 0 of 2 recipients reached"},
        SummaryCase{"AllDelivered",
                    true,
                    {{u"+1", u"OK"}, {u"+2", u"OK"}, {u"+3", u"OK"}},
                    true,
                    u"Delivered to all 3 recipients"},
        SummaryCase{"FailuresNamed",
                    true,
                    {{u"+1", u"BU"}, {u"+2", u"OK"}, {u"+3", u"NA"}},
                    false,
                    u"Not delivered to +1, +3"},
        // A recipient the service gave up on without an outcome is neither reached nor failed.
        SummaryCase{"EndedWithUnknown",
                    true,
                    {{u"+1", u"OK"}, {u"+2", u"51"}},
                    true,
                    u"Delivered to 1 of 2 recipients"},
        SummaryCase{"EmptyReply", true, {}, true, u"Lumidesk is sending your fax…"}),
    [](const auto& info) { return info.param.name; });

} // namespace
} // namespace lumi
