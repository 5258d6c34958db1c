// Reading values out of stored replies, and replies that are not what they should be.

#include "platform/file_io.h"
#include "platform/unicode.h"
#include "service/fax_action.h"
#include "service/reply_file.h"
#include "service/result_messages.h"
#include "service/result_reader.h"
#include "service_fixture.h"

namespace lumi::test {
namespace {

// Two FAX entries share one id. The second recipient is padded with spaces, so a read of it shows
// surrounding spaces trimmed. RESULT "00" checks the value comes back as text, not as a number.
constexpr const char* kStatusReply =
    "<?xml version=\"1.0\"?>\n<API_RESULT><ERROR>0</ERROR><GET_FAX_STATUS><RESULT>00</RESULT>"
    "<FAX><FAX_ID>F1</FAX_ID><RECIPIENT>+1 555</RECIPIENT><STATUS>OK</STATUS></FAX>"
    "<FAX><FAX_ID>F1</FAX_ID><RECIPIENT> +2 555 </RECIPIENT><STATUS>BU</STATUS></FAX>"
    "</GET_FAX_STATUS></API_RESULT>";

// query is a slash path starting at the document element, and index picks one of its matches.
// matches is the expected return value, and text is what out must hold afterwards.
struct ReadCase {
    const char* name;
    std::string reply;
    const char16_t* query;
    int index;
    int matches;
    const char16_t* text;
};

// Names the case in test listings.
void PrintTo(const ReadCase& c, std::ostream* os) {
    *os << c.name;
}

// Builds depth empty D elements nested inside API_RESULT, after an ERROR of 7. At a depth of
// 200000, the deep_nesting case still expects that ERROR with one match.
std::string Nested(int depth) {
    std::string xml = "<API_RESULT><ERROR>7</ERROR>";
    for (int i = 0; i < depth; ++i) {
        xml += "<D>";
    }
    for (int i = 0; i < depth; ++i) {
        xml += "</D>";
    }
    return xml + "</API_RESULT>";
}

// The return is the total number of matches when index is in range: index 1 of two recipients
// returns 2, and index 2 returns 0 with empty text. Empty, non-XML, HTML and cut replies all give
// 0. Entity references declared in a DOCTYPE come back as their literal text, while predefined and
// numeric character references are resolved.
const ReadCase kReads[] = {
    {"second_of_two", kStatusReply, u"API_RESULT/GET_FAX_STATUS/FAX/RECIPIENT", 1, 2, u"+2 555"},
    {"index_beyond", kStatusReply, u"API_RESULT/GET_FAX_STATUS/FAX/RECIPIENT", 2, 0, u""},
    {"no_error_element", kStatusReply + std::string(), u"API_RESULT/ERROR_X", 0, 0, u""},
    {"two_zeros_as_text", kStatusReply, u"API_RESULT/GET_FAX_STATUS/RESULT", 0, 1, u"00"},
    {"path_from_the_document_element", kStatusReply, u"GET_FAX_STATUS/RESULT", 0, 0, u""},
    {"empty_reply", "", u"API_RESULT/ERROR", 0, 0, u""},
    {"not_xml", "Service unavailable", u"API_RESULT/ERROR", 0, 0, u""},
    {"html_page", "<!DOCTYPE html><html><body><h1>502</h1></body></html>", u"API_RESULT/ERROR", 0,
     0, u""},
    {"cut_document", std::string(kStatusReply).substr(0, 120), u"API_RESULT/ERROR", 0, 0, u""},
    {"deep_nesting", Nested(200000), u"API_RESULT/ERROR", 0, 1, u"7"},
    {"external_entity",
     "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
     "<API_RESULT><ERROR>&x;</ERROR></API_RESULT>",
     u"API_RESULT/ERROR", 0, 1, u"&x;"},
    {"entity_expansion",
     "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;\">]>"
     "<API_RESULT><ERROR>&b;</ERROR></API_RESULT>",
     u"API_RESULT/ERROR", 0, 1, u"&b;"},
    {"predefined_entities", "<API_RESULT><NAME>Tom &amp; &#x4A;erry</NAME></API_RESULT>",
     u"API_RESULT/NAME", 0, 1, u"Tom & Jerry"},
    {"utf16_reply",
     std::string("\xff\xfe<\0A\0P\0I\0_\0R\0E\0S\0U\0L\0T\0>\0\x16\x04<\0/"
                 "\0A\0P\0I\0_\0R\0E\0S\0U\0L\0T\0>\0",
                 54),
     u"API_RESULT", 0, 1, u"\u0416"},
};

class ReadResultValueTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadResultValueTest, MatchesAndText) {
    BoundedText out(260);
    // Filled with "stale" first, so each case proves the read overwrites or clears out.
    out = u"stale";
    EXPECT_EQ(ReadResultValueFromBytes(GetParam().reply, GetParam().query, out, GetParam().index),
              GetParam().matches);
    EXPECT_EQ(out.str(), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Replies, ReadResultValueTest, ::testing::ValuesIn(kReads),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ReadResultValueFile, MissingFileAndLongValue) {
    BoundedText out(10);
    out = u"stale";
    // A file that cannot be read counts as zero matches and still empties out.
    EXPECT_EQ(ReadResultValue("/nonexistent/result.xml", u"API_RESULT/ERROR", out, 0), 0);
    EXPECT_TRUE(out.empty());
    // A value longer than the buffer is cut to it.
    EXPECT_EQ(ReadResultValueFromBytes("<API_RESULT><ID>0123456789ABC</ID></API_RESULT>",
                                       u"API_RESULT/ID", out, 0),
              1);
    // With a capacity of 10, nine units are kept: the 13-char value is cut to its first nine.
    EXPECT_EQ(out.str(), u"012345678");
}

// The path every decoding case reads.
constexpr std::u16string_view kHeaderQuery = u"API_RESULT/GET_USER_PREFERENCES/FAX_HEADER_STRING";

// A preferences reply whose fax header is header, declared in the given encoding (none: no
// encoding in the declaration).
std::string HeaderReply(std::string_view encoding, std::string_view header) {
    std::string xml = "<?xml version=\"1.0\"";
    // An empty encoding leaves the attribute out, so the document falls back to the parser's
    // default.
    if (!encoding.empty()) {
        xml += " encoding=\"" + std::string(encoding) + "\"";
    }
    return xml + "?>\n<API_RESULT><ERROR>0</ERROR><GET_USER_PREFERENCES><RESULT>0</RESULT>" +
           "<FAX_HEADER_STRING>" + std::string(header) +
           "</FAX_HEADER_STRING></GET_USER_PREFERENCES></API_RESULT>";
}

// text in UTF-16 after a byte-order mark, little or big endian.
std::string Utf16WithBom(std::u16string_view text, bool bigEndian) {
    std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (char16_t unit : text) {
        // Each code unit is split into its low and high byte, and the order of the two picks the
        // endianness after the matching mark.
        const char low = static_cast<char>(unit & 0xFF);
        const char high = static_cast<char>(unit >> 8);
        bytes += bigEndian ? std::string{high, low} : std::string{low, high};
    }
    return bytes;
}

std::u16string Utf16HeaderReply(std::u16string_view header) {
    // Declares UTF-16 and is meant to go through Utf16WithBom. The same declaration over
    // single-byte text is a refused case.
    return u"<?xml version=\"1.0\" encoding=\"UTF-16\"?><API_RESULT><GET_USER_PREFERENCES>"
           u"<FAX_HEADER_STRING>" +
           std::u16string(header) + u"</FAX_HEADER_STRING></GET_USER_PREFERENCES></API_RESULT>";
}

struct DocumentCase {
    const char* name;
    std::string reply;
    bool readable;
    // Every unreadable case expects empty text here.
    const char16_t* header; // the fax header read from a readable reply
};

// Names the case in test listings.
void PrintTo(const DocumentCase& c, std::ostream* os) {
    *os << c.name;
}

// Declared single-byte encodings are decoded into UTF-16. With no declaration, UTF-8 is assumed
// and a UTF-8 mark is skipped. Refused: unknown or suffixed encoding names, bytes invalid in the
// declared encoding, a document element other than API_RESULT, an element beside it, empty or cut
// text, and any NUL byte or NUL character.
const DocumentCase kDocuments[] = {
    {"windows_1252", HeaderReply("windows-1252", "M\xfcller &amp; S\xf6hne \x96 B\xfcro"), true,
     u"M\u00fcller & S\u00f6hne \u2013 B\u00fcro"},
    {"iso_8859_1", HeaderReply("ISO-8859-1", "M\xfcller &amp; S\xf6hne"), true,
     u"M\u00fcller & S\u00f6hne"},
    {"iso_8859_15_euro", HeaderReply("iso-8859-15", "5 \xa4"), true, u"5 \u20ac"},
    {"koi8_r", HeaderReply("KOI8-R", "\xf0\xd2\xc9\xd7\xc5\xd4"), true,
     u"\u041f\u0440\u0438\u0432\u0435\u0442"},
    {"utf8_declared", HeaderReply("UTF-8", "M\xc3\xbcller \xe2\x80\x93 \xf0\x9f\x93\xa0"), true,
     u"M\u00fcller \u2013 \U0001F4E0"},
    {"utf8_by_default", HeaderReply("", "M\xc3\xbcller"), true, u"M\u00fcller"},
    {"utf8_with_bom", "\xEF\xBB\xBF" + HeaderReply("", "M\xc3\xbcller"), true, u"M\u00fcller"},
    {"utf16_le_with_bom", Utf16WithBom(Utf16HeaderReply(u"M\u00fcller \u0416"), false), true,
     u"M\u00fcller \u0416"},
    {"utf16_be_with_bom", Utf16WithBom(Utf16HeaderReply(u"M\u00fcller \u0416"), true), true,
     u"M\u00fcller \u0416"},
    {"unknown_encoding", HeaderReply("x-no-such-charset", "abc"), false, u""},
    {"encoding_name_with_suffix", HeaderReply("UTF-8//IGNORE", "abc"), false, u""},
    {"utf16_declared_in_ascii", HeaderReply("UTF-16", "abc"), false, u""},
    {"invalid_utf8", HeaderReply("UTF-8", "M\xfcller"), false, u""},
    {"html_page", "<!DOCTYPE html><html><body><h1>500 Internal Server Error</h1></body></html>",
     false, u""},
    {"other_document_element", "<RESULT><ERROR>0</ERROR></RESULT>", false, u""},
    {"api_result_beside_another_element",
     "<ERROR>0</ERROR><API_RESULT><GET_USER_PREFERENCES><FAX_HEADER_STRING>abc"
     "</FAX_HEADER_STRING></GET_USER_PREFERENCES></API_RESULT>",
     false, u""},
    {"empty", "", false, u""},
    {"cut", HeaderReply("", "abc").substr(0, 90), false, u""},
    {"nul_byte", std::string("<API_RESULT>\0<ERROR>0</ERROR></API_RESULT>", 42), false, u""},
    {"utf16_nul_character", Utf16WithBom(Utf16HeaderReply(std::u16string(1, u'\0')), false), false,
     u""},
};

class ReplyDocumentTest : public ::testing::TestWithParam<DocumentCase> {};

TEST_P(ReplyDocumentTest, DecodesOrRefuses) {
    // FromBytes returns a document in every case. Failure shows only through readable(), with
    // text() empty and count() 0.
    const ReplyDocument reply = ReplyDocument::FromBytes(GetParam().reply);
    EXPECT_EQ(reply.readable(), GetParam().readable);
    EXPECT_EQ(reply.text(kHeaderQuery), GetParam().header);
    EXPECT_EQ(reply.count(kHeaderQuery), GetParam().readable ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Replies, ReplyDocumentTest, ::testing::ValuesIn(kDocuments),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ReplyDocumentText, CutsToTheWidthWithoutHalfAPair) {
    const ReplyDocument reply = ReplyDocument::FromBytes(HeaderReply("", "ab\xf0\x9f\x93\xa0"
                                                                         "cd"));
    // The width counts UTF-16 units, and fewer units than the width are kept. With 3, "ab" fits.
    // With 4, the two-unit pair would make four, so it is dropped whole rather than split. With 5,
    // the pair fits.
    EXPECT_EQ(reply.text(kHeaderQuery, 0, 3), u"ab");
    EXPECT_EQ(reply.text(kHeaderQuery, 0, 4), u"ab"); // U+1F4E0 takes two units
    EXPECT_EQ(reply.text(kHeaderQuery, 0, 5), u"ab\U0001F4E0");
    // An index past the single match, or a negative index, gives empty text.
    EXPECT_EQ(reply.text(kHeaderQuery, 1), u"");
    EXPECT_EQ(reply.text(kHeaderQuery, -1), u"");
    // A default-constructed document behaves like an unreadable one.
    EXPECT_EQ(ReplyDocument().readable(), false);
    EXPECT_EQ(ReplyDocument().count(u"API_RESULT"), 0);
}

TEST(ReplyDocumentFile, ReadsTheStoredReplyOnce) {
    TempHome home;
    const auto path = SaveReply(HeaderReply("windows-1252", "B\xfcro"));
    ASSERT_TRUE(path);
    // FromFile reads the bytes when it is constructed. Replacing the file afterwards leaves the
    // parsed text unchanged, as the next lines check.
    const ReplyDocument reply = ReplyDocument::FromFile(*path);
    ASSERT_TRUE(WriteFileAtomically(*path, HeaderReply("", "other")));
    EXPECT_TRUE(reply.readable());
    EXPECT_EQ(reply.text(kHeaderQuery), u"B\u00fcro");
    EXPECT_FALSE(ReplyDocument::FromFile("/nonexistent/result.xml").readable());
}

struct NumberCase {
    const char16_t* text;
    int integer;
    double amount;
};

// Names the case in test listings.
void PrintTo(const NumberCase& c, std::ostream* os) {
    *os << Utf16ToUtf8(c.text);
}

class ReplyNumberTest : public ::testing::TestWithParam<NumberCase> {};

TEST_P(ReplyNumberTest, IntegerAndAmountReading) {
    // ReplyInteger skips leading spaces and stops at the first non-digit, so "+2.5e1" gives 2 and
    // "301x" gives 301. Overflow is clamped to 2147483647. ReplyAmount parses the full float
    // syntax, so "+2.5e1" gives 25, but "nan" gives 0.
    EXPECT_EQ(ReplyInteger(GetParam().text), GetParam().integer);
    EXPECT_DOUBLE_EQ(ReplyAmount(GetParam().text), GetParam().amount);
}

INSTANTIATE_TEST_SUITE_P(Texts, ReplyNumberTest,
                         ::testing::Values(NumberCase{u"", 0, 0}, NumberCase{u"0", 0, 0},
                                           NumberCase{u"  301x", 301, 301},
                                           NumberCase{u"-1", -1, -1}, NumberCase{u"0.35", 0, 0.35},
                                           NumberCase{u"+2.5e1", 2, 25}, NumberCase{u"abc", 0, 0},
                                           NumberCase{u"nan", 0, 0},
                                           NumberCase{u"99999999999", 2147483647, 99999999999.0}));

TEST(FormatAmountTest, TwoDecimalsWithAPoint) {
    // Always two decimals with a point, whatever the locale: 1.005e3 is "1005.00".
    EXPECT_EQ(FormatAmount(0.9), u"0.90");
    EXPECT_EQ(FormatAmount(1.005e3), u"1005.00");
    EXPECT_EQ(FormatAmount(0), u"0.00");
}

// A cost as the language in use writes amounts, from the real language file.
struct LanguageAmountCase {
    const char16_t* language;
    const char16_t* given;
    const char16_t* shown;
};

class LanguageAmountTest : public ::testing::TestWithParam<LanguageAmountCase> {};

TEST_P(LanguageAmountTest, WrittenWithTheLanguagesSeparator) {
    LanguageTable table;
    // Loads the real language file from the resources directory, so the separator comes from its
    // entries for the given language.
    ASSERT_TRUE(
        LoadLanguage(table, Utf8ToUtf16(LUMIDESK_RESOURCES_DIR "/lang.ini"), GetParam().language));
    // A plain number is reformatted with two decimals and the language's separator, and spaces
    // around it are ignored (" 3 " becomes "3,00"). Text that is not wholly a number, such as
    // "free" or "1.5 EUR", is returned unchanged, and so is an empty string.
    EXPECT_EQ(LanguageAmount(GetParam().given, table), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(Costs, LanguageAmountTest,
                         ::testing::Values(LanguageAmountCase{u"en", u"0.5", u"0.50"},
                                           LanguageAmountCase{u"de", u"0.5", u"0,50"},
                                           LanguageAmountCase{u"ru", u"0.5", u"0,50"},
                                           LanguageAmountCase{u"de", u" 3 ", u"3,00"},
                                           LanguageAmountCase{u"ru", u"1234.25", u"1234,25"},
                                           LanguageAmountCase{u"de", u"free", u"free"},
                                           LanguageAmountCase{u"de", u"1.5 EUR", u"1.5 EUR"},
                                           LanguageAmountCase{u"de", u"", u""}));

// Replies as the transport receives them, stored in result.xml.
using StoredReplyTest = ServiceTest;

TEST_F(StoredReplyTest, ReplyOverOneMebibyteIsCutAndStillEndsWithZero) {
    // The fault serves a 2,000,000-byte reply, which is more than the exchange buffer can hold.
    StartService(R"({"faults": [{"action": "authentication", "kind": "huge", "bytes": 2000000}]})");
    RunFaxAction(env_, session_, FaxAction::Authenticate);
    // Both the stored file and the buffer text are cut to kMaxText, and the buffer's last byte, at
    // kSize - 1, stays zero.
    EXPECT_EQ(ResultXml().size(), ExchangeBuffer::kMaxText);
    EXPECT_EQ(buffer_->text().size(), ExchangeBuffer::kMaxText);
    EXPECT_EQ(buffer_->data()[ExchangeBuffer::kSize - 1], '\0');
    // The cut document does not parse: it is an unreadable reply, not refused credentials.
    EXPECT_EQ(session_.errorCode, kUnreadableReply);
}

TEST_F(StoredReplyTest, ReplyEndsAtItsFirstZeroByte) {
    StartService(R"({"faults": [{"action": "authentication", "kind": "nul"}]})");
    RunFaxAction(env_, session_, FaxAction::Authenticate);
    const std::string xml = ResultXml();
    ASSERT_FALSE(xml.empty());
    // 12 is the length of "<API_RESULT>": the stored reply ends right where the served body holds
    // its zero byte.
    EXPECT_EQ(xml.size(), xml.find("<API_RESULT>") + 12);
    EXPECT_EQ(xml.find('\0'), std::string::npos);
}

TEST_F(StoredReplyTest, HtmlErrorPageIsStoredLikeAnyReply) {
    StartService(R"({"faults": [{"action": "authentication", "kind": "html"}]})");
    const auto result = RunFaxAction(env_, session_, FaxAction::Authenticate);
    EXPECT_FALSE(result.succeeded);
    EXPECT_TRUE(result.unreadableReply);
    // The HTML page is stored verbatim even though the result is flagged unreadable.
    EXPECT_NE(ResultXml().find("<h1>Internal Server Error</h1>"), std::string::npos);
    EXPECT_EQ(session_.errorCode, kUnreadableReply);
}

TEST_F(StoredReplyTest, DroppedConnectionGivesAnEmptyReply) {
    StartService(R"({"faults": [{"action": "authentication", "kind": "drop"}]})");
    const auto result = RunFaxAction(env_, session_, FaxAction::Authenticate);
    EXPECT_FALSE(result.succeeded);
    EXPECT_EQ(result.networkError, TransportError::Interrupted);
    // With no reply received, result.xml is left empty.
    EXPECT_EQ(ResultXml(), "");
}

TEST_F(StoredReplyTest, SecondExchangeReplacesTheFirst) {
    // "from": 2 leaves the first authentication to the service's normal reply and serves the raw
    // body from the second one on.
    StartService(R"({"faults": [{"action": "authentication", "from": 2, "kind": "raw",
                                 "body": "<API_RESULT><ERROR>116</ERROR></API_RESULT>"}]})");
    RunFaxAction(env_, session_, FaxAction::Authenticate);
    EXPECT_NE(ResultXml().find("<AUTHENTICATION>"), std::string::npos);
    RunFaxAction(env_, session_, FaxAction::Authenticate);
    // The second reply replaces the file whole, and its ERROR of 116 becomes the session's error
    // code.
    EXPECT_EQ(ResultXml(), "<API_RESULT><ERROR>116</ERROR></API_RESULT>");
    EXPECT_EQ(buffer_->text(), ResultXml());
    EXPECT_EQ(session_.errorCode, 116);
}

TEST(SaveReplyTest, WritesUpToTheFirstZeroByteAndReplaces) {
    TempHome home;
    ASSERT_TRUE(SaveReply(std::string("<a>first</a>")));
    // Nine bytes, with a zero byte after "<b/>"; only the four before it are written, and they
    // replace the earlier reply.
    const auto path = SaveReply(std::string("<b/>\0tail", 9));
    ASSERT_TRUE(path);
    EXPECT_EQ(ReadBytes(*path), "<b/>");
    // The reply lands under the temporary home's config folder.
    EXPECT_EQ(*path, home.home() + "/.config/lumidesk/result.xml");
}

} // namespace
} // namespace lumi::test
