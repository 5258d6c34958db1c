/*
 * Keeps one zero-filled block holding either 8-bit bytes with a recorded length or UTF-16 text
 * ended by a zero unit. Each setter clears it first, so the zeros that follow end the text.
 */
#include "service/exchange_buffer.h"

#include <algorithm>
#include <cstring>

namespace lumi {

ExchangeBuffer::ExchangeBuffer() : bytes_(new char[kSize]()) {}

void ExchangeBuffer::clear() {
    std::memset(bytes_.get(), 0, kSize);
    length_ = 0;
}

std::string_view ExchangeBuffer::text() const {
    return std::string_view(bytes_.get(), ::strnlen(bytes_.get(), kMaxText));
}

void ExchangeBuffer::setText(std::string_view bytes) {
    clear();
    length_ = std::min(bytes.size(), kMaxText);
    std::memcpy(bytes_.get(), bytes.data(), length_);
}

std::string_view ExchangeBuffer::bytes() const {
    return std::string_view(bytes_.get(), length_);
}

std::u16string ExchangeBuffer::wideText() const {
    std::u16string out;
    for (std::size_t i = 0; i + 1 < kWideCapacity; ++i) {
        char16_t unit;
        // memcpy reads a unit regardless of alignment; the loop stops one unit short of the end,
        // so the last unit always ends the text.
        std::memcpy(&unit, bytes_.get() + 2 * i, sizeof unit);
        if (unit == 0) {
            break;
        }
        out.push_back(unit);
    }
    return out;
}

void ExchangeBuffer::setWideText(std::u16string_view text) {
    clear();
    const std::size_t units = std::min(text.size(), kWideCapacity - 1);
    std::memcpy(bytes_.get(), text.data(), units * sizeof(char16_t));
}

ExchangeBuffer& TheExchangeBuffer() {
    static ExchangeBuffer buffer;
    return buffer;
}

} // namespace lumi
