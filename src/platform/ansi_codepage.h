#pragma once

#include <string>
#include <string_view>

namespace lumi {

// The "ANSI code page" of this process: the character set of the locale the program set with
// setlocale(LC_ALL, ""). Characters it cannot represent become '?'.
std::string AnsiCharset();

// Bytes in the given character set to UTF-16; an empty charset means AnsiCharset(). Bytes that
// are not valid in that set become U+FFFD.
std::u16string AnsiToUtf16(std::string_view bytes, const std::string& charset = {});

// UTF-16 to bytes in the given character set; unrepresentable characters become '?'.
std::string Utf16ToAnsi(std::u16string_view text, const std::string& charset = {});

} // namespace lumi
