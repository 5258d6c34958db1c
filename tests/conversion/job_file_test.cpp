/*
 * Tests the job-file reader. IsJobFile accepts a file only when it starts with the magic word in
 * UTF-16LE, in any letter case and with no byte order mark. PageCountFromFileName reads the number
 * after the path's last underscore. ReadJobEntries turns each slash-led line that carries the
 * "__page_numbers__" marker into an image path and a page count. The checks that open files write
 * their bytes into a temporary home; the others pass UTF-16 text straight in.
 */
#include "conversion/job_file.h"

#include "fixtures.h"
#include "platform/unicode.h"
#include "temp_home.h"

#include <gtest/gtest.h>
#include <limits>
#include <sys/stat.h>

namespace lumi {
namespace {

using test::TempHome;
using test::WriteBytes;

// Widens ASCII to UTF-16LE by putting a zero high byte after each character, so "ke" becomes 'k',
// 0, 'e', 0. It is only right for characters below 0x80.
std::string Utf16Le(const std::string& ascii) {
    std::string bytes;
    for (char c : ascii) {
        bytes.push_back(c);
        bytes.push_back('\0');
    }
    return bytes;
}

// accepted is what IsJobFile must return for these exact bytes.
struct MagicCase {
    const char* name;
    std::string bytes;
    bool accepted;
};

class JobFileMagic : public ::testing::TestWithParam<MagicCase> {};

// The path is the same in every case, so only the file's content decides the result.
TEST_P(JobFileMagic, AcceptsOnlyTheMagicInUtf16) {
    TempHome home;
    const std::string path = home.root() + "/job__ps__1";
    WriteBytes(path, GetParam().bytes);
    EXPECT_EQ(IsJobFile(Utf8ToUtf16(path)), GetParam().accepted);
}

// Six characters at two bytes each make the 12-byte magic, the shortest input accepted. The
// elevenBytes case cuts the last character in half and is refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, JobFileMagic,
    ::testing::Values(MagicCase{"lower", Utf16Le("kestro\r\n/a_b_1__page_numbers__1"), true},
                      MagicCase{"upper", Utf16Le("KESTRO\r\n"), true},
                      MagicCase{"mixed", Utf16Le("Kestro"), true},
                      MagicCase{"exactly12bytes", Utf16Le("kestro"), true},
                      MagicCase{"byteOrderMarkFirst", "\xff\xfe" + Utf16Le("kestro"), false},
                      MagicCase{"elevenBytes", Utf16Le("kestro").substr(0, 11), false},
                      MagicCase{"utf8", "kestro\r\nmore text", false},
                      MagicCase{"otherMagic", Utf16Le("kestrel job"), false},
                      MagicCase{"empty", "", false}),
    [](const auto& info) { return std::string(info.param.name); });

// An empty path, a missing file and a folder all give false rather than an error.
TEST(JobFileMagic, RefusesMissingFilesEmptyPathsAndFolders) {
    TempHome home;
    EXPECT_FALSE(IsJobFile(u""));
    EXPECT_FALSE(IsJobFile(Utf8ToUtf16(home.root() + "/no such job")));
    EXPECT_FALSE(IsJobFile(Utf8ToUtf16(home.root())));
    // A FIFO in place of the job is refused at once instead of waiting for a writer.
    const std::string fifo = home.root() + "/fifo__ps__1";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(IsJobFile(Utf8ToUtf16(fifo)));
}

// count is the value PageCountFromFileName must return for name.
struct CountCase {
    const char16_t* name;
    std::int32_t count;
};

class PageCount : public ::testing::TestWithParam<CountCase> {};

// On failure the name is printed as UTF-8 so the case can be identified.
TEST_P(PageCount, FollowsTheRule) {
    EXPECT_EQ(PageCountFromFileName(GetParam().name), GetParam().count)
        << Utf16ToUtf8(GetParam().name);
}

// The number is parsed like atoi: a leading space is skipped, the sign is kept, parsing stops at
// the first non-digit, and the result clamps at the int32 maximum, so "x_99999999999.tif" gives
// 2147483647. A '.' that lies before the last '_' gives 0, as in "/dir.old/...". A trailing CR is
// ignored.
INSTANTIATE_TEST_SUITE_P(
    Cases, PageCount,
    ::testing::Values(CountCase{u"C:\\a\\x_y_3__page_numbers__4.img", 4},
                      CountCase{u"/a/x_y_3__page_numbers__4.img", 4},
                      CountCase{u"/a/x_y_3__page_numbers__4", 4}, // no '.': after the last '_'
                      CountCase{u"/dir.old/x_y_3__page_numbers__4", 0}, // '.' before the '_'
                      CountCase{u"/spool/job_5_1__page_numbers__2\r", 2},
                      CountCase{u"test_res_1_1.tif", 1}, CountCase{u"nounderscore.tif", 0},
                      CountCase{u"name_12", 12}, CountCase{u"", 0}, CountCase{u"x_.tif", 0},
                      CountCase{u"x_ 7.tif", 7}, CountCase{u"x_-3.tif", -3},
                      CountCase{u"x_12abc.tif", 12}, CountCase{u"x_abc.tif", 0},
                      CountCase{u"x_99999999999.tif", std::numeric_limits<std::int32_t>::max()},
                      CountCase{u"/home/u/tosend-77_res__5.tif", 5},
                      CountCase{u"/home/john.doe/tosend-77_res__12.tif", 12}));

// The header line "kestro 1" is not an entry. Each path is cut at the marker, so "__3.img" leaves
// "/spool/job_5_2" with a count of 3.
TEST(JobEntries, TakeImagePathAndCountFromEachLine) {
    const auto entries = ReadJobEntries(u"kestro 1\r\n"
                                        u"/spool/job_5_1__page_numbers__2\r\n"
                                        u"/spool/job_5_2__page_numbers__3.img\r\n");
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].imagePath, u"/spool/job_5_1");
    EXPECT_EQ(entries[0].pageCount, 2);
    EXPECT_EQ(entries[1].imagePath, u"/spool/job_5_2");
    EXPECT_EQ(entries[1].pageCount, 3);
}

// The CR is not kept in the path, so both line endings give equal paths and counts.
TEST(JobEntries, LineFeedsAloneGiveTheSameEntriesAsCrLf) {
    const std::u16string lines[] = {u"/s/job_1_1__page_numbers__2", u"/s/job_1_2__page_numbers__7",
                                    u"/s/job_1_3__page_numbers__1"};
    std::u16string crlf = u"kestro\r\n";
    std::u16string lf = u"kestro\n";
    for (const auto& line : lines) {
        crlf += line + u"\r\n";
        lf += line + u"\n";
    }
    const auto a = ReadJobEntries(crlf);
    const auto b = ReadJobEntries(lf);
    ASSERT_EQ(a.size(), 3u);
    ASSERT_EQ(b.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(a[i].imagePath, b[i].imagePath);
        EXPECT_EQ(a[i].pageCount, b[i].pageCount);
    }
    EXPECT_EQ(a[1].pageCount, 7);
}

TEST(JobEntries, TheMarkerIsLookedForWithinItsLineOnly) {
    // The first entry lacks the marker: it must not run on into the next line's marker.
    const auto entries = ReadJobEntries(u"kestro\r\n"
                                        u"/spool/job_5_1_no_marker_3\r\n"
                                        u"/spool/job_5_2__page_numbers__4\r\n");
    // The unmarked line is dropped whole rather than joined to the next, so only job_5_2 remains.
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].imagePath, u"/spool/job_5_2");
    EXPECT_EQ(entries[0].pageCount, 4);
}

// The header line, an indented line, a drive-letter path and an empty line are all skipped.
TEST(JobEntries, OnlyLinesBeginningWithASlashAreEntries) {
    const auto entries = ReadJobEntries(u"kestro /not/an_entry__page_numbers__9\n"
                                        u" /indented_x__page_numbers__1\n"
                                        u"C:\\windows_x__page_numbers__1\n"
                                        u"\n"
                                        u"/ok_x_1__page_numbers__1");
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].imagePath, u"/ok_x_1");
}

// With its slash, longPath is kMaxImagePathLength + 1 characters, one over the limit. Its entry is
// skipped and the following line is still read.
TEST(JobEntries, AnOverlongImagePathIsLeftOutNotCut) {
    const std::u16string longPath = u"/" + std::u16string(kMaxImagePathLength, u'a');
    const auto entries = ReadJobEntries(u"kestro\n" + longPath + u"__page_numbers__1\n" +
                                        u"/s/job_1_2__page_numbers__1\n");
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].imagePath, u"/s/job_1_2");
}

TEST(JobEntries, TenThousandEntriesAreAllRead) {
    std::u16string text = u"kestro\r\n";
    for (int i = 1; i <= 10000; ++i) {
        text += u"/s/job_9_" + Utf8ToUtf16(std::to_string(i)) + u"__page_numbers__1\r\n";
    }
    const auto entries = ReadJobEntries(text);
    ASSERT_EQ(entries.size(), 10000u);
    // The last path shows the order is kept and no entry is lost.
    EXPECT_EQ(entries.back().imagePath, u"/s/job_9_10000");
}

// "k\0e\0s" is five bytes: the odd last byte is dropped, giving "ke". In the second case the zero
// unit at bytes 2 and 3 ends the text before the 'x'.
TEST(JobText, EndsAtTheLastWholeCharacterAndAtTheFirstNul) {
    EXPECT_EQ(JobTextFromBytes(std::string("k\0e\0s", 5)), u"ke");
    EXPECT_EQ(JobTextFromBytes(std::string("k\0\0\0x\0", 6)), u"k");
}

struct PrefixCase {
    const char16_t* imagePath;
    const char16_t* prefix;
};

class Prefix : public ::testing::TestWithParam<PrefixCase> {};

TEST_P(Prefix, IsCountedInTheFileName) {
    EXPECT_EQ(SourceImagePrefix(GetParam().imagePath), GetParam().prefix);
}

// The prefix runs up to the file name's second underscore: "a_b_c_d" gives "a_b" and "job_5_1"
// gives "job_5". A file name with fewer than two underscores gives an empty prefix.
INSTANTIATE_TEST_SUITE_P(Cases, Prefix,
                         ::testing::Values(PrefixCase{u"/spool/job_5_1", u"/spool/job_5"},
                                           // underscores in folders do not count
                                           PrefixCase{u"/var/spool/kestro_1000/job_5_1",
                                                      u"/var/spool/kestro_1000/job_5"},
                                           PrefixCase{u"/a_b_c/job_5", u""},
                                           PrefixCase{u"/spool/job5", u""},
                                           PrefixCase{u"/spool/a_b_c_d", u"/spool/a_b"}));

} // namespace
} // namespace lumi
