/*
 * Tests the profile layer at two levels. ProfileDocument turns bytes into sections and keys,
 * answers get and entries, is edited with set, setMany and removeSection, and writes itself back
 * with serialize. The path-based Profile calls load a file, cut results to a caller's width, and
 * write the file back in its own encoding. Parameter tables run the lookup rules, batch edits and
 * integer reading one case at a time. File tests work inside a TempHome scratch folder. The last
 * test runs ProfileEdit from several threads on one file and checks that no edit is lost.
 */
#include "platform/profile.h"
#include "platform/unicode.h"
#include "temp_home.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace lumi {
namespace {

using namespace std::string_literals;
using test::ReadBytes;
using test::ReadUtf16File;
using test::TempHome;
using test::WriteBytes;
using test::WriteUtf16File;

// Puts the UTF-8 byte-order mark in front of the text so Parse reads it as UTF-8. A file without a
// mark would be read in the ANSI character set instead, as WritesKeepTheFilesEncoding shows.
ProfileDocument Doc(std::string_view utf8) {
    std::string bytes = "\xEF\xBB\xBF";
    bytes += utf8;
    return ProfileDocument::Parse(bytes);
}

// One lookup rule. file is UTF-8 text handed to Doc, and an expected of nullopt means get must
// report no key at all, not an empty value.
struct LookupCase {
    const char* file;
    const char16_t* section;
    const char16_t* key;
    std::optional<std::u16string> expected;
};

// Lets gtest name a failing case by its file text rather than dumping the struct's bytes.
void PrintTo(const LookupCase& c, std::ostream* os) {
    *os << c.file;
}

class ProfileLookupTest : public testing::TestWithParam<LookupCase> {};

TEST_P(ProfileLookupTest, FindsValues) {
    const auto& c = GetParam();
    // Names are compared without regard to case: the first case asks for "options"/"timeout" and
    // finds "[OPTIONS]"/"TIMEOUT".
    EXPECT_EQ(Doc(c.file).get(c.section, c.key), c.expected);
}

// The rules these cases pin down. Blanks around section names, keys and values are trimmed. One
// pair of matching quotes is stripped, but a lone opening quote stays. The first occurrence of a
// key wins, even over a repeated section. A line without "=" is a key with an empty value. Keys
// before any header belong to no section. A bare CR ends a line. An unclosed "[a" still opens
// section a. The value is everything after the first "=", so "a=b=c" survives whole.
INSTANTIATE_TEST_SUITE_P(
    Rules, ProfileLookupTest,
    testing::Values(LookupCase{"[OPTIONS]\r\nTIMEOUT=5000\r\n", u"options", u"timeout", u"5000"},
                    LookupCase{"  [ Options ]  \nKey  =  spaced value  \n", u"OPTIONS", u"KEY",
                               u"spaced value"},
                    LookupCase{"[a]\nk=\"quoted\"\n", u"a", u"k", u"quoted"},
                    LookupCase{"[a]\nk='x'\n", u"a", u"k", u"x"},
                    LookupCase{"[a]\nk=\"half\n", u"a", u"k", u"\"half"},
                    LookupCase{"[a]\nk=first\nk=second\n[a]\nk=third\n", u"a", u"k", u"first"},
                    LookupCase{"[a]\nk=1\n[b]\n", u"b", u"k", std::nullopt},
                    LookupCase{"[a]\nnovalue\n", u"a", u"novalue", u""},
                    LookupCase{"[a]\nk=\n", u"a", u"k", u""},
                    LookupCase{"k=outside\n[a]\n", u"a", u"k", std::nullopt},
                    LookupCase{"[a]\rk=cr only\r", u"a", u"k", u"cr only"},
                    LookupCase{"[a\nk=unclosed header\n", u"a", u"k", u"unclosed header"},
                    LookupCase{"[a]\nk=a=b=c\n", u"a", u"k", u"a=b=c"}));

// The value is cut at the embedded NUL, so "ab" is found and "cd" is dropped.
TEST(ProfileDocument, ValueStopsAtNul) {
    const std::string bytes = std::string("[a]\nk=ab") + '\0' + "cd\n";
    EXPECT_EQ(ProfileDocument::Parse(bytes).get(u"a", u"k"), u"ab");
}

// Traces where edits land. set on "ONE"/"a" rewrites "A=1" in place and keeps the key's written
// case. A new key goes after the section's last entry, ahead of its blank line. A new section is
// appended with a blank line before it. A removal leaves the section header and its blank lines in
// place. A removal in a missing section adds nothing.
TEST(ProfileDocument, SetReplacesAddsAndRemovesKeepingOtherLines) {
    auto doc = Doc("; a comment\n[one]\nA=1\n\n[two]\nB=2\n");
    doc.set(u"ONE", u"a", u"10");         // replaces, case-insensitively
    doc.set(u"one", u"C", u"3");          // appended to its section, before the blank line
    doc.set(u"three", u"D", u"4");        // new section at the end
    doc.set(u"two", u"B", std::nullopt);  // removed
    doc.set(u"four", u"E", std::nullopt); // nothing to remove: no section is made
    // serialize keeps the UTF-8 mark the text was parsed with, keeps the comment line, and ends
    // every line with CRLF, although the input used bare LF.
    EXPECT_EQ(
        doc.serialize(),
        "\xEF\xBB\xBF; a comment\r\n[one]\r\nA=10\r\nC=3\r\n\r\n[two]\r\n\r\n[three]\r\nD=4\r\n");
    // removeSection drops the header together with its lines. sectionNames lists what is left in
    // file order.
    doc.removeSection(u"one");
    EXPECT_EQ(doc.sectionNames(), (std::vector<std::u16string>{u"two", u"three"}));
}

// One batch for setMany. name becomes the test's name, and each Edit unpacks to a key and an
// optional value, where an empty value means removal.
struct ManyCase {
    const char* name;
    const char* file;
    std::vector<ProfileDocument::Edit> edits;
};

void PrintTo(const ManyCase& c, std::ostream* os) {
    *os << c.name;
}

class ProfileSetManyTest : public testing::TestWithParam<ManyCase> {};

// One pass gives the file that the edits one by one give.
TEST_P(ProfileSetManyTest, SameAsEachSetInTurn) {
    auto one = Doc(GetParam().file);
    auto many = Doc(GetParam().file);
    for (const auto& [key, value] : GetParam().edits) {
        // set takes an optional view, so the owned optional string is converted one edit at a
        // time.
        one.set(u"Book", key, value ? std::optional<std::u16string_view>(*value) : std::nullopt);
    }
    // The same edits in a single call, on section "Book", which matches "[book]" in the files.
    many.setMany(u"Book", GetParam().edits);
    EXPECT_EQ(many.serialize(), one.serialize());
}

// The cases depend on order. fax1 is removed and later set again, so setMany cannot merge edits by
// key. In missing_section, b creates the section even though b is removed afterwards, while a
// batch made only of removals creates nothing. id2 carries a line break, which setMany must turn
// into text the way set does. In trailing_blank_lines, the new key must land before the two blank
// lines.
INSTANTIATE_TEST_SUITE_P(
    Edits, ProfileSetManyTest,
    testing::Values(
        ManyCase{"replace_remove_append",
                 "; c\n[book]\nFAX1=1\nname1=a\nid1=9\n\n[other]\nfax1=keep\n",
                 {{u"fax1", std::nullopt},
                  {u"NAME1", u"b"},
                  {u"id2", u"x\r\ny"},
                  {u"fax1", u"2"},
                  {u"gone", std::nullopt}}},
        ManyCase{"missing_section",
                 "[other]\nk=v\n",
                 {{u"a", std::nullopt}, {u"b", u"1"}, {u"c", u"2"}, {u"b", std::nullopt}}},
        ManyCase{"only_removals_of_a_missing_section", "[other]\nk=v\n", {{u"a", std::nullopt}}},
        ManyCase{"duplicate_keys",
                 "[book]\nk=1\nk=2\nj=0\n",
                 {{u"k", std::nullopt}, {u"k", u"3"}, {u"j", std::nullopt}, {u"j", u"4"}}},
        ManyCase{"trailing_blank_lines", "[book]\na=1\n\n\n[x]\n", {{u"b", u"2"}, {u"a", u"0"}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ProfileDocument, EntriesInFileOrder) {
    // A line without "=" is a key without a value, as get finds it.
    const auto doc = Doc("[a]\nx=1\nnote\n\nY = \"2\"\n[b]\nz=3\n");
    // Looking up "A" finds section a. entries keeps each key as written ("Y") and gives values
    // trimmed and unquoted, just as get does.
    EXPECT_EQ(doc.entries(u"A"), (std::vector<std::pair<std::u16string, std::u16string>>{
                                     {u"x", u"1"}, {u"note", u""}, {u"Y", u"2"}}));
    EXPECT_EQ(doc.get(u"a", u"note"), u"");
    // A missing section gives an empty list rather than an error.
    EXPECT_TRUE(doc.entries(u"c").empty());
}

// Each line-break character in a value becomes a space. The "\r\n" turns into two spaces and the
// "\n" into one, so the injected text stays inside name1's line and OPTIONS keeps its own
// SERV_NAME.
TEST(ProfileDocument, AValueCannotInjectLinesOfItsOwn) {
    auto doc = Doc("[CONTACT_BOOK]\n[OPTIONS]\nSERV_NAME=api.example\n");
    doc.set(u"CONTACT_BOOK", u"name1", u"Eve\r\n[OPTIONS]\nSERV_NAME=evil.example");
    const auto reread = ProfileDocument::Parse(doc.serialize());
    EXPECT_EQ(reread.get(u"OPTIONS", u"SERV_NAME"), u"api.example");
    EXPECT_EQ(reread.get(u"CONTACT_BOOK", u"name1"), u"Eve  [OPTIONS] SERV_NAME=evil.example");
}

// One ProfileGetInt case, with the text after "k=" and the number it must give.
struct IntCase {
    const char* value; // nullptr: key missing
    int expected;
};

void PrintTo(const IntCase& c, std::ostream* os) {
    *os << (c.value ? c.value : "(missing)");
}

class ProfileIntTest : public testing::TestWithParam<IntCase> {};

// Each case writes a one-key UTF-16 file and reads k back with a default of 77.
TEST_P(ProfileIntTest, ReadsLeadingNumber) {
    TempHome temp;
    const std::string path = temp.root() + "/p.ini";
    std::string text = "[s]\n";
    if (GetParam().value) {
        text += std::string("k=") + GetParam().value + "\n";
    }
    WriteUtf16File(path, text);
    EXPECT_EQ(ProfileGetInt(Utf8ToUtf16(path), u"s", u"k", 77), GetParam().expected);
}

// A missing key or an empty value gives the default 77. Leading blanks are skipped and trailing
// text is ignored, so " 12abc" gives 12. A "0x" prefix is read as hex: 0x1F is 31. Text with no
// digits, such as "abc", gives 0 rather than the default. Values out of range clamp to the int
// limits.
INSTANTIATE_TEST_SUITE_P(Values, ProfileIntTest,
                         testing::Values(IntCase{nullptr, 77}, IntCase{"", 77}, IntCase{"12", 12},
                                         IntCase{" 12abc", 12}, IntCase{"-5", -5},
                                         IntCase{"0x1F", 31}, IntCase{"abc", 0},
                                         IntCase{"99999999999", 2147483647},
                                         IntCase{"-99999999999", -2147483647 - 1}));

TEST(ProfileFile, MissingFileGivesDefaultCutToWidth) {
    // The width counts a terminating zero like a buffer size, so width 4 leaves room for three
    // characters: "def".
    EXPECT_EQ(ProfileGetString(u"/nonexistent/p.ini", u"s", u"k", u"default", 4), u"def");
}

TEST(ProfileFile, BadFilesGiveDefaultsAndCutsNeverACrash) {
    TempHome temp;
    const std::u16string path = Utf8ToUtf16(temp.root() + "/bad.ini");
    const std::string file = temp.root() + "/bad.ini";

    // UTF-16 with an odd byte count: the last byte is ignored.
    std::string odd = "\xFF\xFE[\0s\0]\0\n\0k\0=\0v\0"s;
    // Adds one more byte, so the byte count becomes odd.
    odd.push_back('\x41');
    WriteBytes(file, odd);
    EXPECT_EQ(ProfileGetString(path, u"s", u"k", u"d", 10), u"v");

    // No mark and invalid UTF-8 in a UTF-8 locale's file: replacement characters, no failure.
    WriteBytes(file, "[s]\nk=a\xFF\xFE\xC3\n");
    EXPECT_EQ(ProfileGetString(path, u"s", u"missing", u"d", 10), u"d");
    // Only checked to be non-empty, since what the bad bytes turn into depends on the locale's
    // conversion.
    EXPECT_FALSE(ProfileGetString(path, u"s", u"k", u"d", 10).empty());

    // A 10 MB line is cut to the field width.
    WriteBytes(file, "[s]\nk=" + std::string(10 << 20, 'x') + "\nafter=1\n");
    // Width 260 leaves 259 characters after room for the terminating zero.
    EXPECT_EQ(ProfileGetString(path, u"s", u"k", u"", 260), std::u16string(259, u'x'));
    // The key after the huge line is still read, so the long line does not end parsing.
    EXPECT_EQ(ProfileGetInt(path, u"s", u"after", 0), 1);

    // Nothing but NUL bytes.
    WriteBytes(file, std::string(4096, '\0'));
    EXPECT_EQ(ProfileGetString(path, u"s", u"k", u"d", 10), u"d");
    EXPECT_TRUE(ProfileGetSectionNames(path, 1024).empty());
}

// Writing back keeps the encoding the file had: UTF-16 stays UTF-16, and a markless file stays in
// the ANSI set. A file that does not yet exist is created as UTF-16 with a mark.
TEST(ProfileFile, WritesKeepTheFilesEncoding) {
    TempHome temp;
    const std::string utf16 = temp.root() + "/u.ini";
    WriteUtf16File(utf16, "[s]\r\nk=1\r\n");
    ASSERT_TRUE(ProfileWriteString(Utf8ToUtf16(utf16), u"s", u"name", u"Jürgen Ж"));
    // The new key is appended after k in the existing section, with CRLF line ends.
    EXPECT_EQ(ReadUtf16File(utf16), "[s]\r\nk=1\r\nname=Jürgen Ж\r\n");

    // Without a mark the file stays in the ANSI character set ("C" here: ASCII).
    const std::string ansi = temp.root() + "/a.ini";
    WriteBytes(ansi, "[s]\nk=1\n");
    ASSERT_TRUE(ProfileWriteString(Utf8ToUtf16(ansi), u"s", u"name", u"Jürgen"));
    // In the "C" locale "ü" cannot be written, so it becomes "?". Line ends are still rewritten as
    // CRLF.
    EXPECT_EQ(ReadBytes(ansi), "[s]\r\nk=1\r\nname=J?rgen\r\n");

    // A new file is UTF-16 with the mark.
    const std::string fresh = temp.root() + "/new.ini";
    ASSERT_TRUE(ProfileWriteString(Utf8ToUtf16(fresh), u"s", u"k", u"v"));
    EXPECT_EQ(ReadBytes(fresh).substr(0, 2), "\xFF\xFE");
    EXPECT_EQ(ReadUtf16File(fresh), "[s]\r\nk=v\r\n");

    // The write fails rather than creating the missing folders.
    EXPECT_FALSE(
        ProfileWriteString(Utf8ToUtf16(temp.root() + "/no/such/dir.ini"), u"s", u"k", u"v"));
}

// The room counts each name's terminating zero plus one final zero. Room 7 holds "en\0de\0" and
// the final zero, so "ru" is dropped. Room 6 leaves room for only "d\0" after "en\0", so "de" is
// cut to "d". Room 1 holds only the final zero.
TEST(ProfileFile, SectionNamesAreCutToTheirRoom) {
    TempHome temp;
    const std::string file = temp.root() + "/s.ini";
    WriteUtf16File(file, "[en]\n[de]\n[ru]\n");
    const auto path = Utf8ToUtf16(file);
    using Names = std::vector<std::u16string>;
    EXPECT_EQ(ProfileGetSectionNames(path, 1024), (Names{u"en", u"de", u"ru"}));
    EXPECT_EQ(ProfileGetSectionNames(path, 7), (Names{u"en", u"de"})); // "en\0de\0" + final zero
    EXPECT_EQ(ProfileGetSectionNames(path, 6), (Names{u"en", u"d"}));
    EXPECT_TRUE(ProfileGetSectionNames(path, 1).empty());
}

// Writers in parallel, each adding keys of its own: every key lands, as each edit reads the file
// only once the edit before it has been written.
TEST(ProfileFile, ParallelEditsOfOneFileAllLand) {
    TempHome temp;
    const std::u16string path = Utf8ToUtf16(temp.root() + "/shared.ini");
    // Six writers times fifteen keys gives 90 distinct keys, named "w0k0" up to "w5k14".
    constexpr int kWriters = 6;
    constexpr int kKeysEach = 15;
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w) {
        writers.emplace_back([&path, w] {
            for (int k = 0; k < kKeysEach; ++k) {
                const std::u16string key =
                    Utf8ToUtf16("w" + std::to_string(w) + "k" + std::to_string(k));
                // Each ProfileEdit call loads the file, runs the callback on the document and
                // writes the result back, one key per call.
                ProfileEdit(path, [&](ProfileDocument& doc) { doc.set(u"OPTIONS", key, u"1"); });
            }
        });
    }
    for (auto& writer : writers) {
        writer.join();
    }
    const auto doc = ProfileLoad(path);
    // Checked before use, because entries is reached through the loaded result.
    ASSERT_TRUE(doc);
    // All 90 keys must be present, so no writer's edit was overwritten by another's.
    EXPECT_EQ(doc->entries(u"OPTIONS").size(), static_cast<std::size_t>(kWriters * kKeysEach));
}

} // namespace
} // namespace lumi
