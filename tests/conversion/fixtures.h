#pragma once

#include "conversion/grey_image.h"

#include <cstdint>
#include <string>
#include <vector>

namespace lumi::test {

// A grey image of the given size filled by f(x, y).
template <class F> GreyImage MakeImage(std::uint32_t width, std::uint32_t height, F f) {
    GreyImage image = GreyImage::Allocate(width, height);
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            image.row(y)[x] = static_cast<std::uint8_t>(f(x, y));
        }
    }
    return image;
}

enum class PngKind { Grey, Rgb, Palette, Grey16, Interlaced, GreyAlpha };

// Writers of test pictures through the formats' own libraries (not through our code).
void WritePng(const std::string& path, const GreyImage& image, PngKind kind = PngKind::Grey);
void WriteJpeg(const std::string& path, const GreyImage& image);
void WriteTiffGrey(const std::string& path, const GreyImage& image, bool rgb = false);
void WriteTiffBilevelG3(const std::string& path, const GreyImage& image);
void WriteGif(const std::string& path, const GreyImage& image);
// P4 (values must be 0 or 255), P5 or P6.
void WritePnm(const std::string& path, const GreyImage& image, char kind);
void WriteBmp24(const std::string& path, const GreyImage& image, bool bottomUp = false);

// One page of a TIFF file as libtiff reads it.
struct TiffPage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint16_t compression = 0;
    std::uint32_t group3Options = 0;
    float xResolution = 0;
    float yResolution = 0;
    std::uint16_t resolutionUnit = 0;
    std::uint16_t bitsPerSample = 0;
    std::vector<std::uint8_t> black; // one byte a pixel: 1 black, 0 white

    bool Black(std::uint32_t x, std::uint32_t y) const { return black[std::size_t{y} * width + x]; }
    // Share of black pixels in a rectangle.
    double BlackShare(std::uint32_t x0, std::uint32_t y0, std::uint32_t x1, std::uint32_t y1) const;
};

// Every page of a TIFF file; empty when it cannot be read.
std::vector<TiffPage> ReadTiffPages(const std::string& path);

// A job file: UTF-16LE without a mark, "kestro" then the lines, each ended by CR LF or LF.
void WriteJobFile(const std::string& path, const std::vector<std::string>& lines, bool crlf = true);

bool Exists(const std::string& path);
// Names in a folder, sorted.
std::vector<std::string> ListFolder(const std::string& folder);

} // namespace lumi::test
