// JPEG through libjpeg(-turbo), which gives grey output directly (the luma of YCbCr).
#include "conversion/image_decoders.h"

#include <algorithm>
#include <csetjmp>
#include <jpeglib.h>

namespace lumi::decoders {

namespace {

struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

void OnJpegError(j_common_ptr cinfo) {
    std::longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1);
}

void OnJpegMessage(j_common_ptr, int) {}

// libjpeg reports errors by longjmp: no object with a destructor lives here, and results go out
// through the pointers only.
void ReadJpeg(jpeg_decompress_struct* cinfo, ErrorManager* errors, std::FILE* file,
              const ImageLimits* limits, const DecodeProgress* progress, GreyImage* image,
              DecodeError* error) {
    *error = DecodeError::Corrupt;
    if (setjmp(errors->jump)) {
        return;
    }
    jpeg_create_decompress(cinfo);
    // Progressive images keep all coefficients; bound what that may take.
    cinfo->mem->max_memory_to_use =
        static_cast<long>(std::min<std::uint64_t>(limits->maxPixels * 8 + (16u << 20), 1ull << 40));
    jpeg_stdio_src(cinfo, file);
    jpeg_read_header(cinfo, TRUE);
    if (!WithinLimits(cinfo->image_width, cinfo->image_height, *limits)) {
        *error = DecodeError::TooLarge;
        return;
    }
    cinfo->out_color_space = JCS_GRAYSCALE;
    jpeg_start_decompress(cinfo);
    if (cinfo->output_components != 1) {
        return;
    }
    *image = GreyImage::Allocate(cinfo->output_width, cinfo->output_height);
    if (image->empty()) {
        *error = DecodeError::NoMemory;
        return;
    }
    if (*progress) {
        (*progress)(*image, 0);
    }
    while (cinfo->output_scanline < cinfo->output_height) {
        JSAMPROW row = image->row(cinfo->output_scanline);
        if (jpeg_read_scanlines(cinfo, &row, 1) != 1) {
            return;
        }
        if (*progress && cinfo->output_scanline % kRowsPerReport == 0) {
            (*progress)(*image, cinfo->output_scanline);
        }
    }
    if (*progress) {
        (*progress)(*image, cinfo->output_height);
    }
    jpeg_finish_decompress(cinfo);
    *error = DecodeError::None;
}

} // namespace

DecodeResult DecodeJpeg(std::FILE* file, const ImageLimits& limits,
                        const DecodeProgress& progress) {
    jpeg_decompress_struct cinfo{};
    ErrorManager errors{};
    cinfo.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = OnJpegError;
    errors.base.emit_message = OnJpegMessage;
    DecodeResult result;
    ReadJpeg(&cinfo, &errors, file, &limits, &progress, &result.image, &result.error);
    jpeg_destroy_decompress(&cinfo);
    return result;
}

} // namespace lumi::decoders
