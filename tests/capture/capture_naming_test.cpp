/*
 * Table-driven GoogleTest cases for the capture naming and parsing helpers. They cover turning a
 * job title into a bounded file-name part, reading a spool root and page limit from a device URI,
 * choosing the capture resolution, deciding whether options keep the page count, locating the
 * document CUPS spooled, and writing a job file that the conversion side reads back. Each
 * parameterised suite pairs one input with its exact expected result and names every instance
 * after the case's name field, so a failure names the broken case.
 */
#include "capture/job_listing.h"
#include "capture/print_options.h"
#include "capture/safe_title.h"
#include "capture/spool_folder.h"
#include "capture/spooled_document.h"
#include "conversion/job_file.h"

#include <gtest/gtest.h>
#include <optional>

namespace lumi::capture {
namespace {

// One title case: name becomes the test instance's suffix, and safe is the exact string
// SafeJobTitle must return for title.
struct TitleCase {
    const char* name;
    std::string title;
    std::string safe;
};

class SafeJobTitleTest : public ::testing::TestWithParam<TitleCase> {};

// For "a__ps__b" the safe form "a_ps_b" is 6 bytes long, so the find must return 6; it returns 1
// if the title keeps a marker of its own.
TEST_P(SafeJobTitleTest, GivesAFileNameThatReadsBackAsTheTitle) {
    const std::string safe = SafeJobTitle(GetParam().title);
    EXPECT_EQ(safe, GetParam().safe);
    // The marker found first in the job file's name is the one that ends the title.
    EXPECT_EQ(JobFileName(safe, "7").find("__ps__"), safe.size());
}

// Two bytes of one character, so the cut cases can put the 100-byte limit between them.
const std::string kTwoByte = "\xC3\xA4"; // a with diaeresis

// LongAscii shows the 100-byte cut. MarkerBuiltBySlash shows slashes are replaced before markers
// shrink, since "x_/ps__1" first becomes "x__ps__1". CutInsideAMarker shows the cut comes first:
// 104 bytes cut to 100 leave a trailing "__ps", which then shrinks to "_ps" as in MarkerAtEnd,
// giving 99 bytes.
INSTANTIATE_TEST_SUITE_P(
    Titles, SafeJobTitleTest,
    ::testing::Values(
        TitleCase{"Plain", "Quarterly report", "Quarterly report"},
        TitleCase{"Empty", "", "Document"}, TitleCase{"OnlySpaces", "   ", "Document"},
        TitleCase{"OnlyDots", "...", "Document"}, TitleCase{"Slashes", "a/b/c.pdf", "a_b_c.pdf"},
        TitleCase{"LeadingDots", "..hidden", "hidden"}, TitleCase{"DotsAfterTrim", " .x", "x"},
        TitleCase{"ControlCharacters",
                  "a\tb\nc\x7F"
                  "d",
                  "a b c d"},
        TitleCase{"C1Control",
                  "a\xC2\x85"
                  "b",
                  "a b"},
        TitleCase{"Marker", "a__ps__b", "a_ps_b"},
        TitleCase{"MarkerBuiltBySlash", "x_/ps__1", "x_ps_1"},
        TitleCase{"MarkerAtEnd", "report__ps", "report_ps"},
        TitleCase{"MalformedUtf8",
                  "a\xFF"
                  "b",
                  "a\xEF\xBF\xBD"
                  "b"},
        TitleCase{"CutInsideAMarker", std::string(96, 'a') + "__ps__zz",
                  std::string(96, 'a') + "_ps"},
        TitleCase{"Cyrillic", "\xD0\x9E\xD1\x82\xD1\x87\xD1\x91\xD1\x82",
                  "\xD0\x9E\xD1\x82\xD1\x87\xD1\x91\xD1\x82"},
        TitleCase{"LongAscii", std::string(150, 'x'), std::string(100, 'x')},
        // 99 bytes of 'a' leave room for half of a two-byte character only: it goes whole.
        TitleCase{"CutAtCharacter", std::string(99, 'a') + kTwoByte + "b", std::string(99, 'a')},
        TitleCase{"TwoByteFits", std::string(98, 'a') + kTwoByte + "b",
                  std::string(98, 'a') + kTwoByte}),
    [](const auto& info) { return info.param.name; });

// 80 four-byte characters make 320 bytes; the limit forces a cut, and the size stays a multiple of
// 4 only if no character is split.
TEST(SafeJobTitleTest, NeverLongerThanTheLimit) {
    std::string title;
    for (int i = 0; i < 80; ++i) {
        title += "\xF0\x9F\x93\xA0"; // a four-byte character
    }
    const std::string safe = SafeJobTitle(title);
    EXPECT_LE(safe.size(), kMaxTitleBytes);
    EXPECT_EQ(safe.size() % 4, 0u);
}

// A null uri stands for a backend started without a device URI; root is nullopt where the URI must
// be refused.
struct UriCase {
    const char* name;
    const char* uri;
    std::optional<std::string> root;
};

class SpoolRootTest : public ::testing::TestWithParam<UriCase> {};

TEST_P(SpoolRootTest, NamesOnlyPlainAbsoluteFolders) {
    EXPECT_EQ(SpoolRootFromDeviceUri(GetParam().uri), GetParam().root);
}

// An empty path falls back to /var/spool/lumidesk, and a trailing slash is dropped. The only query
// taken is pages=N with N from 1 to at most six digits. Dots anywhere, spaces, percent escapes,
// "//" and the bare "/" are all refused.
INSTANTIATE_TEST_SUITE_P(
    Uris, SpoolRootTest,
    ::testing::Values(UriCase{"NoUri", nullptr, "/var/spool/lumidesk"},
                      UriCase{"SchemeOnly", "kestro:", "/var/spool/lumidesk"},
                      UriCase{"OwnRoot", "kestro:/srv/fax_spool-1", "/srv/fax_spool-1"},
                      UriCase{"TrailingSlash", "kestro:/srv/fax/", "/srv/fax"},
                      UriCase{"OtherScheme", "file:/srv/fax", std::nullopt},
                      UriCase{"Relative", "kestro:srv/fax", std::nullopt},
                      UriCase{"Parent", "kestro:/srv/../etc", std::nullopt},
                      UriCase{"Dot", "kestro:/srv/fax.d", std::nullopt},
                      UriCase{"DoubleSlash", "kestro://host/fax", std::nullopt},
                      UriCase{"Space", "kestro:/srv/my fax", std::nullopt},
                      UriCase{"PageLimit", "kestro:/srv/fax?pages=100", "/srv/fax"},
                      UriCase{"SchemeWithPageLimit", "kestro:?pages=3", "/var/spool/lumidesk"},
                      UriCase{"ZeroPages", "kestro:/srv/fax?pages=0", std::nullopt},
                      UriCase{"TooManyDigits", "kestro:/srv/fax?pages=1000000", std::nullopt},
                      UriCase{"OtherQuery", "kestro:/srv/fax?copies=2", std::nullopt},
                      UriCase{"PagesAndMore", "kestro:/srv/fax?pages=3&x=1", std::nullopt},
                      UriCase{"EmptyQuery", "kestro:/srv/fax?", std::nullopt},
                      UriCase{"Escape", "kestro:/srv/%2e%2e", std::nullopt},
                      UriCase{"Slash", "kestro:/", std::nullopt}),
    [](const auto& info) { return info.param.name; });

// Only the option named exactly Resolution with the value 204x196dpi selects Fax204; no options,
// another value, or a longer name such as XResolution give Fine.
TEST(ResolutionFromOptionsTest, FaxFineModeOnlyWhenAskedFor) {
    EXPECT_EQ(ResolutionFromOptions(""), CaptureResolution::Fine);
    EXPECT_EQ(ResolutionFromOptions("PageSize=A4 Resolution=204x196dpi"),
              CaptureResolution::Fax204);
    EXPECT_EQ(ResolutionFromOptions("Resolution=200dpi"), CaptureResolution::Fine);
    EXPECT_EQ(ResolutionFromOptions("XResolution=204x196dpi"), CaptureResolution::Fine);
}

// The job's document may be counted before the filters have made the print data only when they
// keep its page count: page ranges, a page set, pages side by side and booklets lower it.
struct KeepCase {
    const char* name;
    std::string options;
    bool keeps;
};

class OptionsKeepPageCountTest : public ::testing::TestWithParam<KeepCase> {};

// Names match in any case (PAGE-RANGES), and number-up='1' is read as 1. A bare "booklet" counts
// as on and "nobooklet" as off. An unclosed quote or brace makes the whole text count as lowering
// the page count.
TEST_P(OptionsKeepPageCountTest, OnlyWhenNoOptionLowersIt) {
    EXPECT_EQ(OptionsKeepPageCount(GetParam().options), GetParam().keeps);
}

INSTANTIATE_TEST_SUITE_P(
    Options, OptionsKeepPageCountTest,
    ::testing::Values(
        KeepCase{"None", "", true},
        // As CUPS passes a job of lp without options.
        KeepCase{"Ordinary",
                 "finishings=3 number-up=1 print-color-mode=monochrome "
                 "job-uuid=urn:uuid:64509acc-9230-3380-673c-a4d188073cd6 "
                 "job-originating-host-name=localhost date-time-at-creation= "
                 "document-name-supplied=long.pdf ColorModel=Gray",
                 true},
        KeepCase{"Copies", "copies=3 collate", true},
        KeepCase{"PageRanges", "number-up=1 page-ranges=1-3", false},
        KeepCase{"PageRangesInCapitals", "PAGE-RANGES=2", false},
        KeepCase{"InputPageRanges", "input-page-ranges=1-3", false},
        KeepCase{"TwoUp", "number-up=2", false}, KeepCase{"OneUpQuoted", "number-up='1'", true},
        KeepCase{"PageSetAll", "page-set=all", true}, KeepCase{"PageSetOdd", "page-set=odd", false},
        KeepCase{"BookletOff", "booklet=Off", true}, KeepCase{"BookletOn", "booklet=On", false},
        KeepCase{"BookletBare", "booklet", false}, KeepCase{"BookletNegated", "nobooklet", true},
        // An option named within another's quoted value is no option.
        KeepCase{"NamedInAQuotedValue", "job-name='report page-ranges=1' number-up=1", true},
        KeepCase{"NamedInAnEscapedValue", "job-name=report\\ page-ranges=1", true},
        KeepCase{"NamedInACollection", "media-col={media-size={x=1 page-ranges=1}}", true},
        KeepCase{"AfterAQuotedValue", "job-name=\"a b\" page-ranges=1", false},
        // Text not so formed is not trusted.
        KeepCase{"OpenQuote", "job-name='report", false},
        KeepCase{"OpenCollection", "media-col={x=1", false}),
    [](const auto& info) { return info.param.name; });

// Where CUPS keeps a job's first document: "d" and the job id of at least five digits, "-001".
struct SpooledCase {
    const char* name;
    std::string root;
    std::string jobId;
    // nullopt where no path may be formed from the root and id.
    std::optional<std::string> path;
};

class SpooledDocumentPathTest : public ::testing::TestWithParam<SpooledCase> {};

TEST_P(SpooledDocumentPathTest, NamesTheFileByTheJobId) {
    EXPECT_EQ(SpooledDocumentPath(GetParam().root, GetParam().jobId), GetParam().path);
}

// Ids shorter than five digits are padded with zeros, and longer ones are kept whole. A root's
// trailing slash is not doubled. A relative or empty root and an empty or non-digit id are
// refused.
INSTANTIATE_TEST_SUITE_P(
    Paths, SpooledDocumentPathTest,
    ::testing::Values(
        SpooledCase{"Default", "/var/spool/cups", "12", "/var/spool/cups/d00012-001"},
        SpooledCase{"FiveDigits", "/var/spool/cups", "54321", "/var/spool/cups/d54321-001"},
        SpooledCase{"SixDigits", "/var/spool/cups", "123456", "/var/spool/cups/d123456-001"},
        SpooledCase{"TrailingSlash", "/srv/cups/", "7", "/srv/cups/d00007-001"},
        SpooledCase{"RootFolder", "/", "7", "/d00007-001"},
        SpooledCase{"RelativeRoot", "spool", "7", std::nullopt},
        SpooledCase{"NoRoot", "", "7", std::nullopt},
        SpooledCase{"NotANumber", "/var/spool/cups", "7a", std::nullopt},
        SpooledCase{"NoId", "/var/spool/cups", "", std::nullopt}),
    [](const auto& info) { return info.param.name; });

// Each UTF-16 unit becomes two bytes, low byte first, with no byte-order mark; this is the byte
// form JobFileBytes is expected to write.
std::string Utf16(std::u16string_view text) {
    std::string bytes;
    for (char16_t c : text) {
        bytes.push_back(static_cast<char>(c & 0xFF));
        bytes.push_back(static_cast<char>(c >> 8));
    }
    return bytes;
}

TEST(JobFileBytesTest, WritesWhatTheConversionReads) {
    const std::string bytes = JobFileBytes(
        {{"/var/spool/lumidesk/1000/job_7_1", 4}, {"/var/spool/lumidesk/1000/job_7_2", 1}});
    // The text starts with a "kestro" line, joins lines with CRLF and has none after the last.
    // Each line is the image path, then "__page_numbers__", then its page count.
    EXPECT_EQ(bytes, Utf16(u"kestro\r\n/var/spool/lumidesk/1000/job_7_1__page_numbers__4\r\n"
                           u"/var/spool/lumidesk/1000/job_7_2__page_numbers__1"));
    const auto entries = ReadJobEntries(JobTextFromBytes(bytes));
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].imagePath, u"/var/spool/lumidesk/1000/job_7_1");
    EXPECT_EQ(entries[0].pageCount, 4);
    EXPECT_EQ(entries[1].pageCount, 1);
    // For this path the prefix is the image path without its trailing "_1".
    EXPECT_EQ(SourceImagePrefix(entries[0].imagePath), u"/var/spool/lumidesk/1000/job_7");
}

} // namespace
} // namespace lumi::capture
