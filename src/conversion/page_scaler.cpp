#include "conversion/page_scaler.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stb/stb_image_resize.h>

namespace lumi {

namespace {

// For each target position: the source sample to its left (or above) and the weight, in 256ths,
// of the one after it. Pixel centres map onto pixel centres.
void MapAxis(std::uint32_t sourceSize, std::uint32_t targetSize, std::vector<std::uint32_t>& index,
             std::vector<std::uint16_t>& weight) {
    index.resize(targetSize);
    weight.resize(targetSize);
    const double ratio = static_cast<double>(sourceSize) / targetSize;
    for (std::uint32_t i = 0; i < targetSize; ++i) {
        double s = (i + 0.5) * ratio - 0.5;
        s = std::clamp(s, 0.0, static_cast<double>(sourceSize - 1));
        auto i0 = static_cast<std::uint32_t>(s);
        auto f = static_cast<std::uint32_t>(std::lround((s - i0) * 256));
        if (f >= 256) {
            ++i0;
            f = 0;
        }
        if (i0 >= sourceSize - 1) {
            i0 = sourceSize - 1;
            f = 0;
        }
        index[i] = i0;
        weight[i] = static_cast<std::uint16_t>(f);
    }
}

// True when every pixel of the run is white: most rows of a text page between the lines are, and
// most of each row within them. Eight pixels at a time.
bool IsWhite(const std::uint8_t* row, std::uint32_t width) {
    std::uint32_t i = 0;
    for (; i + 8 <= width; i += 8) {
        std::uint64_t eight = 0;
        std::memcpy(&eight, row + i, sizeof eight);
        if (eight != ~std::uint64_t{0}) {
            return false;
        }
    }
    unsigned all = 255;
    for (; i < width; ++i) {
        all &= row[i];
    }
    return all == 255;
}

} // namespace

std::optional<PageScaler> PageScaler::Create(const GreyView& strip, const PagePlan& plan) {
    PageScaler scaler(strip, plan);
    const bool strongReduction =
        plan.scaledWidth * 2 < strip.width || plan.scaledHeight * 2 < strip.height;
    if (strongReduction) {
        scaler.reduced_ = GreyImage::Allocate(plan.scaledWidth, plan.scaledHeight);
        if (scaler.reduced_.empty() ||
            !stbir_resize_uint8(strip.pixels, static_cast<int>(strip.width),
                                static_cast<int>(strip.height), static_cast<int>(strip.stride),
                                scaler.reduced_.pixels.get(), static_cast<int>(plan.scaledWidth),
                                static_cast<int>(plan.scaledHeight), 0, 1)) {
            return std::nullopt;
        }
    }
    scaler.Prepare();
    return scaler;
}

void PageScaler::Prepare() {
    MapAxis(Source().width, plan_.scaledWidth, x0_, fx_);
    MapAxis(Source().height, plan_.scaledHeight, y0_, fy_);
    blend_.resize(Source().width);
    // The source columns each block of target pixels samples, both ends included.
    const std::uint32_t lastColumn = Source().width - 1;
    const std::uint32_t blocks = (plan_.scaledWidth + kBlock - 1) / kBlock;
    blockFirst_.resize(blocks);
    blockLast_.resize(blocks);
    for (std::uint32_t b = 0; b < blocks; ++b) {
        const std::uint32_t end = std::min(plan_.scaledWidth, (b + 1) * kBlock) - 1;
        blockFirst_[b] = x0_[b * kBlock];
        blockLast_[b] = std::min(x0_[end] + 1, lastColumn);
    }
}

void PageScaler::Row(std::uint32_t y, std::uint8_t* out) {
    if (y < plan_.top || y >= plan_.top + plan_.scaledHeight) {
        std::memset(out, 255, kPageWidth);
        return;
    }
    std::memset(out, 255, plan_.left);
    const std::uint32_t right = plan_.left + plan_.scaledWidth;
    std::memset(out + right, 255, kPageWidth - right);

    const GreyView source = Source();
    const std::uint32_t sy = y - plan_.top;
    const std::uint32_t row0 = y0_[sy];
    const std::uint32_t fy = fy_[sy];
    const std::uint8_t* a = source.row(row0);
    const std::uint8_t* b = fy != 0 ? source.row(row0 + 1) : nullptr;
    const std::uint32_t wa = 256 - fy;
    std::uint8_t* blended = blend_.data();
    std::uint8_t* target = out + plan_.left;
    const std::uint32_t lastColumn = source.width - 1;
    // Block by block of the target row: where the source columns a block samples are white in
    // both rows, so is the block (blends of white are white), and it needs no sampling at all.
    for (std::uint32_t block = 0; block < blockFirst_.size(); ++block) {
        const std::uint32_t first = blockFirst_[block];
        const std::uint32_t count = blockLast_[block] - first + 1;
        const std::uint32_t from = block * kBlock;
        const std::uint32_t to = std::min(plan_.scaledWidth, from + kBlock);
        if (IsWhite(a + first, count) && (!b || IsWhite(b + first, count))) {
            std::memset(target + from, 255, to - from);
            continue;
        }
        const std::uint8_t* line = a;
        if (b) {
            // The two source rows blended first, over the columns this block samples.
            for (std::uint32_t i = first; i < first + count; ++i) {
                blended[i] = static_cast<std::uint8_t>((a[i] * wa + b[i] * fy + 128) >> 8);
            }
            line = blended;
        }
        for (std::uint32_t x = from; x < to; ++x) {
            const std::uint32_t i0 = x0_[x];
            const std::uint32_t fx = fx_[x];
            const std::uint32_t i1 = i0 < lastColumn ? i0 + 1 : i0;
            target[x] =
                static_cast<std::uint8_t>((line[i0] * (256 - fx) + line[i1] * fx + 128) >> 8);
        }
    }
}

} // namespace lumi
