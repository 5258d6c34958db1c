#pragma once

#include <string>
#include <string_view>

namespace lumi {

// UTF-8 <-> UTF-16. Malformed input (bad bytes, lone surrogates) becomes U+FFFD, never an error.
std::u16string Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(std::u16string_view text);

// ASCII-only helpers for texts that the program compares without regard to case.
char16_t AsciiLower(char16_t c);
bool EqualsIgnoreAsciiCase(std::u16string_view a, std::u16string_view b);
bool EqualsIgnoreAsciiCase(std::string_view a, std::string_view b);

// Decimal number in UTF-16, as "%d" would give it.
std::u16string ToDecimal(long long value);

} // namespace lumi
