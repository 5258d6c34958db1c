/*
 * Builds a multi-page fax TIFF by copying page files in one at a time without recoding them. Open
 * takes a freshly made file. Each AppendPage reads one page file's tags, checks that it is a
 * single fax page of the expected size and coding, and copies its tags and raw coded strips into a
 * new directory. Finish then closes the result or deletes it. One failed append leaves the writer
 * failed, so later appends are refused and Finish discards the file; the destructor discards any
 * document not finished.
 */
#include "conversion/fax_document_writer.h"

#include "conversion/page_layout.h"
#include "conversion/quiet_tiff.h"

#include <memory>
#include <tiffio.h>
#include <unistd.h>

namespace lumi {

namespace {

struct TiffClose {
    void operator()(TIFF* tif) const { TIFFClose(tif); }
};

// The tags of a fax page, as the page file holds them.
struct PageTags {
    std::uint32_t width = 0;
    std::uint32_t length = 0;
    std::uint16_t bitsPerSample = 0;
    std::uint16_t samplesPerPixel = 0;
    std::uint16_t compression = 0;
    std::uint32_t group3Options = 0;
    std::uint16_t photometric = 0;
    std::uint16_t fillOrder = 0;
    std::uint16_t orientation = 0;
    std::uint16_t planarConfig = 0;
    float xResolution = 0;
    float yResolution = 0;
    std::uint16_t resolutionUnit = 0;
    std::uint32_t rowsPerStrip = 0;
};

// Tags read with TIFFGetField must be present or the page is refused; the Defaulted ones take
// libtiff's default when absent, so every value copied out is explicit.
bool ReadTags(TIFF* page, PageTags& tags) {
    return TIFFGetField(page, TIFFTAG_IMAGEWIDTH, &tags.width) &&
           TIFFGetField(page, TIFFTAG_IMAGELENGTH, &tags.length) &&
           TIFFGetFieldDefaulted(page, TIFFTAG_BITSPERSAMPLE, &tags.bitsPerSample) &&
           TIFFGetFieldDefaulted(page, TIFFTAG_SAMPLESPERPIXEL, &tags.samplesPerPixel) &&
           TIFFGetField(page, TIFFTAG_COMPRESSION, &tags.compression) &&
           TIFFGetField(page, TIFFTAG_GROUP3OPTIONS, &tags.group3Options) &&
           TIFFGetField(page, TIFFTAG_PHOTOMETRIC, &tags.photometric) &&
           TIFFGetFieldDefaulted(page, TIFFTAG_FILLORDER, &tags.fillOrder) &&
           TIFFGetFieldDefaulted(page, TIFFTAG_ORIENTATION, &tags.orientation) &&
           TIFFGetFieldDefaulted(page, TIFFTAG_PLANARCONFIG, &tags.planarConfig) &&
           TIFFGetField(page, TIFFTAG_XRESOLUTION, &tags.xResolution) &&
           TIFFGetField(page, TIFFTAG_YRESOLUTION, &tags.yResolution) &&
           TIFFGetFieldDefaulted(page, TIFFTAG_RESOLUTIONUNIT, &tags.resolutionUnit) &&
           TIFFGetFieldDefaulted(page, TIFFTAG_ROWSPERSTRIP, &tags.rowsPerStrip);
}

// Strips are copied raw, so the page must already be 1-bit, Group 3 with the 2-D option and full
// size; a file with more than one directory is refused because only its first would be copied.
bool IsFaxPage(TIFF* page, const PageTags& tags) {
    return tags.width == kPageWidth && tags.length == kPageHeight && tags.bitsPerSample == 1 &&
           tags.samplesPerPixel == 1 && tags.compression == COMPRESSION_CCITTFAX3 &&
           (tags.group3Options & GROUP3OPT_2DENCODING) != 0 && !TIFFIsTiled(page) &&
           TIFFNumberOfDirectories(page) == 1;
}

bool WriteTags(TIFF* out, const PageTags& tags) {
    return TIFFSetField(out, TIFFTAG_IMAGEWIDTH, tags.width) &&
           TIFFSetField(out, TIFFTAG_IMAGELENGTH, tags.length) &&
           TIFFSetField(out, TIFFTAG_BITSPERSAMPLE, tags.bitsPerSample) &&
           TIFFSetField(out, TIFFTAG_SAMPLESPERPIXEL, tags.samplesPerPixel) &&
           TIFFSetField(out, TIFFTAG_COMPRESSION, tags.compression) &&
           TIFFSetField(out, TIFFTAG_GROUP3OPTIONS, tags.group3Options) &&
           TIFFSetField(out, TIFFTAG_PHOTOMETRIC, tags.photometric) &&
           TIFFSetField(out, TIFFTAG_FILLORDER, tags.fillOrder) &&
           TIFFSetField(out, TIFFTAG_ORIENTATION, tags.orientation) &&
           TIFFSetField(out, TIFFTAG_PLANARCONFIG, tags.planarConfig) &&
           TIFFSetField(out, TIFFTAG_XRESOLUTION, tags.xResolution) &&
           TIFFSetField(out, TIFFTAG_YRESOLUTION, tags.yResolution) &&
           TIFFSetField(out, TIFFTAG_RESOLUTIONUNIT, tags.resolutionUnit) &&
           TIFFSetField(out, TIFFTAG_ROWSPERSTRIP, tags.rowsPerStrip);
}

} // namespace

// Destroying a writer that was not finished deletes the partial document.
FaxDocumentWriter::~FaxDocumentWriter() {
    if (tif_) {
        Abandon();
    }
}

bool FaxDocumentWriter::Open(FreshFile file) {
    path_ = file.path();
    // The descriptor now belongs to the writer: on failure it is closed here, and once opened
    // libtiff closes it with the TIFF.
    const int fd = file.Release();
    const auto options = QuietTiffOptions();
    if (options) {
        tif_ = TIFFFdOpenExt(fd, path_.c_str(), "w", options.get());
    }
    if (!tif_) {
        ::close(fd);
        ::unlink(path_.c_str());
        return false;
    }
    return true;
}

bool FaxDocumentWriter::AppendPage(const std::string& pageFile) {
    if (!tif_ || failed_) {
        return false;
    }
    // Set before any work so that every early return below leaves the writer failed and Finish
    // deletes the document.
    failed_ = true; // until the page is in
    const auto options = QuietTiffOptions();
    if (!options) {
        return false;
    }
    std::unique_ptr<TIFF, TiffClose> page(TIFFOpenExt(pageFile.c_str(), "rm", options.get()));
    PageTags tags;
    if (!page || !ReadTags(page.get(), tags) || !IsFaxPage(page.get(), tags) ||
        !WriteTags(tif_, tags)) {
        return false;
    }
    const std::uint32_t strips = TIFFNumberOfStrips(page.get());
    // Each strip keeps its index, so the output's strips line up with the rowsPerStrip copied from
    // the page.
    for (std::uint32_t s = 0; s < strips; ++s) {
        const tmsize_t size = TIFFRawStripSize(page.get(), s);
        if (size <= 0) {
            return false;
        }
        strip_.resize(static_cast<std::size_t>(size));
        if (TIFFReadRawStrip(page.get(), s, strip_.data(), size) != size ||
            TIFFWriteRawStrip(tif_, s, strip_.data(), size) != size) {
            return false;
        }
    }
    // Writing the directory closes this page; the next TIFFSetField calls then fill a new one.
    if (!TIFFWriteDirectory(tif_)) {
        return false;
    }
    ++pages_;
    failed_ = false;
    return true;
}

bool FaxDocumentWriter::Finish() {
    if (!tif_) {
        return false;
    }
    // A document with no page, or one written after a failed append, is never kept.
    if (failed_ || pages_ == 0) {
        Abandon();
        return false;
    }
    // TIFFClose reports nothing: the last write of the directory chain was checked by the page.
    TIFFClose(tif_);
    tif_ = nullptr;
    return true;
}

void FaxDocumentWriter::Abandon() {
    if (tif_) {
        TIFFClose(tif_);
        tif_ = nullptr;
    }
    if (!path_.empty()) {
        ::unlink(path_.c_str());
    }
}

} // namespace lumi
