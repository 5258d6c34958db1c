// Language texts come from a file anyone may edit: decoding a hexadecimal text and formatting a
// text whose placeholders do not match the arguments must never crash or read beyond them.
#include "core/language_table.h"
#include "platform/text_format.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::u16string text;
    for (std::size_t i = 0; i + 1 < size; i += 2) {
        text.push_back(static_cast<char16_t>(data[i] | data[i + 1] << 8));
    }
    const std::size_t width = size == 0 ? 1 : data[0] + 1;
    if (const auto decoded = lumi::DecodeHexText(text, width)) {
        if (decoded->size() != text.size() / 4 || decoded->size() >= width) {
            std::abort();
        }
    }
    (void)lumi::IsHexText(text);

    const std::u16string out =
        lumi::FormatText(text, {u"name", 32, u"other", 10, -1, 4294967295u}, 4095);
    if (out.size() > 4095) {
        std::abort();
    }
    (void)lumi::FormatText(text, {}, 16);
    return 0;
}
