#pragma once

#include "journal/sent_fax_journal.h"

#include <string>
#include <vector>

namespace lumi {

struct CsvWrite {
    bool written = false;
    std::string cause; // errno text when not written
};

// The sends as CSV (RFC 4180: comma, CRLF, fields quoted where they need it, UTF-8), one line per
// recipient under a header line: send id, started and ended (UTC, ISO 8601), title, pages, state,
// fax id, the error shown, number, name, status code, the service's status code, status text, cost,
// last reading, final. A send without recipients still gets a line. The file is replaced whole or
// left as it was.
CsvWrite WriteJournalCsv(const std::vector<SentFax>& sends, const std::string& path);

// The same text, for a caller that writes it elsewhere (standard output).
std::string JournalCsvText(const std::vector<SentFax>& sends);

} // namespace lumi
