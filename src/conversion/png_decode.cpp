// PNG through libpng, row by row straight into the sink's rows, so that no copy of the picture
// is held; interlaced pictures are decoded whole first (their rows are complete only after the
// last pass).
#include "conversion/image_decoders.h"

#include <csetjmp>
#include <png.h>

namespace lumi::decoders {

namespace {

void OnPngError(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

// libpng reports errors by longjmp: this function holds no object with a destructor and writes
// its results only through the pointers, so nothing is lost when it jumps back.
// The sink's calls run between libpng's, never under them, so a jump never crosses the sink.
void ReadPng(png_structp png, png_infop info, std::FILE* file, const ImageLimits* limits,
             RowSink* sink, GreyImage* whole, DecodeError* error) {
    *error = DecodeError::Corrupt;
    if (setjmp(png_jmpbuf(png))) {
        return;
    }
    png_set_user_limits(png, limits->maxSide, limits->maxSide);
    png_set_chunk_malloc_max(png, 8u << 20);
    png_init_io(png, file);
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    const bool interlaced = png_get_interlace_type(png, info) != PNG_INTERLACE_NONE;
    if (interlaced ? !WithinLimits(width, height, *limits)
                   : !SidesWithinLimits(width, height, *limits)) {
        *error = DecodeError::TooLarge;
        return;
    }
    const int colorType = png_get_color_type(png, info);
    const int bitDepth = png_get_bit_depth(png, info);
    const bool transparent =
        (colorType & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    if (bitDepth == 16) {
        png_set_strip_16(png);
    }
    if (colorType == PNG_COLOR_TYPE_PALETTE) {
        png_set_palette_to_rgb(png);
    }
    if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) {
        png_set_expand_gray_1_2_4_to_8(png);
    }
    if (png_get_valid(png, info, PNG_INFO_tRNS)) {
        png_set_tRNS_to_alpha(png);
    }
    if ((colorType & PNG_COLOR_MASK_COLOR) != 0) {
        png_set_rgb_to_gray_fixed(png, 1, 29900, 58700);
    }
    if (transparent) {
        png_color_16 white{};
        white.red = white.green = white.blue = white.gray = 255;
        png_set_background_fixed(png, &white, PNG_BACKGROUND_GAMMA_SCREEN, 0, PNG_FP_1);
    }
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_channels(png, info) != 1 || png_get_bit_depth(png, info) != 8) {
        return;
    }
    *error = sink->Begin(width, height);
    if (*error != DecodeError::None) {
        return;
    }
    *error = DecodeError::Corrupt;
    if (passes == 1) {
        for (png_uint_32 y = 0; y < height; ++y) {
            png_bytep row = sink->Row(y);
            if (!row) {
                *error = DecodeError::NoMemory;
                return;
            }
            png_read_row(png, row, nullptr);
            if (!sink->RowDone(y)) {
                *error = DecodeError::Stopped;
                return;
            }
        }
        *error = DecodeError::None;
        return;
    }
    *whole = GreyImage::Allocate(width, height);
    if (whole->empty()) {
        *error = DecodeError::NoMemory;
        return;
    }
    for (int pass = 0; pass < passes; ++pass) {
        for (png_uint_32 y = 0; y < height; ++y) {
            png_read_row(png, whole->row(y), nullptr);
        }
    }
    *error = DecodeError::None;
}

} // namespace

DecodeError DecodePng(std::FILE* file, const ImageLimits& limits, RowSink& sink) {
    png_structp png =
        png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, OnPngError, OnPngWarning);
    if (!png) {
        return DecodeError::NoMemory;
    }
    png_infop info = png_create_info_struct(png);
    DecodeError error = DecodeError::NoMemory;
    GreyImage whole;
    if (info) {
        ReadPng(png, info, file, &limits, &sink, &whole, &error);
    }
    png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    if (error == DecodeError::None && !whole.empty()) {
        error = HandOnRows(whole, sink);
    }
    return error;
}

} // namespace lumi::decoders
