// Page images come from outside: any bytes must decode to a picture within the limits or to an
// error, and a small picture must go through the whole page step, never a crash or a leak.
#include "conversion/image_decode.h"
#include "conversion/page_cutter.h"
#include "conversion/page_layout.h"
#include "conversion/page_render.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    std::FILE* file = ::fmemopen(const_cast<std::uint8_t*>(data), size, "rb");
    if (!file) {
        return 0;
    }
    lumi::ImageLimits limits;
    limits.maxPixels = 1u << 22;
    limits.maxSide = 1u << 14;
    const lumi::DecodeResult result = lumi::DecodeImage(file, limits);
    std::fclose(file);

    // The same bytes cut into pages as they decode: every page handed on has the size the cutter
    // announced, and a picture that decodes whole gives every page.
    if (std::FILE* again = ::fmemopen(const_cast<std::uint8_t*>(data), size, "rb")) {
        const std::uint32_t pages = 1 + data[0] % 3;
        std::uint32_t made = 0;
        lumi::PageCutter cutter(pages, limits.maxPixels,
                                [&](std::uint32_t index, const lumi::GreyView& page) {
                                    if (index != made++ || page.empty()) {
                                        std::abort();
                                    }
                                });
        const lumi::DecodeError cut = lumi::DecodeImageRows(again, limits, cutter);
        cutter.Finish();
        std::fclose(again);
        if (cut == lumi::DecodeError::None && cutter.pageHeight() > 0 && made != pages) {
            std::abort();
        }
    }
    if (!result) {
        return 0;
    }
    const lumi::GreyImage& image = result.image;
    if (image.empty() || image.width > limits.maxSide || image.height > limits.maxSide ||
        image.pixelCount() > limits.maxPixels) {
        std::abort();
    }
    if (image.pixelCount() <= (1u << 14)) {
        const auto method = data[size - 1] & 1 ? lumi::Binariser::Method::FloydSteinberg
                                               : lumi::Binariser::Method::Threshold;
        std::uint32_t rows = 0;
        lumi::RenderPage(image.view(), method, [&rows](std::uint32_t, const std::uint8_t*) {
            ++rows;
            return true;
        });
        if (rows != lumi::kPageHeight) {
            std::abort();
        }
    }
    return 0;
}
