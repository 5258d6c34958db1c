/*
 * Works out, from a strip's size, whether it is turned, whether it is fitted or stretched, and
 * where the scaled picture sits on the page.
 */
#include "conversion/page_layout.h"

#include <algorithm>
#include <cmath>

namespace lumi {

PagePlan PlanPage(std::uint32_t width, std::uint32_t height) {
    PagePlan plan;
    plan.turn = height < width;
    plan.width = plan.turn ? height : width;
    plan.height = plan.turn ? width : height;
    if (plan.height >= kPageHeight || plan.width >= kPageWidth) {
        plan.scaling = PageScaling::Fit;
        // The smaller of the two ratios, so both sides fit; e.g. 2000 by 3000 gives 0.764, a 1528
        // by 2292 picture at left 100, top 0.
        const double scale = std::min(double{kPageWidth} / std::max(plan.width, 1u),
                                      double{kPageHeight} / std::max(plan.height, 1u));
        plan.scaledWidth = std::clamp<std::uint32_t>(
            static_cast<std::uint32_t>(std::lround(plan.width * scale)), 1, kPageWidth);
        plan.scaledHeight = std::clamp<std::uint32_t>(
            static_cast<std::uint32_t>(std::lround(plan.height * scale)), 1, kPageHeight);
        plan.left = (kPageWidth - plan.scaledWidth) / 2;
        plan.top = (kPageHeight - plan.scaledHeight) / 2;
    } else {
        plan.scaling = PageScaling::Stretch;
        plan.scaledWidth = kPageWidth;
        plan.scaledHeight = kPageHeight;
    }
    return plan;
}

} // namespace lumi
