#pragma once

#include <cstdint>
#include <string>

namespace lumi {

// What libtiff finds in a fax document.
struct FaxDocumentPages {
    std::int64_t pages = 0;      // pages (directories) read
    std::int64_t wholePages = 0; // of them, 1728 by 2292 and every strip decoded
    bool whole = false;          // the file opened, and every page it lists is whole
};

// How far each page is read.
enum class PageCheck {
    Decode, // every strip decoded
    Layout, // the page's size and strips as its directory lists them, for pages whose coded
            // strips were decoded before they were copied in
};

// Reads every page of the TIFF file at path and decodes every strip of it: the check that a
// conversion hands on only documents whose pages all arrive.
FaxDocumentPages CheckFaxDocument(const std::string& path, PageCheck check = PageCheck::Decode);

} // namespace lumi
