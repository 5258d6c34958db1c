#pragma once

#include <memory>
#include <tiffio.h>

namespace lumi {

struct TiffOpenOptionsFree {
    void operator()(TIFFOpenOptions* options) const { TIFFOpenOptionsFree(options); }
};
using TiffOpenOptions = std::unique_ptr<TIFFOpenOptions, TiffOpenOptionsFree>;

// Open options whose errors and warnings stay with the caller: libtiff's process-wide handlers
// would print them on standard error, and the caller tells the user in its own words.
inline TiffOpenOptions QuietTiffOptions() {
    TiffOpenOptions options(TIFFOpenOptionsAlloc());
    if (options) {
        const auto quiet = [](TIFF*, void*, const char*, const char*, va_list) {
            return 1;
        };
        TIFFOpenOptionsSetErrorHandlerExtR(options.get(), quiet, nullptr);
        TIFFOpenOptionsSetWarningHandlerExtR(options.get(), quiet, nullptr);
    }
    return options;
}

} // namespace lumi
