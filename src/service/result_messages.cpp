/*
 * Maps service result codes, transport errors and recipient status codes to the text the user
 * sees, mostly through numbered strings in the LanguageTable.
 */
#include "service/result_messages.h"

#include "platform/unicode.h"

#include <utility>

namespace lumi {

// Ranges of codes map by offset, so 103 gives 80 + 2 = 82, 112 gives 86 + 2 = 88 and 403 gives 75
// + 2 = 77. Codes 0, 105, 106 and 109 give 0 because ResultMessage answers those without a
// language string.
int ResultMessageString(int code) {
    if (code == kUnreadableReply) {
        return 140;
    }
    if (code >= 101 && code <= 104) {
        return 80 + (code - 101);
    }
    if (code == 107) {
        return 84;
    }
    if (code == 108) {
        return 85;
    }
    if (code >= 110 && code <= 116) {
        return 86 + (code - 110);
    }
    if (code == 200 || code == 201) {
        return 93 + (code - 200);
    }
    if (code >= 401 && code <= 405) {
        return 75 + (code - 401);
    }
    if (code == 0 || code == 105 || code == 106 || code == 109) {
        return 0;
    }
    return 95;
}

std::u16string ResultMessage(LanguageTable& table, int code) {
    if (code == 0) {
        return u"OK";
    }
    // These codes are shown as the bare number, so ResultMessageString is never asked about them
    // here.
    if (code == 105 || code == 106 || code == 109) {
        return ToDecimal(code);
    }
    return GetLangString(table, ResultMessageString(code));
}

std::u16string NetworkFailureText(LanguageTable& table, TransportError error) {
    int cause = 0;
    // Four causes share string 130, with the cause's own string put into it; the other failures
    // each have a whole string of their own, and None and Cancelled give empty text.
    switch (error) {
    case TransportError::None:
    case TransportError::Cancelled:
        return {};
    case TransportError::NameNotResolved:
        cause = 131;
        break;
    case TransportError::CannotConnect:
        cause = 132;
        break;
    case TransportError::ConnectTimedOut:
        cause = 133;
        break;
    case TransportError::NetworkUnreachable:
        cause = 139;
        break;
    case TransportError::Untrusted:
        return GetLangString(table, 134);
    case TransportError::Interrupted:
        return GetLangString(table, 135);
    case TransportError::NoAnswer:
        return GetLangString(table, 137);
    case TransportError::Failed:
        return GetLangString(table, 138);
    }
    return GetLangString(table, 130, GetLangString(table, cause));
}

std::u16string RetryCountdownText(LanguageTable& table, int seconds) {
    return GetLangString(table, 136, seconds);
}

std::u16string FaxStatusText(LanguageTable& table, std::u16string_view status) {
    // Matching is exact and linear. The empty status has its own string, and any code not listed
    // falls back to string 51.
    static constexpr std::pair<std::u16string_view, int> kStatusStrings[] = {
        {u"OK", 35}, {u"", 37},   {u"FA", 36}, {u"NF", 38}, {u"IT", 39},  {u"CF", 40},
        {u"BU", 41}, {u"CR", 42}, {u"CE", 43}, {u"NA", 44}, {u"IN", 45},  {u"SB", 46},
        {u"BA", 47}, {u"LP", 48}, {u"CS", 49}, {u"RF", 50}, {u"OP", 120},
    };
    for (const auto& [code, number] : kStatusStrings) {
        if (code == status) {
            return GetLangString(table, number);
        }
    }
    return GetLangString(table, 51);
}

} // namespace lumi
