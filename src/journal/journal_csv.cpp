/*
 * Builds the journal export as CSV text and writes it through WriteFileAtomically. Each send
 * becomes one line per recipient, or a single line with blank recipient fields when it has none.
 * Every text field passes through Field, which quotes, escapes and defuses spreadsheet formulas,
 * and times are written as UTC by Time.
 */
#include "journal/journal_csv.h"

#include "platform/file_io.h"
#include "platform/unicode.h"

#include <cerrno>
#include <cstring>
#include <ctime>

namespace lumi {

namespace {

void Field(std::string& out, std::string_view value) {
    // Quoted when it holds what would end the field or the line; a leading =, +, - or @ would
    // make a spreadsheet take it for a formula (as would a tab or carriage return before one, as
    // spreadsheets skip them), so those are quoted behind an apostrophe.
    const bool formula =
        !value.empty() &&
        std::string_view("=+-@\t\r").find(value.front()) != std::string_view::npos &&
        value.find_first_not_of("+-0123456789 .()") != std::string_view::npos;
    // A value that starts with one of those signs but holds only digits, spaces and + - . ( ) is a
    // number, not a formula: "+49 30 123" and "-5" stay bare, while "=SUM(A1)" is written as
    // "'=SUM(A1)" inside quotes.
    if (!formula && value.find_first_of(",\"\r\n") == std::string_view::npos) {
        out += value;
        return;
    }
    out += '"';
    if (formula) {
        out += '\'';
    }
    for (char c : value) {
        // Quotes inside a field are doubled as RFC 4180 requires, so a"b is written as "a""b".
        if (c == '"') {
            out += '"';
        }
        out += c;
    }
    out += '"';
}

void Field(std::string& out, std::u16string_view value) {
    Field(out, Utf16ToUtf8(value));
}

std::string Time(std::int64_t seconds) {
    // Zero or negative seconds, a send not yet ended or a recipient never read, gives an empty
    // field rather than the epoch.
    if (seconds <= 0) {
        return {};
    }
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm utc{};
    // gmtime_r fills a caller-owned struct, so the conversion is UTC whatever the local zone and
    // shares no static buffer between threads.
    gmtime_r(&t, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

} // namespace

std::string JournalCsvText(const std::vector<SentFax>& sends) {
    std::string out = "id,started,ended,title,pages,state,fax_id,error,number,name,status_code,"
                      "service_status,status,cost,last_checked,final\r\n";
    // An empty recipient supplies the blank number, name and text fields of a send that has no
    // recipients.
    const SentRecipient none;
    for (const SentFax& s : sends) {
        const std::size_t lines = s.recipients.empty() ? 1 : s.recipients.size();
        for (std::size_t i = 0; i < lines; ++i) {
            const SentRecipient& r = s.recipients.empty() ? none : s.recipients[i];
            out += std::to_string(s.id) + ',' + Time(s.started) + ',' + Time(s.ended) + ',';
            Field(out, s.title);
            out += ',' + std::to_string(s.pages) + ',' + SendStateName(s.state) + ',';
            Field(out, s.faxId);
            out += ',';
            Field(out, s.errorText);
            out += ',';
            Field(out, r.number);
            out += ',';
            Field(out, r.contactName);
            // For a send without recipients the status code and final columns stay empty rather
            // than showing the default values of the empty recipient.
            out +=
                ',' + (s.recipients.empty() ? std::string() : std::to_string(r.statusCode)) + ',';
            Field(out, r.serviceStatus);
            out += ',';
            Field(out, r.statusText);
            out += ',';
            Field(out, r.cost);
            out += ',' + Time(r.lastChecked) + ',' +
                   (s.recipients.empty() ? "" : (r.final ? "1" : "0")) + "\r\n";
        }
    }
    return out;
}

CsvWrite WriteJournalCsv(const std::vector<SentFax>& sends, const std::string& path) {
    CsvWrite result;
    errno = 0;
    if (!WriteFileAtomically(path, JournalCsvText(sends))) {
        // errno is cleared before the write so that a failure that set no errno reports EIO's text
        // rather than a stale error.
        result.cause = std::strerror(errno != 0 ? errno : EIO);
        return result;
    }
    result.written = true;
    return result;
}

} // namespace lumi
