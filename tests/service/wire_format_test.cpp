// Every request, as the service receives it, byte for byte: the request line, the headers and the
// body each action is made of.

#include "platform/file_io.h"
#include "platform/unicode.h"
#include "service/address_book.h"
#include "service/fax_action.h"
#include "service/user_preferences.h"
#include "service_fixture.h"

namespace lumi::test {
namespace {

// Builds one form field: the delimiter line, a Content-Disposition header naming the field, an
// empty line, the value and a closing CRLF. The Content-Type header declares the boundary as
// "--AaB03x", so each delimiter line carries two more dashes. For example, Part("faxId", "F1234")
// yields "----AaB03x\r\nContent-Disposition: form-data; name=\"faxId\"\r\n\r\nF1234\r\n".
std::string Part(const std::string& name, const std::string& value) {
    return "----AaB03x\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value +
           "\r\n";
}

// The closing delimiter, which is the delimiter with "--" appended; it must follow the last field
// of every body.
const std::string kClose = "----AaB03x--\r\n";

// The whole request the service must capture, with the headers in this fixed order. Content-Length
// is the byte count of body, so multibyte text counts every byte. Host carries the port the test
// service listens on, which is known only at run time, so the expected text is built on each run
// rather than stored.
std::string Request(int port, const std::string& body) {
    return "POST /scripts/fax_api/sendfax.php HTTP/1.1\r\n"
           "Accept: */*\r\n"
           "Connection: Keep-Alive\r\n"
           "Content-Length: " +
           std::to_string(body.size()) +
           "\r\n"
           "Content-Type: multipart/form-data; boundary=--AaB03x\r\n"
           "Host: 127.0.0.1:" +
           std::to_string(port) +
           "\r\n"
           "User-Agent: Kestro\r\n"
           "\r\n" +
           body;
}

// One action under test. run drives the client against the fixture's session, environment and
// context, and body builds the body expected from it. body takes the document's bytes because the
// transfer cases embed that file verbatim.
struct WireCase {
    const char* name;
    std::function<void(ServiceTest&, FaxSession&, ServiceEnvironment&, AppContext&)> run;
    std::function<std::string(const std::string& document)> body;
};

// Names the case in test listings.
void PrintTo(const WireCase& c, std::ostream* os) {
    *os << c.name;
}

// A short form for the session-based cases; the preference and address-book cases call their
// functions directly because those take the context, not the session.
void Run(FaxSession& s, ServiceEnvironment& env, FaxAction action) {
    RunFaxAction(env, s, action);
}

const WireCase kCases[] = {
    {"authentication",
     [](ServiceTest&, FaxSession& s, ServiceEnvironment& env, AppContext&) {
         // Session numbers count from zero and form fields from one, so clearing index 2 empties
         // numbers[3] while numbers[2] still carries +15550002.
         s.numbers[2] = u"";
         Run(s, env, FaxAction::Authenticate);
     },
     [](const std::string&) {
         return Part("action", "authentication") + Part("username", "tester@example.test") +
                Part("password", "secret-1") + Part("numbers[1]", "+15550001") +
                Part("numbers[2]", "+15550002") + Part("numbers[3]", "") + Part("pagescount", "3") +
                kClose;
     }},
    {"authentication_with_numbers_file",
     [](ServiceTest&, FaxSession& s, ServiceEnvironment& env, AppContext&) {
         // The list file is written before the action runs, so its bytes are what goes out, with
         // their CRLF line ends kept as written.
         const std::string list = std::string(getenv("HOME")) + "/mass_fax.txt";
         WriteFileAtomically(list, "+15550011\r\n+15550012\r\n");
         s.massFaxFile = Utf8ToUtf16(list);
         Run(s, env, FaxAction::Authenticate);
     },
     [](const std::string&) {
         // The numbers fields still carry the session's numbers, and the file follows as a part of
         // its own after pagescount. The part's closing CRLF comes after the file's last CRLF,
         // which gives the doubled line end.
         return Part("action", "authentication") + Part("username", "tester@example.test") +
                Part("password", "secret-1") + Part("numbers[1]", "+15550001") +
                Part("numbers[2]", "+15550002") + Part("numbers[3]", "+15550003") +
                Part("pagescount", "3") +
                "----AaB03x\r\nContent-Disposition: form-data; name=\"numbers_file\"; "
                "filename=\"numbers_file\"\r\nContent-Type: text/plain\r\n\r\n"
                "+15550011\r\n+15550012\r\n\r\n" +
                kClose;
     }},
    {"transfer",
     [](ServiceTest&, FaxSession& s, ServiceEnvironment& env, AppContext&) {
         Run(s, env, FaxAction::Transfer);
     },
     [](const std::string& document) {
         // The document part comes last, after the transfer settings, and its closing delimiter is
         // written out in full; the document bytes between them are compared byte for byte.
         return Part("action", "transfer") + Part("username", "tester@example.test") +
                Part("password", "secret-1") + Part("numbers[1]", "+15550001") +
                Part("numbers[2]", "+15550002") + Part("numbers[3]", "+15550003") +
                Part("pagescount", "3") + Part("attempts", "2") + Part("SID", "LUMI TEST") +
                Part("TXAttachType", "YES") +
                "----AaB03x\r\nContent-Disposition: form-data; name=\"document\"; "
                "filename=\"image.tif\"\r\nContent-Type: application/octet-stream\r\n\r\n" +
                document + "\r\n----AaB03x--\r\n";
     }},
    {"transfer_numbers_file_no_report",
     [](ServiceTest&, FaxSession& s, ServiceEnvironment& env, AppContext&) {
         const std::string list = std::string(getenv("HOME")) + "/mass_fax.txt";
         WriteFileAtomically(list, "+15550021\n");
         s.massFaxFile = Utf8ToUtf16(list);
         // Clearing the numbers still sends all three numbers fields, each empty, so the set of
         // fields stays fixed.
         s.numbers = {};
         // With no report asked for, TXAttachType becomes NOT_AT_ALL instead of the default YES,
         // even though the attach flag is set.
         s.transitionReport = 0;
         s.transitionReportAttach = 1;
         s.attempts = 5;
         // An empty SID still sends a SID field, with no value.
         s.sid = u"";
         Run(s, env, FaxAction::Transfer);
     },
     [](const std::string& document) {
         // When both parts are present, the numbers file comes before the document. The file's
         // single LF line end is sent unchanged, ahead of the part's own CRLF.
         return Part("action", "transfer") + Part("username", "tester@example.test") +
                Part("password", "secret-1") + Part("numbers[1]", "") + Part("numbers[2]", "") +
                Part("numbers[3]", "") + Part("pagescount", "3") + Part("attempts", "5") +
                Part("SID", "") + Part("TXAttachType", "NOT_AT_ALL") +
                "----AaB03x\r\nContent-Disposition: form-data; name=\"numbers_file\"; "
                "filename=\"numbers_file\"\r\nContent-Type: text/plain\r\n\r\n+15550021\n\r\n"
                "----AaB03x\r\nContent-Disposition: form-data; name=\"document\"; "
                "filename=\"image.tif\"\r\nContent-Type: application/octet-stream\r\n\r\n" +
                document + "\r\n----AaB03x--\r\n";
     }},
    {"get_fax_status",
     [](ServiceTest&, FaxSession& s, ServiceEnvironment& env, AppContext&) {
         s.faxId = u"F1234";
         Run(s, env, FaxAction::QueryStatus);
     },
     [](const std::string&) {
         // The status query sends pagescount but no numbers fields, and it puts the fax id last.
         return Part("action", "get_fax_status") + Part("username", "tester@example.test") +
                Part("password", "secret-1") + Part("pagescount", "3") + Part("faxId", "F1234") +
                kClose;
     }},
    {"get_user_preferences",
     [](ServiceTest&, FaxSession&, ServiceEnvironment& env, AppContext& c) {
         // This call takes the application context and reads nothing from the session beyond the
         // credentials that the body shows.
         GetUserPreferences(&c, env);
     },
     [](const std::string&) {
         // Spelled out byte by byte instead of built with Part, so this case also pins down the
         // framing that Part and kClose produce for every other case.
         return std::string("----AaB03x\r\n"
                            "Content-Disposition: form-data; name=\"action\"\r\n"
                            "\r\n"
                            "get_user_preferences\r\n"
                            "----AaB03x\r\n"
                            "Content-Disposition: form-data; name=\"username\"\r\n"
                            "\r\n"
                            "tester@example.test\r\n"
                            "----AaB03x\r\n"
                            "Content-Disposition: form-data; name=\"password\"\r\n"
                            "\r\n"
                            "secret-1\r\n"
                            "----AaB03x--\r\n");
     }},
    {"change_email",
     [](ServiceTest&, FaxSession& s, ServiceEnvironment& env, AppContext& c) {
         // The preference body is first placed in the environment's buffer as wide text, and
         // UpdateUserPreferences then sends what the buffer holds, so the buffer must be set
         // before the call.
         env.buffer->setWideText(ChangeEmailBody(s, u"new.login@example.test"));
         UpdateUserPreferences(&c, env);
     },
     [](const std::string&) {
         return Part("action", "update_user_preferences") +
                Part("username", "tester@example.test") + Part("password", "secret-1") +
                Part("newEmail", "new.login@example.test") + kClose;
     }},
    {"change_password_with_empty_password",
     [](ServiceTest&, FaxSession& s, ServiceEnvironment& env, AppContext& c) {
         // With an empty password the expected body has no password field at all, unlike the empty
         // SID and numbers in the transfer case, which are still sent.
         s.userPassword = u"";
         env.buffer->setWideText(ChangePasswordBody(s, u"better-secret"));
         UpdateUserPreferences(&c, env);
     },
     [](const std::string&) {
         return Part("action", "update_user_preferences") +
                Part("username", "tester@example.test") + Part("newPassword", "better-secret") +
                kClose;
     }},
    {"save_preferences_redirected_header_disabled",
     [](ServiceTest&, FaxSession& s, ServiceEnvironment& env, AppContext& c) {
         // The header is not editable, so its text is left out of the body although one is set.
         // pdfFormat false gives redirectFileFormat TIFF and true flags go out as ON. With
         // smsAlert on, smsNumber follows it, and the expected body has no emailAlert field.
         UserPreferences p;
         p.redirectToEmail = true;
         p.pdfFormat = false;
         p.smsAlert = true;
         p.emailAlert = true;
         p.faxHeaderEditable = false;
         p.faxHeader = u"ignored";
         p.smsNumber = u"+15550199";
         env.buffer->setWideText(SavePreferencesBody(s, p));
         UpdateUserPreferences(&c, env);
     },
     [](const std::string&) {
         return Part("action", "update_user_preferences") +
                Part("username", "tester@example.test") + Part("password", "secret-1") +
                Part("redirectToEmail", "ON") + Part("redirectFileFormat", "TIFF") +
                Part("smsAlert", "ON") + Part("smsNumber", "+15550199") + kClose;
     }},
    {"save_preferences_non_ascii_header",
     [](ServiceTest&, FaxSession& s, ServiceEnvironment& env, AppContext& c) {
         // The header is editable, so faxHeader comes first after the credentials. Flags left
         // unset go out as OFF, and no smsNumber field is expected.
         UserPreferences p;
         p.faxHeaderEditable = true;
         p.faxHeader = u"Grüße – Müller";
         p.pdfFormat = true;
         env.buffer->setWideText(SavePreferencesBody(s, p));
         UpdateUserPreferences(&c, env);
     },
     [](const std::string&) {
         // The expected header is written as escaped bytes, so the comparison does not depend on
         // how this source file is encoded; the wide header must reach the wire as exactly these
         // bytes.
         return Part("action", "update_user_preferences") +
                Part("username", "tester@example.test") + Part("password", "secret-1") +
                Part("faxHeader", "Gr\xc3\xbc\xc3\x9f"
                                  "e \xe2\x80\x93 M\xc3\xbcller") +
                Part("redirectToEmail", "OFF") + Part("redirectFileFormat", "PDF") +
                Part("smsAlert", "OFF") + Part("emailAlert", "OFF") + kClose;
     }},
    {"update_address_book",
     [](ServiceTest&, FaxSession&, ServiceEnvironment& env, AppContext& c) {
         // The address-book request carries only the action and the credentials.
         RequestAddressBook(&c, env);
     },
     [](const std::string&) {
         return Part("action", "update_address_book") + Part("username", "tester@example.test") +
                Part("password", "secret-1") + kClose;
     }},
};

class WireFormatTest : public ServiceTest, public ::testing::WithParamInterface<WireCase> {};

// StartService must come before run, since run sends its request to that service. Exactly one
// capture shows that each action sends a single request, with no retry or extra call. The document
// is read only after run, and its bytes go into the expected transfer bodies.
TEST_P(WireFormatTest, RequestIsExactlyTheFormat) {
    StartService();
    GetParam().run(*this, session_, env_, context_);
    const auto captures = service_->captures();
    ASSERT_EQ(captures.size(), 1u);
    const std::string document = ReadBytes(document_);
    EXPECT_EQ(captures[0], Request(service_->port(), GetParam().body(document)));
    // The service found the request well-formed and answered it in XML.
    EXPECT_EQ(ResultXml().rfind("<?xml", 0), 0u) << ResultXml();
}

// Each test takes its case's name, so a failure is reported as, for example,
// EveryAction/WireFormatTest.RequestIsExactlyTheFormat/transfer.
INSTANTIATE_TEST_SUITE_P(EveryAction, WireFormatTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace lumi::test
