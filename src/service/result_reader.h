#pragma once

#include "core/language_table.h"
#include "platform/text.h"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace lumi {

// One reply of the service, parsed once; every value is then read from the parsed document.
// The bytes are decoded in the encoding the reply names (see DecodeReplyText). Entities other than
// XML's own and character references are never expanded, nothing outside the reply is loaded.
// Copies share the parsed document. Reads may come from several threads.
class ReplyDocument {
public:
    // No reply: not readable, no values.
    ReplyDocument();
    static ReplyDocument FromBytes(std::string_view bytes);
    // A stored reply; a missing or oversized file gives the empty document.
    static ReplyDocument FromFile(const std::string& path);

    // The reply is an XML document whose document element is API_RESULT and whose bytes decoded
    // without fault. False for an HTML page, an empty or cut body, a NUL byte, or an encoding that
    // cannot be decoded.
    bool readable() const;

    // The number of elements that match query: a path of element names separated by '/', starting
    // with the document element's name ("API_RESULT/ERROR").
    int count(std::u16string_view query) const;

    // The text content (surrounding white space removed) of the match at index, cut to width - 1
    // units without leaving half a surrogate pair; empty when there is no such match.
    std::u16string text(std::u16string_view query, int index = 0, std::size_t width = 1024) const;

private:
    struct Parsed;
    std::shared_ptr<Parsed> parsed_;
};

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

// An amount as the language in use writes it: two decimals after its decimal separator (text
// 252; a point where the language file has none).
std::u16string FormatAmount(double value, LanguageTable& language);

// A cost as the service gave it, written as the language writes amounts when it is a plain
// decimal number; any other text stays as it is.
std::u16string LanguageAmount(std::u16string_view text, LanguageTable& language);

} // namespace lumi
