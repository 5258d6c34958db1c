#pragma once

#include "cover/cover_fields.h"
#include "cover/cover_settings.h"

#include <QDate>
#include <QString>

namespace lumi::cover {

// What the user chose for the cover of a send: the design and sender block (kept in the
// settings file) and the subject and message of this fax.
struct CoverChoice {
    CoverSettings settings;
    QString subject;
    QString message;
    CoverLabels labels; // in the user's language
};

// Recipients beyond this many characters of the "to" line are counted, not listed.
inline constexpr int kRecipientsLineChars = 90;

// The fields of a cover: the choice, the recipients as one line (moreFormat counts those left
// out, "and %1 more"), the date and the pages of the fax with the cover.
CoverFields CoverFieldsFor(const CoverChoice& choice, const QList<Recipient>& recipients,
                           int pagesWithCover, const QString& moreFormat,
                           const QDate& date = QDate::currentDate());

} // namespace lumi::cover
