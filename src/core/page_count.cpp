/*
 * Reads the page count carried in a file name. PageCountFromFileName picks the text between the
 * last '_' and the last '.', and LeadingNumber parses it like atoi but clamps the result to the
 * 32-bit range.
 */
#include "core/page_count.h"

#include <algorithm>
#include <limits>

namespace lumi {

namespace {

bool IsBlank(char16_t c) {
    // Space and '\t' through '\r' (tab, line feed, vertical tab, form feed, carriage return) are
    // the blanks atoi skips in the C locale.
    return c == u' ' || (c >= u'\t' && c <= u'\r');
}

// atoi-like reading that saturates instead of overflowing.
std::int32_t LeadingNumber(std::u16string_view text) {
    std::size_t i = 0;
    while (i < text.size() && IsBlank(text[i])) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    // The cap of 2^31 lets "-2147483648" give the lowest value. Capping at every digit keeps value
    // * 10 far from 64-bit overflow. "99999999999" gives 2147483647, and "-99999999999" gives
    // -2147483648.
    constexpr std::int64_t kLimit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
    std::int64_t value = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        value = value * 10 + (text[i] - u'0');
        if (value > kLimit) {
            value = kLimit;
        }
    }
    if (negative) {
        return static_cast<std::int32_t>(-value);
    }
    return static_cast<std::int32_t>(std::min<std::int64_t>(value, kLimit - 1));
}

} // namespace

std::int32_t PageCountFromFileName(std::u16string_view name) {
    // For example, "job__page_numbers__4" gives 4 (no dot), "fax_res__5.tif" gives 5, "doc_3x.tif"
    // gives 3, and "a.b_c" gives 0.
    const auto underscore = name.rfind(u'_');
    if (underscore == std::u16string_view::npos) {
        return 0;
    }
    const auto dot = name.rfind(u'.');
    if (dot == std::u16string_view::npos) {
        return LeadingNumber(name.substr(underscore + 1));
    }
    if (dot < underscore) {
        return 0;
    }
    return LeadingNumber(name.substr(underscore + 1, dot - underscore - 1));
}

} // namespace lumi
