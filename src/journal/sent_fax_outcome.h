#pragma once

#include "journal/sent_fax_journal.h"

#include <string>
#include <vector>

namespace lumi {

// The journal keeps a recipient's status as the number of the language string of its text (35
// for the service's "OK", 37 pending, 36 and 38 to 50 the failures, 51 unknown, 120 in progress),
// so it reads in any language.
inline constexpr int kDeliveredStatus = 35;

// True for the numbers the journal uses as status codes.
bool IsStatusString(int statusCode);

bool IsDelivered(const SentRecipient& recipient);

// A recipient that did not get the fax and will not get it from this send: a final status other
// than delivered, or any recipient not delivered of a send that ended without reaching the
// service's last word (failed, interrupted).
bool HasFailed(const SentFax& send, const SentRecipient& recipient);

// The numbers a resend goes to: every recipient, or only the failed ones, in the send's order.
std::vector<std::u16string> ResendNumbers(const SentFax& send, bool all);

} // namespace lumi
