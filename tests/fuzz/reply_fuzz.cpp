// The reader of service replies on arbitrary bytes: one parse (with the decoding of whatever
// encoding the bytes name), then every path the client reads at a few match indexes and widths,
// plus the number readings of what it finds.

#include "service/result_reader.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static constexpr std::u16string_view kQueries[] = {
        u"API_RESULT/ERROR",
        u"API_RESULT/AUTHENTICATION/RESULT",
        u"API_RESULT/TRANSFER/FAX_ID",
        u"API_RESULT/GET_FAX_STATUS/FAX/STATUS",
        u"API_RESULT/GET_FAX_STATUS/FAX/COST",
        u"API_RESULT/GET_ADDRESS_BOOK/CONTACT/NAME",
        u"API_RESULT",
        u"A/B/C/D/E/F/G/H",
        u"",
        u"//",
    };
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const lumi::ReplyDocument reply = lumi::ReplyDocument::FromBytes(bytes);
    if (!reply.readable() && reply.count(u"API_RESULT") != 0) {
        __builtin_trap(); // an unreadable reply with an API_RESULT document element
    }
    for (const auto query : kQueries) {
        const int matches = reply.count(query);
        for (int index : {0, 1, 3}) {
            const std::size_t width = index == 3 ? 10 : 1024;
            const std::u16string text = reply.text(query, index, width);
            if ((matches <= index && !text.empty()) || text.size() >= width) {
                __builtin_trap(); // a value without a match, or wider than its field
            }
            if (!text.empty() && text.back() >= 0xD800 && text.back() <= 0xDBFF) {
                __builtin_trap(); // half a surrogate pair
            }
            lumi::BoundedText out(width);
            if (lumi::ReadResultValueFromBytes(bytes, query, out, index) !=
                    (index < matches && !query.empty() ? matches : 0) ||
                (!query.empty() && out.str() != text)) {
                __builtin_trap(); // the one-value reading disagrees with the document
            }
            lumi::ReplyInteger(text);
            lumi::FormatAmount(lumi::ReplyAmount(text));
        }
    }
    return 0;
}
