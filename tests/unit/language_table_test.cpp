/*
 * Tests the language table: loading one section of a language file written with WriteUtf16File,
 * looking up numbered texts with printf-like arguments, falling back to the "en" section, decoding
 * upper-case hexadecimal texts, walking the sections, and surviving malformed files. Each fixture
 * test writes kLanguageFile into a fresh temporary directory in SetUp and calls LoadLanguage on
 * table_ before its lookups. A failed load leaves the table holding whatever was loaded before it.
 * The last test reads the shipped language file directly through ProfileLoad and checks that its
 * languages agree on string numbers and conversion placeholders.
 */
#include "core/language_table.h"
#include "platform/profile.h"
#include "platform/unicode.h"
#include "temp_home.h"

#include <gtest/gtest.h>

#include <regex>
#include <thread>

namespace lumi {
namespace {

using namespace std::string_literals;
using test::TempHome;
using test::WriteUtf16File;

// A small language file: "de" lacks 20 and has 21 empty; "xx" is a section without a name.
constexpr const char* kLanguageFile =
    "[en]\r\n"
    "lang=English\r\n"
    "19=Your document \"%s\" is ready\r\n"
    "20=Destination number *\r\n"
    "21=Current settings\r\n"
    "30=4100420043\r\n"
    "31=4a00\r\n"
    "40=%s %s %d %n\r\n"
    "[de]\r\n"
    "lang=Deutsch\r\n"
    "19=Ihr Dokument \"%s\" ist bereit\r\n"
    "21=\r\n"
    "[ru]\r\n"
    "lang=20044304410441043A0438043904\r\n"
    "21=220435043A04430449043804350420003D0430044104420440043E0439043A043804\r\n"
    "[xx]\r\n"
    "1=no name\r\n";

class LanguageTableTest : public testing::Test {
protected:
    void SetUp() override {
        // The path names the same file the next line writes, converted to UTF-16 because
        // LoadLanguage takes its path in that form.
        path_ = Utf8ToUtf16(temp_.root() + "/lang.ini");
        WriteUtf16File(temp_.root() + "/lang.ini", kLanguageFile);
    }
    TempHome temp_;
    std::u16string path_;
    // A fresh, empty table for each test; every lookup before a successful load yields an empty
    // text.
    LanguageTable table_;
};

TEST_F(LanguageTableTest, NothingLoadedGivesEmptyTexts) {
    EXPECT_EQ(GetLangString(table_, 20), u"");
    // A file that cannot be opened makes the load fail and leaves the table as empty as it was.
    EXPECT_FALSE(LoadLanguage(table_, u"/nonexistent/lang.ini", u"en"));
    EXPECT_EQ(GetLangString(table_, 20), u"");
}

TEST_F(LanguageTableTest, FallsBackToEnglishForMissingAndEmptyTexts) {
    ASSERT_TRUE(LoadLanguage(table_, path_, u"de"));
    EXPECT_EQ(GetLanguageCode(table_), u"de");
    EXPECT_EQ(GetLanguageName(table_), u"Deutsch");
    // The extra argument fills the %s of string 19.
    EXPECT_EQ(GetLangString(table_, 19, u"Brief"), u"Ihr Dokument \"Brief\" ist bereit");
    EXPECT_EQ(GetLangString(table_, 20), u"Destination number *"); // missing in de
    EXPECT_EQ(GetLangString(table_, 21), u"Current settings");     // empty in de
    // A number absent from both the chosen section and "en" gives an empty text rather than an
    // error.
    EXPECT_EQ(GetLangString(table_, 999), u"");
}

TEST_F(LanguageTableTest, DecodesHexadecimalTextsAndNames) {
    ASSERT_TRUE(LoadLanguage(table_, path_, u"ru"));
    EXPECT_EQ(GetLanguageName(table_), u"Русский");
    EXPECT_EQ(GetLangString(table_, 21), u"Текущие настройки");
    // Each character is four upper-case hex digits, low byte first, so "4100" is "A"; a trailing
    // group shorter than four digits is dropped.
    EXPECT_EQ(GetLangString(table_, 30), u"AB");   // ten digits: the last two are dropped
    EXPECT_EQ(GetLangString(table_, 31), u"4a00"); // lower case is plain text
}

TEST_F(LanguageTableTest, SectionWithoutNameTakesEnglishNameButKeepsItsCode) {
    ASSERT_TRUE(LoadLanguage(table_, path_, u"xx"));
    EXPECT_EQ(GetLanguageCode(table_), u"xx");
    // Without a lang entry in its own section, the name comes from "en", while the code stays the
    // one that was asked for.
    EXPECT_EQ(GetLanguageName(table_), u"English");
    EXPECT_EQ(GetLangString(table_, 1), u"no name");
    // An empty code selects the "en" section.
    EXPECT_TRUE(LoadLanguage(table_, path_, u""));
    EXPECT_EQ(GetLanguageCode(table_), u"en");
}

TEST_F(LanguageTableTest, FailedLoadKeepsThePreviousLanguage) {
    ASSERT_TRUE(LoadLanguage(table_, path_, u"de"));
    const std::string other = temp_.root() + "/nameless.ini";
    // Neither section of this file has a lang entry, not even "en", so there is no name to take
    // and the load fails.
    WriteUtf16File(other, "[de]\r\n20=Zielnummer\r\n[en]\r\n20=Number\r\n");
    EXPECT_FALSE(LoadLanguage(table_, Utf8ToUtf16(other), u"de"));
    // Both the name and the texts of the earlier "de" load are still in place.
    EXPECT_EQ(GetLanguageName(table_), u"Deutsch");
    EXPECT_EQ(GetLangString(table_, 19, u"x"), u"Ihr Dokument \"x\" ist bereit");
}

TEST_F(LanguageTableTest, MismatchedPlaceholdersAreHarmless) {
    ASSERT_TRUE(LoadLanguage(table_, path_, u"en"));
    // Four conversions and one argument: the 5 fills the first %s, the missing arguments and %n
    // produce nothing, and only the three separating spaces remain.
    EXPECT_EQ(GetLangString(table_, 40, 5), u"5   ");
    // With no argument at all, %s becomes empty instead of reading garbage.
    EXPECT_EQ(GetLangString(table_, 19), u"Your document \"\" is ready");
}

TEST_F(LanguageTableTest, GetLangStringToCopiesOnlyWhatFits) {
    ASSERT_TRUE(LoadLanguage(table_, path_, u"en"));
    Text<8> small(u"keep");
    // Text<8> holds at most seven characters, fewer than the sixteen of string 21: the text is
    // still returned, but the buffer keeps "keep".
    EXPECT_EQ(GetLangStringTo(table_, 21, small), u"Current settings");
    EXPECT_EQ(small.str(), u"keep");
    Text<17> exact; // 16 characters and the terminator
    EXPECT_EQ(GetLangStringTo(table_, 21, exact), u"Current settings");
    EXPECT_EQ(exact.str(), u"Current settings");
}

TEST_F(LanguageTableTest, EnumLanguagesWalksTheSections) {
    ASSERT_TRUE(LoadLanguage(table_, path_, u"en"));
    struct Case {
        int index;
        bool result;
        std::u16string code;
        std::u16string name;
    };
    // Indexes 0 and 1 both report "en", and 2 to 4 follow the sections in file order. Index 4
    // gives an empty name because enumeration reports the section's own lang entry without the
    // English fallback. Index 5 lies past the last section, so it fails and both buffers keep
    // "old".
    for (const Case& c : {Case{0, true, u"en", u"English"}, Case{1, true, u"en", u"English"},
                          Case{2, true, u"de", u"Deutsch"}, Case{3, true, u"ru", u"Русский"},
                          Case{4, true, u"xx", u""}, Case{5, false, u"old", u"old"}}) {
        Text<kCodeWidth> code(u"old");
        Text<kCodeWidth> name(u"old");
        EXPECT_EQ(EnumLanguages(table_, c.index, &code, &name), c.result) << c.index;
        EXPECT_EQ(code.str(), c.code) << c.index;
        EXPECT_EQ(name.str(), c.name) << c.index;
    }
    Text<2> narrow; // "en" does not fit: not copied, no success
    Text<kCodeWidth> name;
    // The code does not fit, so the call fails, yet the name is still copied.
    EXPECT_FALSE(EnumLanguages(table_, 1, &narrow, &name));
    EXPECT_EQ(name.str(), u"English");
    EXPECT_FALSE(EnumLanguages(table_, 2, nullptr, nullptr)); // nothing asked for, nothing copied
}

TEST_F(LanguageTableTest, LookupsFromManyThreadsDoNotMix) {
    ASSERT_TRUE(LoadLanguage(table_, path_, u"de"));
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 4; ++t) {
        // Each thread formats its own document name, so a result carrying another thread's name
        // counts as wrong.
        threads.emplace_back([&, t] {
            const std::u16string name = u"doc" + ToDecimal(t);
            for (int i = 0; i < 200; ++i) {
                if (GetLangString(table_, 19, name) !=
                        u"Ihr Dokument \"" + name + u"\" ist bereit" ||
                    GetLangString(table_, 20) != u"Destination number *") {
                    ++wrong;
                }
            }
        });
    }
    for (auto& th : threads) {
        th.join();
    }
    EXPECT_EQ(wrong.load(), 0);
}

TEST(LanguageFile, BadFilesNeverCrashAndTextsStayWithinTheirFields) {
    TempHome temp;
    const std::string file = temp.root() + "/bad.ini";
    const std::u16string path = Utf8ToUtf16(file);
    // Ten MiB of 'x', far longer than any text or name field.
    const std::string huge(10 << 20, 'x');
    struct Case {
        std::string bytes;
        bool loads;
        std::u16string text1;
    };
    // A text that is too long is cut to 4095 characters plus the terminator. An over-long lang
    // entry still loads, and that file has no string 1. A text stops at its first zero character.
    // A file of zero bytes alone, or one with no section, does not load.
    const std::vector<Case> cases = {
        // UTF-16 with an odd byte count: the last byte is ignored.
        {"\xFF\xFE[\0e\0n\0]\0\n\0l\0a\0n\0g\0=\0E\0\n\0"
         "1\0=\0o\0k\0"
         "A"s,
         true, u"ok"},
        // No mark, not valid in the character set ("C" locale: ASCII): one mark per bad byte.
        {"[en]\nlang=\xFF\xC3(\n1=\xE2\x82\n", true, u"\uFFFD\uFFFD"},
        {"[en]\nlang=E\n1=be\0fore\n"s, true, u"be"},
        {"[en]\nlang=E\n1=" + huge + "\n", true, std::u16string(4095, u'x')},
        {"[en]\nlang=" + huge + "\n", true, u""},
        {std::string(4096, '\0'), false, u""},
        {"no sections at all\n1=2\n", false, u""},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        test::WriteBytes(file, cases[i].bytes);
        LanguageTable table;
        EXPECT_EQ(LoadLanguage(table, path, u"en"), cases[i].loads) << i;
        // Whatever the file holds, the language name never exceeds 84 characters.
        EXPECT_LE(GetLanguageName(table).size(), 84u) << i;
        // None of these texts has a conversion, so the two arguments change nothing.
        EXPECT_EQ(GetLangString(table, 1, u"unused", 5), cases[i].text1) << i;
    }
}

struct HexCase {
    std::u16string input;
    std::size_t width;
    // std::nullopt stands for a decode that is refused.
    std::optional<std::u16string> expected;
};

void PrintTo(const HexCase& c, std::ostream* os) {
    *os << Utf16ToUtf8(c.input) << "/" << c.width;
}

class DecodeHexTextTest : public testing::TestWithParam<HexCase> {};

TEST_P(DecodeHexTextTest, Decodes) {
    EXPECT_EQ(DecodeHexText(GetParam().input, GetParam().width), GetParam().expected);
}

// The width counts the terminator, so two characters need a width of 3 and a width of 2 is
// refused; "410" has no complete group and gives an empty text.
INSTANTIATE_TEST_SUITE_P(Cases, DecodeHexTextTest,
                         testing::Values(HexCase{u"4100", 10, u"A"}, HexCase{u"1F04", 10, u"П"},
                                         HexCase{u"4100420043", 10, u"AB"}, HexCase{u"", 10, u""},
                                         HexCase{u"410", 10, u""}, HexCase{u"41004200", 3, u"AB"},
                                         HexCase{u"41004200", 2, std::nullopt}));

TEST(IsHexText, OnlyUpperCaseDigits) {
    EXPECT_TRUE(IsHexText(u"0123456789ABCDEF"));
    // An empty text counts as hexadecimal, so callers see it as decodable and get an empty result.
    EXPECT_TRUE(IsHexText(u""));
    // Lower case digits are not accepted, which is why "4a00" stays plain text in the table.
    EXPECT_FALSE(IsHexText(u"4a00"));
    EXPECT_FALSE(IsHexText(u"41 00"));
}

// The shipped language file: every language has the same numbers with the same placeholders,
// and the non-Latin language is stored encoded.
TEST(ShippedLanguageFile, LanguagesAgreeOnNumbersAndPlaceholders) {
    // The macro gives the directory of the shipped resources.
    const std::u16string path = Utf8ToUtf16(std::string(LUMIDESK_RESOURCES_DIR) + "/lang.ini");
    LanguageTable table;
    const auto doc = ProfileLoad(path);
    ASSERT_TRUE(doc);
    // The shipped file must hold exactly these three sections, in this order.
    ASSERT_EQ(doc->sectionNames(), (std::vector<std::u16string>{u"en", u"de", u"ru"}));
    // Matches one printf conversion: optional flags, width and precision, then a letter, or %% as
    // a literal percent.
    const std::regex conversion("%[-+ 0#]*[0-9]*(\\.[0-9]+)?[a-zA-Z%]");
    // Concatenates the conversions in order, so "%s of %d" gives "%s%d" and texts are compared
    // only by what they pass to formatting.
    auto placeholders = [&](const std::u16string& text) {
        std::string out;
        const std::string s = Utf16ToUtf8(text);
        for (auto it = std::sregex_iterator(s.begin(), s.end(), conversion);
             it != std::sregex_iterator(); ++it) {
            out += it->str();
        }
        return out;
    };
    const auto text = [&](const char16_t* code, int n) {
        const std::u16string raw = doc->get(code, ToDecimal(n)).value_or(u"");
        // Hexadecimal texts are decoded before their placeholders are taken; anything else is
        // compared as written.
        return IsHexText(raw) ? DecodeHexText(raw, 4096).value_or(u"") : raw;
    };
    int present = 0;
    for (int n = 1; n <= 124; ++n) {
        const bool inEnglish = doc->get(u"en", ToDecimal(n)).has_value();
        for (const char16_t* code : {u"de", u"ru"}) {
            // A number present in English must be present in every other language, and absent
            // where English lacks it.
            ASSERT_EQ(doc->get(code, ToDecimal(n)).has_value(), inEnglish) << "string " << n;
            EXPECT_EQ(placeholders(text(code, n)), placeholders(text(u"en", n))) << "string " << n;
        }
        present += inEnglish;
    }
    // At least 110 of the 124 numbers must exist, so an almost empty file cannot pass.
    EXPECT_GE(present, 110);
    EXPECT_TRUE(IsHexText(doc->get(u"ru", u"lang").value_or(u"x")));
    EXPECT_EQ(placeholders(text(u"ru", 54)), "%s%c%s%c");
    EXPECT_EQ(placeholders(text(u"ru", 19)), "%s");
    // Loading the encoded section through the table must give the decoded name as well.
    ASSERT_TRUE(LoadLanguage(table, path, u"ru"));
    EXPECT_EQ(GetLanguageName(table), u"Русский");
}

} // namespace
} // namespace lumi
