#pragma once

#include "core/language_table.h"

#include <cstdint>
#include <string>

namespace lumi {

// Why a conversion run handed on no fax document.
enum class ConversionFailure {
    None,
    JobUnreadable,    // the job file could not be opened or read
    JobBusy,          // another run is converting the same job file
    NoPages,          // the job lists no entry
    PagesMissing,     // the document does not hold every page the entries give, decodable
    DocumentUnusable, // a document opened directly could not be made into a job (detail says why)
    PageTooLarge,     // a page of an image holds more pixels than a page may (the first such)
    Stopped,          // the user stopped the run
};

struct ConversionOutcome {
    ConversionFailure failure = ConversionFailure::None;
    std::int64_t pagesExpected = 0; // pages the entries give (an entry counting 0 gives one)
    std::int64_t pagesMade = 0;     // pages found whole in the document
    std::u16string detail;          // DocumentUnusable: the cause
    std::uint32_t pageWidth = 0;    // PageTooLarge: the page's size
    std::uint32_t pageHeight = 0;
    std::uint64_t pageLimit = 0; // PageTooLarge: the most pixels a page may hold

    bool ok() const { return failure == ConversionFailure::None; }
    static ConversionOutcome Failed(ConversionFailure why) {
        ConversionOutcome outcome;
        outcome.failure = why;
        return outcome;
    }
};

// The message that tells the user why the document could not be converted; empty when it was.
std::u16string ConversionFailureText(LanguageTable& table, const ConversionOutcome& outcome);

} // namespace lumi
