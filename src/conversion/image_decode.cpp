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
    return width > 0 && height > 0 && width <= limits.maxSide && height <= limits.maxSide &&
           width * height <= limits.maxPixels;
}

DecodeResult DecodeImage(std::FILE* file, const ImageLimits& limits,
                         const DecodeProgress& progress) {
    using namespace decoders;
    if (!file) {
        return Failed(DecodeError::Unreadable);
    }
    const long start = std::ftell(file);
    unsigned char head[8] = {};
    const std::size_t got = std::fread(head, 1, sizeof head, file);
    if (start < 0 || std::fseek(file, start, SEEK_SET) != 0) {
        return Failed(DecodeError::Unreadable);
    }
    switch (FormatOf(head, got)) {
    case Format::Png:
        return DecodePng(file, limits, progress);
    case Format::Jpeg:
        return DecodeJpeg(file, limits, progress);
    case Format::Tiff:
        return DecodeTiff(file, limits);
    case Format::Bmp:
        return DecodeBmp(file, limits);
    case Format::Gif:
        return DecodeWithStb(file, limits);
    case Format::Pnm:
        return DecodePnm(file, limits);
    case Format::None:
        break;
    }
    return Failed(got == 0 && std::ferror(file) ? DecodeError::Unreadable
                                                : DecodeError::UnknownFormat);
}

DecodeResult DecodeImageFile(const std::string& path, const ImageLimits& limits,
                             const DecodeProgress& progress) {
    // Regular files only, opened without blocking: a FIFO named as an image must not hang.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return decoders::Failed(DecodeError::Unreadable);
    }
    struct stat st {};
    std::FILE* file = nullptr;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !(file = ::fdopen(fd, "rb"))) {
        ::close(fd);
        return decoders::Failed(DecodeError::Unreadable);
    }
    // Decoders read in small pieces; a larger buffer saves system calls on big page images.
    std::setvbuf(file, nullptr, _IOFBF, 1 << 16);
    DecodeResult result = DecodeImage(file, limits, progress);
    std::fclose(file);
    return result;
}

} // namespace lumi
