#include "conversion/image_turn.h"
#include "conversion/page_layout.h"
#include "conversion/page_render.h"
#include "conversion/page_scaler.h"

#include "fixtures.h"
#include "temp_home.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace lumi {
namespace {

struct PlanCase {
    std::uint32_t width, height;
    bool turn;
    PageScaling scaling;
    std::uint32_t left, top, scaledWidth, scaledHeight;
};

class PagePlanning : public ::testing::TestWithParam<PlanCase> {};

TEST_P(PagePlanning, TurnsThenFitsOrStretches) {
    const PlanCase& c = GetParam();
    const PagePlan plan = PlanPage(c.width, c.height);
    EXPECT_EQ(plan.turn, c.turn);
    EXPECT_EQ(plan.scaling, c.scaling);
    EXPECT_EQ(plan.left, c.left);
    EXPECT_EQ(plan.top, c.top);
    EXPECT_EQ(plan.scaledWidth, c.scaledWidth);
    EXPECT_EQ(plan.scaledHeight, c.scaledHeight);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PagePlanning,
    ::testing::Values(
        // 1700 x 2200 (a third of 1700 x 6600): smaller both ways, stretched
        PlanCase{1700, 2200, false, PageScaling::Stretch, 0, 0, 1728, 2292},
        // landscape 2400 x 1600: turned to 1600 x 2400, then at least 2292 high: fitted
        PlanCase{2400, 1600, true, PageScaling::Fit, 100, 0, 1528, 2292},
        // 1728 x 1000: turned to 1000 x 1728, smaller both ways: stretched
        PlanCase{1728, 1000, true, PageScaling::Stretch, 0, 0, 1728, 2292},
        // exactly the page: the fit branch, at its own size
        PlanCase{1728, 2292, false, PageScaling::Fit, 0, 0, 1728, 2292},
        // A4 at 200 dpi
        PlanCase{1654, 2339, false, PageScaling::Fit, 53, 0, 1621, 2292},
        // wide enough but short: fitted, centred vertically
        PlanCase{1800, 1900, false, PageScaling::Fit, 0, 234, 1728, 1824},
        PlanCase{1, 1, false, PageScaling::Stretch, 0, 0, 1728, 2292}));

// Renders a strip through the whole page step, collecting the bilevel page.
test::TiffPage Render(const GreyImage& strip, Binariser::Method method) {
    test::TiffPage page;
    page.width = kPageWidth;
    page.height = kPageHeight;
    page.black.resize(std::size_t{kPageWidth} * kPageHeight);
    const bool ok =
        RenderPage(strip.view(), method, [&](std::uint32_t y, const std::uint8_t* bits) {
            for (std::uint32_t x = 0; x < kPageWidth; ++x) {
                page.black[std::size_t{y} * kPageWidth + x] = (bits[x / 8] >> (7 - x % 8)) & 1;
            }
            return true;
        });
    EXPECT_TRUE(ok);
    return page;
}

GreyImage Uniform(std::uint32_t width, std::uint32_t height, int grey) {
    return test::MakeImage(width, height, [grey](auto, auto) { return grey; });
}

TEST(Threshold, Grey123TurnsBlackAnd124White) {
    EXPECT_DOUBLE_EQ(Render(Uniform(1728, 2292, 123), Binariser::Method::Threshold)
                         .BlackShare(0, 0, kPageWidth, kPageHeight),
                     1.0);
    EXPECT_DOUBLE_EQ(Render(Uniform(1728, 2292, 124), Binariser::Method::Threshold)
                         .BlackShare(0, 0, kPageWidth, kPageHeight),
                     0.0);
}

TEST(Dither, MidGreyBecomesAnEvenMixAndTheEndsStayPure) {
    const auto grey = Render(Uniform(1728, 2292, 128), Binariser::Method::FloydSteinberg);
    EXPECT_NEAR(grey.BlackShare(0, 0, kPageWidth, kPageHeight), 0.5, 0.01);
    // Evenly spread: every 64-pixel square has about half its pixels black.
    for (std::uint32_t y = 64; y + 64 < kPageHeight; y += 512) {
        for (std::uint32_t x = 0; x + 64 < kPageWidth; x += 256) {
            EXPECT_NEAR(grey.BlackShare(x, y, x + 64, y + 64), 0.5, 0.08);
        }
    }
    const auto light = Render(Uniform(1728, 2292, 192), Binariser::Method::FloydSteinberg);
    EXPECT_NEAR(light.BlackShare(0, 0, kPageWidth, kPageHeight), 63.0 / 255, 0.01);
    EXPECT_EQ(Render(Uniform(900, 1200, 0), Binariser::Method::FloydSteinberg)
                  .BlackShare(0, 0, kPageWidth, kPageHeight),
              1.0);
    EXPECT_EQ(Render(Uniform(900, 1200, 255), Binariser::Method::FloydSteinberg)
                  .BlackShare(0, 0, kPageWidth, kPageHeight),
              0.0);
}

TEST(PageSize, AnExactPageKeepsEveryPixel) {
    const GreyImage strip = test::MakeImage(1728, 2292, [](std::uint32_t x, std::uint32_t y) {
        return ((x * 7 + y * 13) % 11 < 5) ? 0 : 255;
    });
    const auto page = Render(strip, Binariser::Method::Threshold);
    for (std::uint32_t y = 0; y < kPageHeight; y += 37) {
        for (std::uint32_t x = 0; x < kPageWidth; ++x) {
            ASSERT_EQ(page.Black(x, y), strip.row(y)[x] == 0) << x << "," << y;
        }
    }
}

TEST(PageSize, ALandscapeStripIsTurnedAndFittedOnWhite) {
    // 2400 x 1600, all black: turned to 1600 x 2400, scaled to 1528 x 2292, centred.
    const auto page = Render(Uniform(2400, 1600, 0), Binariser::Method::Threshold);
    EXPECT_EQ(page.BlackShare(0, 0, 100, kPageHeight), 0.0);
    EXPECT_EQ(page.BlackShare(100, 0, 1628, kPageHeight), 1.0);
    EXPECT_EQ(page.BlackShare(1628, 0, kPageWidth, kPageHeight), 0.0);
}

TEST(PageSize, AWideSmallStripIsTurnedCounterClockwiseAndStretched) {
    // 1728 x 1000, its left half black. Turned counter-clockwise the left edge becomes the
    // bottom, so the bottom half of the stretched page is black and the top half white.
    const GreyImage strip = test::MakeImage(
        1728, 1000, [](std::uint32_t x, std::uint32_t) { return x < 864 ? 0 : 255; });
    const auto page = Render(strip, Binariser::Method::Threshold);
    EXPECT_EQ(page.BlackShare(0, 0, kPageWidth, 1140), 0.0);
    EXPECT_EQ(page.BlackShare(0, 1152, kPageWidth, kPageHeight), 1.0);
}

TEST(PageSize, ASmallStripIsStretchedToTheWholePage) {
    // 1700 x 2200 with a black frame 17 pixels wide: stretched, the frame reaches every edge.
    const GreyImage strip = test::MakeImage(1700, 2200, [](std::uint32_t x, std::uint32_t y) {
        return (x < 17 || y < 17 || x >= 1683 || y >= 2183) ? 0 : 255;
    });
    const auto page = Render(strip, Binariser::Method::Threshold);
    EXPECT_EQ(page.BlackShare(0, 0, kPageWidth, 16), 1.0);
    EXPECT_EQ(page.BlackShare(0, 0, 16, kPageHeight), 1.0);
    EXPECT_EQ(page.BlackShare(0, kPageHeight - 16, kPageWidth, kPageHeight), 1.0);
    EXPECT_EQ(page.BlackShare(kPageWidth - 16, 0, kPageWidth, kPageHeight), 1.0);
    EXPECT_EQ(page.BlackShare(40, 40, kPageWidth - 40, kPageHeight - 40), 0.0);
}

TEST(PageSize, AStrongReductionKeepsThinLines) {
    // 600 dpi-like strip 5200 x 6900 with one-pixel lines every 20 rows: reduced to a third,
    // the lines must still show as grey rows, not vanish between samples.
    const GreyImage strip = test::MakeImage(
        5200, 6900, [](std::uint32_t, std::uint32_t y) { return y % 20 == 0 ? 0 : 255; });
    const auto page = Render(strip, Binariser::Method::FloydSteinberg);
    const double share = page.BlackShare(100, 100, 1600, 2200);
    EXPECT_NEAR(share, 1.0 / 20, 0.02);
}

// The scaler passes over runs of white; what it makes must be what sampling every pixel makes.
// The reference samples each target pixel from the two nearest rows and columns, pixel centres
// on pixel centres, weights in 256ths.
std::vector<std::uint8_t> SampledRow(const GreyImage& strip, const PagePlan& plan,
                                     std::uint32_t y) {
    std::vector<std::uint8_t> row(kPageWidth, 255);
    if (y < plan.top || y >= plan.top + plan.scaledHeight) {
        return row;
    }
    const auto nearest = [](std::uint32_t source, std::uint32_t target, std::uint32_t i) {
        double s = (i + 0.5) * source / target - 0.5;
        s = std::clamp(s, 0.0, static_cast<double>(source - 1));
        auto i0 = static_cast<std::uint32_t>(s);
        auto f = static_cast<std::uint32_t>(std::lround((s - i0) * 256));
        if (f >= 256) {
            ++i0;
            f = 0;
        }
        if (i0 >= source - 1) {
            i0 = source - 1;
            f = 0;
        }
        return std::pair{i0, f};
    };
    const auto sampledRow = nearest(strip.height, plan.scaledHeight, y - plan.top);
    const std::uint32_t y0 = sampledRow.first;
    const std::uint32_t fy = sampledRow.second;
    const auto pixel = [&](std::uint32_t x) {
        const std::uint8_t* a = strip.row(y0);
        const std::uint8_t* b = strip.row(fy != 0 ? y0 + 1 : y0);
        return static_cast<std::uint8_t>((a[x] * (256 - fy) + b[x] * fy + 128) >> 8);
    };
    for (std::uint32_t x = 0; x < plan.scaledWidth; ++x) {
        const auto [x0, fx] = nearest(strip.width, plan.scaledWidth, x);
        const std::uint32_t x1 = x0 + 1 < strip.width ? x0 + 1 : x0;
        row[plan.left + x] =
            static_cast<std::uint8_t>((pixel(x0) * (256 - fx) + pixel(x1) * fx + 128) >> 8);
    }
    return row;
}

struct ScalingCase {
    const char* name;
    std::uint32_t width, height;
    std::uint32_t (*pixel)(std::uint32_t x, std::uint32_t y);
};

class Scaling : public ::testing::TestWithParam<ScalingCase> {};

TEST_P(Scaling, PassingOverWhiteChangesNoPixel) {
    const ScalingCase& c = GetParam();
    const GreyImage strip = test::MakeImage(c.width, c.height, c.pixel);
    const PagePlan plan = PlanPage(c.width, c.height);
    ASSERT_FALSE(plan.turn);
    auto scaler = PageScaler::Create(strip.view(), plan);
    ASSERT_TRUE(scaler);
    std::vector<std::uint8_t> row(kPageWidth);
    for (std::uint32_t y = 0; y < kPageHeight; ++y) {
        scaler->Row(y, row.data());
        ASSERT_EQ(row, SampledRow(strip, plan, y)) << "row " << y;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, Scaling,
    ::testing::Values(
        // A page as Ghostscript renders A4: one dark pixel a row, walking across every column,
        // so that each falls once at the edge of a run of white the scaler passes over.
        ScalingCase{"DotsOnEveryColumn", 1653, 2339,
                    [](std::uint32_t x, std::uint32_t y) -> std::uint32_t {
                        return x == (y * 7) % 1653 ? 0 : 255;
                    }},
        // Enlarged: each source column is sampled by two target columns or more.
        ScalingCase{"DotsEnlarged", 700, 1000,
                    [](std::uint32_t x, std::uint32_t y) -> std::uint32_t {
                        return x == (y * 3) % 700 ? 40 : 255;
                    }},
        // Nearly white everywhere: nothing may be taken for white.
        ScalingCase{"AlmostWhite", 1653, 2339,
                    [](std::uint32_t x, std::uint32_t y) -> std::uint32_t {
                        return (x + y) % 97 == 0 ? 254 : 255;
                    }},
        ScalingCase{"Grey", 1500, 2100,
                    [](std::uint32_t x, std::uint32_t y) -> std::uint32_t {
                        return (x * 31 + y * 17) % 256;
                    }}),
    [](const auto& info) { return info.param.name; });

TEST(Turn, MovesTheTopEdgeToTheLeft) {
    const GreyImage image =
        test::MakeImage(3, 2, [](std::uint32_t x, std::uint32_t y) { return 10 * y + x; });
    const GreyImage turned = TurnQuarter(image.view());
    ASSERT_EQ(turned.width, 2u);
    ASSERT_EQ(turned.height, 3u);
    // Top row 0 1 2 becomes the left column read upwards.
    EXPECT_EQ(turned.row(0)[0], 2);
    EXPECT_EQ(turned.row(1)[0], 1);
    EXPECT_EQ(turned.row(2)[0], 0);
    EXPECT_EQ(turned.row(0)[1], 12);
    EXPECT_EQ(turned.row(2)[1], 10);
}

TEST(PageTiff, IsAFaxPageAsLibtiffReadsIt) {
    test::TempHome home;
    const std::string path = home.root() + "/page.tif";
    const GreyImage strip = test::MakeImage(1728, 2292, [](std::uint32_t x, std::uint32_t y) {
        return (x / 100 + y / 100) % 2 ? 255 : 0;
    });
    ASSERT_TRUE(RenderPageTiff(strip.view(), Binariser::Method::Threshold, path));
    const auto pages = test::ReadTiffPages(path);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].width, 1728u);
    EXPECT_EQ(pages[0].height, 2292u);
    EXPECT_EQ(pages[0].bitsPerSample, 1);
    // Plain: tiffcp codes the pages as Group 3 when it joins them.
    EXPECT_EQ(pages[0].compression, 1);
    EXPECT_FLOAT_EQ(pages[0].xResolution, 600);
    EXPECT_FLOAT_EQ(pages[0].yResolution, 600);
    EXPECT_EQ(pages[0].resolutionUnit, 2); // inch
    EXPECT_TRUE(pages[0].Black(0, 0));
    EXPECT_FALSE(pages[0].Black(150, 0));
    EXPECT_TRUE(pages[0].Black(150, 150));
}

} // namespace
} // namespace lumi
