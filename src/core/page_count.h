#pragma once

#include <cstdint>
#include <string_view>

namespace lumi {

// The page count travels in file names: job entries ("…__page_numbers__4") and the final fax
// document ("…_res__5.tif").
// The number between the last '_' and the last '.' of name; the number after the last '_' when
// name holds no '.'; 0 when name holds no '_' or its last '.' stands before its last '_'. The
// number is read as leading white space, an optional sign and decimal digits up to the first
// other character (no digits: 0; beyond the 32-bit range: the nearest limit).
std::int32_t PageCountFromFileName(std::u16string_view name);

} // namespace lumi
