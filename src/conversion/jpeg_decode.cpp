// JPEG through libjpeg(-turbo), which gives grey output directly (the luma of YCbCr), row by row
// into the sink. Progressive pictures keep their coefficients while they decode, within a bound.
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
// through the pointers only. The sink's calls run between libjpeg's, never under them.
void ReadJpeg(jpeg_decompress_struct* cinfo, ErrorManager* errors, std::FILE* file,
              const ImageLimits* limits, RowSink* sink, DecodeError* error) {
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
    // A picture in several scans (progressive) is held whole, as coefficients, while it decodes.
    const bool heldWhole = jpeg_has_multiple_scans(cinfo);
    if (heldWhole ? !WithinLimits(cinfo->image_width, cinfo->image_height, *limits)
                  : !SidesWithinLimits(cinfo->image_width, cinfo->image_height, *limits)) {
        *error = DecodeError::TooLarge;
        return;
    }
    cinfo->out_color_space = JCS_GRAYSCALE;
    jpeg_calc_output_dimensions(cinfo);
    if (cinfo->output_components != 1) {
        return;
    }
    *error = sink->Begin(cinfo->output_width, cinfo->output_height);
    if (*error != DecodeError::None) {
        return;
    }
    *error = DecodeError::Corrupt;
    jpeg_start_decompress(cinfo);
    while (cinfo->output_scanline < cinfo->output_height) {
        const JDIMENSION y = cinfo->output_scanline;
        JSAMPROW row = sink->Row(y);
        if (!row) {
            *error = DecodeError::NoMemory;
            return;
        }
        if (jpeg_read_scanlines(cinfo, &row, 1) != 1) {
            return;
        }
        if (!sink->RowDone(y)) {
            *error = DecodeError::Stopped;
            return;
        }
    }
    jpeg_finish_decompress(cinfo);
    *error = DecodeError::None;
}

} // namespace

DecodeError DecodeJpeg(std::FILE* file, const ImageLimits& limits, RowSink& sink) {
    jpeg_decompress_struct cinfo{};
    ErrorManager errors{};
    cinfo.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = OnJpegError;
    errors.base.emit_message = OnJpegMessage;
    DecodeError error = DecodeError::Corrupt;
    ReadJpeg(&cinfo, &errors, file, &limits, &sink, &error);
    jpeg_destroy_decompress(&cinfo);
    return error;
}

} // namespace lumi::decoders
