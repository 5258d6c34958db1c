/*
 * Turns a template's field names into values and builds the shortened recipient lines a cover
 * prints. FieldValue looks a name up in a fixed table of CoverFields members and passes names
 * starting with "label_" to LabelValue, which reads CoverLabels the same way and gives capitals
 * when the name ends in "_caps". RecipientsLine and RecipientNumbersLine turn each recipient into
 * one item and share ShortenedList, which fits the items and a count of those left out into a
 * character limit.
 */
#include "cover/cover_fields.h"

#include <vector>

#include <QStringList>

namespace lumi::cover {

namespace {

// The suffix is stripped before the lookup, so "pages_after_caps" finds pagesAfter and returns it
// in capitals; a name with no match, with or without the suffix, gives nothing.
std::optional<QString> LabelValue(const CoverLabels& l, QStringView name) {
    const std::pair<const char16_t*, const QString*> table[] = {
        {u"to", &l.to},           {u"fax", &l.fax},     {u"from", &l.from},
        {u"company", &l.company}, {u"phone", &l.phone}, {u"email", &l.email},
        {u"subject", &l.subject}, {u"pages", &l.pages}, {u"pages_after", &l.pagesAfter},
    };
    const QStringView caps = u"_caps";
    const bool upper = name.endsWith(caps);
    if (upper) {
        name.chop(caps.size());
    }
    for (const auto& [key, value] : table) {
        if (name == QStringView(key)) {
            return upper ? value->toUpper() : *value;
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<QString> FieldValue(const CoverFields& f, QStringView name) {
    const QStringView label = u"label_";
    // A name with this prefix is looked up among the labels only: "label_date" gives nothing
    // rather than falling through to the date field.
    if (name.startsWith(label)) {
        return LabelValue(f.labels, name.mid(label.size()));
    }
    const std::pair<const char16_t*, const QString*> table[] = {
        {u"to", &f.to},
        {u"to_fax", &f.toFax},
        {u"from_name", &f.fromName},
        {u"from_company", &f.fromCompany},
        {u"from_fax", &f.fromFax},
        {u"from_phone", &f.fromPhone},
        {u"from_email", &f.fromEmail},
        {u"date", &f.date},
        {u"pages", &f.pages},
        {u"subject", &f.subject},
        {u"message", &f.message},
    };
    for (const auto& [key, value] : table) {
        if (name == QStringView(key)) {
            return *value;
        }
    }
    return std::nullopt;
}

namespace {

// Joins items with ", " while they fit in maxChars together with the note of those left out: the
// most items that fit, found from the lengths alone (a mass fax lists thousands), the line made
// once.
QString ShortenedList(const QStringList& items, int maxChars, const QString& moreFormat) {
    const QString separator = QStringLiteral(", ");
    // joined[k]: the length of the first k items joined.
    std::vector<qsizetype> joined(static_cast<std::size_t>(items.size()) + 1, 0);
    for (qsizetype k = 0; k < items.size(); ++k) {
        joined[static_cast<std::size_t>(k + 1)] =
            joined[static_cast<std::size_t>(k)] + (k > 0 ? separator.size() : 0) + items[k].size();
    }
    if (joined.back() <= maxChars) {
        return items.join(separator);
    }
    // Tries the most items first. For "A", "BB", "CCC" with maxChars 9 and "and %1 more": the
    // whole list is 10 long, two items need 5 + 1 + 10 = 16, one needs 12, so shown 0 returns "and
    // 2 more", longer than maxChars, because the note alone is always accepted.
    for (qsizetype shown = items.size() - 1; shown >= 0; --shown) {
        const QString more = moreFormat.arg(items.size() - shown);
        const qsizetype front = joined[static_cast<std::size_t>(shown)];
        if ((front == 0 ? more.size() : front + 1 + more.size()) <= maxChars || shown == 0) {
            return front == 0 ? more
                              : QStringList(items.mid(0, shown)).join(separator) +
                                    QStringLiteral(" ") + more;
        }
    }
    return moreFormat.arg(items.size());
}

} // namespace

QString RecipientsLine(const QList<Recipient>& recipients, int maxChars,
                       const QString& moreFormat) {
    QStringList items;
    for (const Recipient& r : recipients) {
        const QString name = r.name.trimmed();
        // The name is trimmed but the number is not; a name that is empty after trimming, or
        // equals the number, leaves the number alone.
        items << (name.isEmpty() || name == r.number
                      ? r.number
                      : name + QStringLiteral(" (") + r.number + QStringLiteral(")"));
    }
    return ShortenedList(items, maxChars, moreFormat);
}

QString RecipientNumbersLine(const QList<Recipient>& recipients, int maxChars,
                             const QString& moreFormat) {
    QStringList items;
    for (const Recipient& r : recipients) {
        items << r.number;
    }
    return ShortenedList(items, maxChars, moreFormat);
}

} // namespace lumi::cover
