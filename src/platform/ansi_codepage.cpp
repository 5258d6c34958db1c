/*
 * Converts between UTF-16 and the bytes of a character set, using the locale's codeset from
 * nl_langinfo when no set is named. UTF-8 goes straight through the unicode helpers, and any other
 * set opens an IconvHandle for each call. Decoding streams the input through a fixed 512-unit
 * buffer and turns each byte it cannot decode into U+FFFD. Encoding feeds iconv one character, or
 * one surrogate pair, at a time, so a failed character costs exactly one '?'.
 */
#include "platform/ansi_codepage.h"

#include "platform/iconv_handle.h"
#include "platform/unicode.h"

#include <cerrno>
#include <iconv.h>
#include <langinfo.h>

namespace lumi {

namespace {

// Only these two spellings take the UTF-8 shortcut; any other spelling goes through iconv.
bool IsUtf8(const std::string& charset) {
    return charset == "UTF-8" || charset == "utf-8";
}

std::string Resolve(const std::string& charset) {
    return charset.empty() ? AnsiCharset() : charset;
}

} // namespace

std::string AnsiCharset() {
    const char* set = nl_langinfo(CODESET);
    // A null or empty codeset falls back to the ASCII name, which iconv accepts.
    return (set && *set) ? set : "ANSI_X3.4-1968";
}

std::u16string AnsiToUtf16(std::string_view bytes, const std::string& charset) {
    const std::string from = Resolve(charset);
    if (IsUtf8(from)) {
        return Utf8ToUtf16(bytes);
    }
    IconvHandle cv("UTF-16LE", from.c_str());
    if (!cv.ok()) {
        // When iconv cannot open the conversion, the bytes are decoded as UTF-8 instead.
        return Utf8ToUtf16(bytes);
    }
    std::u16string out;
    out.reserve(bytes.size());
    char* in = const_cast<char*>(bytes.data());
    std::size_t inLeft = bytes.size();
    char16_t chunk[512];
    while (inLeft > 0) {
        char* outPtr = reinterpret_cast<char*>(chunk);
        std::size_t outLeft = sizeof chunk;
        const std::size_t r = iconv(cv.get(), &in, &inLeft, &outPtr, &outLeft);
        // Output converted before a stop is kept; E2BIG only means the 1024-byte chunk filled, and
        // the loop calls again with the remaining input.
        out.append(chunk, (sizeof chunk - outLeft) / sizeof(char16_t));
        if (r == static_cast<std::size_t>(-1) && errno != E2BIG) {
            // An invalid or cut sequence: one byte becomes the replacement character.
            out.push_back(0xFFFD);
            ++in;
            --inLeft;
            // Resets the converter's shift state so the byte after the skipped one starts from a
            // clean state.
            iconv(cv.get(), nullptr, nullptr, nullptr, nullptr);
        }
    }
    return out;
}

std::string Utf16ToAnsi(std::u16string_view text, const std::string& charset) {
    const std::string to = Resolve(charset);
    if (IsUtf8(to)) {
        return Utf16ToUtf8(text);
    }
    IconvHandle cv(to.c_str(), "UTF-16LE");
    std::string out;
    out.reserve(text.size());
    if (!cv.ok()) {
        for (char16_t c : text) {
            // Without a converter only ASCII survives; every other unit, each half of a surrogate
            // pair included, becomes '?'.
            out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
        }
        return out;
    }
    // Characters go one at a time (a pair at once), so an unrepresentable one becomes one '?'.
    for (std::size_t i = 0; i < text.size();) {
        std::size_t units = 1;
        // A high surrogate followed by a low one is one character: U+1F600, sent as D83D DE00,
        // takes units = 2. An unpaired surrogate goes alone as one unit.
        if (text[i] >= 0xD800 && text[i] <= 0xDBFF && i + 1 < text.size() &&
            text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            units = 2;
        }
        char16_t unit[2] = {text[i], units == 2 ? text[i + 1] : u'\0'};
        char* in = reinterpret_cast<char*>(unit);
        std::size_t inLeft = units * sizeof(char16_t);
        char buf[16];
        char* outPtr = buf;
        std::size_t outLeft = sizeof buf;
        if (iconv(cv.get(), &in, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1)) {
            out.push_back('?');
            // Resets the shift state after a refused character so the next one converts
            // independently.
            iconv(cv.get(), nullptr, nullptr, nullptr, nullptr);
        } else {
            out.append(buf, sizeof buf - outLeft);
        }
        i += units;
    }
    return out;
}

} // namespace lumi
