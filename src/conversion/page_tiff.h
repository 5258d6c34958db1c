#pragma once

#include "conversion/fresh_file.h"

#include <cstdint>
#include <memory>
#include <string>

typedef struct tiff TIFF;

namespace lumi {

// How a page file is coded: plain for tiffcp to join and recode, or already as the fax document
// codes its pages (CCITT Group 3 with two-dimensional coding, one strip), so that the page's
// coded strip can go into the document as it is (see FaxDocumentWriter).
enum class PageCoding { Plain, Group3TwoD };

// Writes one fax page as a TIFF file: 1728 by 2292 pixels, 1 bit (0 white), 600 by 600 dots per
// inch, coded as asked. Rows come in one by one, packed as Binariser makes them.
class PageTiffWriter {
public:
    explicit PageTiffWriter(PageCoding coding = PageCoding::Plain) : coding_(coding) {}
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

    PageCoding coding_;
    TIFF* tif_ = nullptr;
    std::string path_;
    std::uint32_t rows_ = 0;
    bool failed_ = false;
};

} // namespace lumi
