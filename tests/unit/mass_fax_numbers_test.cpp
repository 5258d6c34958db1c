/*
 * Tests the mass fax number handling: splitting clipboard or file text into a list of numbers,
 * checking which numbers can be dialled, reading a CSV header and one chosen field, telling line
 * lists from CSV files by path, telling UTF-16 from 8-bit text, and reading and writing the
 * numbers file. Text parsing skips empty lines and numbers already in the list, ignoring ASCII
 * case, and cuts each number to 259 characters only after its field is taken. The file tests run
 * in the "C" locale, so the 8-bit character set is ASCII, and each one works in its own temporary
 * home.
 */
#include "core/mass_fax_numbers.h"
#include "platform/unicode.h"
#include "temp_home.h"

#include "platform/file_io.h"

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace lumi;

namespace {

// The list as one UTF-8 text, numbers joined by '|'.
std::string Joined(const NumberList& list) {
    std::string out;
    for (std::size_t i = 0; i < list.size(); ++i) {
        // A separator goes before every number but the first, so an empty list gives an empty
        // text.
        out += (i == 0 ? "" : "|") + Utf16ToUtf8(list[i]);
    }
    return out;
}

struct TextCase {
    const char* name;
    std::u16string text;
    // 0 takes the whole line; otherwise fields count from 1, so 2 is the second field.
    int field;
    char16_t delimiter;
    std::string expected;
};

class AddNumbersFromTextTest : public testing::TestWithParam<TextCase> {};

TEST_P(AddNumbersFromTextTest, AddsEachNewNumberOnceInOrder) {
    const TextCase& c = GetParam();
    NumberList list;
    const std::size_t added = AddNumbersFromText(list, c.text, c.field, c.delimiter);
    EXPECT_EQ(Joined(list), c.expected);
    // The list starts empty, so the count returned must equal its size.
    EXPECT_EQ(added, list.size());
}

// Field extraction removes quotes and keeps a quoted delimiter inside its field. A line with fewer
// fields adds nothing. Leading spaces are never trimmed. Case is ignored only for ASCII letters.
INSTANTIATE_TEST_SUITE_P(
    Lines, AddNumbersFromTextTest,
    testing::Values(
        // CR LF leaves an empty line behind; the capital A is the small a again.
        TextCase{"ClipboardFourLines", u"a\r\n\r\nb\nA", 0, u',', "a|b"},
        TextCase{"LeadingSpaceStays", u" 123\n123\n", 0, u',', " 123|123"},
        TextCase{"SpacesAloneAreANumber", u"   \n", 0, u',', "   "},
        TextCase{"CrAloneEndsALine", u"1\r2\r\r3", 0, u',', "1|2|3"},
        TextCase{"RepeatsWithinOneText", u"x1\nX1\nx1\n", 0, u',', "x1"},
        TextCase{"NonAsciiCaseDiffers", u"\u00e9\n\u00c9\n", 0, u',', "\u00e9|\u00c9"},
        TextCase{"EmptyText", u"", 0, u',', ""},
        TextCase{"QuotedDelimiterStaysInField", u"Smith;1111\n\"Doe; J\";2222\n", 2, u';',
                 "1111|2222"},
        TextCase{"QuotedFirstField", u"Smith;1111\n\"Doe; J\";2222\n", 1, u';', "Smith|Doe; J"},
        TextCase{"FewerFieldsGiveNothing", u"a,1\nb\nc,3\n", 2, u',', "1|3"},
        TextCase{"TabDelimiter", u"a\t1\nb\t2", 2, u'\t', "1|2"},
        TextCase{"EmptyFieldSkipped", u"a,,3\n", 2, u',', ""},
        // The field is taken from the whole line and only then cut to a number's room.
        TextCase{"LateFieldOfALongLine", std::u16string(257, u'n') + u";+4930123\n", 2, u';',
                 "+4930123"},
        TextCase{"LongFieldCutAfterTaking", u"a;" + std::u16string(300, u'9'), 2, u';',
                 std::string(259, '9')}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AddNumbersFromTextLimits, CutsLongLinesTo259Characters) {
    NumberList list;
    const std::u16string longLine(300, u'7');
    // Both a line ended by a line feed and a last line without one are cut to 259 characters.
    AddNumbersFromText(list, longLine + u"\n" + std::u16string(400, u'8'), 0, u',');
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0], std::u16string(259, u'7'));
    EXPECT_EQ(list[1], std::u16string(259, u'8'));
}

TEST(AddNumbersFromTextLimits, KeepsWhatTheListHeldAndSkipsItsNumbers) {
    NumberList list{u"Fax1"};
    // The list keeps "Fax1", "fax1" counts as its duplicate, and only "fax2" is counted as added.
    EXPECT_EQ(AddNumbersFromText(list, u"fax1\nfax2", 0, u','), 1u);
    EXPECT_EQ(Joined(list), "Fax1|fax2");
}

struct DialableCase {
    const char* name;
    std::u16string number;
    bool dialable;
};

class DialableNumberTest : public testing::TestWithParam<DialableCase> {};

TEST_P(DialableNumberTest, AllowsOnlyWhatAFaxNumberCanHold) {
    EXPECT_EQ(IsDialableNumber(GetParam().number), GetParam().dialable);
}

// Digits, spaces, dashes, dots and brackets are allowed, plus one plus sign before the first
// digit; leading spaces and brackets may precede it. Only ASCII digits count, so other scripts'
// digits and the UTF-8 mark are refused. An empty number or one of spaces alone passes.
INSTANTIATE_TEST_SUITE_P(
    Numbers, DialableNumberTest,
    testing::Values(
        DialableCase{"Digits", u"4930123", true},
        DialableCase{"TwoDigitsAreForTheServiceToJudge", u"12", true},
        DialableCase{"LeadingPlus", u"+4930123", true},
        DialableCase{"SpacesDashesDotsBrackets", u"+49 (30) 123-45.67", true},
        DialableCase{"PlusAfterSpacesAndBracket", u" (+49) 30 123", true},
        DialableCase{"SpacesOnly", u"   ", true}, DialableCase{"Empty", u"", true},
        DialableCase{"Letters", u"abc-not-a-number", false},
        DialableCase{"OneLetter", u"49301x3", false}, DialableCase{"PlusInside", u"49+30", false},
        DialableCase{"TwoPluses", u"++4930", false}, DialableCase{"Slash", u"030/123", false},
        DialableCase{"Tab", u"4930\t123", false}, DialableCase{"Comma", u"4930,123", false},
        DialableCase{"Star", u"*31#4930", false}, DialableCase{"Utf8Mark", u"\ufeff4930", false},
        DialableCase{"ArabicIndicDigits", u"\u0664\u0669", false},
        DialableCase{"FullWidthDigits", u"\uff14\uff19", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(UndialableNumbers, GivesThePositionsOfTheBadEntriesInOrder) {
    // Positions count from zero: "Name" is at 1 and "x3" at 3.
    EXPECT_EQ(UndialableNumbers({u"+1", u"Name", u"2", u"x3"}), (std::vector<std::size_t>{1, 3}));
    EXPECT_TRUE(UndialableNumbers({u"+1", u"(2) 3"}).empty());
}

struct CsvCase {
    const char* name;
    std::u16string text;
    std::u16string storedDelimiter;
    std::string fields;  // the header's fields joined by '|'
    int field;           // the field ticked
    std::string numbers; // what "Add from file" adds with it
};

class CsvImportTest : public testing::TestWithParam<CsvCase> {};

TEST_P(CsvImportTest, ListsTheHeaderAndTakesTheTickedField) {
    const CsvCase& c = GetParam();
    // The stored delimiter setting is a string; only its first character is used, and an empty
    // setting means a comma.
    const char16_t d = CsvDelimiterOf(c.storedDelimiter);
    EXPECT_EQ(Joined(CsvHeaderFields(c.text, d)), c.fields);
    NumberList list;
    // The header line is never taken as a number; the rows below it are.
    AddNumbersFromCsv(list, c.text, c.field, d);
    EXPECT_EQ(Joined(list), c.numbers);
}

// Unlike plain text, CSV lines end only at a line feed, so a text split by carriage returns alone
// is all header. A trailing delimiter adds no field, but empty fields between delimiters count.
INSTANTIATE_TEST_SUITE_P(
    Csv, CsvImportTest,
    testing::Values(
        CsvCase{"QuotedSemicolon", u"Name;Fax\r\nSmith;1111\r\n\"Doe; J\";2222\r\n", u";",
                "Name|Fax", 2, "1111|2222"},
        CsvCase{"EmptyDelimiterIsComma", u"Name,Fax\nA,1\nB,2", u"", "Name|Fax", 2, "1|2"},
        CsvCase{"OnlyTheFirstCharacterCounts", u"a;b\nx;9\n", u";,", "a|b", 2, "9"},
        CsvCase{"WithoutLineFeedAddsNothing", u"Name,Fax\r1,2\r3,4", u",", "Name|Fax", 1, ""},
        CsvCase{"HeaderOnly", u"Name,Fax", u",", "Name|Fax", 2, ""},
        CsvCase{"EmptyFieldsCountTrailingDelimiterDoesNot", u",a,,b,\n", u",", "|a||b", 1, ""},
        CsvCase{"EmptyFirstLineHasNoFields", u"\n1,2\n", u",", "", 2, "2"}),
    [](const auto& info) { return std::string(info.param.name); });

struct PathCase {
    const char* path;
    bool lineList;
};

class LineListPathTest : public testing::TestWithParam<PathCase> {};

TEST_P(LineListPathTest, LooksForLowerCaseDotTxtAnywhere) {
    EXPECT_EQ(IsLineListPath(Utf8ToUtf16(GetParam().path)), GetParam().lineList);
}

// The test is case-sensitive and looks for ".txt" anywhere in the path, so a folder name or
// "a.txtx" also makes a line list.
INSTANTIATE_TEST_SUITE_P(Paths, LineListPathTest,
                         testing::Values(PathCase{"/home/u/numbers.txt", true},
                                         PathCase{"/home/u/numbers.TXT", false},
                                         PathCase{"/home/u/old.txt/data.csv", true},
                                         PathCase{"/home/u/data.csv", false},
                                         PathCase{"/home/u/a.txtx", true}));

struct EncodingCase {
    const char* name;
    std::string bytes;
    bool utf16;
};

class Utf16TestTest : public testing::TestWithParam<EncodingCase> {};

TEST_P(Utf16TestTest, TellsUtf16FromEightBitText) {
    EXPECT_EQ(LooksLikeUtf16(GetParam().bytes), GetParam().utf16);
}

// A byte order mark of either order is enough. Without one, zero bytes alternating with text mark
// UTF-16. Text that is one byte long or empty is never UTF-16.
INSTANTIATE_TEST_SUITE_P(
    Encodings, Utf16TestTest,
    testing::Values(EncodingCase{"LittleEndianMark", std::string("\xff\xfe", 2), true},
                    EncodingCase{"BigEndianMark",
                                 std::string("\xfe\xff\0"
                                             "1",
                                             4),
                                 true},
                    EncodingCase{"LittleEndianNoMark",
                                 std::string("1\0"
                                             "2\0\n\0",
                                             6),
                                 true},
                    EncodingCase{"BigEndianNoMark",
                                 std::string("\0"
                                             "1\0"
                                             "2\0\n",
                                             6),
                                 true},
                    EncodingCase{"Ascii", "1111\n2222\n", false},
                    EncodingCase{"Latin1", "M\xfcller;49\n", false},
                    EncodingCase{"Utf8", "M\xc3\xbcller;49\n", false},
                    EncodingCase{"OneByte", "1", false}, EncodingCase{"Empty", "", false}),
    [](const auto& info) { return std::string(info.param.name); });

class NumbersFileTest : public testing::Test {
protected:
    // The C locale's character set is ASCII, which the conversions checked below rely on.
    void SetUp() override { std::setlocale(LC_ALL, "C"); }
    test::TempHome home;
};

TEST_F(NumbersFileTest, EmptyListWritesZeroBytes) {
    const auto path = NumbersFilePath();
    ASSERT_TRUE(path);
    const auto bytes = NumbersFileBytes({});
    ASSERT_TRUE(bytes);
    // An empty list gives empty bytes, and writing them must still create a file, of size zero.
    ASSERT_TRUE(WriteNumbersFile(*path, *bytes));
    struct stat st {};
    ASSERT_EQ(::stat(path->c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 0);
}

TEST_F(NumbersFileTest, EachNumberEndsWithALineFeedInTheAnsiSet) {
    // The C locale's set is ASCII: what it cannot hold becomes its default character.
    const auto bytes = NumbersFileBytes({u"+49 1", u"49\u00e91", u"\u4e2d"});
    ASSERT_TRUE(bytes);
    // The é and the CJK character each become a single '?'.
    EXPECT_EQ(*bytes, "+49 1\n49?1\n?\n");
}

TEST_F(NumbersFileTest, ReopeningGivesTheSameNumbersInOrder) {
    const NumberList list{u"3", u"1", u" 2", u"x"};
    const auto path = NumbersFilePath();
    ASSERT_TRUE(path);
    ASSERT_TRUE(WriteNumbersFile(*path, *NumbersFileBytes(list)));
    const NumbersSource source = ReadNumbersSource(*path);
    // The path ends in ".txt", so the file reads back as a line list.
    ASSERT_EQ(source.status, NumbersSource::Status::Read);
    EXPECT_TRUE(source.lineList);
    NumberList reread;
    AddNumbersFromText(reread, source.text, 0, u',');
    // Order, the leading space and the undialable "x" all survive, as reading applies no
    // dialability check.
    EXPECT_EQ(reread, list);
}

TEST_F(NumbersFileTest, ListLargerThanTheFileIsRefused) {
    // 4096 numbers of 255 digits and a line feed fill exactly 1 MiB, one byte too many.
    NumberList list;
    for (int i = 0; i < 4096; ++i) {
        // Each number starts with its own index and is padded with zeros to 255 characters, so all
        // of them are distinct and take 256 bytes with the line feed.
        std::u16string n = Utf8ToUtf16(std::to_string(i));
        list.push_back(n + std::u16string(255 - n.size(), u'0'));
    }
    EXPECT_FALSE(NumbersFileBytes(list));
    list.pop_back();
    const auto fits = NumbersFileBytes(list);
    ASSERT_TRUE(fits);
    // 4095 numbers take 1048320 bytes, which fit.
    EXPECT_EQ(fits->size(), 4095u * 256u);
}

TEST_F(NumbersFileTest, PathIsPrivateToThisInstance) {
    const auto path = NumbersFilePath();
    ASSERT_TRUE(path);
    // The process id in the file name keeps two running instances from sharing one list.
    EXPECT_NE(path->find("mass_fax-" + std::to_string(::getpid()) + ".txt"), std::string::npos);
    // The path must not lie directly under /tmp as /tmp/mass_fax..., where other users could reach
    // it.
    EXPECT_NE(path->rfind("/tmp/mass_fax", 0), 0u);
}

TEST_F(NumbersFileTest, SourceReadsUpToTheFirstZeroByteAndRefusesUtf16) {
    const std::string csv = home.root() + "/list.csv";
    // Fourteen bytes, with a zero byte after the header line and junk after it.
    test::WriteBytes(csv, std::string("Name,Fax\n\0junk", 14));
    NumbersSource source = ReadNumbersSource(csv);
    EXPECT_EQ(source.status, NumbersSource::Status::Read);
    // A ".csv" path is not a line list.
    EXPECT_FALSE(source.lineList);
    EXPECT_EQ(source.text, u"Name,Fax\n");

    const std::string wide = home.root() + "/wide.txt";
    test::WriteUtf16File(wide, "1111\n2222\n");
    // UTF-16 content is refused outright rather than read as 8-bit text.
    EXPECT_EQ(ReadNumbersSource(wide).status, NumbersSource::Status::Unsupported);
    EXPECT_EQ(ReadNumbersSource(home.root() + "/missing.txt").status,
              NumbersSource::Status::Unreadable);
}

struct SourceCase {
    const char* name;
    const char* file;
    std::string bytes;
    NumbersSource::Status status;
    std::u16string text;
};

class NumbersSourceTest : public testing::TestWithParam<SourceCase> {
protected:
    void SetUp() override { std::setlocale(LC_ALL, "C"); }
    test::TempHome home;
};

TEST_P(NumbersSourceTest, ReadsWhatTheFileHolds) {
    const SourceCase& c = GetParam();
    const std::string path = home.root() + "/" + c.file;
    test::WriteBytes(path, c.bytes);
    const NumbersSource source = ReadNumbersSource(path);
    EXPECT_EQ(source.status, c.status);
    EXPECT_EQ(source.text, c.text);
}

// A leading UTF-8 mark is stripped, and the rest is decoded as UTF-8 even in the C locale; a file
// holding only the mark reads as empty text.
INSTANTIATE_TEST_SUITE_P(
    Files, NumbersSourceTest,
    testing::Values(
        SourceCase{"Plain", "n.txt", "+1\n+2\n", NumbersSource::Status::Read, u"+1\n+2\n"},
        // The UTF-8 mark is no part of the first number, and the rest is UTF-8 in any locale.
        SourceCase{"Utf8MarkOnLines", "n.txt", "\xef\xbb\xbf+1\n+1\n", NumbersSource::Status::Read,
                   u"+1\n+1\n"},
        SourceCase{"Utf8MarkOnCsv", "n.csv", "\xef\xbb\xbfName;Fax\nM\xc3\xbcller;+2\n",
                   NumbersSource::Status::Read, u"Name;Fax\nM\u00fcller;+2\n"},
        SourceCase{"Utf8MarkAlone", "n.txt", "\xef\xbb\xbf", NumbersSource::Status::Read, u""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(NumbersFileTest, FileLargerThanTheLimitIsNamedTooLarge) {
    // A sparse file: one byte over the limit costs no disk and is never read.
    const std::string path = home.root() + "/huge.txt";
    test::WriteBytes(path, "+1\n");
    // Truncating past the end makes a sparse file of kNumbersSourceLimit plus one bytes.
    ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(kNumbersSourceLimit) + 1), 0);
    const NumbersSource source = ReadNumbersSource(path);
    EXPECT_EQ(source.status, NumbersSource::Status::TooLarge);
    EXPECT_TRUE(source.text.empty());
    // Exactly the limit is still allowed.
    ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(kNumbersSourceLimit)), 0);
    EXPECT_EQ(ReadNumbersSource(path).status, NumbersSource::Status::Read);
}

TEST_F(NumbersFileTest, FileThatCannotBeWrittenSaysWhyAndLeavesNoOlderList) {
    const auto path = NumbersFilePath();
    ASSERT_TRUE(path);
    // An earlier list exists at the path before the writes that fail below.
    ASSERT_TRUE(WriteNumbersFile(*path, "+1\n"));
    // A folder in its place cannot be replaced by a file.
    const std::string folder = home.root() + "/taken.txt";
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    NumbersFileWrite write = WriteNumbersFile(folder, "+2\n");
    EXPECT_FALSE(write);
    // The cause carries the system's message for the error.
    EXPECT_EQ(write.cause, std::strerror(EISDIR));

    // The file size limit makes the write itself fail: the older list goes with it.
    struct rlimit old {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    // SIGXFSZ would otherwise end the test process; ignoring it makes the oversized write fail
    // with EFBIG instead.
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    // Two bytes are fewer than the ten to be written, so the write cannot complete.
    small.rlim_cur = 2;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    write = WriteNumbersFile(*path, "+15550001\n");
    ::setrlimit(RLIMIT_FSIZE, &old);
    // The limit and the signal are restored before any check, so the test framework can write its
    // output normally.
    std::signal(SIGXFSZ, previous);
    EXPECT_FALSE(write);
    EXPECT_EQ(write.cause, std::strerror(EFBIG));
    // The failed write removes the earlier list instead of leaving part of a new one or the old
    // one in place.
    EXPECT_FALSE(FileExists(*path));
}

} // namespace
