#pragma once

// The format readers behind DecodeImageRows; each expects the stream at the image's first byte.
#include "conversion/image_decode.h"

namespace lumi::decoders {

DecodeError DecodePng(std::FILE* file, const ImageLimits& limits, RowSink& sink);
DecodeError DecodeJpeg(std::FILE* file, const ImageLimits& limits, RowSink& sink);
DecodeError DecodeTiff(std::FILE* file, const ImageLimits& limits, RowSink& sink);
DecodeError DecodeBmp(std::FILE* file, const ImageLimits& limits, RowSink& sink);
DecodeError DecodePnm(std::FILE* file, const ImageLimits& limits, RowSink& sink);
// GIF, and the BMP variants DecodeBmp leaves to it (RLE, bit fields, OS/2), through stb_image.
DecodeError DecodeWithStb(std::FILE* file, const ImageLimits& limits, RowSink& sink);

// The rows of a picture that had to be decoded whole, handed on to sink (whose Begin has been
// called with the picture's size).
DecodeError HandOnRows(const GreyImage& image, RowSink& sink);

} // namespace lumi::decoders
