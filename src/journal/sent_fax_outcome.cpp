#include "journal/sent_fax_outcome.h"

namespace lumi {

bool IsStatusString(int statusCode) {
    return (statusCode >= 35 && statusCode <= 51) || statusCode == 120;
}

bool IsDelivered(const SentRecipient& recipient) {
    return recipient.statusCode == kDeliveredStatus;
}

bool HasFailed(const SentFax& send, const SentRecipient& recipient) {
    if (IsDelivered(recipient)) {
        return false;
    }
    if (recipient.final) {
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
