/*
 * Turns the recipients of one status reply into counts and a list of failed numbers, then into one
 * line for the tray tooltip or notification. SummariseRecipients always marks the summary as
 * heard. SendSummaryText checks its cases in a fixed order: nothing heard, then failures, then
 * full delivery, then partial progress.
 */
#include "service/send_summary.h"

#include <algorithm>
#include <string_view>

namespace lumi {

// Status codes that say a recipient was not reached ("OK" is delivered; "", "SB" and "OP" are
// still under way; anything unknown is left undecided).
bool IsFailedStatus(std::u16string_view status) {
    static constexpr std::u16string_view kFailures[] = {
        u"FA", u"NF", u"IT", u"CF", u"BU", u"CR", u"CE", u"NA", u"IN", u"BA", u"LP", u"CS", u"RF"};
    // The comparison is exact and case-sensitive, so "fa" or a padded " BU" is not a failure.
    return std::find(std::begin(kFailures), std::end(kFailures), status) != std::end(kFailures);
}

SendSummary SummariseRecipients(const std::vector<RecipientState>& recipients) {
    SendSummary summary;
    summary.heard = true;
    summary.total = static_cast<int>(recipients.size());
    for (const RecipientState& r : recipients) {
        // Only "OK" counts as delivered. Statuses still under way or unknown add to total alone,
        // so delivered plus failed can be below total.
        if (r.status == u"OK") {
            ++summary.delivered;
        } else if (IsFailedStatus(r.status)) {
            summary.failed.push_back(r.number);
        }
    }
    return summary;
}

std::u16string SendSummaryText(LanguageTable& table, const SendSummary& summary, bool ended) {
    if (!summary.heard || summary.total == 0) {
        return GetLangString(table, 176);
    }
    // Any failure outranks the counts. With 2 of 3 delivered and the third failed, the text lists
    // that one number, not "2 of 3".
    if (!summary.failed.empty()) {
        std::u16string numbers;
        for (const std::u16string& number : summary.failed) {
            numbers += (numbers.empty() ? u"" : u", ") + number;
        }
        return GetLangString(table, 179, numbers);
    }
    if (summary.delivered == summary.total) {
        return GetLangString(table, 178, static_cast<long long>(summary.total));
    }
    return GetLangString(table, ended ? 216 : 177, static_cast<long long>(summary.delivered),
                         static_cast<long long>(summary.total));
}

} // namespace lumi
