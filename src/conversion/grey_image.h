#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <sys/mman.h>

namespace lumi {

// Rows of 8-bit grey pixels that belong to someone else (a whole image or a band of it).
struct GreyView {
    const std::uint8_t* pixels = nullptr;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::size_t stride = 0; // distance between rows

    bool empty() const { return !pixels || width == 0 || height == 0; }
    const std::uint8_t* row(std::uint32_t y) const { return pixels + y * stride; }
};

// An 8-bit grey image, rows top to bottom without padding (0 black, 255 white). The pixels are
// malloc'ed, so a decoder's own buffer can be taken over without a copy.
struct GreyImage {
    struct Free {
        void operator()(void* p) const { std::free(p); }
    };

    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::unique_ptr<std::uint8_t, Free> pixels;

    bool empty() const { return !pixels || width == 0 || height == 0; }
    std::size_t pixelCount() const { return std::size_t{width} * height; }
    std::uint8_t* row(std::uint32_t y) { return pixels.get() + std::size_t{y} * width; }
    const std::uint8_t* row(std::uint32_t y) const { return pixels.get() + std::size_t{y} * width; }
    GreyView view() const { return {pixels.get(), width, height, width}; }
    // Rows first to first + count - 1 (which must exist).
    GreyView band(std::uint32_t first, std::uint32_t count) const {
        return {row(first), width, count, width};
    }

    // An image with uninitialised pixels; empty when the memory cannot be had.
    static GreyImage Allocate(std::uint32_t width, std::uint32_t height) {
        GreyImage image;
        const std::size_t bytes = std::size_t{width} * height;
        if (bytes == 0) {
            return image;
        }
        // Page-sized and larger buffers are touched once, row after row: on huge pages that costs
        // a few hundred page faults instead of tens of thousands.
        constexpr std::size_t kHugePage = std::size_t{2} << 20;
        void* memory = nullptr;
        if (bytes >= 2 * kHugePage) {
            if (::posix_memalign(&memory, kHugePage, bytes) == 0) {
                ::madvise(memory, bytes / kHugePage * kHugePage, MADV_HUGEPAGE);
            } else {
                memory = nullptr;
            }
        } else {
            memory = std::malloc(bytes);
        }
        image.pixels.reset(static_cast<std::uint8_t*>(memory));
        if (image.pixels) {
            image.width = width;
            image.height = height;
        }
        return image;
    }
};

// Luminance of a colour, with the weights of the classic grey conversion (sum 1024).
inline std::uint8_t GreyOf(unsigned r, unsigned g, unsigned b) {
    return static_cast<std::uint8_t>((r * 306 + g * 601 + b * 117) >> 10);
}

// A grey value seen through alpha on white paper.
inline std::uint8_t OnWhite(unsigned grey, unsigned alpha) {
    return static_cast<std::uint8_t>((grey * alpha + 255 * (255 - alpha) + 127) / 255);
}

} // namespace lumi
