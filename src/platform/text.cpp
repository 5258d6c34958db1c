#include "platform/text.h"

namespace lumi {

void BoundedText::assign(std::u16string_view text) {
    std::u16string next = Cut(text, width_);
    WipeText(value_); // the old value may be a password
    value_.swap(next);
}

std::u16string BoundedText::Cut(std::u16string_view text, std::size_t width) {
    const std::size_t room = width == 0 ? 0 : width - 1;
    if (text.size() <= room) {
        return std::u16string(text);
    }
    std::size_t n = room;
    if (n > 0 && text[n - 1] >= 0xD800 && text[n - 1] <= 0xDBFF) {
        --n; // the low half of the pair did not fit
    }
    return std::u16string(text.substr(0, n));
}

} // namespace lumi
