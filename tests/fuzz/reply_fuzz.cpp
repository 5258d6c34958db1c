// The reader of service replies on arbitrary bytes: every path the client reads, at a few match
// indexes, plus the number readings of what it finds.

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
    };
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    for (const auto query : kQueries) {
        for (int index : {0, 1, 3}) {
            lumi::BoundedText out(index == 3 ? 10 : 1024);
            const int matches = lumi::ReadResultValueFromBytes(bytes, query, out, index);
            if (matches <= index && !out.empty()) {
                __builtin_trap(); // a value without a match
            }
            lumi::ReplyInteger(out);
            lumi::FormatAmount(lumi::ReplyAmount(out));
        }
    }
    return 0;
}
