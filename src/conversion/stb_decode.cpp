// GIF and the less common BMP forms through stb_image. stb decodes the whole picture at once
// (a GIF with several buffers of its size), so the size claimed by the header is checked first.
#include "conversion/image_decoders.h"

#include <stb/stb_image.h>

namespace lumi::decoders {

namespace {

// stb keeps about six bytes a pixel while it decodes a GIF, and four for a BMP.
constexpr std::uint64_t kStbBytesPerPixel = 8;

std::uint32_t Get16(const std::uint8_t* p) {
    return p[0] | p[1] << 8;
}

} // namespace

DecodeError DecodeWithStb(std::FILE* file, const ImageLimits& limits, RowSink& sink) {
    const long start = std::ftell(file);
    std::uint8_t head[26] = {};
    const std::size_t got = std::fread(head, 1, sizeof head, file);
    if (start < 0 || std::fseek(file, start, SEEK_SET) != 0) {
        return DecodeError::Unreadable;
    }
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    if (got >= 10 && head[0] == 'G') {
        width = Get16(head + 6);
        height = Get16(head + 8);
    } else if (got >= 26 && head[0] == 'B') {
        const std::uint32_t infoSize = Get16(head + 14) | Get16(head + 16) << 16;
        if (infoSize == 12) {
            width = Get16(head + 18);
            height = Get16(head + 20);
        } else {
            const auto w = static_cast<std::int32_t>(Get16(head + 18) | Get16(head + 20) << 16);
            const auto h = static_cast<std::int32_t>(Get16(head + 22) | Get16(head + 24) << 16);
            width = w < 0 ? 0 : static_cast<std::uint64_t>(w);
            height = h < 0 ? -std::int64_t{h} : h;
        }
    } else {
        return DecodeError::Corrupt;
    }
    ImageLimits stbLimits = limits;
    stbLimits.maxPixels = limits.maxPixels / kStbBytesPerPixel;
    if (width == 0 || height == 0) {
        return DecodeError::Corrupt;
    }
    if (!WithinLimits(width, height, stbLimits)) {
        return DecodeError::TooLarge;
    }
    const DecodeError begun =
        sink.Begin(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height));
    if (begun != DecodeError::None) {
        return begun;
    }
    int w = 0;
    int h = 0;
    int channels = 0;
    GreyImage image;
    image.pixels.reset(stbi_load_from_file(file, &w, &h, &channels, 1));
    if (!image.pixels) {
        return DecodeError::Corrupt;
    }
    // The size the sink was told is the size handed on.
    if (static_cast<std::uint64_t>(w) != width || static_cast<std::uint64_t>(h) != height) {
        return DecodeError::Corrupt;
    }
    image.width = static_cast<std::uint32_t>(w);
    image.height = static_cast<std::uint32_t>(h);
    return HandOnRows(image, sink);
}

} // namespace lumi::decoders
