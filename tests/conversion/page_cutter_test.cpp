#include "conversion/page_cutter.h"

#include "fixtures.h"
#include "temp_home.h"

#include <chrono>
#include <gtest/gtest.h>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace lumi {
namespace {

// Page p of the stack is filled with the grey value p + 1 (the rows left over with 0).
GreyImage Stack(std::uint32_t width, std::uint32_t pageHeight, std::uint32_t pages,
                std::uint32_t extraRows) {
    return test::MakeImage(width, pageHeight * pages + extraRows, [=](auto, std::uint32_t y) {
        return y / pageHeight < pages ? static_cast<int>(y / pageHeight + 1) : 0;
    });
}

struct SeenPage {
    std::uint32_t index;
    std::uint32_t width;
    std::uint32_t height;
    bool uniform; // every pixel has the page's own value
};

TEST(PageCutter, HandsOnEveryPageInOrderFromTwoBuffersWhileASlowMakerWorks) {
    // Ten pages made slowly: the decoder runs ahead and must wait for a free buffer, not take a
    // third one or overwrite a page still being made.
    test::TempHome home;
    const std::string path = home.root() + "/stack";
    test::WritePng(path, Stack(64, 50, 10, 7));
    std::vector<SeenPage> seen;
    std::set<const std::uint8_t*> buffers;
    PageCutter cutter(10, 1u << 20, [&](std::uint32_t index, const GreyView& page) {
        std::this_thread::sleep_for(std::chrono::milliseconds(index < 3 ? 20 : 1));
        bool uniform = true;
        for (std::uint32_t y = 0; y < page.height; ++y) {
            for (std::uint32_t x = 0; x < page.width; ++x) {
                uniform = uniform && page.row(y)[x] == index + 1;
            }
        }
        seen.push_back({index, page.width, page.height, uniform});
        buffers.insert(page.pixels);
    });
    EXPECT_EQ(DecodeImageFileRows(path, {}, cutter), DecodeError::None);
    cutter.Finish();

    ASSERT_EQ(seen.size(), 10u);
    for (std::uint32_t p = 0; p < 10; ++p) {
        EXPECT_EQ(seen[p].index, p);
        EXPECT_EQ(seen[p].width, 64u);
        EXPECT_EQ(seen[p].height, 50u);
        EXPECT_TRUE(seen[p].uniform) << "page " << p;
    }
    EXPECT_EQ(buffers.size(), 2u);
}

struct WorkersCase {
    const char* name;
    unsigned workers;
    std::uint64_t maxPagePixels;
    std::size_t mostBuffers; // page buffers the cutter may use
};

class PageCutterWorkers : public ::testing::TestWithParam<WorkersCase> {};

TEST_P(PageCutterWorkers, MakesEveryPageOnceFromOneBufferAWorkerAndOneMore) {
    // Twelve pages of 64 x 50 made by several workers at once: each page whole and once, never
    // more pages at once than workers, never more buffers than one a worker and one more (fewer
    // workers when the pages are large against the limit).
    test::TempHome home;
    const std::string path = home.root() + "/stack";
    test::WritePng(path, Stack(64, 50, 12, 3));
    std::mutex mutex;
    std::vector<int> made(12, 0);
    std::set<const std::uint8_t*> buffers;
    int atOnce = 0;
    int mostAtOnce = 0;
    bool allUniform = true;
    PageCutter cutter(
        12, GetParam().maxPagePixels,
        [&](std::uint32_t index, const GreyView& page) {
            {
                std::lock_guard lock(mutex);
                mostAtOnce = std::max(mostAtOnce, ++atOnce);
            }
            bool uniform = page.width == 64 && page.height == 50;
            for (std::uint32_t y = 0; y < page.height; ++y) {
                for (std::uint32_t x = 0; x < page.width; ++x) {
                    uniform = uniform && page.row(y)[x] == index + 1;
                }
            }
            std::lock_guard lock(mutex);
            --atOnce;
            ++made[index];
            allUniform = allUniform && uniform;
            buffers.insert(page.pixels);
        },
        GetParam().workers);
    EXPECT_EQ(DecodeImageFileRows(path, {}, cutter), DecodeError::None);
    cutter.Finish();

    EXPECT_EQ(made, std::vector<int>(12, 1));
    EXPECT_TRUE(allUniform);
    EXPECT_LE(buffers.size(), GetParam().mostBuffers);
    EXPECT_LE(static_cast<std::size_t>(mostAtOnce), GetParam().mostBuffers - 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, PageCutterWorkers,
                         ::testing::Values(WorkersCase{"OneWorker", 1, 1u << 20, 2},
                                           WorkersCase{"TwoWorkers", 2, 1u << 20, 3},
                                           WorkersCase{"SevenWorkers", 7, 1u << 20, 8},
                                           WorkersCase{"SevenWorkersPagesLargeAgainstTheLimit", 7,
                                                       64 * 50 * 2, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

struct PageLimitCase {
    const char* name;
    std::uint32_t pages;
    DecodeError expected;
    std::uint32_t pagesMade;
};

class PageCutterLimit : public ::testing::TestWithParam<PageLimitCase> {};

TEST_P(PageCutterLimit, RefusesAPageOverTheLimitBeforeAnyRow) {
    // 100 x 300 against a limit of 10000 pixels a page: one page of 100 x 300 or 100 x 150 is
    // too large, three of 100 x 100 are just within.
    test::TempHome home;
    const std::string path = home.root() + "/stack";
    test::WritePng(path, Stack(100, 300 / GetParam().pages, GetParam().pages, 0));
    std::uint32_t made = 0;
    PageCutter cutter(GetParam().pages, 10000, [&](std::uint32_t, const GreyView&) { ++made; });
    EXPECT_EQ(DecodeImageFileRows(path, {}, cutter), GetParam().expected);
    cutter.Finish();
    EXPECT_EQ(made, GetParam().pagesMade);
    EXPECT_EQ(cutter.pageWidth(), 100u);
    EXPECT_EQ(cutter.pageHeight(), 300u / GetParam().pages);
}

INSTANTIATE_TEST_SUITE_P(Cases, PageCutterLimit,
                         ::testing::Values(PageLimitCase{"OnePage", 1, DecodeError::TooLarge, 0},
                                           PageLimitCase{"TwoPages", 2, DecodeError::TooLarge, 0},
                                           PageLimitCase{"ThreePages", 3, DecodeError::None, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PageCutter, AMakerThatThrowsEndsTheDecodeAndTheRestOfThePages) {
    test::TempHome home;
    const std::string path = home.root() + "/stack";
    test::WritePng(path, Stack(64, 50, 6, 0));
    std::vector<std::uint32_t> made;
    PageCutter cutter(6, 1u << 20, [&](std::uint32_t index, const GreyView&) {
        if (index == 1) {
            throw std::bad_alloc();
        }
        made.push_back(index);
    });
    EXPECT_EQ(DecodeImageFileRows(path, {}, cutter), DecodeError::NoMemory);
    cutter.Finish();
    EXPECT_EQ(made, std::vector<std::uint32_t>{0});
}

} // namespace
} // namespace lumi
