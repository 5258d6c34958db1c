#include "conversion/page_tiff.h"

#include "conversion/page_layout.h"
#include "conversion/quiet_tiff.h"

#include <fcntl.h>
#include <tiffio.h>
#include <unistd.h>

namespace lumi {

PageTiffWriter::~PageTiffWriter() {
    if (tif_) {
        Abandon();
    }
}

bool PageTiffWriter::Open(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    return Open(FreshFile(fd, path));
}

bool PageTiffWriter::Open(FreshFile file) {
    path_ = file.path();
    const int fd = file.Release();
    const TiffOpenOptions options = QuietTiffOptions();
    if (options) {
        tif_ = TIFFFdOpenExt(fd, path_.c_str(), "w", options.get());
    }
    if (!tif_) {
        ::close(fd);
        ::unlink(path_.c_str());
        return false;
    }
    // Plain pages are coded once, as Group 3 2-D, when tiffcp joins them. Group 3 one-dimensional
    // page files lost pages: libtiff's one-dimensional decoder (tiffcp's reader) makes room for no
    // more runs than a row has pixels, and a row that changes colour at nearly every pixel (a fine
    // halftone, dithered mid grey) needs more.
    const bool twoD = coding_ == PageCoding::Group3TwoD;
    const bool tagged =
        TIFFSetField(tif_, TIFFTAG_IMAGEWIDTH, kPageWidth) &&
        TIFFSetField(tif_, TIFFTAG_IMAGELENGTH, kPageHeight) &&
        TIFFSetField(tif_, TIFFTAG_BITSPERSAMPLE, 1) &&
        TIFFSetField(tif_, TIFFTAG_SAMPLESPERPIXEL, 1) &&
        TIFFSetField(tif_, TIFFTAG_COMPRESSION, twoD ? COMPRESSION_CCITTFAX3 : COMPRESSION_NONE) &&
        (!twoD || TIFFSetField(tif_, TIFFTAG_GROUP3OPTIONS, std::uint32_t{GROUP3OPT_2DENCODING})) &&
        TIFFSetField(tif_, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE) &&
        TIFFSetField(tif_, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB) &&
        TIFFSetField(tif_, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) &&
        TIFFSetField(tif_, TIFFTAG_XRESOLUTION, 600.0) &&
        TIFFSetField(tif_, TIFFTAG_YRESOLUTION, 600.0) &&
        TIFFSetField(tif_, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH) &&
        // A coded page is laid out as tiffcp lays out the pages it codes: strips of libtiff's
        // default size, the orientation given.
        (twoD ? TIFFSetField(tif_, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT) &&
                    TIFFSetField(tif_, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif_, 0))
              : TIFFSetField(tif_, TIFFTAG_ROWSPERSTRIP, kPageHeight));
    if (!tagged) {
        Abandon();
        return false;
    }
    return true;
}

bool PageTiffWriter::WriteRow(const std::uint8_t* bits) {
    if (!tif_ || failed_ || rows_ >= kPageHeight) {
        failed_ = true;
        return false;
    }
    // libtiff's scanline interface takes a writable buffer but leaves it as it is.
    if (TIFFWriteScanline(tif_, const_cast<std::uint8_t*>(bits), rows_, 0) < 0) {
        failed_ = true;
        return false;
    }
    ++rows_;
    return true;
}

bool PageTiffWriter::Finish() {
    if (!tif_) {
        return false;
    }
    if (failed_ || rows_ != kPageHeight || !TIFFWriteDirectory(tif_)) {
        Abandon();
        return false;
    }
    TIFFClose(tif_);
    tif_ = nullptr;
    return true;
}

void PageTiffWriter::Abandon() {
    TIFFClose(tif_);
    tif_ = nullptr;
    ::unlink(path_.c_str());
}

} // namespace lumi
