/*
 * Checks DialogTexts, which turns a loaded LanguageTable and a FaxSession into control id and text
 * pairs for a numbered set, and the path helpers DocumentNameFromJobPath and LogoPathForLanguage.
 * The fixture loads the shipped lang.ini for u"en" in SetUp. Most tests then fill fields of a
 * default FaxSession and compare each control's text with GetLangString on the same table, so the
 * expectations follow whatever the file holds. The parameterised suite instead writes a numbered
 * language file into a temporary home, which catches strings swapped between controls.
 */
#include "core/dialog_texts.h"
#include "core/fax_session.h"
#include "pinned_text_sets.h"
#include "platform/unicode.h"
#include "temp_home.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace lumi {
namespace {

// Keyed by control id, so a repeated control keeps only its last text here;
// EachControlShowsItsOwnString counts repeats before inserting.
std::map<int, std::u16string> TextsOf(LanguageTable& table, const FaxSession& s, int set) {
    std::map<int, std::u16string> out;
    for (auto& t : DialogTexts(table, s, set)) {
        out[t.controlId] = t.text;
    }
    return out;
}

class DialogTextsTest : public testing::Test {
protected:
    void SetUp() override {
        // A fatal failure inside SetUp skips the test body, so no test compares against an empty
        // table.
        ASSERT_TRUE(LoadLanguage(
            table_, Utf8ToUtf16(std::string(LUMIDESK_RESOURCES_DIR) + "/lang.ini"), u"en"));
    }
    LanguageTable table_;
    FaxSession session_;
};

TEST_F(DialogTextsTest, MainWindowNamesMethodInUseFirstAndTheDocument) {
    session_.dithering = 1;
    // The file name before the __ps__ marker becomes the document name "Quarterly report" that
    // string 19 receives.
    session_.jobFilePath = u"/var/spool/lumidesk/1000/Quarterly report__ps__42.job";
    session_.documentPath = u"/home/u/tosend-7_res__3.tif";
    auto texts = TextsOf(table_, session_, 1);
    const std::u16string dither = GetLangString(table_, 55);
    const std::u16string threshold = GetLangString(table_, 56);
    // String 54 takes both names and two numbers; with dithering 1 the dither name comes first,
    // and setting dithering to 0 must flip that order.
    EXPECT_EQ(texts[1052], GetLangString(table_, 54, dither, 32, threshold, 10));
    EXPECT_LT(texts[1052].find(dither), texts[1052].find(threshold));
    EXPECT_EQ(texts[1021], GetLangString(table_, 19, u"Quarterly report"));
    EXPECT_EQ(texts[2], GetLangString(table_, 1));
    EXPECT_EQ(texts.count(kWindowTitle), 0u); // the main window keeps its title

    session_.dithering = 0;
    texts = TextsOf(table_, session_, 1);
    EXPECT_LT(texts[1052].find(threshold), texts[1052].find(dither));
}

TEST_F(DialogTextsTest, AJobThatGaveNoDocumentIsNotAnnouncedAsReady) {
    session_.jobFilePath = u"/var/spool/lumidesk/1000/Quarterly report__ps__42";
    session_.documentPath = u"/home/u/tosend-7_res__3.tif";
    EXPECT_EQ(TextsOf(table_, session_, 1)[1021], GetLangString(table_, 19, u"Quarterly report"));

    // With the job name still known but no document path, control 1021 switches from string 19 to
    // string 141 with the same name.
    session_.documentPath.clear();
    const std::u16string text = TextsOf(table_, session_, 1)[1021];
    EXPECT_EQ(text, GetLangString(table_, 141, u"Quarterly report"));
    // Guards against both strings holding the same text, which would let the previous check pass
    // whichever was chosen.
    EXPECT_NE(text, GetLangString(table_, 19, u"Quarterly report"));
}

TEST_F(DialogTextsTest, WithoutAnyDocumentTheMainWindowSaysSo) {
    // A default session has neither job nor document; the literal pins the English wording and
    // shows no opening quotation mark wraps an empty name.
    const std::u16string text = TextsOf(table_, session_, 1)[1021];
    EXPECT_EQ(text, u"No document to send");
    EXPECT_EQ(text.find(u"\u201C"), std::u16string::npos);
}

TEST_F(DialogTextsTest, EverySetHasItsControlsAndUnknownSetsNone) {
    // Sets 0, 11 and 4 are all expected to give an empty list rather than fail.
    const std::map<int, std::size_t> sizes{{1, 15}, {2, 6}, {3, 10}, {4, 0},  {5, 11}, {6, 24},
                                           {7, 6},  {8, 5}, {9, 8},  {10, 7}, {0, 0},  {11, 0}};
    for (const auto& [set, size] : sizes) {
        const auto texts = DialogTexts(table_, session_, set);
        EXPECT_EQ(texts.size(), size) << "set " << set;
        for (const auto& t : texts) {
            // A missing or empty string in lang.ini shows here with its set and control.
            EXPECT_FALSE(t.text.empty()) << "set " << set << " control " << t.controlId;
        }
    }
    // Unlike set 1, set 5 gives the window title a text.
    EXPECT_EQ(TextsOf(table_, session_, 5)[kWindowTitle], GetLangString(table_, 15));
}

// Each set gives its controls exactly the strings pinned for them: a swapped or missing string, or
// a control that takes another's, shows in the numbered texts.
class PinnedTextSetTest : public testing::TestWithParam<test::PinnedTextSet> {};

TEST_P(PinnedTextSetTest, EachControlShowsItsOwnString) {
    const test::PinnedTextSet& pinned = GetParam();
    test::TempHome home;
    const std::string path = home.root() + "/numbered.ini";
    ASSERT_TRUE(test::WriteNumberedLanguageFile(path));
    LanguageTable table;
    ASSERT_TRUE(LoadLanguage(table, Utf8ToUtf16(path), u"en"));
    FaxSession session;
    // Both paths are set so sets that name the document or depend on its presence have something
    // to show.
    session.jobFilePath = u"/var/spool/lumidesk/1000/Letter__ps__1";
    session.documentPath = u"/home/u/tosend-7_res__1.tif";

    std::map<int, std::string> expected;
    for (const test::PinnedText& text : pinned.texts) {
        expected[text.control] = test::NumberedText(text.string);
    }
    std::map<int, std::string> shown;
    for (const ControlText& text : DialogTexts(table, session, pinned.set)) {
        // Checked before inserting, since the map would keep only the last text of a repeated
        // control.
        EXPECT_EQ(shown.count(text.controlId), 0u) << "control " << text.controlId << " twice";
        shown[text.controlId] = Utf16ToUtf8(text.text);
    }
    // Comparing whole maps also fails on controls shown but not pinned, or pinned but not shown.
    EXPECT_EQ(shown, expected);
}

INSTANTIATE_TEST_SUITE_P(Windows, PinnedTextSetTest, testing::ValuesIn(test::PinnedTextSets()),
                         [](const auto& info) {
                             // Spaces are replaced because gtest parameter names may hold only
                             // letters, digits and underscores.
                             std::string name = info.param.window;
                             std::replace(name.begin(), name.end(), ' ', '_');
                             return name;
                         });

TEST(DocumentNameFromJobPath, TakesFileNameUpToMarker) {
    // The folder part is dropped even when it holds a dot, and the name is cut at the marker;
    // without a marker the file name comes back whole, suffix included.
    EXPECT_EQ(DocumentNameFromJobPath(u"/a/b.c/Letter__ps__7.job"), u"Letter");
    EXPECT_EQ(DocumentNameFromJobPath(u"/a/plain.job"), u"plain.job");
    EXPECT_EQ(DocumentNameFromJobPath(u"Memo__ps__1"), u"Memo");
    EXPECT_EQ(DocumentNameFromJobPath(u""), u"");
}

TEST(LogoPathForLanguage, ReplacesOnlyTheFileName) {
    // In both cases the new file name is the language code, an underscore and logo.gif, whether or
    // not the old name had a prefix; the folder is kept.
    EXPECT_EQ(LogoPathForLanguage(u"/opt/lumidesk/images/en_logo.gif", u"de"),
              u"/opt/lumidesk/images/de_logo.gif");
    EXPECT_EQ(LogoPathForLanguage(u"logo.gif", u"ru"), u"ru_logo.gif");
}

} // namespace
} // namespace lumi
