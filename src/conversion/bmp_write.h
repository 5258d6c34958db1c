#pragma once

#include "conversion/fresh_file.h"

#include <cstdint>

namespace lumi {

// Writes grey rows as an uncompressed 8-bit BMP with a grey palette (rows bottom-up, as BMP
// readers expect) into a file just created for it. rows points at the top row; stride is the
// distance between rows. False, with the file removed, when it cannot be written.
bool WriteGreyBmp(FreshFile file, const std::uint8_t* rows, std::uint32_t width,
                  std::uint32_t height, std::size_t stride);

} // namespace lumi
