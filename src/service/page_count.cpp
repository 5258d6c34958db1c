/*
 * Reads the page count from a document name's last underscore-separated field, taking its leading
 * digits up to the first other character.
 */
#include "service/page_count.h"

#include <string>

namespace lumi {

std::int32_t PageCountFromFileName(std::u16string_view name) {
    const auto underscore = name.rfind(u'_');
    if (name.empty() || underscore == std::u16string_view::npos) {
        return 0;
    }
    const auto dot = name.rfind(u'.');
    if (dot != std::u16string_view::npos && dot < underscore) {
        return 0;
    }
    const auto end = dot == std::u16string_view::npos ? name.size() : dot;
    const std::u16string digits(name.substr(underscore + 1, end - underscore - 1));
    std::int32_t value = 0;
    for (char16_t c : digits) {
        if (c < u'0' || c > u'9') {
            break;
        }
        // Once value passes 100000000 it stops growing, so it never overflows; "doc_12.pdf" gives
        // 12 and "doc_3a.pdf" gives 3.
        value = value > 100000000 ? value : value * 10 + (c - u'0');
    }
    return value;
}

} // namespace lumi
