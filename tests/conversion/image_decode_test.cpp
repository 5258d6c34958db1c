#include "conversion/image_decode.h"

#include "fixtures.h"
#include "temp_home.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <sys/stat.h>
#include <vector>

namespace lumi {
namespace {

using test::TempHome;

// Grey steps across, black and white blocks down: every format must give these values back.
GreyImage Pattern(std::uint32_t height = 23) {
    return test::MakeImage(37, height, [](std::uint32_t x, std::uint32_t y) {
        if (y < 8) {
            return static_cast<int>(x * 7);
        }
        return ((x / 5 + y / 5) % 2) ? 255 : 0;
    });
}

GreyImage BilevelPattern(std::uint32_t height = 23) {
    return test::MakeImage(37, height, [](std::uint32_t x, std::uint32_t y) {
        return ((x / 3 + y / 4) % 2) ? 255 : 0;
    });
}

struct FormatCase {
    const char* name;
    std::function<void(const std::string&, const GreyImage&)> write;
    bool bilevel;
    int tolerance;
    bool streams; // rows are handed on as they are decoded, without holding the whole picture
};

class DecodeFormat : public ::testing::TestWithParam<FormatCase> {};

TEST_P(DecodeFormat, GivesTheGreyValuesBack) {
    TempHome home;
    const std::string path = home.root() + "/picture"; // no extension: found by content
    const GreyImage expected = GetParam().bilevel ? BilevelPattern() : Pattern();
    GetParam().write(path, expected);

    const DecodeResult result = DecodeImageFile(path);
    ASSERT_TRUE(result) << static_cast<int>(result.error);
    ASSERT_EQ(result.image.width, expected.width);
    ASSERT_EQ(result.image.height, expected.height);
    for (std::uint32_t y = 0; y < expected.height; ++y) {
        for (std::uint32_t x = 0; x < expected.width; ++x) {
            ASSERT_NEAR(result.image.row(y)[x], expected.row(y)[x], GetParam().tolerance)
                << "at " << x << "," << y;
        }
    }
}

const FormatCase kFormats[] = {
    {"PngGrey", [](auto& p, auto& i) { test::WritePng(p, i); }, false, 0, true},
    {"PngRgb", [](auto& p, auto& i) { test::WritePng(p, i, test::PngKind::Rgb); }, false, 1, true},
    {"PngPalette", [](auto& p, auto& i) { test::WritePng(p, i, test::PngKind::Palette); }, false, 1,
     true},
    {"PngGrey16", [](auto& p, auto& i) { test::WritePng(p, i, test::PngKind::Grey16); }, false, 0,
     true},
    {"PngInterlaced", [](auto& p, auto& i) { test::WritePng(p, i, test::PngKind::Interlaced); },
     false, 0, false},
    {"PngGreyAlpha", [](auto& p, auto& i) { test::WritePng(p, i, test::PngKind::GreyAlpha); },
     false, 1, true},
    {"Jpeg", [](auto& p, auto& i) { test::WriteJpeg(p, i); }, false, 12, true},
    {"TiffGrey", [](auto& p, auto& i) { test::WriteTiffGrey(p, i); }, false, 0, true},
    {"TiffRgb", [](auto& p, auto& i) { test::WriteTiffGrey(p, i, true); }, false, 1, true},
    {"TiffFaxG3", [](auto& p, auto& i) { test::WriteTiffBilevelG3(p, i); }, true, 0, true},
    {"Gif", [](auto& p, auto& i) { test::WriteGif(p, i); }, false, 0, false},
    {"Pbm", [](auto& p, auto& i) { test::WritePnm(p, i, '4'); }, true, 0, true},
    {"Pgm", [](auto& p, auto& i) { test::WritePnm(p, i, '5'); }, false, 0, true},
    {"Ppm", [](auto& p, auto& i) { test::WritePnm(p, i, '6'); }, false, 1, true},
    {"Bmp24TopDown", [](auto& p, auto& i) { test::WriteBmp24(p, i); }, false, 1, true},
    {"Bmp24BottomUp", [](auto& p, auto& i) { test::WriteBmp24(p, i, true); }, false, 1, true},
};

INSTANTIATE_TEST_SUITE_P(Formats, DecodeFormat, ::testing::ValuesIn(kFormats),
                         [](const auto& info) { return std::string(info.param.name); });

// Takes rows into a single line that is used again for every row, and checks each row when it
// is reported complete. Stops after stopAfter rows when that is set.
class CheckingSink final : public RowSink {
public:
    CheckingSink(const GreyImage& expected, int tolerance, std::uint32_t stopAfter = 0)
        : expected_(expected), tolerance_(tolerance), stopAfter_(stopAfter) {}

    DecodeError Begin(std::uint32_t width, std::uint32_t height) override {
        EXPECT_EQ(begun++, 0);
        EXPECT_EQ(width, expected_.width);
        EXPECT_EQ(height, expected_.height);
        line_.assign(width, 0);
        return DecodeError::None;
    }
    std::uint8_t* Row(std::uint32_t y) override {
        EXPECT_EQ(begun, 1);
        EXPECT_EQ(y, rowsDone) << "rows are asked for in order, each once";
        std::fill(line_.begin(), line_.end(), 0x5a); // what a row left unwritten would show
        return line_.data();
    }
    bool RowDone(std::uint32_t y) override {
        EXPECT_EQ(y, rowsDone);
        for (std::uint32_t x = 0; x < expected_.width && mismatches < 5; ++x) {
            if (std::abs(line_[x] - expected_.row(y)[x]) > tolerance_) {
                ADD_FAILURE() << "row " << y << " column " << x << ": " << int{line_[x]};
                ++mismatches;
            }
        }
        ++rowsDone;
        return stopAfter_ == 0 || rowsDone < stopAfter_;
    }

    int begun = 0;
    std::uint32_t rowsDone = 0;
    int mismatches = 0;

private:
    const GreyImage& expected_;
    int tolerance_;
    std::uint32_t stopAfter_;
    std::vector<std::uint8_t> line_;
};

TEST_P(DecodeFormat, HandsOnRowsInOrderIntoOneReusedLine) {
    // Tall enough that a bottom-up BMP is read backwards in several blocks.
    TempHome home;
    const std::string path = home.root() + "/tall";
    const GreyImage expected = GetParam().bilevel ? BilevelPattern(20011) : Pattern(20011);
    GetParam().write(path, expected);

    CheckingSink sink(expected, GetParam().tolerance);
    EXPECT_EQ(DecodeImageFileRows(path, {}, sink), DecodeError::None);
    EXPECT_EQ(sink.rowsDone, expected.height);

    // A sink that wants no more rows ends the decode.
    CheckingSink stopping(expected, GetParam().tolerance, 6);
    EXPECT_EQ(DecodeImageFileRows(path, {}, stopping), DecodeError::Stopped);
    EXPECT_EQ(stopping.rowsDone, 6u);
}

TEST_P(DecodeFormat, OnlyAPictureHeldWholeIsBoundByItsPixelCount) {
    // 37 x 20011 is more than maxPixels: a format that hands on rows as it decodes needs only a
    // line of it; one that must decode the whole picture first is refused before it starts.
    TempHome home;
    const std::string path = home.root() + "/tall";
    const GreyImage expected = GetParam().bilevel ? BilevelPattern(20011) : Pattern(20011);
    GetParam().write(path, expected);
    ImageLimits limits;
    limits.maxPixels = 37 * 1000;

    CheckingSink sink(expected, GetParam().tolerance);
    EXPECT_EQ(DecodeImageFileRows(path, limits, sink),
              GetParam().streams ? DecodeError::None : DecodeError::TooLarge);
    EXPECT_EQ(sink.rowsDone, GetParam().streams ? expected.height : 0u);
    EXPECT_EQ(DecodeImageFile(path, limits).error, DecodeError::TooLarge);
}

TEST(DecodeBadInput, ATruncatedPngIsRefused) {
    TempHome home;
    const std::string path = home.root() + "/cut";
    test::WritePng(path, test::MakeImage(300, 300, [](auto x, auto y) { return (x * y) % 251; }));
    const std::string bytes = test::ReadBytes(path);
    test::WriteBytes(path, bytes.substr(0, bytes.size() / 2));
    const DecodeResult result = DecodeImageFile(path);
    EXPECT_FALSE(result);
    EXPECT_EQ(result.error, DecodeError::Corrupt);
}

TEST(DecodeBadInput, AZeroByteFileIsNoImage) {
    TempHome home;
    test::WriteBytes(home.root() + "/empty", "");
    EXPECT_EQ(DecodeImageFile(home.root() + "/empty").error, DecodeError::UnknownFormat);
    EXPECT_EQ(DecodeImageFile(home.root() + "/missing").error, DecodeError::Unreadable);
    EXPECT_EQ(DecodeImageFile(home.root()).error, DecodeError::Unreadable);
    ASSERT_EQ(::mkfifo((home.root() + "/fifo").c_str(), 0600), 0);
    EXPECT_EQ(DecodeImageFile(home.root() + "/fifo").error, DecodeError::Unreadable);
}

TEST(DecodeBadInput, AOneByOneImageDecodes) {
    TempHome home;
    test::WritePng(home.root() + "/dot", test::MakeImage(1, 1, [](auto, auto) { return 77; }));
    const DecodeResult result = DecodeImageFile(home.root() + "/dot");
    ASSERT_TRUE(result);
    EXPECT_EQ(result.image.width, 1u);
    EXPECT_EQ(result.image.row(0)[0], 77);
}

std::string Big32(std::uint32_t v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
            static_cast<char>(v)};
}

std::string Little32(std::uint32_t v) {
    return {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
            static_cast<char>(v >> 24)};
}

// Headers that claim a picture of 100000 by 100000 pixels (GIF and JPEG: their largest, about
// 65500 square), followed by a little data. Each must be refused as too large before any pixel
// memory is asked for: a decoder that tried would need 10 GB.
std::uint32_t Crc32(const std::string& bytes) {
    std::uint32_t crc = 0xFFFFFFFF;
    for (unsigned char c : bytes) {
        crc ^= c;
        for (int k = 0; k < 8; ++k) {
            crc = crc & 1 ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
        }
    }
    return ~crc;
}

// A PNG chunk with its length and checksum, so that libpng reads on to the picture's size.
std::string PngChunk(const std::string& type, const std::string& data) {
    return Big32(static_cast<std::uint32_t>(data.size())) + type + data + Big32(Crc32(type + data));
}

std::string PngHeader() {
    return std::string("\x89PNG\r\n\x1a\n", 8) +
           PngChunk("IHDR",
                    Big32(100000) + Big32(100000) + std::string("\x08\x00\x00\x00\x00", 5)) +
           PngChunk("IDAT", std::string("\x78\x9c\x63\x00\x00", 5));
}

std::string BmpHeader() {
    std::string h = "BM" + Little32(0) + Little32(0) + Little32(54) + Little32(40) +
                    Little32(100000) + Little32(100000) + std::string("\x01\x00\x08\x00", 4) +
                    std::string(24, '\0');
    return h + std::string(64, '\0');
}

std::string TiffHeader() {
    // Little-endian TIFF, one directory of 4 entries: width, length, bits, photometric.
    auto entry = [](std::uint16_t tag, std::uint16_t type, std::uint32_t value) {
        std::string e;
        e += static_cast<char>(tag & 0xFF);
        e += static_cast<char>(tag >> 8);
        e += static_cast<char>(type);
        e += '\0';
        e += Little32(1);
        e += Little32(value);
        return e;
    };
    return std::string("II*\0", 4) + Little32(8) + std::string("\x07\x00", 2) +
           entry(256, 4, 100000) + entry(257, 4, 100000) + entry(258, 3, 8) + entry(262, 3, 1) +
           entry(273, 4, 8) + entry(278, 4, 100000) + entry(279, 4, 1) + Little32(0);
}

std::string JpegHeader() {
    // SOI, then a baseline frame header of 65500 by 65500 (libjpeg's largest), one component.
    // libjpeg reads the header up to the scan header that follows.
    return std::string("\xff\xd8\xff\xc0\x00\x0b\x08\xff\xdc\xff\xdc\x01\x01\x11\x00", 15) +
           std::string("\xff\xda\x00\x08\x01\x01\x00\x00\x3f\x00", 10) + std::string(32, '\0');
}

class DecodeHugeHeader : public ::testing::TestWithParam<std::pair<const char*, std::string>> {};

TEST_P(DecodeHugeHeader, IsRefusedAsTooLarge) {
    TempHome home;
    const std::string path = home.root() + "/huge";
    test::WriteBytes(path, GetParam().second);
    EXPECT_EQ(DecodeImageFile(path).error, DecodeError::TooLarge);
}

INSTANTIATE_TEST_SUITE_P(
    Headers, DecodeHugeHeader,
    ::testing::Values(std::make_pair("Png", PngHeader()), std::make_pair("Bmp", BmpHeader()),
                      std::make_pair("Tiff", TiffHeader()), std::make_pair("Jpeg", JpegHeader()),
                      std::make_pair("Pgm", std::string("P5 100000 100000 255\n") + "xxxx"),
                      std::make_pair("Gif", std::string("GIF89a\xff\xff\xff\xff\x00\x00\x00", 13))),
    [](const auto& info) { return std::string(info.param.first); });

TEST(DecodeBadInput, RandomBytesAfterEachMagicGiveAnErrorNotACrash) {
    TempHome home;
    std::mt19937 random(7);
    const char* magics[] = {
        "\x89PNG\r\n\x1a\n", "\xff\xd8\xff", "II*", "BM", "GIF89a", "P5 ", "P4\n", "MM"};
    for (const char* magic : magics) {
        for (int round = 0; round < 20; ++round) {
            std::string bytes(magic);
            if (std::string(magic) == "II*" || std::string(magic) == "MM") {
                bytes += '\0';
                if (bytes[0] == 'M') {
                    bytes += '*';
                }
            }
            for (int i = 0; i < 200; ++i) {
                bytes += static_cast<char>(random());
            }
            test::WriteBytes(home.root() + "/noise", bytes);
            const DecodeResult result = DecodeImageFile(home.root() + "/noise");
            if (result) {
                // Whatever decodes must be a whole, consistent picture.
                EXPECT_FALSE(result.image.empty());
            }
        }
    }
}

} // namespace
} // namespace lumi
