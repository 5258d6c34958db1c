/*
 * Tests ConvertEntry, which turns one spooled image into a multi-page fax TIFF. The tests expect
 * it to cut the image into the requested number of equal strips and write each one as a BMP strip
 * file. Each strip is stretched to a 1728 by 2292 page, the pages are joined with one tiffcp call,
 * and the strips and page TIFFs are then deleted. The fixture gives each test a temporary home
 * with a spool folder, a session that points at the real tiffcp and a document base path, plus a
 * runner that records every tool call. Each test writes an input image, converts it and reads the
 * result back pixel by pixel. The failure cases check that no tool runs and that the spool folder
 * is left as it was.
 */
#include "conversion/entry_conversion.h"

#include "conversion/conversion_files.h"
#include "conversion_test_support.h"
#include "fixtures.h"
#include "platform/unicode.h"
#include "temp_home.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace lumi {
namespace {

using test::Exists;

// An image of pages stacked top to bottom; page p (from 0) is white with a black square whose
// place tells the page apart: left edge at 100 + 300 p.
GreyImage StackedPages(std::uint32_t width, std::uint32_t pageHeight, std::uint32_t pages,
                       std::uint32_t extraRows = 0) {
    // Rows past pages * pageHeight get a page index of pages or more and stay white. With width
    // 1700, height 2200 and 3 pages, the square of page 2 covers columns 700 to 899 and rows 4500
    // to 4699.
    return test::MakeImage(
        width, pageHeight * pages + extraRows, [=](std::uint32_t x, std::uint32_t y) {
            const std::uint32_t page = y / pageHeight;
            const std::uint32_t left = 100 + 300 * page;
            const std::uint32_t top = y % pageHeight;
            return (page < pages && x >= left && x < left + 200 && top >= 100 && top < 300) ? 0
                                                                                            : 255;
        });
}

class EntryConversion : public ::testing::Test {
protected:
    // Runs before every test. The ASSERT stops the test when no tiffcp is found, because the
    // conversions here need the real tool.
    void SetUp() override {
        spool = home.root() + "/spool";
        std::filesystem::create_directories(spool);
        session.tiffcpPath = Utf8ToUtf16(test::TiffcpPath());
        ASSERT_FALSE(session.tiffcpPath.empty()) << "tiffcp is needed";
        // The result document lives in the home root, outside the spool folder, so the
        // ListFolder(spool) checks below see only the image and the conversion's own temporary
        // files.
        base = home.root() + "/tosend-1";
        session.documentPath = Utf8ToUtf16(base);
    }

    test::TempHome home;
    std::string spool;
    std::string base;
    FaxSession session;
    // Records each argument list passed to the tool runner and still runs the real tools, so a
    // test can check both the call and its output.
    test::RecordingRunner recorder;
};

TEST_F(EntryConversion, CutsStretchesAndJoinsThreePagesInOrder) {
    const std::string image = spool + "/job_5_2";
    test::WritePng(image, StackedPages(1700, 2200, 3)); // 1700 x 6600
    // The second argument, 2, is the entry number that names the result base + "_res_2.tif". The
    // fourth argument, 3, is the page count.
    const EntryResult result = ConvertEntry(session, 2, Utf8ToUtf16(image), 3, recorder.runner());
    EXPECT_EQ(result.pagesMade, 3u);
    EXPECT_TRUE(result.documentMade);

    ASSERT_EQ(recorder.calls().size(), 1u);
    // tiffcp gets -c g3:2d, then the page TIFFs in page order as image + "_k.tif", then the output
    // path last.
    EXPECT_EQ(recorder.calls()[0],
              (std::vector<std::string>{test::TiffcpPath(), "-c", "g3:2d", image + "_1.tif",
                                        image + "_2.tif", image + "_3.tif", base + "_res_2.tif"}));

    const auto pages = test::ReadTiffPages(base + "_res_2.tif");
    ASSERT_EQ(pages.size(), 3u);
    for (std::uint32_t p = 0; p < 3; ++p) {
        const auto& page = pages[p];
        EXPECT_EQ(page.width, 1728u);
        EXPECT_EQ(page.height, 2292u);
        // In TIFF, compression 3 is CCITT Group 3, and bit 0 of the Group 3 options marks
        // two-dimensional coding.
        EXPECT_EQ(page.compression, 3);
        EXPECT_EQ(page.group3Options & 1, 1u) << "two-dimensional coding";
        EXPECT_FLOAT_EQ(page.xResolution, 600);
        // Stretched by 1728/1700 and 2292/2200: the square of page p sits at 100 + 300 p.
        const auto x = static_cast<std::uint32_t>((100 + 300 * p + 100) * 1728.0 / 1700);
        // These sample the centre of the square. For page 0, x = 200 * 1728 / 1700 = 203 and y =
        // 200 * 2292 / 2200 = 208 after truncation; page 1 gives x = 508 and page 2 gives x = 813.
        const auto y = static_cast<std::uint32_t>(200 * 2292.0 / 2200);
        EXPECT_TRUE(page.Black(x, y)) << "page " << p;
        // Stretching keeps the area share, so every page is black in 40000 of 3740000 pixels,
        // about 0.0107, with 0.002 of slack for rounding.
        EXPECT_NEAR(page.BlackShare(0, 0, 1728, 2292), 200.0 * 200 / (1700.0 * 2200), 0.002);
    }
    // The strips and page TIFFs are gone; the image stays.
    for (int k = 1; k <= 3; ++k) {
        // Strip files are named image + "_k" and page TIFFs image + "_k.tif", for k from 1.
        EXPECT_FALSE(Exists(image + "_" + std::to_string(k)));
        EXPECT_FALSE(Exists(image + "_" + std::to_string(k) + ".tif"));
    }
    EXPECT_TRUE(Exists(image));
}

TEST_F(EntryConversion, TheStripFileHoldsThePageRowsAsBmp) {
    const std::string image = spool + "/job_5_1";
    test::WritePng(image, StackedPages(1700, 2200, 2));
    // A runner that looks at the strips while they still exist (the tool runs before deletion).
    std::vector<DecodeResult> strips;
    // The runner is called while the strips still exist, so it can inspect them. Each strip is the
    // unstretched 1700 by 2200 page: at row 200, strip 0 is black at column 110 and white at 410,
    // and strip 1 is the other way round.
    ConvertEntry(session, 1, Utf8ToUtf16(image), 2, [&](const std::vector<std::string>& args) {
        for (int k = 1; k <= 2; ++k) {
            const std::string strip = image + "_" + std::to_string(k);
            // "BM" is the BMP file signature.
            EXPECT_EQ(test::ReadBytes(strip).substr(0, 2), "BM");
            strips.push_back(DecodeImageFile(strip));
        }
        return RunHiddenAndWait(args);
    });
    ASSERT_EQ(strips.size(), 2u);
    for (std::uint32_t k = 0; k < 2; ++k) {
        ASSERT_TRUE(strips[k]);
        EXPECT_EQ(strips[k].image.width, 1700u);
        EXPECT_EQ(strips[k].image.height, 2200u);
        EXPECT_EQ(strips[k].image.row(200)[100 + 300 * k + 10], 0);
        EXPECT_EQ(strips[k].image.row(200)[100 + 300 * (1 - k) + 10], 255);
    }
}

TEST_F(EntryConversion, RowsLeftOverAtTheBottomBelongToNoPage) {
    // 3 pages of 50 rows and one more row, all black: the pages are white, the black row is lost.
    const std::string image = spool + "/job_6_1";
    test::WritePng(image,
                   test::MakeImage(100, 151, [](auto, auto y) { return y == 150 ? 0 : 255; }));
    // 151 rows over 3 pages gives 151 / 3 = 50 rows a page, so rows 0 to 149 are used and row 150
    // falls after the last page.
    ConvertEntry(session, 1, Utf8ToUtf16(image), 3, recorder.runner());
    const auto pages = test::ReadTiffPages(base + "_res_1.tif");
    ASSERT_EQ(pages.size(), 3u);
    for (const auto& page : pages) {
        EXPECT_EQ(page.BlackShare(0, 0, 1728, 2292), 0.0);
    }
}

TEST_F(EntryConversion, ACountOfZeroMakesTheWholeImageOnePage) {
    const std::string image = spool + "/job_6_1";
    test::WritePng(image,
                   test::MakeImage(800, 1000, [](auto, auto y) { return y < 500 ? 0 : 255; }));
    // A count of 0 makes the whole image a single page.
    const EntryResult result = ConvertEntry(session, 1, Utf8ToUtf16(image), 0, recorder.runner());
    EXPECT_EQ(result.pagesMade, 1u);
    const auto pages = test::ReadTiffPages(base + "_res_1.tif");
    ASSERT_EQ(pages.size(), 1u);
    // The 500 black rows of 1000 stretch to rows 0 to 1145 of 2292 (500 * 2292 / 1000 = 1146). The
    // checked bands stop short of that edge, so rounding in the stretch cannot reach them.
    EXPECT_EQ(pages[0].BlackShare(0, 0, 1728, 1140), 1.0);
    EXPECT_EQ(pages[0].BlackShare(0, 1152, 1728, 2292), 0.0);
}

TEST_F(EntryConversion, ADitheredEntryIsStillAFaxDocument) {
    // Turns on dithering, after which the test expects mid-grey to come out as roughly half black
    // dots.
    session.dithering = 1;
    const std::string image = spool + "/job_7_1";
    // The value at column x is x * 255 / 1654, so the image runs from black at the left to nearly
    // white at the right.
    test::WritePng(image, test::MakeImage(1654, 2339, [](auto x, auto) { return x * 255 / 1654; }));
    ConvertEntry(session, 1, Utf8ToUtf16(image), 1, recorder.runner());
    const auto pages = test::ReadTiffPages(base + "_res_1.tif");
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].compression, 3);
    // A left-to-right ramp: dark on the left, light on the right, grey mixes in between.
    EXPECT_GT(pages[0].BlackShare(60, 0, 260, 2292), 0.8);
    EXPECT_LT(pages[0].BlackShare(1470, 0, 1670, 2292), 0.2);
    // Output columns 814 to 914 map back to input columns of about 779 to 875. Their grey values
    // of 120 to 135 sit near the middle of 0 to 255, hence about half black.
    EXPECT_NEAR(pages[0].BlackShare(814, 0, 914, 2292), 0.5, 0.05);
}

// One failing input: name labels the generated test, and write creates the file at the given path
// or, for Missing, nothing at all.
struct BadImage {
    const char* name;
    std::function<void(const std::string&)> write;
};

class EntryFromBadImage : public EntryConversion, public ::testing::WithParamInterface<BadImage> {};

// Every bad input must give no page, no tool call, an unchanged spool listing and no result
// document.
TEST_P(EntryFromBadImage, MakesNoPageRunsNoToolAndLeavesNoFile) {
    const std::string image = spool + "/job_8_1";
    GetParam().write(image);
    const auto before = test::ListFolder(spool);
    const EntryResult result = ConvertEntry(session, 1, Utf8ToUtf16(image), 2, recorder.runner());
    EXPECT_EQ(result.pagesMade, 0u);
    EXPECT_FALSE(result.documentMade);
    EXPECT_TRUE(recorder.calls().empty());
    EXPECT_EQ(test::ListFolder(spool), before);
    EXPECT_FALSE(Exists(base + "_res_1.tif"));
}

// The last lambda turns each case name into the test name suffix, as in
// Cases/EntryFromBadImage.MakesNoPageRunsNoToolAndLeavesNoFile/ZeroBytes.
INSTANTIATE_TEST_SUITE_P(
    Cases, EntryFromBadImage,
    ::testing::Values(BadImage{"Missing",
                               [](const std::string&) {
                               }},
                      BadImage{"ZeroBytes",
                               [](const std::string& p) {
                                   test::WriteBytes(p, "");
                               }},
                      BadImage{"TruncatedPng",
                               [](const std::string& p) {
                                   test::WritePng(p, StackedPages(1700, 2200, 2));
                                   const std::string bytes = test::ReadBytes(p);
                                   // Keeps the first three quarters of the bytes, so the file
                                   // starts as a valid PNG but its data ends early.
                                   test::WriteBytes(p, bytes.substr(0, bytes.size() * 3 / 4));
                               }},
                      BadImage{"MorePagesThanRows",
                               [](const std::string& p) {
                                   // One row cut into the 2 pages asked for below leaves 1 / 2 = 0
                                   // rows a page.
                                   test::WritePng(
                                       p, test::MakeImage(5, 1, [](auto, auto) { return 0; }));
                               }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(EntryConversion, APageOverTheLimitIsRefusedWithItsSizeAndLeavesNoFile) {
    const std::string image = spool + "/job_8_1";
    test::WritePng(image, StackedPages(1700, 2200, 2));
    const auto before = test::ListFolder(spool);
    ImageLimits limits;
    // One below the 1700 * 2200 = 3740000 pixels of each page, so a page is refused and its size
    // is reported.
    limits.maxPagePixels = 1700 * 2200 - 1;
    const EntryResult result =
        ConvertEntry(session, 1, Utf8ToUtf16(image), 2, recorder.runner(), limits);
    ASSERT_TRUE(result.pageTooLarge);
    EXPECT_EQ(result.pageTooLarge->width, 1700u);
    EXPECT_EQ(result.pageTooLarge->height, 2200u);
    EXPECT_EQ(result.pagesMade, 0u);
    // The test expects the refusal to come before any strip is written or any tool runs.
    EXPECT_TRUE(recorder.calls().empty());
    EXPECT_EQ(test::ListFolder(spool), before);

    // Exactly at the limit the pages are made.
    limits.maxPagePixels = 1700 * 2200;
    const EntryResult within =
        ConvertEntry(session, 1, Utf8ToUtf16(image), 2, recorder.runner(), limits);
    EXPECT_FALSE(within.pageTooLarge);
    EXPECT_EQ(within.pagesMade, 2u);
}

TEST_F(EntryConversion, DeletesOnlyFilesItMade) {
    // The image path names no image, but "<path>_1" exists (here: another entry's image). The
    // entry must neither overwrite nor delete it.
    const std::string image = spool + "/job_9";
    test::WriteBytes(image + "_1", "someone else's file");
    // With count 1 the strip name image + "_1" is already taken. Only the survival of that file's
    // content is checked, whatever ConvertEntry returns.
    ConvertEntry(session, 1, Utf8ToUtf16(image), 1, recorder.runner());
    EXPECT_EQ(test::ReadBytes(image + "_1"), "someone else's file");
}

TEST_F(EntryConversion, NeverReplacesAFileInThePlaceOfAPageFile) {
    // "<image>_1" is someone else's file (say the next entry's image, in a broken job): page 1
    // goes to a name beside it, both pages are made, and the file keeps its content.
    const std::string image = spool + "/job_9";
    test::WritePng(image, StackedPages(1700, 2200, 2));
    test::WriteBytes(image + "_1", "someone else's file");
    const EntryResult result = ConvertEntry(session, 1, Utf8ToUtf16(image), 2, recorder.runner());
    EXPECT_EQ(result.pagesMade, 2u);
    EXPECT_EQ(test::ReadBytes(image + "_1"), "someone else's file");
    const auto pages = test::ReadTiffPages(base + "_res_1.tif");
    ASSERT_EQ(pages.size(), 2u);
    // Both pages hold one 200 by 200 square, so equal black shares show that page 1 was made from
    // the image's rows.
    EXPECT_EQ(pages[0].BlackShare(0, 0, 1728, 2292), pages[1].BlackShare(0, 0, 1728, 2292));
    // Only the image and the foreign file remain: the strip written under another name and all the
    // page TIFFs have been removed.
    EXPECT_EQ(test::ListFolder(spool), (std::vector<std::string>{"job_9", "job_9_1"}));
}

TEST_F(EntryConversion, AOneByOneImageBecomesAWholePage) {
    const std::string image = spool + "/job_9_1";
    test::WritePng(image, test::MakeImage(1, 1, [](auto, auto) { return 0; }));
    EXPECT_EQ(ConvertEntry(session, 1, Utf8ToUtf16(image), 1, recorder.runner()).pagesMade, 1u);
    const auto pages = test::ReadTiffPages(base + "_res_1.tif");
    ASSERT_EQ(pages.size(), 1u);
    // A single black pixel stretched to 1728 by 2292 covers the whole page.
    EXPECT_EQ(pages[0].BlackShare(0, 0, 1728, 2292), 1.0);
}

} // namespace
} // namespace lumi
