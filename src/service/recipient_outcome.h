#pragma once

#include "core/language_table.h"
#include "journal/sent_fax_journal.h"
#include "service/send_recorder.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace lumi {

// Where a recipient stands by its status code.
enum class RecipientOutcome {
    UnderWay,  // waiting for a line, in progress, queued, or a code not known here
    Delivered, // "OK"
    Failed,    // a failure the service may still retry while other recipients are under way
    NoOutcome, // "51": the service stopped following it and has no outcome
};
RecipientOutcome OutcomeOfStatus(std::u16string_view status);

// The recipients of a reading as the journal keeps them. Delivered and no-outcome recipients are
// final at once; a failed one once no recipient of the fax is under way any more (until then the
// service may still retry it).
std::vector<SentRecipient> JournalRecipients(LanguageTable& language,
                                             const std::vector<RecipientReading>& entries,
                                             std::int64_t when);

// The state a send ends in when every recipient is final; nothing while one is not.
std::optional<SendState> FinalSendState(const std::vector<SentRecipient>& recipients);

} // namespace lumi
