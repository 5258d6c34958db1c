#pragma once

#include "conversion/grey_image.h"
#include "conversion/page_layout.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace lumi {

// Makes the grey rows of a fax page from a (turned) strip and its plan: the picture scaled to
// its place by bilinear interpolation, white around it. Reductions below one half first go
// through an area-averaging resize, since bilinear sampling would drop thin strokes there.
class PageScaler {
public:
    // Nothing when the memory for a strong reduction cannot be had.
    static std::optional<PageScaler> Create(const GreyView& strip, const PagePlan& plan);

    // Row y of the page: kPageWidth grey pixels.
    void Row(std::uint32_t y, std::uint8_t* out);

private:
    PageScaler(const GreyView& strip, const PagePlan& plan) : strip_(strip), plan_(plan) {}
    void Prepare();
    // The picture that is sampled: the reduced copy when there is one (kept by value, so the
    // scaler may be moved).
    GreyView Source() const { return reduced_.empty() ? strip_ : reduced_.view(); }

    GreyView strip_;
    GreyImage reduced_;
    PagePlan plan_;
    std::vector<std::uint32_t> x0_;
    std::vector<std::uint16_t> fx_;
    std::vector<std::uint32_t> y0_;
    std::vector<std::uint16_t> fy_;
    std::vector<std::uint8_t> blend_;
    // Target pixels are sampled in blocks of this many, each with its span of source columns.
    static constexpr std::uint32_t kBlock = 64;
    std::vector<std::uint32_t> blockFirst_;
    std::vector<std::uint32_t> blockLast_;
};

} // namespace lumi
