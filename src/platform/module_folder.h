#pragma once

#include <string>
#include <string_view>

namespace lumi {

// The folder of a program file, ending with '/'. An empty modulePath means this program
// (/proc/self/exe). Nothing (empty) when the path cannot be had.
std::u16string ModuleFolder(std::u16string_view modulePath = {});

// The full path of a program: a file of that name in folder when it is executable there, else the
// first executable of that name on PATH; empty when there is none.
std::u16string FindProgram(std::u16string_view folder, std::string_view name);

} // namespace lumi
