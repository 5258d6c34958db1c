/*
 * Test helpers that write one GreyImage in many file formats, read fax TIFFs back, and handle job
 * files and folders. PNG, JPEG, TIFF and GIF go through libpng, libjpeg, libtiff and giflib, while
 * PNM and BMP bytes are built by hand and saved with WriteBytes. A grey value is copied into every
 * colour channel, or used as an index into an identity grey palette. The bilevel writers mark a
 * pixel black when its grey value is below 128. ReadTiffPages turns each 1-bit TIFF page into a
 * per-pixel black map, which BlackShare counts over a box.
 */
#include "fixtures.h"

#include "temp_home.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>
#include <stdexcept>
#include <tiffio.h>

namespace lumi::test {

void WritePng(const std::string& path, const GreyImage& image, PngKind kind) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng long-jumps back to this setjmp on any later write error, so that error also ends in
    // the runtime_error. A file that cannot be opened throws at once.
    if (!file || setjmp(png_jmpbuf(png))) {
        throw std::runtime_error("cannot write " + path);
    }
    png_init_io(png, file);
    // Rgb and Palette change only the colour type, and GreyAlpha adds an alpha channel. Grey16
    // keeps the grey type at 16-bit depth, while Interlaced and the default stay plain 8-bit grey.
    int type = PNG_COLOR_TYPE_GRAY;
    int depth = 8;
    if (kind == PngKind::Rgb) {
        type = PNG_COLOR_TYPE_RGB;
    } else if (kind == PngKind::Palette) {
        type = PNG_COLOR_TYPE_PALETTE;
    } else if (kind == PngKind::Grey16) {
        depth = 16;
    } else if (kind == PngKind::GreyAlpha) {
        type = PNG_COLOR_TYPE_GRAY_ALPHA;
    }
    png_set_IHDR(png, info, image.width, image.height, depth, type,
                 kind == PngKind::Interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // An identity palette: index i is grey i, so Palette rows can store grey values directly as
    // indices. It is attached only for PngKind::Palette.
    std::vector<png_color> palette(256);
    for (int i = 0; i < 256; ++i) {
        palette[i] = {static_cast<png_byte>(i), static_cast<png_byte>(i), static_cast<png_byte>(i)};
    }
    if (kind == PngKind::Palette) {
        png_set_PLTE(png, info, palette.data(), 256);
    }
    png_write_info(png, info);
    // For Adam7, png_set_interlace_handling returns 7, and libpng expects every full row once per
    // pass, picking out the pixels each pass needs.
    const int passes = kind == PngKind::Interlaced ? png_set_interlace_handling(png) : 1;
    // Six bytes a pixel is more than the widest row written here, which is RGB at three bytes a
    // pixel.
    std::vector<png_byte> line(image.width * 6);
    for (int pass = 0; pass < passes; ++pass) {
        for (std::uint32_t y = 0; y < image.height; ++y) {
            const std::uint8_t* g = image.row(y);
            for (std::uint32_t x = 0; x < image.width; ++x) {
                switch (kind) {
                case PngKind::Rgb:
                    line[3 * x] = line[3 * x + 1] = line[3 * x + 2] = g[x];
                    break;
                case PngKind::Grey16:
                    // Putting the byte in both halves makes the 16-bit value g * 257, so 255
                    // becomes 65535 and the grey level stays the same.
                    line[2 * x] = line[2 * x + 1] = g[x];
                    break;
                case PngKind::GreyAlpha:
                    line[2 * x] = g[x];
                    // An alpha of 255 makes every pixel opaque.
                    line[2 * x + 1] = 255;
                    break;
                default:
                    line[x] = g[x];
                }
            }
            png_write_row(png, line.data());
        }
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
}

void WriteJpeg(const std::string& path, const GreyImage& image) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr errors{};
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, file);
    cinfo.image_width = image.width;
    cinfo.image_height = image.height;
    // Grey is written as three equal RGB channels. JPEG at quality 95 is still lossy, so pixels
    // read back only close to their grey values.
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 95, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<JSAMPLE> line(image.width * 3);
    // jpeg_write_scanlines advances next_scanline by one on each call, which is what ends the
    // loop.
    while (cinfo.next_scanline < cinfo.image_height) {
        const std::uint8_t* g = image.row(cinfo.next_scanline);
        for (std::uint32_t x = 0; x < image.width; ++x) {
            line[3 * x] = line[3 * x + 1] = line[3 * x + 2] = g[x];
        }
        JSAMPROW row = line.data();
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::fclose(file);
}

void WriteTiffGrey(const std::string& path, const GreyImage& image, bool rgb) {
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, image.width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, image.height);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, rgb ? 3 : 1);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, rgb ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    // Seven rows a strip spreads any image taller than seven rows over several LZW strips; a
    // 20-row image makes three.
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 7);
    // Sized for RGB at three bytes a pixel; the grey case uses only the first width bytes.
    std::vector<std::uint8_t> line(image.width * 3);
    for (std::uint32_t y = 0; y < image.height; ++y) {
        for (std::uint32_t x = 0; x < image.width; ++x) {
            if (rgb) {
                line[3 * x] = line[3 * x + 1] = line[3 * x + 2] = image.row(y)[x];
            } else {
                line[x] = image.row(y)[x];
            }
        }
        TIFFWriteScanline(tif, line.data(), y, 0);
    }
    TIFFClose(tif);
}

void WriteTiffBilevelG3(const std::string& path, const GreyImage& image) {
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, image.width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, image.height);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    // With MinIsWhite a set bit is black, so pixels under 128 set their bit. Pixel x goes into
    // byte x / 8 with mask 0x80 >> (x % 8); for example, x = 9 gives byte 1 and mask 0x40.
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX3);
    // One strip holds the whole image.
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, image.height);
    std::vector<std::uint8_t> line((image.width + 7) / 8);
    for (std::uint32_t y = 0; y < image.height; ++y) {
        // The row buffer is cleared each time because bits are only ever set, never cleared.
        std::fill(line.begin(), line.end(), 0);
        for (std::uint32_t x = 0; x < image.width; ++x) {
            if (image.row(y)[x] < 128) {
                line[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
            }
        }
        TIFFWriteScanline(tif, line.data(), y, 0);
    }
    TIFFClose(tif);
}

void WriteGif(const std::string& path, const GreyImage& image) {
    int error = 0;
    GifFileType* gif = EGifOpenFileName(path.c_str(), false, &error);
    // An identity grey colour map: colour index i is grey i, so pixel values copy straight into
    // indices.
    std::vector<GifColorType> colors(256);
    for (int i = 0; i < 256; ++i) {
        colors[i] = {static_cast<GifByteType>(i), static_cast<GifByteType>(i),
                     static_cast<GifByteType>(i)};
    }
    ColorMapObject* map = GifMakeMapObject(256, colors.data());
    // 8 bits of colour resolution, background index 0 and the map at screen level. The image
    // descriptor passes no local map and no interlacing.
    EGifPutScreenDesc(gif, static_cast<int>(image.width), static_cast<int>(image.height), 8, 0,
                      map);
    EGifPutImageDesc(gif, 0, 0, static_cast<int>(image.width), static_cast<int>(image.height),
                     false, nullptr);
    std::vector<GifPixelType> line(image.width);
    for (std::uint32_t y = 0; y < image.height; ++y) {
        std::copy(image.row(y), image.row(y) + image.width, line.begin());
        EGifPutLine(gif, line.data(), static_cast<int>(image.width));
    }
    EGifCloseFile(gif, &error);
    GifFreeMapObject(map);
}

void WritePnm(const std::string& path, const GreyImage& image, char kind) {
    // The header is P plus kind, then a comment line that readers must skip, then width and
    // height. Only kind '4' omits the 255 maxval line.
    std::string bytes = std::string("P") + kind + "\n# made by a test\n" +
                        std::to_string(image.width) + " " + std::to_string(image.height) + "\n";
    if (kind != '4') {
        bytes += "255\n";
    }
    for (std::uint32_t y = 0; y < image.height; ++y) {
        if (kind == '4') {
            // A '4' bitmap packs 8 pixels a byte, first pixel in the high bit, with 1 for black; a
            // row of width 10 takes 2 bytes.
            std::string line((image.width + 7) / 8, '\0');
            for (std::uint32_t x = 0; x < image.width; ++x) {
                if (image.row(y)[x] < 128) {
                    line[x / 8] = static_cast<char>(line[x / 8] | (0x80 >> (x % 8)));
                }
            }
            bytes += line;
        } else {
            for (std::uint32_t x = 0; x < image.width; ++x) {
                // Kind '6' repeats the grey value in three channel bytes; any other kind writes
                // one byte a pixel.
                bytes.append(kind == '6' ? 3 : 1, static_cast<char>(image.row(y)[x]));
            }
        }
    }
    WriteBytes(path, bytes);
}

void WriteBmp24(const std::string& path, const GreyImage& image, bool bottomUp) {
    // BMP rows are padded to a multiple of 4 bytes: width 5 needs 15 bytes and is stored in 16.
    const std::uint32_t rowBytes = (image.width * 3 + 3) / 4 * 4;
    // 54 bytes make up a 14-byte file header and a 40-byte info header. Fields not set below, such
    // as compression, stay zero.
    std::string bytes(54, '\0');
    auto put32 = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            bytes[at + i] = static_cast<char>(v >> (8 * i));
        }
    };
    bytes[0] = 'B';
    bytes[1] = 'M';
    // Offsets 2, 10, 14, 18 and 22 hold the file size, pixel data offset, info header size, width
    // and height, each written little-endian by put32.
    put32(2, 54 + rowBytes * image.height);
    put32(10, 54);
    put32(14, 40);
    put32(18, image.width);
    // A negative height stores the rows top-down.
    put32(22, bottomUp ? image.height
                       : static_cast<std::uint32_t>(-static_cast<std::int32_t>(image.height)));
    // One colour plane and 24 bits a pixel. Both are 16-bit fields whose values fit in their low
    // byte.
    bytes[26] = 1;
    bytes[28] = 24;
    for (std::uint32_t i = 0; i < image.height; ++i) {
        // Bottom-up files store the last image row first, so i = 0 writes row height - 1.
        const std::uint32_t y = bottomUp ? image.height - 1 - i : i;
        std::string line(rowBytes, '\0');
        for (std::uint32_t x = 0; x < image.width; ++x) {
            line[3 * x] = line[3 * x + 1] = line[3 * x + 2] = static_cast<char>(image.row(y)[x]);
        }
        bytes += line;
    }
    WriteBytes(path, bytes);
}

double TiffPage::BlackShare(std::uint32_t x0, std::uint32_t y0, std::uint32_t x1,
                            std::uint32_t y1) const {
    // Counts the fraction of black pixels in the half-open box [x0, x1) by [y0, y1). For a whole
    // 1728 by 2292 page the divisor is 3960576.
    std::size_t count = 0;
    for (std::uint32_t y = y0; y < y1; ++y) {
        for (std::uint32_t x = x0; x < x1; ++x) {
            count += Black(x, y);
        }
    }
    return static_cast<double>(count) / (static_cast<double>(x1 - x0) * (y1 - y0));
}

std::vector<TiffPage> ReadTiffPages(const std::string& path) {
    std::vector<TiffPage> pages;
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (!tif) {
        return pages;
    }
    // Visits every directory, one per page, in file order until TIFFReadDirectory reports no more.
    do {
        TiffPage page;
        // TIFFGetField leaves a field untouched when its tag is missing, so such fields keep
        // TiffPage's initial values. The resolution unit and bit depth take the TIFF defaults
        // instead.
        TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &page.width);
        TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &page.height);
        TIFFGetField(tif, TIFFTAG_COMPRESSION, &page.compression);
        TIFFGetField(tif, TIFFTAG_GROUP3OPTIONS, &page.group3Options);
        TIFFGetField(tif, TIFFTAG_XRESOLUTION, &page.xResolution);
        TIFFGetField(tif, TIFFTAG_YRESOLUTION, &page.yResolution);
        TIFFGetFieldDefaulted(tif, TIFFTAG_RESOLUTIONUNIT, &page.resolutionUnit);
        TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &page.bitsPerSample);
        // Without a Photometric tag, the bits are read as MinIsWhite, where a set bit is black.
        std::uint16_t photometric = PHOTOMETRIC_MINISWHITE;
        TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
        // Only 1-bit pages get a pixel map; deeper pages come back with their tags but an empty
        // black map.
        if (page.bitsPerSample == 1) {
            std::vector<std::uint8_t> line(static_cast<std::size_t>(TIFFScanlineSize(tif)));
            page.black.resize(std::size_t{page.width} * page.height);
            for (std::uint32_t y = 0; y < page.height; ++y) {
                // Any scanline that cannot be read makes the whole result empty, dropping pages
                // already read.
                if (TIFFReadScanline(tif, line.data(), y, 0) < 0) {
                    return {};
                }
                for (std::uint32_t x = 0; x < page.width; ++x) {
                    const bool set = (line[x / 8] >> (7 - x % 8)) & 1;
                    // A set bit is black under MinIsWhite, and a clear bit is black otherwise.
                    page.black[std::size_t{y} * page.width + x] =
                        set == (photometric == PHOTOMETRIC_MINISWHITE);
                }
            }
        }
        pages.push_back(std::move(page));
    } while (TIFFReadDirectory(tif));
    TIFFClose(tif);
    return pages;
}

void WriteJobFile(const std::string& path, const std::vector<std::string>& lines, bool crlf) {
    // Writes the first line kestro, then each given line, all ending in CRLF or LF. Every
    // character is stored followed by a zero byte, which for ASCII text is UTF-16 little-endian
    // with no byte-order mark.
    std::string text = "kestro" + std::string(crlf ? "\r\n" : "\n");
    for (const auto& line : lines) {
        text += line + (crlf ? "\r\n" : "\n");
    }
    std::string bytes;
    for (char c : text) {
        bytes.push_back(c);
        bytes.push_back('\0');
    }
    WriteBytes(path, bytes);
}

bool Exists(const std::string& path) {
    std::error_code ignored;
    // symlink_status does not follow links, so a link counts as existing even when its target is
    // gone. The error_code overload keeps errors from throwing.
    return std::filesystem::exists(std::filesystem::symlink_status(path, ignored));
}

std::vector<std::string> ListFolder(const std::string& folder) {
    std::vector<std::string> names;
    // Lists only this folder's own entries, by file name, without descending into subfolders.
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    // Sorted so that comparisons do not depend on the order in which the directory yields its
    // entries.
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace lumi::test
