#include "service/reply_encoding.h"

#include "platform/iconv_handle.h"

#include <cerrno>
#include <iconv.h>

namespace lumi {

namespace {

bool StartsWith(std::string_view bytes, std::string_view prefix) {
    return bytes.substr(0, prefix.size()) == prefix;
}

char AsciiUpper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// XML's EncName: a letter, then letters, digits, '.', '_' and '-'. Anything else (iconv's "//"
// suffixes among them) is not an encoding name.
bool IsEncodingName(std::string_view name) {
    if (name.empty() || name.size() > 64) {
        return false;
    }
    const auto letter = [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    };
    if (!letter(name[0])) {
        return false;
    }
    for (char c : name) {
        if (!letter(c) && !(c >= '0' && c <= '9') && c != '.' && c != '_' && c != '-') {
            return false;
        }
    }
    return true;
}

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The encoding named by the XML declaration at the start of an ASCII-compatible reply: "UTF-8"
// when there is no declaration or it names none; nothing when the declaration is malformed.
std::optional<std::string> DeclaredEncoding(std::string_view bytes) {
    if (!StartsWith(bytes, "<?xml") || bytes.size() < 6 || !IsSpace(bytes[5])) {
        return std::string("UTF-8");
    }
    const std::size_t end = bytes.find("?>");
    if (end == std::string_view::npos) {
        return std::nullopt;
    }
    const std::string_view declaration = bytes.substr(0, end);
    std::size_t at = declaration.find("encoding");
    if (at == std::string_view::npos) {
        return std::string("UTF-8");
    }
    at += 8;
    while (at < declaration.size() && IsSpace(declaration[at])) {
        ++at;
    }
    if (at >= declaration.size() || declaration[at] != '=') {
        return std::nullopt;
    }
    ++at;
    while (at < declaration.size() && IsSpace(declaration[at])) {
        ++at;
    }
    if (at >= declaration.size() || (declaration[at] != '"' && declaration[at] != '\'')) {
        return std::nullopt;
    }
    const char quote = declaration[at++];
    const std::size_t close = declaration.find(quote, at);
    if (close == std::string_view::npos) {
        return std::nullopt;
    }
    const std::string_view name = declaration.substr(at, close - at);
    if (!IsEncodingName(name)) {
        return std::nullopt;
    }
    std::string upper;
    for (char c : name) {
        upper.push_back(AsciiUpper(c));
    }
    // These cannot stand in a declaration that reads as ASCII.
    if (StartsWith(upper, "UTF-16") || StartsWith(upper, "UTF-32") || StartsWith(upper, "UCS-") ||
        StartsWith(upper, "UCS2") || StartsWith(upper, "UCS4") || upper == "UNICODE") {
        return std::nullopt;
    }
    return std::string(name);
}

// Strict conversion: any byte that is not valid in the encoding fails it.
std::optional<std::string> Convert(std::string_view bytes, const std::string& from) {
    IconvHandle cv("UTF-8", from.c_str());
    if (!cv.ok()) {
        return std::nullopt;
    }
    std::string out;
    out.resize(bytes.size() * 2 + 16);
    char* in = const_cast<char*>(bytes.data());
    std::size_t inLeft = bytes.size();
    std::size_t written = 0;
    while (inLeft > 0) {
        char* outPtr = out.data() + written;
        std::size_t outLeft = out.size() - written;
        const std::size_t r = iconv(cv.get(), &in, &inLeft, &outPtr, &outLeft);
        written = out.size() - outLeft;
        if (r != static_cast<std::size_t>(-1)) {
            continue;
        }
        if (errno != E2BIG) {
            return std::nullopt; // EILSEQ: not valid; EINVAL: a character cut at the end
        }
        out.resize(out.size() * 2);
    }
    // A stateful encoding may still owe its closing shift.
    for (;;) {
        char* outPtr = out.data() + written;
        std::size_t outLeft = out.size() - written;
        const std::size_t r = iconv(cv.get(), nullptr, nullptr, &outPtr, &outLeft);
        written = out.size() - outLeft;
        if (r != static_cast<std::size_t>(-1)) {
            break;
        }
        if (errno != E2BIG) {
            return std::nullopt;
        }
        out.resize(out.size() * 2);
    }
    out.resize(written);
    return out;
}

} // namespace

std::optional<std::string> DecodeReplyText(std::string_view bytes) {
    std::optional<std::string> text;
    if (StartsWith(bytes, "\xEF\xBB\xBF")) {
        text = Convert(bytes.substr(3), "UTF-8");
    } else if (StartsWith(bytes, std::string_view("\xFF\xFE\0\0", 4))) {
        text = Convert(bytes.substr(4), "UTF-32LE");
    } else if (StartsWith(bytes, std::string_view("\0\0\xFE\xFF", 4))) {
        text = Convert(bytes.substr(4), "UTF-32BE");
    } else if (StartsWith(bytes, "\xFF\xFE")) {
        text = Convert(bytes.substr(2), "UTF-16LE");
    } else if (StartsWith(bytes, "\xFE\xFF")) {
        text = Convert(bytes.substr(2), "UTF-16BE");
    } else if (StartsWith(bytes, std::string_view("<\0?\0", 4))) {
        text = Convert(bytes, "UTF-16LE"); // a declaration without a byte-order mark
    } else if (StartsWith(bytes, std::string_view("\0<\0?", 4))) {
        text = Convert(bytes, "UTF-16BE");
    } else if (const auto encoding = DeclaredEncoding(bytes)) {
        text = Convert(bytes, *encoding);
    }
    if (!text || text->find('\0') != std::string::npos) {
        return std::nullopt;
    }
    return text;
}

} // namespace lumi
