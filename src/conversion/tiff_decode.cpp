// TIFF through libtiff: the first page. Grey, bilevel and RGB strips are read scanline by
// scanline into the sink; anything else (palette, tiles, 16 bits, CMYK, YCbCr) through libtiff's
// RGBA reader, which needs the whole page.
#include "conversion/image_decoders.h"
#include "conversion/quiet_tiff.h"

#include <cstdint>
#include <memory>
#include <tiffio.h>
#include <vector>

namespace lumi::decoders {

namespace {

// Reads straight from the caller's stream; libtiff sees a short count at end of file.
tmsize_t ReadProc(thandle_t handle, void* buffer, tmsize_t size) {
    return static_cast<tmsize_t>(
        std::fread(buffer, 1, static_cast<std::size_t>(size), static_cast<std::FILE*>(handle)));
}
// Every write fails; the file is only read.
tmsize_t WriteProc(thandle_t, void*, tmsize_t) {
    return -1;
}
// Returns the new position, or -1 when seeking fails.
toff_t SeekProc(thandle_t handle, toff_t offset, int whence) {
    auto* file = static_cast<std::FILE*>(handle);
    if (::fseeko(file, static_cast<off_t>(offset), whence) != 0) {
        return static_cast<toff_t>(-1);
    }
    return static_cast<toff_t>(::ftello(file));
}
// Does nothing, so TIFFClose leaves the stream open for the caller, who owns it.
int CloseProc(thandle_t) {
    return 0;
}
// Finds the size by seeking to the end and then restores the earlier position.
toff_t SizeProc(thandle_t handle) {
    auto* file = static_cast<std::FILE*>(handle);
    const off_t here = ::ftello(file);
    ::fseeko(file, 0, SEEK_END);
    const off_t size = ::ftello(file);
    ::fseeko(file, here, SEEK_SET);
    return static_cast<toff_t>(size);
}
// Returning 0 refuses mapping, so libtiff reads through ReadProc.
int MapProc(thandle_t, void**, toff_t*) {
    return 0;
}
void UnmapProc(thandle_t, void*, toff_t) {}

// Lets unique_ptr release the TIFF handle through TIFFClose on every return path.
struct TiffCloser {
    void operator()(TIFF* tif) const { TIFFClose(tif); }
};

DecodeError ReadScanlines(TIFF* tif, std::uint32_t width, std::uint32_t height, RowSink& sink,
                          std::uint16_t bits, std::uint16_t samples, std::uint16_t photometric) {
    const tmsize_t size = TIFFScanlineSize(tif);
    // The least a row can take, for example 1000 one-bit pixels need (1000 + 7) / 8 = 125 bytes; a
    // shorter scanline size from the file is refused.
    const std::size_t needed = (std::size_t{width} * bits * samples + 7) / 8;
    if (size <= 0 || static_cast<std::size_t>(size) < needed) {
        return DecodeError::Corrupt;
    }
    std::vector<std::uint8_t> line(static_cast<std::size_t>(size));
    const bool whiteIsZero = photometric == PHOTOMETRIC_MINISWHITE;
    // Grey with black as zero, as Ghostscript writes its pages, goes straight into the row.
    const bool direct = bits == 8 && samples == 1 && !whiteIsZero &&
                        static_cast<std::size_t>(size) == std::size_t{width};
    for (std::uint32_t y = 0; y < height; ++y) {
        std::uint8_t* out = sink.Row(y);
        if (!out) {
            return DecodeError::NoMemory;
        }
        // In the direct case the scanline is read into the sink's row, which holds exactly width
        // bytes because size equals width.
        if (TIFFReadScanline(tif, direct ? out : line.data(), y, 0) < 0) {
            return DecodeError::Corrupt;
        }
        if (direct) {
            // read into the row itself
        } else if (bits == 1) {
            for (std::uint32_t x = 0; x < width; ++x) {
                // Bits run from the most significant bit down; for example x = 10 reads byte 1,
                // shifted right by 5.
                const bool set = (line[x >> 3] >> (7 - (x & 7))) & 1;
                // With black as zero a set bit is white (255), and with white as zero it is black
                // (0).
                out[x] = set != whiteIsZero ? 255 : 0;
            }
        } else if (samples == 1) {
            for (std::uint32_t x = 0; x < width; ++x) {
                out[x] = whiteIsZero ? static_cast<std::uint8_t>(255 - line[x]) : line[x];
            }
        } else {
            const std::uint8_t* p = line.data();
            for (std::uint32_t x = 0; x < width; ++x, p += samples) {
                const std::uint8_t grey = GreyOf(p[0], p[1], p[2]);
                // A fourth sample is alpha, and OnWhite lays the grey over white with it.
                out[x] = samples == 4 ? OnWhite(grey, p[3]) : grey;
            }
        }
        // A false from the sink ends the reading without error as Stopped.
        if (!sink.RowDone(y)) {
            return DecodeError::Stopped;
        }
    }
    return DecodeError::None;
}

DecodeError ReadThroughRgba(TIFF* tif, std::uint32_t width, std::uint32_t height, RowSink& sink) {
    char message[1024];
    // Lets libtiff say whether it can turn this page into RGBA before any memory is taken.
    if (!TIFFRGBAImageOK(tif, message)) {
        return DecodeError::Corrupt;
    }
    std::unique_ptr<std::uint32_t, GreyImage::Free> raster(
        static_cast<std::uint32_t*>(std::malloc(std::size_t{width} * height * 4)));
    if (!raster) {
        return DecodeError::NoMemory;
    }
    // Top-left orientation puts the top row first, so p walks the raster in the order the sink
    // expects.
    if (!TIFFReadRGBAImageOriented(tif, width, height, raster.get(), ORIENTATION_TOPLEFT, 0)) {
        return DecodeError::Corrupt;
    }
    const std::uint32_t* p = raster.get();
    for (std::uint32_t y = 0; y < height; ++y) {
        std::uint8_t* out = sink.Row(y);
        if (!out) {
            return DecodeError::NoMemory;
        }
        for (std::uint32_t x = 0; x < width; ++x, ++p) {
            out[x] = OnWhite(GreyOf(TIFFGetR(*p), TIFFGetG(*p), TIFFGetB(*p)), TIFFGetA(*p));
        }
        if (!sink.RowDone(y)) {
            return DecodeError::Stopped;
        }
    }
    return DecodeError::None;
}

} // namespace

DecodeError DecodeTiff(std::FILE* file, const ImageLimits& limits, RowSink& sink) {
    const TiffOpenOptions options = QuietTiffOptions();
    if (!options) {
        return DecodeError::NoMemory;
    }
    // Caps each libtiff allocation at four bytes a pixel of the limit plus 16 MiB, and never above
    // 2^40 bytes; for example 100 million pixels allow 416 MiB.
    TIFFOpenOptionsSetMaxSingleMemAlloc(
        options.get(), static_cast<tmsize_t>(std::min<std::uint64_t>(
                           limits.maxPixels * 4 + (16u << 20), std::uint64_t{1} << 40)));
    std::unique_ptr<TIFF, TiffCloser> tif(
        TIFFClientOpenExt("image", "rm", file, ReadProc, WriteProc, SeekProc, CloseProc, SizeProc,
                          MapProc, UnmapProc, options.get()));
    if (!tif) {
        return DecodeError::Corrupt;
    }
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    if (!TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &width) ||
        !TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &height)) {
        return DecodeError::Corrupt;
    }
    std::uint16_t bits = 1;
    std::uint16_t samples = 1;
    std::uint16_t photometric = PHOTOMETRIC_MINISWHITE;
    std::uint16_t planar = PLANARCONFIG_CONTIG;
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_PLANARCONFIG, &planar);
    // The photometric tag has no default that is used here, so a page without it is refused.
    if (!TIFFGetField(tif.get(), TIFFTAG_PHOTOMETRIC, &photometric)) {
        return DecodeError::Corrupt;
    }
    const bool greyOrBilevel =
        samples == 1 && (bits == 1 || bits == 8) &&
        (photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE);
    const bool rgb = bits == 8 && (samples == 3 || samples == 4) && photometric == PHOTOMETRIC_RGB;
    // Only untiled pages with contiguous samples in the grey, bilevel or 8-bit RGB forms are read
    // line by line; everything else goes through the RGBA reader.
    const bool byScanline =
        !TIFFIsTiled(tif.get()) && planar == PLANARCONFIG_CONTIG && (greyOrBilevel || rgb);
    // The RGBA reader needs four bytes a pixel for the whole page.
    if (byScanline ? !SidesWithinLimits(width, height, limits)
                   : !WithinLimits(width, height, limits) ||
                         std::uint64_t{width} * height > limits.maxPixels / 4) {
        return DecodeError::TooLarge;
    }
    // The sink learns the size before any pixel data is read; any error it returns ends the
    // decoding.
    const DecodeError begun = sink.Begin(width, height);
    if (begun != DecodeError::None) {
        return begun;
    }
    return byScanline ? ReadScanlines(tif.get(), width, height, sink, bits, samples, photometric)
                      : ReadThroughRgba(tif.get(), width, height, sink);
}

} // namespace lumi::decoders
