/*
 * Recognises a picture by its first bytes and hands it to the matching format reader, which
 * streams grey rows into a RowSink. DecodeImageFileRows opens a path as a regular file, gives the
 * stream a 64 KiB buffer and passes it to DecodeImageRows. DecodeImageRows peeks at up to eight
 * bytes, rewinds and dispatches. DecodeImage and DecodeImageFile use WholePicture as the sink: its
 * Begin applies the whole-picture limit and allocates the image, which Whole moves into the result
 * only on success.
 */
#include "conversion/image_decode.h"

#include "conversion/image_decoders.h"

#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lumi {

namespace {

enum class Format { None, Png, Jpeg, Tiff, Bmp, Gif, Pnm };

// Pictures are recognised by their first bytes, never by their names.
Format FormatOf(const unsigned char* head, std::size_t got) {
    auto starts = [&](const char* magic, std::size_t n) {
        return got >= n && std::memcmp(head, magic, n) == 0;
    };
    if (starts("\x89PNG\r\n\x1a\n", 8)) {
        return Format::Png;
    }
    if (starts("\xff\xd8\xff", 3)) {
        return Format::Jpeg;
    }
    if (starts("II*\0", 4) || starts("MM\0*", 4) || starts("II+\0", 4) || starts("MM\0+", 4)) {
        return Format::Tiff;
    }
    if (starts("BM", 2)) {
        return Format::Bmp;
    }
    if (starts("GIF87a", 6) || starts("GIF89a", 6)) {
        return Format::Gif;
    }
    // strchr also finds the string's own terminating NUL, so without the head[2] != 0 test a zero
    // third byte would match: "P5\n" is PNM, while "P5" followed by a zero byte is not.
    if (got >= 3 && head[0] == 'P' && head[1] >= '4' && head[1] <= '6' &&
        std::strchr(" \t\r\n#", head[2]) && head[2] != 0) {
        return Format::Pnm;
    }
    return Format::None;
}

} // namespace

bool HasImageSignature(const unsigned char* head, std::size_t size) {
    return FormatOf(head, size) != Format::None;
}

bool WithinLimits(std::uint64_t width, std::uint64_t height, const ImageLimits& limits) {
    // The sides are checked first; with each side at most maxSide, the product cannot overflow 64
    // bits.
    return SidesWithinLimits(width, height, limits) && width * height <= limits.maxPixels;
}

bool SidesWithinLimits(std::uint64_t width, std::uint64_t height, const ImageLimits& limits) {
    // A zero side is refused, so no zero-sized picture ever reaches a sink.
    return width > 0 && height > 0 && width <= limits.maxSide && height <= limits.maxSide;
}

namespace decoders {

// Follows the streaming contract: a null row gives NoMemory, and a refused RowDone gives Stopped,
// after which no further row is asked for.
DecodeError HandOnRows(const GreyImage& image, RowSink& sink) {
    for (std::uint32_t y = 0; y < image.height; ++y) {
        std::uint8_t* row = sink.Row(y);
        if (!row) {
            return DecodeError::NoMemory;
        }
        std::memcpy(row, image.row(y), image.width);
        if (!sink.RowDone(y)) {
            return DecodeError::Stopped;
        }
    }
    return DecodeError::None;
}

} // namespace decoders

DecodeError DecodeImageRows(std::FILE* file, const ImageLimits& limits, RowSink& sink) {
    using namespace decoders;
    if (!file) {
        return DecodeError::Unreadable;
    }
    // The eight bytes are only a peek. The stream goes back to where it was, because every reader
    // expects it at the image's first byte; an ftell failure is caught here too.
    const long start = std::ftell(file);
    unsigned char head[8] = {};
    const std::size_t got = std::fread(head, 1, sizeof head, file);
    if (start < 0 || std::fseek(file, start, SEEK_SET) != 0) {
        return DecodeError::Unreadable;
    }
    switch (FormatOf(head, got)) {
    case Format::Png:
        return DecodePng(file, limits, sink);
    case Format::Jpeg:
        return DecodeJpeg(file, limits, sink);
    case Format::Tiff:
        return DecodeTiff(file, limits, sink);
    case Format::Bmp:
        return DecodeBmp(file, limits, sink);
    case Format::Gif:
        return DecodeWithStb(file, limits, sink);
    case Format::Pnm:
        return DecodePnm(file, limits, sink);
    case Format::None:
        break;
    }
    // An empty or unrecognised stream is UnknownFormat, unless nothing was read because of a read
    // error.
    return got == 0 && std::ferror(file) ? DecodeError::Unreadable : DecodeError::UnknownFormat;
}

DecodeError DecodeImageFileRows(const std::string& path, const ImageLimits& limits, RowSink& sink) {
    // Regular files only, opened without blocking: a FIFO named as an image must not hang.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return DecodeError::Unreadable;
    }
    struct stat st {};
    std::FILE* file = nullptr;
    // Directories, FIFOs and devices are refused after opening. Until fdopen succeeds, the
    // descriptor is still ours to close.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !(file = ::fdopen(fd, "rb"))) {
        ::close(fd);
        return DecodeError::Unreadable;
    }
    // Decoders read in small pieces; a larger buffer saves system calls on big page images.
    std::setvbuf(file, nullptr, _IOFBF, 1 << 16);
    const DecodeError error = DecodeImageRows(file, limits, sink);
    std::fclose(file);
    return error;
}

namespace {

// Rows into one whole image, within maxPixels.
class WholePicture final : public RowSink {
public:
    explicit WholePicture(const ImageLimits& limits) : limits_(limits) {}

    // Here the whole picture is held, so maxPixels applies: 40000 by 30000 is 1.2 billion pixels,
    // which is above the default 2^30, and gives TooLarge before any allocation.
    DecodeError Begin(std::uint32_t width, std::uint32_t height) override {
        if (!WithinLimits(width, height, limits_)) {
            return DecodeError::TooLarge;
        }
        image = GreyImage::Allocate(width, height);
        return image.empty() ? DecodeError::NoMemory : DecodeError::None;
    }
    std::uint8_t* Row(std::uint32_t y) override { return image.row(y); }
    bool RowDone(std::uint32_t) override { return true; }

    GreyImage image;

private:
    ImageLimits limits_;
};

// On failure the image stays in the picture and the result carries an empty one, even when some
// rows had already been written.
DecodeResult Whole(WholePicture& picture, DecodeError error) {
    DecodeResult result;
    result.error = error;
    if (error == DecodeError::None) {
        result.image = std::move(picture.image);
    }
    return result;
}

} // namespace

DecodeResult DecodeImage(std::FILE* file, const ImageLimits& limits) {
    WholePicture picture(limits);
    return Whole(picture, DecodeImageRows(file, limits, picture));
}

DecodeResult DecodeImageFile(const std::string& path, const ImageLimits& limits) {
    WholePicture picture(limits);
    return Whole(picture, DecodeImageFileRows(path, limits, picture));
}

} // namespace lumi
