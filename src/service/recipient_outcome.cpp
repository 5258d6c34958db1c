/*
 * Sorts each recipient's service status into an outcome and turns a status reading into journal
 * records that each carry a final flag. Once every record is final, it also works out the state
 * the send ends in. JournalRecipients calls OutcomeOfStatus for every entry, and FinalSendState
 * reads the records JournalRecipients builds.
 */
#include "service/recipient_outcome.h"

#include "service/result_messages.h"
#include "service/send_summary.h"

#include <algorithm>

namespace lumi {

RecipientOutcome OutcomeOfStatus(std::u16string_view status) {
    if (status == u"OK") {
        return RecipientOutcome::Delivered;
    }
    if (status == u"51") {
        return RecipientOutcome::NoOutcome;
    }
    // Any other code, empty and unknown ones included, counts as under way unless IsFailedStatus
    // says it failed.
    return IsFailedStatus(status) ? RecipientOutcome::Failed : RecipientOutcome::UnderWay;
}

std::vector<SentRecipient> JournalRecipients(LanguageTable& language,
                                             const std::vector<RecipientReading>& entries,
                                             std::int64_t when) {
    // This is worked out over the whole reading first, because whether a failed recipient is final
    // depends on the others.
    const bool underWay =
        std::any_of(entries.begin(), entries.end(), [](const RecipientReading& e) {
            return OutcomeOfStatus(e.status) == RecipientOutcome::UnderWay;
        });
    std::vector<SentRecipient> recipients;
    for (const RecipientReading& entry : entries) {
        SentRecipient r;
        r.number = entry.number;
        r.serviceStatus = entry.status;
        r.statusText = FaxStatusText(language, entry.status);
        r.cost = entry.cost;
        r.lastChecked = when;
        switch (OutcomeOfStatus(entry.status)) {
        case RecipientOutcome::Delivered:
            r.statusCode = SentRecipient::kDelivered;
            r.final = true;
            break;
        case RecipientOutcome::NoOutcome:
            r.statusCode = SentRecipient::kNotDelivered;
            r.final = true;
            break;
        case RecipientOutcome::Failed:
            r.statusCode = SentRecipient::kNotDelivered;
            // In a reading with one failed and one under-way recipient, the failed one stays
            // non-final so that a later reading may still change it.
            r.final = !underWay;
            break;
        case RecipientOutcome::UnderWay:
            r.statusCode = SentRecipient::kUnderWay;
            r.final = false;
            break;
        }
        recipients.push_back(std::move(r));
    }
    return recipients;
}

std::optional<SendState> FinalSendState(const std::vector<SentRecipient>& recipients) {
    // An empty list gives nothing, so a reading without recipients never ends a send.
    if (recipients.empty() || !std::all_of(recipients.begin(), recipients.end(),
                                           [](const SentRecipient& r) { return r.final; })) {
        return std::nullopt;
    }
    const auto delivered =
        std::count_if(recipients.begin(), recipients.end(), [](const SentRecipient& r) {
            return r.statusCode == SentRecipient::kDelivered;
        });
    // With 3 final recipients, 3 delivered gives DeliveredToAll, 1 gives PartlyDelivered and 0
    // gives Failed; a no-outcome recipient counts as not delivered.
    if (delivered == static_cast<std::ptrdiff_t>(recipients.size())) {
        return SendState::DeliveredToAll;
    }
    return delivered > 0 ? SendState::PartlyDelivered : SendState::Failed;
}

} // namespace lumi
