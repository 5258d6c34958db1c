#include "cover/cover_language.h"

namespace lumi::cover {

namespace {

constexpr int kTo = 331;
constexpr int kFax = 328;
constexpr int kFrom = 338;
constexpr int kCompany = 341; // shorter than the window's caption in some languages
constexpr int kPhone = 329;
constexpr int kEmail = 330;
constexpr int kSubject = 323;
constexpr int kPages = 339;
constexpr int kPagesAfter = 340;
constexpr int kMore = 332;

// The language's caption of a field, "To:", as the word alone: the designs set the colon.
void TakeLabel(LanguageTable& table, int number, QString& label) {
    QString text = QString::fromStdU16String(GetLangString(table, number)).trimmed();
    while (text.endsWith(u':') || text.endsWith(u'\uFF1A')) {
        text.chop(1);
        text = text.trimmed();
    }
    if (!text.isEmpty()) {
        label = text;
    }
}

} // namespace

CoverLabels CoverLabelsIn(LanguageTable& table) {
    CoverLabels labels;
    TakeLabel(table, kTo, labels.to);
    TakeLabel(table, kFax, labels.fax);
    TakeLabel(table, kFrom, labels.from);
    TakeLabel(table, kCompany, labels.company);
    TakeLabel(table, kPhone, labels.phone);
    TakeLabel(table, kEmail, labels.email);
    TakeLabel(table, kSubject, labels.subject);
    TakeLabel(table, kPages, labels.pages);
    TakeLabel(table, kPagesAfter, labels.pagesAfter);
    return labels;
}

QString CoverMoreFormatIn(LanguageTable& table) {
    // The language's count takes a number; a mark the line fills in later stands in for it.
    constexpr int kMark = 2147483647;
    QString format = QString::fromStdU16String(GetLangString(table, kMore, kMark));
    format.replace(QString::number(kMark), QStringLiteral("%1"));
    return format.contains(QStringLiteral("%1")) ? format : QStringLiteral("and %1 more");
}

} // namespace lumi::cover
