#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace lumi {

// The service client's one working buffer: 1 MiB, allocated once for the life of the process. It
// holds, one use at a time, an account or address-book request body (UTF-16 as the windows prepare
// it, UTF-8 while it is posted) and, after every exchange, the reply. The fax actions' bodies go
// out from texts of their own, so a large numbers file is never cut to it. A reply counts as text
// that ends at its first zero byte; the last byte always stays zero, so at most 1,048,575 bytes of
// text are kept.
class ExchangeBuffer {
public:
    static constexpr std::size_t kSize = 1u << 20;
    static constexpr std::size_t kMaxText = kSize - 1;
    // UTF-16 units a wide body may take, its terminating zero included.
    static constexpr std::size_t kWideCapacity = kSize / 2;

    ExchangeBuffer();
    ExchangeBuffer(const ExchangeBuffer&) = delete;
    ExchangeBuffer& operator=(const ExchangeBuffer&) = delete;

    char* data() { return bytes_.get(); }
    const char* data() const { return bytes_.get(); }

    // Zero bytes throughout.
    void clear();
    // The content as 8-bit text: up to the first zero byte.
    std::string_view text() const;
    // Replaces the content with bytes, cut to kMaxText; the rest of the buffer is zero.
    void setText(std::string_view bytes);
    // What the last setText put in, zero bytes included (a reply in UTF-16 has many); empty after
    // clear() and setWideText().
    std::string_view bytes() const;

    // The content as UTF-16 text (units in host order), up to the first zero unit.
    std::u16string wideText() const;
    // Replaces the content with a UTF-16 text cut to kWideCapacity - 1 units.
    void setWideText(std::u16string_view text);

private:
    std::unique_ptr<char[]> bytes_;
    std::size_t length_ = 0;
};

// The process-wide buffer.
ExchangeBuffer& TheExchangeBuffer();

} // namespace lumi
