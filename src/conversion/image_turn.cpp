#include "conversion/image_turn.h"

#include <algorithm>

namespace lumi {

GreyImage TurnQuarter(const GreyView& image) {
    GreyImage turned = GreyImage::Allocate(image.height, image.width);
    if (turned.empty()) {
        return turned;
    }
    // turned(row r, column c) = image(row c, column width-1-r); in tiles, so that both sides
    // stay in the cache.
    constexpr std::uint32_t kTile = 64;
    const std::uint32_t w = image.width;
    for (std::uint32_t r0 = 0; r0 < turned.height; r0 += kTile) {
        const std::uint32_t r1 = std::min(r0 + kTile, turned.height);
        for (std::uint32_t c0 = 0; c0 < turned.width; c0 += kTile) {
            const std::uint32_t c1 = std::min(c0 + kTile, turned.width);
            for (std::uint32_t r = r0; r < r1; ++r) {
                std::uint8_t* out = turned.row(r);
                const std::uint32_t column = w - 1 - r;
                for (std::uint32_t c = c0; c < c1; ++c) {
                    out[c] = image.row(c)[column];
                }
            }
        }
    }
    return turned;
}

} // namespace lumi
