#include "capture/safe_title.h"

#include <cstdint>

namespace lumi::capture {

namespace {

constexpr std::string_view kMarker = "__ps__";
constexpr std::string_view kReplacement = "\xEF\xBF\xBD"; // U+FFFD

void AppendUtf8(std::string& out, std::uint32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | c >> 6));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | c >> 12));
        out.push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | c >> 18));
        out.push_back(static_cast<char>(0x80 | (c >> 12 & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// Decodes one UTF-8 character at text[i]; nothing (and one byte consumed) when it is malformed,
// overlong, a surrogate or beyond U+10FFFF.
bool DecodeOne(std::string_view text, std::size_t& i, std::uint32_t& c) {
    const auto byte = [&](std::size_t k) {
        return static_cast<unsigned char>(text[k]);
    };
    const unsigned char lead = byte(i);
    std::size_t length = 0;
    std::uint32_t minimum = 0;
    if (lead < 0x80) {
        c = lead;
        ++i;
        return true;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2, minimum = 0x80, c = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, minimum = 0x800, c = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, minimum = 0x10000, c = lead & 0x07;
    } else {
        ++i;
        return false;
    }
    if (i + length > text.size()) {
        ++i;
        return false;
    }
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) {
            ++i;
            return false;
        }
        c = c << 6 | (byte(i + k) & 0x3F);
    }
    if (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        ++i;
        return false;
    }
    i += length;
    return true;
}

bool IsControl(std::uint32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

// Cuts text to at most limit bytes without splitting a character.
void CutAtCharacter(std::string& text, std::size_t limit) {
    if (text.size() <= limit) {
        return;
    }
    std::size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
        --end;
    }
    text.resize(end);
}

void Trim(std::string& text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos) {
        text.clear();
        return;
    }
    text.erase(0, first);
    text.erase(text.find_last_not_of(' ') + 1);
}

} // namespace

std::string SafeJobTitle(std::string_view title) {
    std::string safe;
    safe.reserve(title.size());
    for (std::size_t i = 0; i < title.size();) {
        std::uint32_t c = 0;
        if (!DecodeOne(title, i, c)) {
            safe += kReplacement;
        } else if (c == '/') {
            safe.push_back('_');
        } else if (IsControl(c)) {
            safe.push_back(' ');
        } else {
            AppendUtf8(safe, c);
        }
    }
    // Each step below only shortens the text, so the loop ends; it repeats because one mend can
    // expose another (a cut can leave "__ps" at the end, a trim a leading '.').
    for (;;) {
        const std::string before = safe;
        CutAtCharacter(safe, kMaxTitleBytes);
        for (auto at = safe.find(kMarker); at != std::string::npos; at = safe.find(kMarker)) {
            safe.replace(at, kMarker.size(), "_ps_");
        }
        // "x__ps" followed by the marker would read as the title "x" and a stray "ps".
        if (safe.ends_with("__ps")) {
            safe.replace(safe.size() - 4, 4, "_ps");
        }
        Trim(safe);
        safe.erase(0, safe.find_first_not_of('.') == std::string::npos
                          ? safe.size()
                          : safe.find_first_not_of('.'));
        if (safe == before) {
            break;
        }
    }
    return safe.empty() ? std::string("Document") : safe;
}

} // namespace lumi::capture
