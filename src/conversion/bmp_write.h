#pragma once

#include <cstdint>
#include <string>

namespace lumi {

// Writes grey rows as an uncompressed 8-bit BMP with a grey palette (rows bottom-up, as BMP
// readers expect). rows points at the top row; stride is the distance between rows. The file is
// new: an existing file (or link) of that name is never replaced, and the call fails. False, with
// no file left, when it cannot be written.
bool WriteGreyBmp(const std::string& path, const std::uint8_t* rows, std::uint32_t width,
                  std::uint32_t height, std::size_t stride);

} // namespace lumi
