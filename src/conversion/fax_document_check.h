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

// Reads every page of the TIFF file at path and decodes every strip of it: the check that a
// conversion hands on only documents whose pages all arrive.
FaxDocumentPages CheckFaxDocument(const std::string& path);

} // namespace lumi
