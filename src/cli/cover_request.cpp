/*
 * Decides whether a cover design names a file or a built-in or user design. File paths are made
 * absolute because the start-up steps change the working folder.
 */
#include "cli/cover_request.h"

#include "cli/job_conversion.h"

namespace lumi::cli {

bool IsCoverFile(const std::string& design) {
    // "a/b" and "x.svg" are files; ".svg" on its own, being only four characters, is a name.
    return design.find('/') != std::string::npos ||
           (design.size() > 4 && design.compare(design.size() - 4, 4, ".svg") == 0);
}

std::string CoverDesignArgument(const std::string& design) {
    return IsCoverFile(design) ? AbsolutePath(design) : design;
}

} // namespace lumi::cli
