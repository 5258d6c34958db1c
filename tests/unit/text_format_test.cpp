/*
 * Checks FormatText against a table of printf-style formats, including formats whose arguments are
 * missing, extra or of the wrong kind. Separate tests check the length caps of FormatText and of
 * the fixed-width Text buffer, and how malformed UTF-8 and UTF-16 are replaced.
 */
#include "platform/text.h"
#include "platform/text_format.h"
#include "platform/unicode.h"

#include <gtest/gtest.h>

#include <vector>

namespace lumi {
namespace {

struct FormatCase {
    const char* name;
    std::u16string format;
    std::vector<FormatArg> args;
    std::u16string expected;
};

// Lets googletest print a case by its name instead of its bytes.
void PrintTo(const FormatCase& c, std::ostream* os) {
    *os << c.name;
}

class FormatTextTest : public testing::TestWithParam<FormatCase> {};

TEST_P(FormatTextTest, Formats) {
    const auto& c = GetParam();
    EXPECT_EQ(Utf16ToUtf8(FormatText(c.format, c.args)), Utf16ToUtf8(c.expected));
}

// Among the cases: -1 under %u prints its 32-bit two's-complement value. Missing arguments print
// nothing. The text " 12abc" under %d reads 12, skipping the leading space and stopping at the
// first non-digit. %n consumes "x" and writes nothing, so %s takes "y". Unknown conversions stay
// verbatim. A star takes the width from the next argument, so "%*d" with 4, 7 gives "   7".
INSTANTIATE_TEST_SUITE_P(
    Cases, FormatTextTest,
    testing::Values(
        FormatCase{
            "names", u"%s_res__%d.tif", {u"/home/u/tosend", 5}, u"/home/u/tosend_res__5.tif"},
        FormatCase{"widths", u"[%5d|%-5d|%05d|%+d]", {42, 42, 42, 42}, u"[   42|42   |00042|+42]"},
        FormatCase{"hex", u"%x %X %#x %o", {255, 255, 255, 8}, u"ff FF 0xff 10"},
        FormatCase{"unsigned of negative", u"%u", {-1}, u"4294967295"},
        FormatCase{"percent", u"100%%", {}, u"100%"},
        FormatCase{"char", u"a%cb%cc", {32, 10}, u"a b\nc"},
        FormatCase{"precision", u"%.2s|%.3d", {u"abcdef", 7}, u"ab|007"},
        FormatCase{"star width", u"%*d|%-*s|", {4, 7, 3, u"x"}, u"   7|x  |"},
        FormatCase{
            "length modifiers", u"%ls %S %lld %I64d %hd", {u"a", u"b", 1, 2, 3}, u"a b 1 2 3"},
        // Formats written by someone else may not match what the caller passes.
        FormatCase{"missing arguments", u"%s and %d and %s", {u"one"}, u"one and  and "},
        FormatCase{"text for number", u"%d", {u" 12abc"}, u"12"},
        FormatCase{"number for text", u"<%s>", {7}, u"<7>"},
        FormatCase{"%n writes nothing", u"a%nb%s", {u"x", u"y"}, u"aby"},
        FormatCase{"unknown conversion", u"%q %k", {1}, u"%q %k"},
        FormatCase{"trailing percent", u"50%", {}, u"50%"},
        FormatCase{"extra arguments", u"%d", {1, 2, 3}, u"1"}),
    [](const testing::TestParamInfo<FormatCase>& info) {
        // googletest accepts only letters, digits and underscores in a parameter name, so every
        // other character becomes '_': "%n writes nothing" turns into "_n_writes_nothing".
        std::string name = info.param.name;
        for (char& ch : name) {
            if (!isalnum(static_cast<unsigned char>(ch))) {
                ch = '_';
            }
        }
        return name;
    });

TEST(FormatText, CutsAtMaximumWithoutBuildingHugePadding) {
    // A width of 999999999 must not be padded out in full; the output stops at exactly the 4095
    // units allowed.
    const auto out = FormatText(u"%999999999d%s", {1, u"tail"}, 4095);
    EXPECT_EQ(out.size(), 4095u);
    const auto shortOut = FormatText(u"%s", {u"0123456789abcdef"}, 10);
    EXPECT_EQ(shortOut, u"0123456789");
}

TEST(Text, CutsToWidthMinusOneWithoutSplittingASurrogatePair) {
    Text<4> t(u"abcdef");
    EXPECT_EQ(t.str(), u"abc");
    t = u"ab\U0001F600"; // 'a', 'b', high, low: the pair does not fit after "ab"
    EXPECT_EQ(t.str(), u"ab");
    Text<4> copy = t;
    BoundedText& base = copy;
    // Assigning through the base reference still applies the capacity of the Text<4> behind it.
    base = u"xyzw";
    EXPECT_EQ(copy.str(), u"xyz");
}

TEST(Unicode, MalformedUtf8BecomesReplacementCharacters) {
    EXPECT_EQ(Utf8ToUtf16("a\xC3\xA4\xFF\xE2\x82"), u"a\u00E4\uFFFD\uFFFD");
    EXPECT_EQ(Utf16ToUtf8(std::u16string(u"x") + char16_t(0xD800)), "x\xEF\xBF\xBD");
    EXPECT_EQ(Utf16ToUtf8(u"\U0001F600"), "\xF0\x9F\x98\x80");
}

} // namespace
} // namespace lumi
