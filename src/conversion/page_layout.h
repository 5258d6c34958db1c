#pragma once

#include <cstdint>

namespace lumi {

// Every fax page is 1728 by 2292 pixels, portrait.
inline constexpr std::uint32_t kPageWidth = 1728;
inline constexpr std::uint32_t kPageHeight = 2292;

enum class PageScaling {
    Fit,     // scaled keeping its proportions to fit the page, centred on white
    Stretch, // scaled to exactly the page, proportions not kept (bilinear)
};

// How a page strip becomes a fax page.
struct PagePlan {
    bool turn = false; // wider than high: turned a quarter first
    PageScaling scaling = PageScaling::Fit;
    std::uint32_t width = 0;  // after the turn
    std::uint32_t height = 0; // after the turn
    // Where the scaled picture lands on the page.
    std::uint32_t left = 0;
    std::uint32_t top = 0;
    std::uint32_t scaledWidth = 0;
    std::uint32_t scaledHeight = 0;
};

// The decisions for a strip of width by height: turn when it is less high than wide; then fit
// when it is at least as high or as wide as the page, otherwise stretch. The size tests see the
// turned page, so a strip of exactly the page size is fitted at its own size.
PagePlan PlanPage(std::uint32_t width, std::uint32_t height);

} // namespace lumi
