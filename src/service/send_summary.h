#pragma once

#include "core/language_table.h"
#include "service/progress_window.h"

#include <string>
#include <vector>

namespace lumi {

// How far a send has come, for a summary outside its window: the tray icon's tooltip and the
// notification when it ends while the windows are hidden.
struct SendSummary {
    bool heard = false; // a status reply about our fax has come
    int total = 0;
    int delivered = 0;
    std::vector<std::u16string> failed; // numbers whose status is a failure
};

// A status code that says the recipient was not reached, for good.
bool IsFailedStatus(std::u16string_view status);

SendSummary SummariseRecipients(const std::vector<RecipientState>& recipients);

// "sending…", "n of m recipients reached", "delivered to all", the numbers that failed, or once
// the send has ended with recipients of no known outcome, "delivered to n of m".
std::u16string SendSummaryText(LanguageTable& table, const SendSummary& summary, bool ended);

} // namespace lumi
