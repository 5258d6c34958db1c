#pragma once

#include "conversion/entry_conversion.h"
#include "cover/cover_choice.h"

#include <QString>
#include <optional>
#include <string>

namespace lumi::cover {

struct CoverDocumentResult {
    bool made = false;
    bool messageCut = false;
    QString problem; // why not, in a few English words naming the template where it is at fault
};

// Draws the chosen cover for document (its {{pages}} the document's pages plus one) and joins it
// in front of the document's pages into output. The page TIFF of the cover lives only while this
// runs.
CoverDocumentResult MakeCoverDocument(const std::string& document, const std::string& output,
                                      const std::string& tiffcp, const CoverChoice& choice,
                                      const QList<Recipient>& recipients, const QString& moreFormat,
                                      const ChildRunner& run = {});

// The numbers of a numbers file, one a line, as recipients of a cover.
QList<Recipient> RecipientsFromNumbersFile(const std::string& path);

} // namespace lumi::cover
