#pragma once

#include "conversion/grey_image.h"

#include <cstdint>
#include <cstdio>
#include <string>

namespace lumi {

// How large an image the decoder accepts. A header that claims more is refused before any pixel
// memory is asked for.
struct ImageLimits {
    // Most pixels of a picture that is held whole (DecodeImage, and the formats that can only be
    // decoded whole).
    std::uint64_t maxPixels = std::uint64_t{1} << 30;
    std::uint32_t maxSide = 1u << 20;
    // Most pixels of one page cut from a picture (see PageCutter): 16384 by 16384, more than a
    // 200-megapixel photograph and many times what a fax page can show.
    std::uint64_t maxPagePixels = std::uint64_t{1} << 28;
};

enum class DecodeError {
    None,
    Unreadable,    // the file cannot be opened or read
    UnknownFormat, // none of PNG, JPEG, BMP, GIF, TIFF, PNM (an empty file too)
    TooLarge,      // the header claims more than the limits allow
    Corrupt,       // malformed or cut short
    NoMemory,
    Stopped, // the row sink wanted no more rows
};

// Takes a picture's rows as a decoder makes them, from the top down, so that a tall picture need
// not be held whole. PNG, JPEG, PNM, uncompressed BMP and grey, bilevel or RGB TIFF in strips
// hand on each row as it is decoded. The forms that can only be decoded whole (interlaced PNG,
// progressive JPEG, GIF, compressed BMP, other TIFF) are held within ImageLimits::maxPixels, and
// then handed on row by row.
class RowSink {
public:
    virtual ~RowSink() = default;
    // The picture's size, before any row. Anything but None ends the decode with that error.
    virtual DecodeError Begin(std::uint32_t width, std::uint32_t height) = 0;
    // Memory for row y (width bytes); rows are asked for once each, in order from the top.
    // Nothing ends the decode with NoMemory.
    virtual std::uint8_t* Row(std::uint32_t y) = 0;
    // Row y, the one last asked for, is complete. False ends the decode with Stopped.
    virtual bool RowDone(std::uint32_t y) = 0;
};

// The first image of a file, recognised by its content (not by its name) and turned into grey
// (colours by their luminance, transparent parts on white), row by row into sink. A failure may
// come after some rows were handed on; only None means the picture was whole.
DecodeError DecodeImageRows(std::FILE* file, const ImageLimits& limits, RowSink& sink);
DecodeError DecodeImageFileRows(const std::string& path, const ImageLimits& limits, RowSink& sink);

struct DecodeResult {
    GreyImage image;
    DecodeError error = DecodeError::None;
    explicit operator bool() const { return error == DecodeError::None; }
};

// The same into one whole grey image, within ImageLimits::maxPixels.
DecodeResult DecodeImageFile(const std::string& path, const ImageLimits& limits = {});
// The same from an open stream positioned at the image's first byte (seekable).
DecodeResult DecodeImage(std::FILE* file, const ImageLimits& limits = {});

// True when the first bytes of a file (8 are enough) begin a picture of a format the decoder reads.
bool HasImageSignature(const unsigned char* head, std::size_t size);

// True when a width and height are within the limits.
bool WithinLimits(std::uint64_t width, std::uint64_t height, const ImageLimits& limits);
// True when each side is within the limits (a picture that is handed on row by row).
bool SidesWithinLimits(std::uint64_t width, std::uint64_t height, const ImageLimits& limits);

} // namespace lumi
