#pragma once

#include <string>

namespace lumi::cli {

// What a send asks of its cover.
struct CoverRequest {
    std::string design; // a built-in design, a template of the user's or an SVG file
    std::string subject;
    std::string message;
};

// Whether a design names a file (a path, or a name ending in ".svg") rather than a design by name.
bool IsCoverFile(const std::string& design);

// The design as the cover options take it: a file path is made absolute (the start-up steps
// change the working folder); a name stays as it is.
std::string CoverDesignArgument(const std::string& design);

} // namespace lumi::cli
