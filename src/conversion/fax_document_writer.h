#pragma once

#include "conversion/fresh_file.h"

#include <cstdint>
#include <string>
#include <vector>

typedef struct tiff TIFF;

namespace lumi {

// Writes the fax document page by page as the pages are made: each page comes as a page file
// coded as Group 3 2-D (PageTiffWriter with PageCoding::Group3TwoD), and its coded strips go into
// the document as they are, with the page's tags. The document is what tiffcp -c g3:2d makes of
// the same pages, without decoding and coding every page once more.
class FaxDocumentWriter {
public:
    FaxDocumentWriter() = default;
    // An unfinished document is removed.
    ~FaxDocumentWriter();
    FaxDocumentWriter(const FaxDocumentWriter&) = delete;
    FaxDocumentWriter& operator=(const FaxDocumentWriter&) = delete;

    // Writes into a file just created for the document.
    bool Open(FreshFile file);
    // Appends the page of pageFile; false (and nothing appended) when it is not a one-page fax
    // page coded as Group 3 2-D, or the document cannot take it. A document that refused a page
    // takes no more.
    bool AppendPage(const std::string& pageFile);
    // Completes the document; false (and the file removed) when a page was refused or the last
    // step fails, or no page was appended.
    bool Finish();
    // Removes the document.
    void Abandon();

    std::uint32_t pages() const { return pages_; }

private:
    TIFF* tif_ = nullptr;
    std::string path_;
    std::uint32_t pages_ = 0;
    bool failed_ = false;
    std::vector<std::uint8_t> strip_;
};

} // namespace lumi
