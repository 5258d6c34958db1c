/*
 * Turns a conversion outcome into the user's message by looking up numbered strings in the
 * language table. Counts, sizes and detail text are passed in as arguments, and a run that
 * succeeded or was stopped gives an empty string.
 */
#include "conversion/conversion_outcome.h"

namespace lumi {

std::u16string ConversionFailureText(LanguageTable& table, const ConversionOutcome& outcome) {
    switch (outcome.failure) {
    case ConversionFailure::None:
    case ConversionFailure::Stopped: // the user knows
        return {};
    case ConversionFailure::JobUnreadable:
        return GetLangString(table, 126);
    case ConversionFailure::JobBusy:
        return GetLangString(table, 127);
    case ConversionFailure::NoPages:
        return GetLangString(table, 128);
    case ConversionFailure::PagesMissing:
        // Pages made come first as an argument, then pages expected.
        return GetLangString(table, 129, static_cast<long long>(outcome.pagesMade),
                             static_cast<long long>(outcome.pagesExpected));
    case ConversionFailure::DocumentUnusable:
        return GetLangString(table, 175, outcome.detail);
    case ConversionFailure::PageTooLarge:
        // The limit in millions of pixels, rounded down.
        return GetLangString(table, 142, static_cast<long long>(outcome.pageWidth),
                             static_cast<long long>(outcome.pageHeight),
                             static_cast<long long>(outcome.pageLimit / 1000000));
    }
    // Reached only for a value outside the listed failures.
    return {};
}

} // namespace lumi
