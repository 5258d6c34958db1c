#pragma once

#include "core/language_table.h"
#include "journal/sent_fax_journal.h"

#include <QString>
#include <cstdint>
#include <string>

namespace lumi {

struct ProofWrite {
    bool written = false;
    bool pictureShown = false; // page 1 of the kept document is in the PDF
    std::string cause;         // why it was not written
};

// Writes the proof of delivery of one send as a PDF at pdfPath (replacing the file whole, or
// leaving it as it was): the sender (login, SID), the time of the send, the document's title and
// pages, a picture of page 1 of faxDocument (the kept fax document; when it is missing or cannot
// be read the PDF says so instead), and per recipient number, name, the status the service
// reported, cost, fax id and the time of the last reading. Texts come from the language in use.
// Needs a QGuiApplication (any platform, offscreen will do).
ProofWrite WriteDeliveryProof(const SentFax& fax, const std::string& faxDocument,
                              const std::string& pdfPath,
                              LanguageTable& table = TheLanguageTable());

// A journal time (Unix seconds) as local date and time, "2026-12-17 14:02"; empty for 0.
QString SendTimeText(std::int64_t unixSeconds);

} // namespace lumi
