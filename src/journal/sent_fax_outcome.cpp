#include "journal/sent_fax_outcome.h"

namespace lumi {

bool IsDelivered(const SentRecipient& recipient) {
    return recipient.statusCode == SentRecipient::kDelivered;
}

bool HasFailed(const SentFax& send, const SentRecipient& recipient) {
    if (IsDelivered(recipient)) {
        return false;
    }
    if (recipient.final || recipient.statusCode == SentRecipient::kNotDelivered) {
        return true;
    }
    // Nothing more is heard about a send that never got through or stopped half way.
    return send.state == SendState::Failed || send.state == SendState::Interrupted;
}

std::vector<std::u16string> ResendNumbers(const SentFax& send, bool all) {
    std::vector<std::u16string> numbers;
    for (const SentRecipient& r : send.recipients) {
        if (all || HasFailed(send, r)) {
            numbers.push_back(r.number);
        }
    }
    return numbers;
}

} // namespace lumi
