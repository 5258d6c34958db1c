/*
 * Builds the multipart bodies for the service's three actions from the session's fields. The
 * authentication and status query bodies are complete and end in the close delimiter. The transfer
 * head stops at the document part's header, so the document's bytes can be streamed right after
 * it. Callers pass in the numbers file's contents as ReadNumbersFile returned them, and
 * AppendNumbersFile places them after the text fields.
 */
#include "service/fax_request_bodies.h"

#include "platform/file_io.h"
#include "platform/unicode.h"
#include "service/form_body.h"
#include "core/page_count.h"

namespace lumi {

namespace {

std::string Decimal(long long value) {
    return std::to_string(value);
}

// The fields that authentication and transfer share, in the order the service gets them.
// numbers[1..3] take the session's first three number slots, an empty slot giving an empty part.
// pagescount comes from the document's file name.
std::string CredentialsAndNumbers(const FaxSession& s, std::string_view action) {
    std::string body = TextPart("action", action);
    body += TextPart("username", ToAnsiText(s.userName));
    body += TextPart("password", ToAnsiText(s.userPassword));
    body += TextPart("numbers[1]", ToAnsiText(s.numbers[0]));
    body += TextPart("numbers[2]", ToAnsiText(s.numbers[1]));
    body += TextPart("numbers[3]", ToAnsiText(s.numbers[2]));
    body += TextPart("pagescount", Decimal(PageCountFromFileName(s.documentPath)));
    return body;
}

// The numbers file goes as its own part, its bytes unchanged; the CR LF ends the part before the
// next delimiter line. With no file there is no part at all.
void AppendNumbersFile(std::string& body, const std::optional<std::string>& numbersFile) {
    if (numbersFile) {
        body += NumbersFilePartHeader();
        body += *numbersFile;
        body += "\r\n";
    }
}

} // namespace

// A massFaxFile naming a file that does not exist counts as not in use, so its lines are neither
// sent nor counted.
bool NumbersFileInUse(const FaxSession& session) {
    return !session.massFaxFile.empty() && FileExists(Utf16ToUtf8(session.massFaxFile));
}

std::optional<std::string> ReadNumbersFile(const FaxSession& session) {
    if (session.massFaxFile.empty()) {
        return std::nullopt;
    }
    auto bytes = ReadWholeFile(Utf16ToUtf8(session.massFaxFile));
    if (!bytes) {
        return std::nullopt;
    }
    // Bytes from the first zero on are dropped: a 100-byte file with a zero at offset 40 is sent
    // as 40 bytes.
    const auto zero = bytes->find('\0');
    if (zero != std::string::npos) {
        bytes->resize(zero);
    }
    return bytes;
}

// A disabled report wins over the attach flag; with the report on, the attach flag chooses between
// "YES" and "NO".
std::string TransmissionAttachType(const FaxSession& session) {
    if (!session.transitionReport) {
        return "NOT_AT_ALL";
    }
    return session.transitionReportAttach ? "YES" : "NO";
}

std::string AuthenticationBody(const FaxSession& session,
                               const std::optional<std::string>& numbersFile) {
    std::string body = CredentialsAndNumbers(session, "authentication");
    AppendNumbersFile(body, numbersFile);
    body += kCloseDelimiter;
    return body;
}

// Ends open on the document part's header, so the document's bytes follow it directly;
// kCloseSequence is the ending made for that case.
std::string TransferHead(const FaxSession& session, const std::optional<std::string>& numbersFile) {
    std::string body = CredentialsAndNumbers(session, "transfer");
    body += TextPart("attempts", Decimal(session.attempts));
    body += TextPart("SID", ToAnsiText(session.sid));
    body += TextPart("TXAttachType", TransmissionAttachType(session));
    AppendNumbersFile(body, numbersFile);
    body += DocumentPartHeader();
    return body;
}

// Carries no numbers: the query names the fax by faxId, which a transfer reply stores in the
// session.
std::string StatusQueryBody(const FaxSession& session) {
    std::string body = TextPart("action", "get_fax_status");
    body += TextPart("username", ToAnsiText(session.userName));
    body += TextPart("password", ToAnsiText(session.userPassword));
    body += TextPart("pagescount", Decimal(PageCountFromFileName(session.documentPath)));
    body += TextPart("faxId", ToAnsiText(session.faxId));
    body += kCloseDelimiter;
    return body;
}

} // namespace lumi
