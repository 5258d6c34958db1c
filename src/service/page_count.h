#pragma once

#include <cstdint>
#include <string_view>

namespace lumi {

// The page count that the final document's name carries: the number between the last '_' and the
// last '.', or after the last '_' when there is no '.'; 0 for an empty name, a name without '_',
// or when the last '.' stands before the last '_'.
std::int32_t PageCountFromFileName(std::u16string_view name);

} // namespace lumi
