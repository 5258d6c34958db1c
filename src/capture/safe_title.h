#pragma once

#include <string>
#include <string_view>

namespace lumi::capture {

// Longest title kept in a job file's name, in bytes of UTF-8.
inline constexpr std::size_t kMaxTitleBytes = 100;

// A print job's title made fit to stand before "__ps__<id>" in one file name: '/' becomes '_',
// control characters become spaces, malformed UTF-8 becomes U+FFFD, no "__ps__" inside (nor an
// ending that would make one with the marker), no leading '.', no white space at either end, at
// most kMaxTitleBytes bytes cut at a character boundary; an empty result is "Document".
std::string SafeJobTitle(std::string_view title);

} // namespace lumi::capture
