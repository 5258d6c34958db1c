#pragma once

// The format readers behind DecodeImage; each expects the stream at the image's first byte.
#include "conversion/image_decode.h"

namespace lumi::decoders {

// These two report rows through progress (when given) and keep their image when they fail.
DecodeResult DecodePng(std::FILE* file, const ImageLimits& limits, const DecodeProgress& progress);
DecodeResult DecodeJpeg(std::FILE* file, const ImageLimits& limits, const DecodeProgress& progress);

// Rows between two progress reports.
inline constexpr std::uint32_t kRowsPerReport = 32;
DecodeResult DecodeTiff(std::FILE* file, const ImageLimits& limits);
DecodeResult DecodeBmp(std::FILE* file, const ImageLimits& limits);
DecodeResult DecodePnm(std::FILE* file, const ImageLimits& limits);
// GIF, and the BMP variants DecodeBmp leaves to it (RLE, bit fields, OS/2), through stb_image.
DecodeResult DecodeWithStb(std::FILE* file, const ImageLimits& limits);

inline DecodeResult Failed(DecodeError error) {
    DecodeResult result;
    result.error = error;
    return result;
}

} // namespace lumi::decoders
