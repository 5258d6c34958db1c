// Uncompressed BMP (1, 4, 8, 24 and 32 bits, the form of our own page strips) read row by row
// into the sink, top row first: a bottom-up file is read backwards in blocks of rows. The rarer
// variants go to stb_image.
#include "conversion/image_decoders.h"

#include <algorithm>
#include <array>
#include <vector>

namespace lumi::decoders {

namespace {

// Reads a 16-bit field at p, low byte first, as BMP stores it.
std::uint32_t Get16(const std::uint8_t* p) {
    return p[0] | p[1] << 8;
}
std::uint32_t Get32(const std::uint8_t* p) {
    return Get16(p) | Get16(p + 2) << 16;
}

} // namespace

// Reading starts at the file's current position, so start is kept: header offsets count from it,
// and the stb_image fallback is rewound to it. The result is Corrupt, TooLarge, the sink's own
// error, NoMemory or Stopped, and None once every row has reached the sink.
DecodeError DecodeBmp(std::FILE* file, const ImageLimits& limits, RowSink& sink) {
    const long start = std::ftell(file);
    std::uint8_t head[54] = {};
    // Only the 14-byte file header and the 4-byte info header size are read first; they decide
    // which reader takes the file.
    if (std::fread(head, 1, 18, file) != 18) {
        return DecodeError::Corrupt;
    }
    const std::uint32_t dataOffset = Get32(head + 10);
    const std::uint32_t infoSize = Get32(head + 14);
    // These info header sizes all begin with the 40-byte layout whose fields are read at the fixed
    // offsets below. Any other size is read by stb_image.
    const bool ours =
        infoSize == 40 || infoSize == 52 || infoSize == 56 || infoSize == 108 || infoSize == 124;
    if (!ours) {
        std::fseek(file, start, SEEK_SET);
        return DecodeWithStb(file, limits, sink);
    }
    if (std::fread(head + 18, 1, 36, file) != 36) {
        return DecodeError::Corrupt;
    }
    const auto width = static_cast<std::int32_t>(Get32(head + 18));
    const auto rawHeight = static_cast<std::int32_t>(Get32(head + 22));
    const std::uint32_t bits = Get16(head + 28);
    const std::uint32_t compression = Get32(head + 30);
    const std::uint32_t colorsUsed = Get32(head + 46);
    const bool topDown = rawHeight < 0;
    // A negative height marks a top-down file. It is widened to 64 bits first, so negating the
    // smallest int32 cannot overflow; -600 gives height 600 with topDown set.
    const std::uint64_t height = topDown ? -std::int64_t{rawHeight} : rawHeight;
    if (width <= 0 || height == 0) {
        return DecodeError::Corrupt;
    }
    // Checked before Begin, so an image beyond the limits never reaches the sink.
    if (!SidesWithinLimits(static_cast<std::uint64_t>(width), height, limits)) {
        return DecodeError::TooLarge;
    }
    // Only uncompressed files at these depths are read here; others, such as 16-bit files, rewind
    // for stb_image.
    if (compression != 0 || (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32)) {
        std::fseek(file, start, SEEK_SET);
        return DecodeWithStb(file, limits, sink);
    }

    const auto w = static_cast<std::uint32_t>(width);
    const auto h = static_cast<std::uint32_t>(height);
    const DecodeError begun = sink.Begin(w, h);
    if (begun != DecodeError::None) {
        return begun;
    }

    // Palette: grey of each entry (blue, green, red, reserved); missing entries read black.
    std::array<std::uint8_t, 256> palette{};
    // A colour count of 0 means a full palette, and any count is capped at 1 << bits. An 8-bit
    // file giving 300 reads 256 entries; a 4-bit file giving 3 reads 3, and indices 3 to 15 stay
    // black.
    if (bits <= 8) {
        const std::uint32_t entries =
            std::min<std::uint32_t>(colorsUsed == 0 ? 1u << bits : colorsUsed, 1u << bits);
        // The palette follows the info header directly, 14 + infoSize bytes from start.
        if (std::fseek(file, start + 14 + static_cast<long>(infoSize), SEEK_SET) != 0) {
            return DecodeError::Corrupt;
        }
        std::vector<std::uint8_t> raw(entries * 4);
        if (std::fread(raw.data(), 1, raw.size(), file) != raw.size()) {
            return DecodeError::Corrupt;
        }
        for (std::uint32_t i = 0; i < entries; ++i) {
            palette[i] = GreyOf(raw[i * 4 + 2], raw[i * 4 + 1], raw[i * 4]);
        }
    }
    // Rows are padded to 4 bytes: 1001 pixels at 1 bit need 125.1 bytes, so (1001 + 31) / 32 * 4 =
    // 128.
    const std::size_t rowBytes = (std::size_t{w} * bits + 31) / 32 * 4;
    // Rows are read in blocks of about 1 MB: in file order for a top-down file, from the end
    // backwards for a bottom-up one.
    const std::uint32_t blockRows =
        static_cast<std::uint32_t>(std::clamp<std::size_t>((1u << 20) / rowBytes, 1, h));
    // A 24-bit row 576 pixels wide takes 1728 bytes, so a block holds 1048576 / 1728 = 606 rows.
    // There is at least one row per block, even when a single row exceeds 1 MB.
    std::vector<std::uint8_t> block(std::size_t{blockRows} * rowBytes);
    const long data = start + static_cast<long>(dataOffset);
    for (std::uint32_t first = 0; first < h; first += blockRows) {
        const std::uint32_t count = std::min(blockRows, h - first);
        // Where the block's rows lie in the file, counted in rows.
        const std::uint64_t fileRow = topDown ? first : std::uint64_t{h} - first - count;
        // In a bottom-up file with h = 1000 and 300 rows a block, image rows 0 to 299 lie at file
        // rows 700 to 999. The last block, rows 900 to 999, starts at file row 0.
        if (std::fseek(file, data + static_cast<long>(fileRow * rowBytes), SEEK_SET) != 0 ||
            std::fread(block.data(), 1, count * rowBytes, file) != count * rowBytes) {
            return DecodeError::Corrupt;
        }
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::uint32_t y = first + i;
            // A bottom-up block holds its lowest image row first, so image row first + i sits at
            // count - 1 - i.
            const std::uint8_t* line = block.data() + (topDown ? i : count - 1 - i) * rowBytes;
            std::uint8_t* out = sink.Row(y);
            if (!out) {
                return DecodeError::NoMemory;
            }
            switch (bits) {
            case 1:
                for (std::uint32_t x = 0; x < w; ++x) {
                    // The leftmost pixel is in the high bit, and its 0 or 1 indexes the palette.
                    out[x] = palette[(line[x >> 3] >> (7 - (x & 7))) & 1];
                }
                break;
            case 4:
                for (std::uint32_t x = 0; x < w; ++x) {
                    // An even x takes the high nibble, an odd x the low one.
                    out[x] = palette[(line[x >> 1] >> (x & 1 ? 0 : 4)) & 15];
                }
                break;
            case 8:
                for (std::uint32_t x = 0; x < w; ++x) {
                    out[x] = palette[line[x]];
                }
                break;
            // 24-bit and 32-bit pixels store blue, green, red; with a step of 4, the fourth byte
            // of a 32-bit pixel is skipped.
            default: {
                const std::size_t step = bits / 8;
                const std::uint8_t* p = line;
                for (std::uint32_t x = 0; x < w; ++x, p += step) {
                    out[x] = GreyOf(p[2], p[1], p[0]);
                }
            }
            }
            // A false from the sink ends decoding with the rows so far already delivered.
            if (!sink.RowDone(y)) {
                return DecodeError::Stopped;
            }
        }
    }
    return DecodeError::None;
}

} // namespace lumi::decoders
