#include "conversion/fax_document_check.h"

#include "conversion/page_layout.h"

#include <algorithm>
#include <memory>
#include <tiffio.h>
#include <vector>

namespace lumi {

namespace {

// Any error libtiff reports while reading marks the document as broken; warnings do not.
int CountError(TIFF*, void* errors, const char*, const char*, va_list) {
    ++*static_cast<int*>(errors);
    return 1;
}

int IgnoreWarning(TIFF*, void*, const char*, const char*, va_list) {
    return 1;
}

struct OptionsFree {
    void operator()(TIFFOpenOptions* options) const { TIFFOpenOptionsFree(options); }
};

struct TiffClose {
    void operator()(TIFF* tif) const { TIFFClose(tif); }
};

// True when the current page has the fax page size and every strip decodes.
bool PageDecodes(TIFF* tif, std::vector<std::uint8_t>& buffer, PageCheck check) {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    if (!TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width) ||
        !TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height) || width != kPageWidth ||
        height != kPageHeight || TIFFIsTiled(tif)) {
        return false;
    }
    const tmsize_t stripSize = TIFFStripSize(tif);
    if (stripSize <= 0) {
        return false;
    }
    const std::uint32_t strips = TIFFNumberOfStrips(tif);
    if (check == PageCheck::Layout) {
        std::uint32_t rowsPerStrip = 0;
        TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
        if (rowsPerStrip == 0 || strips != (kPageHeight + std::min(rowsPerStrip, kPageHeight) - 1) /
                                               std::min(rowsPerStrip, kPageHeight)) {
            return false;
        }
        for (std::uint32_t s = 0; s < strips; ++s) {
            if (TIFFGetStrileByteCount(tif, s) == 0 || TIFFGetStrileOffset(tif, s) == 0) {
                return false;
            }
        }
        return true;
    }
    buffer.resize(static_cast<std::size_t>(stripSize));
    for (std::uint32_t s = 0; s < strips; ++s) {
        if (TIFFReadEncodedStrip(tif, s, buffer.data(), stripSize) < 0) {
            return false;
        }
    }
    return true;
}

} // namespace

FaxDocumentPages CheckFaxDocument(const std::string& path, PageCheck check) {
    FaxDocumentPages result;
    int errors = 0;
    std::unique_ptr<TIFFOpenOptions, OptionsFree> options(TIFFOpenOptionsAlloc());
    if (!options) {
        return result;
    }
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), CountError, &errors);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), IgnoreWarning, nullptr);
    // Read, not mapped: a mapped document would count whole towards the process's memory.
    std::unique_ptr<TIFF, TiffClose> tif(TIFFOpenExt(path.c_str(), "rm", options.get()));
    if (!tif) {
        return result;
    }
    // Counted first, so that a chain of pages broken off early is not taken for its end.
    const tdir_t directories = TIFFNumberOfDirectories(tif.get());
    std::vector<std::uint8_t> buffer;
    bool whole = directories > 0;
    for (tdir_t d = 0; d < directories; ++d) {
        if (d > 0 && !TIFFReadDirectory(tif.get())) {
            whole = false;
            break;
        }
        ++result.pages;
        if (PageDecodes(tif.get(), buffer, check)) {
            ++result.wholePages;
        } else {
            whole = false;
        }
    }
    result.whole = whole && errors == 0;
    return result;
}

} // namespace lumi
