#pragma once

#include "platform/text.h"

#include <string>
#include <string_view>

namespace lumi {

// Reads one value out of a stored reply: query is a path of element names separated by '/',
// starting with the document element's name ("API_RESULT/ERROR"). Returns the number of elements
// that match, provided the match at index exists; its text content (surrounding white space
// removed) is then copied into out, cut to out's width. Every failure (no file, not XML, cut or
// malformed XML, no match, index beyond the matches) gives 0 and an empty out. The file is parsed
// anew on every call. Entities other than XML's own and character references are never expanded,
// nothing outside the file is loaded.
int ReadResultValue(const std::string& path, std::u16string_view query, BoundedText& out,
                    int index);

// The same on reply bytes in memory.
int ReadResultValueFromBytes(std::string_view bytes, std::u16string_view query, BoundedText& out,
                             int index);

// The integer reading of a reply value: leading blanks, an optional sign, decimal digits up to the
// first other character; no digits give 0; out-of-range values saturate.
int ReplyInteger(std::u16string_view text);

// A cost or other decimal amount: C-locale text-to-double of the leading number; no number (and
// no finite number) gives 0.
double ReplyAmount(std::u16string_view text);

// "%.2f" of an amount, always with a point.
std::u16string FormatAmount(double value);

} // namespace lumi
