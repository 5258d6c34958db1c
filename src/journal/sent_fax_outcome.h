#pragma once

#include "journal/sent_fax_journal.h"

#include <string>
#include <vector>

namespace lumi {

bool IsDelivered(const SentRecipient& recipient);

// A recipient that did not get the fax and will not get it from this send: a final status other
// than delivered, or any recipient not delivered of a send that ended without reaching the
// service's last word (failed, interrupted).
bool HasFailed(const SentFax& send, const SentRecipient& recipient);

// The numbers a resend goes to: every recipient, or only the failed ones, in the send's order.
std::vector<std::u16string> ResendNumbers(const SentFax& send, bool all);

} // namespace lumi
