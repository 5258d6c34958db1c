#pragma once

#include "conversion/grey_image.h"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

namespace lumi {

// How large an image the decoder accepts. A header that claims more is refused before any pixel
// memory is asked for.
struct ImageLimits {
    std::uint64_t maxPixels = std::uint64_t{1} << 30;
    std::uint32_t maxSide = 1u << 20;
};

enum class DecodeError {
    None,
    Unreadable,    // the file cannot be opened or read
    UnknownFormat, // none of PNG, JPEG, BMP, GIF, TIFF, PNM (an empty file too)
    TooLarge,      // the header claims more than the limits allow
    Corrupt,       // malformed or cut short
    NoMemory,
};

// When it fails, image may still hold the memory of a partly decoded picture (so that rows
// reported through DecodeProgress stay valid until the result is dropped); only a result that
// converts to true has a whole picture.
struct DecodeResult {
    GreyImage image;
    DecodeError error = DecodeError::None;
    explicit operator bool() const { return error == DecodeError::None; }
};

// Told about rows as they are decoded, so that a reader can start on the top of a tall picture
// while the rest is still being decoded: rowsDone rows from the top of image are complete. The
// pixels do not move when the image is handed over in the result. PNG and JPEG report as they go;
// the other formats do not report (their rows are complete when the decode returns).
using DecodeProgress = std::function<void(const GreyImage& image, std::uint32_t rowsDone)>;

// The first image of a file, recognised by its content (not by its name) and turned into grey:
// colours by their luminance, transparent parts on white.
DecodeResult DecodeImageFile(const std::string& path, const ImageLimits& limits = {},
                             const DecodeProgress& progress = {});
// The same from an open stream positioned at the image's first byte (seekable).
DecodeResult DecodeImage(std::FILE* file, const ImageLimits& limits = {},
                         const DecodeProgress& progress = {});

// True when the first bytes of a file (8 are enough) begin a picture of a format the decoder reads.
bool HasImageSignature(const unsigned char* head, std::size_t size);

// True when a width and height are within the limits.
bool WithinLimits(std::uint64_t width, std::uint64_t height, const ImageLimits& limits);

} // namespace lumi
