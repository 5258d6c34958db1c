#include "conversion/binarise.h"

#include <algorithm>

namespace lumi {

Binariser::Binariser(Method method, std::uint32_t width) : method_(method), width_(width) {
    if (method_ == Method::FloydSteinberg) {
        current_.assign(width_ + 2, 0);
        next_.assign(width_ + 2, 0);
    }
}

void Binariser::Row(const std::uint8_t* grey, std::uint8_t* bits) {
    if (method_ == Method::Threshold) {
        Threshold(grey, bits);
    } else {
        Diffuse(grey, bits);
    }
}

void Binariser::Threshold(const std::uint8_t* grey, std::uint8_t* bits) const {
    const std::uint32_t whole = width_ / 8;
    for (std::uint32_t i = 0; i < whole; ++i) {
        const std::uint8_t* g = grey + i * 8;
        unsigned byte = 0;
        for (int j = 0; j < 8; ++j) {
            byte = byte << 1 | (g[j] <= kThresholdLevel ? 1u : 0u);
        }
        bits[i] = static_cast<std::uint8_t>(byte);
    }
    if (width_ % 8 != 0) {
        unsigned byte = 0;
        for (std::uint32_t x = whole * 8; x < width_; ++x) {
            byte |= (grey[x] <= kThresholdLevel ? 1u : 0u) << (7 - (x & 7));
        }
        bits[whole] = static_cast<std::uint8_t>(byte);
    }
}

void Binariser::Diffuse(const std::uint8_t* grey, std::uint8_t* bits) {
    // The errors for the next row are written, not added: the three pending shares travel in
    // registers (belowLeft, belowHere) and each slot is stored once, when it is complete.
    const std::int32_t* here = current_.data() + 1;
    std::int32_t* below = next_.data() + 1;
    std::int32_t right = 0;       // share of the pixel to the right, from this row
    std::int32_t pendingLeft = 0; // below[x - 1], still taking the 3/16 share of pixel x
    std::int32_t pendingHere = 0; // below[x], still taking the 5/16 share
    unsigned byte = 0;
    for (std::uint32_t x = 0; x < width_; ++x) {
        const std::int32_t value = grey[x] + here[x] + right;
        const bool black = value < 128;
        const std::int32_t error = black ? value : value - 255;
        byte = byte << 1 | (black ? 1u : 0u);
        if ((x & 7) == 7) {
            bits[x >> 3] = static_cast<std::uint8_t>(byte);
            byte = 0;
        }
        // 7/16 right, 3/16 below left, 5/16 below, the rest below right: no error is lost.
        right = error * 7 / 16;
        const std::int32_t shareLeft = error * 3 / 16;
        const std::int32_t shareHere = error * 5 / 16;
        below[static_cast<std::ptrdiff_t>(x) - 1] = pendingLeft + shareLeft;
        pendingLeft = pendingHere + shareHere;
        pendingHere = error - right - shareLeft - shareHere;
    }
    below[static_cast<std::ptrdiff_t>(width_) - 1] = pendingLeft;
    below[width_] = pendingHere;
    if (width_ % 8 != 0) {
        bits[width_ >> 3] = static_cast<std::uint8_t>(byte << (8 - width_ % 8));
    }
    std::swap(current_, next_);
}

} // namespace lumi
