#pragma once

#include "conversion/fresh_file.h"

#include <cstdint>
#include <memory>
#include <string>

typedef struct tiff TIFF;

namespace lumi {

// Writes one fax page as a TIFF file for tiffcp to join: 1728 by 2292 pixels, 1 bit (0 white),
// uncompressed, 600 by 600 dots per inch. Rows come in one by one, packed as Binariser makes them.
class PageTiffWriter {
public:
    PageTiffWriter() = default;
    ~PageTiffWriter();
    PageTiffWriter(const PageTiffWriter&) = delete;
    PageTiffWriter& operator=(const PageTiffWriter&) = delete;

    // Creates the file; fails when a file (or link) of that name exists, which is never replaced.
    bool Open(const std::string& path);
    // Writes into a file just created for the page.
    bool Open(FreshFile file);
    bool WriteRow(const std::uint8_t* bits);
    // Completes the file; false (and the file removed) when any step failed or a row is missing.
    bool Finish();

private:
    void Abandon();

    TIFF* tif_ = nullptr;
    std::string path_;
    std::uint32_t rows_ = 0;
    bool failed_ = false;
};

} // namespace lumi
