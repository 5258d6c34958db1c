// Clipboard texts and CSV files come from anywhere: reading numbers from a text, by whole lines and
// by any field with any delimiter, must never crash, hang or break the list's rules.
#include "core/mass_fax_numbers.h"
#include "platform/unicode.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void CheckList(const lumi::NumberList& list) {
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i].empty() || list[i].size() >= lumi::kNumberWidth) {
            std::abort();
        }
        for (std::size_t j = 0; j < i; ++j) {
            if (lumi::EqualsIgnoreAsciiCase(list[i], list[j])) {
                std::abort();
            }
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) {
        return 0;
    }
    const int field = data[0] % 8; // 0: whole lines
    const char16_t delimiter = static_cast<char16_t>(data[1]);
    std::u16string text;
    for (std::size_t i = 2; i + 1 < size; i += 2) {
        text.push_back(static_cast<char16_t>(data[i] | data[i + 1] << 8));
    }

    lumi::NumberList lines;
    lumi::AddNumbersFromText(lines, text, 0, delimiter);
    CheckList(lines);

    lumi::NumberList fields;
    lumi::AddNumbersFromText(fields, text, field, delimiter);
    CheckList(fields);
    lumi::AddNumbersFromCsv(fields, text, field == 0 ? 1 : field, delimiter);
    CheckList(fields);
    for (const std::u16string& f : lumi::CsvHeaderFields(text, delimiter)) {
        if (f.size() >= lumi::kNumberWidth) {
            std::abort();
        }
    }

    const std::string bytes(reinterpret_cast<const char*>(data), size);
    (void)lumi::LooksLikeUtf16(bytes);
    return 0;
}
