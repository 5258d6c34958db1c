// Binary Netpbm images as Ghostscript writes them: P4 (bilevel), P5 (grey) and P6 (colour), with
// 8- or 16-bit samples, row by row into the sink.
#include "conversion/image_decoders.h"

#include <cctype>
#include <vector>

namespace lumi::decoders {

namespace {

// The next header number, skipping white space and comments; nothing on a malformed header.
bool ReadHeaderNumber(std::FILE* file, std::uint64_t& value) {
    int c = std::fgetc(file);
    for (;;) {
        if (c == '#') {
            while (c != EOF && c != '\n' && c != '\r') {
                c = std::fgetc(file);
            }
        } else if (c != EOF && std::isspace(c)) {
            c = std::fgetc(file);
        } else {
            break;
        }
    }
    if (c == EOF || !std::isdigit(c)) {
        return false;
    }
    value = 0;
    while (c != EOF && std::isdigit(c)) {
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        if (value > 0xFFFFFFFFu) {
            return false;
        }
        c = std::fgetc(file);
    }
    // Exactly one white-space character ends the number (the last one ends the header).
    return c != EOF && std::isspace(c);
}

} // namespace

DecodeError DecodePnm(std::FILE* file, const ImageLimits& limits, RowSink& sink) {
    const int p = std::fgetc(file);
    const int kind = std::fgetc(file);
    if (p != 'P' || kind < '4' || kind > '6') {
        return DecodeError::UnknownFormat;
    }
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    std::uint64_t maxValue = 1;
    if (!ReadHeaderNumber(file, width) || !ReadHeaderNumber(file, height) ||
        (kind != '4' && !ReadHeaderNumber(file, maxValue))) {
        return DecodeError::Corrupt;
    }
    if (maxValue == 0 || maxValue > 65535) {
        return DecodeError::Corrupt;
    }
    if (width == 0 || height == 0) {
        return DecodeError::Corrupt;
    }
    if (!SidesWithinLimits(width, height, limits)) {
        return DecodeError::TooLarge;
    }
    const DecodeError begun =
        sink.Begin(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height));
    if (begun != DecodeError::None) {
        return begun;
    }
    const std::size_t sampleBytes = maxValue > 255 ? 2 : 1;
    const std::size_t channels = kind == '6' ? 3 : 1;
    const std::size_t rowBytes =
        kind == '4' ? (width + 7) / 8 : static_cast<std::size_t>(width) * channels * sampleBytes;
    std::vector<std::uint8_t> line(rowBytes);
    auto sample = [&](std::size_t i) -> unsigned {
        const unsigned v = sampleBytes == 2 ? (line[2 * i] << 8 | line[2 * i + 1]) : line[i];
        return maxValue == 255
                   ? v
                   : static_cast<unsigned>(std::min<std::uint64_t>(v, maxValue) * 255 / maxValue);
    };
    for (std::uint32_t y = 0; y < height; ++y) {
        std::uint8_t* out = sink.Row(y);
        if (!out) {
            return DecodeError::NoMemory;
        }
        // Grey at full range, as Ghostscript writes its pages, goes straight into the row.
        const bool direct = kind == '5' && maxValue == 255;
        if (std::fread(direct ? out : line.data(), 1, rowBytes, file) != rowBytes) {
            return DecodeError::Corrupt;
        }
        for (std::uint32_t x = 0; !direct && x < width; ++x) {
            if (kind == '4') {
                out[x] = (line[x >> 3] >> (7 - (x & 7))) & 1 ? 0 : 255;
            } else if (kind == '5') {
                out[x] = static_cast<std::uint8_t>(sample(x));
            } else {
                out[x] = GreyOf(sample(3 * x), sample(3 * x + 1), sample(3 * x + 2));
            }
        }
        if (!sink.RowDone(y)) {
            return DecodeError::Stopped;
        }
    }
    return DecodeError::None;
}

} // namespace lumi::decoders
