/*
 * Builds the field values of a cover from the user's cover choice, the recipients, a page count
 * and a date. Recipients and their numbers each become one line held to kRecipientsLineChars, the
 * sender's UTF-16 settings are converted to QString, the date is written in ISO form and the
 * subject, message and labels are copied as chosen.
 */
#include "cover/cover_choice.h"

namespace lumi::cover {

namespace {

QString FromUtf16(const std::u16string& text) {
    return QString::fromStdU16String(text);
}

} // namespace

CoverFields CoverFieldsFor(const CoverChoice& choice, const QList<Recipient>& recipients,
                           int pagesWithCover, const QString& moreFormat, const QDate& date) {
    CoverFields fields;
    fields.to = RecipientsLine(recipients, kRecipientsLineChars, moreFormat);
    fields.toFax = RecipientNumbersLine(recipients, kRecipientsLineChars, moreFormat);
    fields.fromName = FromUtf16(choice.settings.fromName);
    fields.fromCompany = FromUtf16(choice.settings.fromCompany);
    fields.fromFax = FromUtf16(choice.settings.fromFax);
    fields.fromPhone = FromUtf16(choice.settings.fromPhone);
    fields.fromEmail = FromUtf16(choice.settings.fromEmail);
    fields.date = date.toString(Qt::ISODate);
    // The count given is taken as is; the caller includes the cover page in it.
    fields.pages = QString::number(pagesWithCover);
    fields.subject = choice.subject;
    fields.message = choice.message;
    fields.labels = choice.labels;
    return fields;
}

} // namespace lumi::cover
