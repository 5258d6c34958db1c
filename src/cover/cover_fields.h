#pragma once

#include <QList>
#include <QString>
#include <QStringView>
#include <optional>

namespace lumi::cover {

// The words the built-in designs print beside the fields, without a closing colon ("To", not
// "To:"). A template names them as {{label_to}} and so on, or {{label_to_caps}} for capitals.
struct CoverLabels {
    QString to = QStringLiteral("To");
    QString fax = QStringLiteral("Fax");
    QString from = QStringLiteral("From");
    QString company = QStringLiteral("Company");
    QString phone = QStringLiteral("Phone");
    QString email = QStringLiteral("E-mail");
    QString subject = QStringLiteral("Subject");
    QString pages = QStringLiteral("Pages");      // before the count: "Pages: 4"
    QString pagesAfter = QStringLiteral("pages"); // after the count: "4 pages"
};

// What a cover says. Every value is plain text as the user typed it; the template's markup is
// never taken from it.
struct CoverFields {
    QString to;    // recipients, "Name (number), …"
    QString toFax; // their numbers
    QString fromName;
    QString fromCompany;
    QString fromFax;
    QString fromPhone;
    QString fromEmail;
    QString date;
    QString pages; // of the whole fax, the cover counted
    QString subject;
    QString message; // several lines
    CoverLabels labels;
};

// The value of the field a template names as {{name}}; nothing for a name that is no field.
std::optional<QString> FieldValue(const CoverFields& fields, QStringView name);

// The field that takes several lines, wrapped and cut to its room.
inline constexpr char16_t kMessageField[] = u"message";

struct Recipient {
    QString name; // may be empty
    QString number;
};

// The recipients as one line, "Berlin office (4930123456), 33155501234", at most maxChars long:
// those that do not fit are counted in moreFormat ("and %1 more"), which follows the last one
// that does.
QString RecipientsLine(const QList<Recipient>& recipients, int maxChars, const QString& moreFormat);
// Their numbers alone, shortened the same way.
QString RecipientNumbersLine(const QList<Recipient>& recipients, int maxChars,
                             const QString& moreFormat);

} // namespace lumi::cover
