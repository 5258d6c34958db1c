// Any bytes as a settings or language file: reading, editing and writing back must never crash,
// and what was written must read back.
#include "platform/profile.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    auto doc = lumi::ProfileDocument::Parse(bytes);
    const auto names = doc.sectionNames();
    for (const auto& name : names) {
        (void)doc.get(name, u"lang");
    }
    (void)doc.get(u"OPTIONS", u"TIMEOUT");

    // A value made of the input itself, with line breaks and NULs, must come back as one line.
    std::u16string value;
    for (std::size_t i = 0; i + 1 < size && value.size() < 64; i += 2) {
        value.push_back(static_cast<char16_t>(data[i] | data[i + 1] << 8));
    }
    doc.set(u"OPTIONS", u"TIMEOUT", value);
    doc.set(u"CONTACT_BOOK", u"fax1", std::nullopt);
    const auto reread = lumi::ProfileDocument::Parse(doc.serialize());
    const auto got = reread.get(u"OPTIONS", u"TIMEOUT");
    if (!got || got->find(u'\n') != std::u16string::npos ||
        got->find(u'\r') != std::u16string::npos) {
        std::abort();
    }
    (void)lumi::ParseProfileInt(value);
    return 0;
}
