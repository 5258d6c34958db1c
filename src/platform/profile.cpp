/*
 * Reads and edits INI-style profile files kept as a list of lines, so lines it does not touch,
 * comments and blank lines included, keep their text. Parse decodes the bytes by their byte-order
 * mark (UTF-16 LE or BE, UTF-8, else the ANSI code page), remembers the encoding and splits the
 * text at CR, LF or CRLF. Lookups take the first header whose name matches without regard to ASCII
 * case, whose body runs to the next header, and the first matching key in it. Edits rewrite, erase
 * or insert single lines. Writes go through UpdateFileLocked, which reads, edits and replaces the
 * file under its lock.
 */
#include "platform/profile.h"

#include "platform/ansi_codepage.h"
#include "platform/file_io.h"
#include "platform/text.h"
#include "platform/unicode.h"

#include <climits>
#include <deque>
#include <unordered_map>

namespace lumi {

namespace {

bool IsBlank(char16_t c) {
    return c == u' ' || c == u'\t';
}

std::u16string_view Trim(std::u16string_view s) {
    while (!s.empty() && IsBlank(s.front())) {
        s.remove_prefix(1);
    }
    while (!s.empty() && IsBlank(s.back())) {
        s.remove_suffix(1);
    }
    return s;
}

// The name of a section header line ("[name]"), or nothing for any other line.
std::optional<std::u16string_view> HeaderName(std::u16string_view line) {
    line = Trim(line);
    if (line.empty() || line.front() != u'[') {
        return std::nullopt;
    }
    line.remove_prefix(1);
    // The last ']' closes the name, so "[a]b]" names "a]b"; without any ']' the rest of the line
    // is the name.
    const auto close = line.rfind(u']');
    if (close != std::u16string_view::npos) {
        line = line.substr(0, close);
    }
    return Trim(line);
}

struct KeyLine {
    std::u16string_view key;
    std::u16string_view value;
};

KeyLine SplitKeyLine(std::u16string_view line) {
    line = Trim(line);
    const auto eq = line.find(u'=');
    if (eq == std::u16string_view::npos) {
        // A line without '=' counts as a key equal to the whole trimmed line, with an empty value.
        return {line, {}};
    }
    return {Trim(line.substr(0, eq)), Trim(line.substr(eq + 1))};
}

std::u16string Unquote(std::u16string_view value) {
    // Text from an embedded NUL onward is dropped; a value wrapped in one pair of matching double
    // or single quotes then loses that pair, while mismatched quotes stay.
    const auto nul = value.find(u'\0');
    if (nul != std::u16string_view::npos) {
        value = value.substr(0, nul);
    }
    if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') &&
        value.back() == value.front()) {
        value = value.substr(1, value.size() - 2);
    }
    return std::u16string(value);
}

std::u16string Decode(std::string_view bytes, ProfileEncoding& encoding) {
    const auto b = [&](std::size_t i) {
        return static_cast<unsigned char>(bytes[i]);
    };
    if (bytes.size() >= 2 && b(0) == 0xFF && b(1) == 0xFE) {
        encoding = ProfileEncoding::Utf16Le;
        std::u16string text;
        text.reserve(bytes.size() / 2);
        // A trailing odd byte does not make a character and is dropped.
        for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
            text.push_back(static_cast<char16_t>(b(i) | (b(i + 1) << 8)));
        }
        return text;
    }
    if (bytes.size() >= 2 && b(0) == 0xFE && b(1) == 0xFF) {
        // Big-endian files are read; they are written back little-endian.
        encoding = ProfileEncoding::Utf16Le;
        std::u16string text;
        text.reserve(bytes.size() / 2);
        for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
            text.push_back(static_cast<char16_t>((b(i) << 8) | b(i + 1)));
        }
        return text;
    }
    if (bytes.size() >= 3 && b(0) == 0xEF && b(1) == 0xBB && b(2) == 0xBF) {
        encoding = ProfileEncoding::Utf8;
        return Utf8ToUtf16(bytes.substr(3));
    }
    // Without a recognised mark the text is taken as the ANSI code page, and serialize writes it
    // back in that code page.
    encoding = ProfileEncoding::Ansi;
    return AnsiToUtf16(bytes);
}

std::string EncodeUtf16Le(std::u16string_view text) {
    std::string bytes;
    bytes.reserve(2 + text.size() * 2);
    bytes.push_back(static_cast<char>(0xFF));
    bytes.push_back(static_cast<char>(0xFE));
    for (char16_t c : text) {
        bytes.push_back(static_cast<char>(c & 0xFF));
        bytes.push_back(static_cast<char>(c >> 8));
    }
    return bytes;
}

std::string PathBytes(std::u16string_view path) {
    return Utf16ToUtf8(path);
}

} // namespace

std::optional<ProfileDocument> ProfileLoad(std::u16string_view path) {
    const auto bytes = ReadWholeFile(PathBytes(path));
    if (!bytes) {
        return std::nullopt;
    }
    return ProfileDocument::Parse(*bytes);
}

FileUpdateResult ProfileUpdate(std::u16string_view path,
                               const std::function<void(ProfileDocument&)>& edit) {
    // edit always yields a document, so the file is rewritten even when nothing changed; a missing
    // file starts as an empty document.
    return UpdateFileLocked(PathBytes(path), [&](const std::optional<std::string>& current) {
        ProfileDocument doc = current ? ProfileDocument::Parse(*current) : ProfileDocument();
        edit(doc);
        return std::optional<std::string>(doc.serialize());
    });
}

bool ProfileEdit(std::u16string_view path, const std::function<void(ProfileDocument&)>& edit) {
    return ProfileUpdate(path, edit).written;
}

ProfileDocument ProfileDocument::Parse(std::string_view bytes) {
    ProfileDocument doc;
    const std::u16string text = Decode(bytes, doc.encoding_);
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = start;
        // For example, "a\r\n\r\nb\n" gives the lines "a", "" and "b": CRLF counts as one break,
        // and a final break adds no empty line.
        while (end < text.size() && text[end] != u'\r' && text[end] != u'\n') {
            ++end;
        }
        doc.lines_.emplace_back(text, start, end - start);
        if (end < text.size() && text[end] == u'\r' && end + 1 < text.size() &&
            text[end + 1] == u'\n') {
            ++end;
        }
        start = end + 1;
    }
    return doc;
}

std::optional<std::size_t> ProfileDocument::findSection(std::u16string_view section) const {
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        const auto name = HeaderName(lines_[i]);
        // Duplicate sections are not merged: only the first header with the name is ever found.
        if (name && EqualsIgnoreAsciiCase(*name, Trim(section))) {
            return i;
        }
    }
    return std::nullopt;
}

std::size_t ProfileDocument::sectionEnd(std::size_t header) const {
    std::size_t i = header + 1;
    while (i < lines_.size() && !HeaderName(lines_[i])) {
        ++i;
    }
    return i;
}

std::optional<std::u16string> ProfileDocument::get(std::u16string_view section,
                                                   std::u16string_view key) const {
    const auto header = findSection(section);
    if (!header) {
        return std::nullopt;
    }
    const std::size_t end = sectionEnd(*header);
    for (std::size_t i = *header + 1; i < end; ++i) {
        const KeyLine kl = SplitKeyLine(lines_[i]);
        // Blank lines give an empty key and are skipped; the first matching key wins over later
        // duplicates.
        if (!kl.key.empty() && EqualsIgnoreAsciiCase(kl.key, Trim(key))) {
            return Unquote(kl.value);
        }
    }
    return std::nullopt;
}

std::vector<std::u16string> ProfileDocument::sectionNames() const {
    std::vector<std::u16string> names;
    for (const auto& line : lines_) {
        if (const auto name = HeaderName(line)) {
            names.emplace_back(*name);
        }
    }
    return names;
}

void ProfileDocument::set(std::u16string_view section, std::u16string_view key,
                          std::optional<std::u16string_view> value) {
    std::optional<std::u16string> clean;
    // CR, LF and NUL become spaces, so a value can neither split into several lines nor be cut
    // short when read back.
    if (value) {
        clean = std::u16string(*value);
        for (auto& c : *clean) {
            if (c == u'\r' || c == u'\n' || c == u'\0') {
                c = u' ';
            }
        }
    }
    const auto lineFor = [&](std::u16string_view name) {
        return std::u16string(name) + u"=" + *clean;
    };

    const auto header = findSection(section);
    if (!header) {
        // Removing a key from a missing section does nothing.
        if (!clean) {
            return;
        }
        // A new section goes at the end of the file, separated from the content above it by one
        // blank line.
        if (!lines_.empty() && !Trim(lines_.back()).empty()) {
            lines_.emplace_back();
        }
        lines_.push_back(u"[" + std::u16string(Trim(section)) + u"]");
        lines_.push_back(lineFor(Trim(key)));
        return;
    }
    const std::size_t end = sectionEnd(*header);
    std::size_t lastContent = *header;
    for (std::size_t i = *header + 1; i < end; ++i) {
        const KeyLine kl = SplitKeyLine(lines_[i]);
        if (!kl.key.empty() && EqualsIgnoreAsciiCase(kl.key, Trim(key))) {
            if (clean) {
                lines_[i] = lineFor(kl.key); // the key keeps its spelling
            } else {
                // Only the first line with the key is erased; later duplicates stay.
                lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(i));
            }
            return;
        }
        if (!Trim(lines_[i]).empty()) {
            lastContent = i;
        }
    }
    // Inserting after the last non-blank line keeps the blank lines that separate this section
    // from the next header.
    if (clean) {
        lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(lastContent + 1),
                      lineFor(Trim(key)));
    }
}

std::vector<std::pair<std::u16string, std::u16string>>
ProfileDocument::entries(std::u16string_view section) const {
    std::vector<std::pair<std::u16string, std::u16string>> found;
    const auto header = findSection(section);
    if (!header) {
        return found;
    }
    const std::size_t end = sectionEnd(*header);
    for (std::size_t i = *header + 1; i < end; ++i) {
        const KeyLine kl = SplitKeyLine(lines_[i]);
        if (!kl.key.empty()) {
            found.emplace_back(std::u16string(kl.key), Unquote(kl.value));
        }
    }
    return found;
}

// Applies several edits in one pass over the section instead of one search per key; an Edit
// without a value removes its key.
void ProfileDocument::setMany(std::u16string_view section, const std::vector<Edit>& edits) {
    std::size_t first = 0;
    auto header = findSection(section);
    if (!header) {
        // Removals from a missing section change nothing; the first value creates it.
        while (first < edits.size() && !edits[first].second) {
            ++first;
        }
        if (first == edits.size()) {
            return;
        }
        set(section, edits[first].first, edits[first].second);
        ++first;
        header = findSection(section);
    }
    const auto lower = [](std::u16string_view key) {
        std::u16string l(Trim(key));
        for (auto& c : l) {
            c = AsciiLower(c);
        }
        return l;
    };
    const auto cleaned = [](std::u16string value) {
        for (auto& c : value) {
            if (c == u'\r' || c == u'\n' || c == u'\0') {
                c = u' ';
            }
        }
        return value;
    };
    const std::size_t end = sectionEnd(*header);
    // The section's lines, then the appended ones; an erased line is empty.
    std::vector<std::optional<std::u16string>> body(
        lines_.begin() + static_cast<std::ptrdiff_t>(*header + 1),
        lines_.begin() + static_cast<std::ptrdiff_t>(end));
    const std::size_t original = body.size();
    // Lines of each key in order: set finds the first one still there.
    std::unordered_map<std::u16string, std::deque<std::size_t>> keys;
    for (std::size_t i = 0; i < body.size(); ++i) {
        const KeyLine kl = SplitKeyLine(*body[i]);
        if (!kl.key.empty()) {
            keys[lower(kl.key)].push_back(i);
        }
    }
    for (std::size_t e = first; e < edits.size(); ++e) {
        const auto& [key, value] = edits[e];
        // Keys are compared trimmed and in ASCII lower case, matching the case-insensitive search
        // of set.
        auto& at = keys[lower(key)];
        // A set rewrites the key's first remaining line and leaves it in place, so repeated sets
        // hit the same line; a removal empties that line and drops it from the queue, so the next
        // removal of the key takes its next duplicate.
        if (!at.empty()) {
            const std::size_t i = at.front();
            if (value) {
                body[i] = std::u16string(SplitKeyLine(*body[i]).key) + u"=" + cleaned(*value);
            } else {
                body[i].reset();
                at.pop_front();
            }
        } else if (value) {
            // The appended line is recorded, so a later edit of the same key in this call changes
            // it instead of appending again.
            at.push_back(body.size());
            body.emplace_back(std::u16string(Trim(key)) + u"=" + cleaned(*value));
        }
    }
    // Appended keys follow the last line with content, as set places them.
    std::size_t lastContent = 0; // one past it
    // This runs after the edits, so lines emptied by removals do not count as content.
    for (std::size_t i = 0; i < original; ++i) {
        if (body[i] && !Trim(*body[i]).empty()) {
            lastContent = i + 1;
        }
    }
    std::vector<std::u16string> rebuilt;
    rebuilt.reserve(body.size());
    const auto keep = [&](std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i) {
            if (body[i]) {
                rebuilt.push_back(std::move(*body[i]));
            }
        }
    };
    // For a body of "a=1" and "" plus a new "b=2", original is 2 and lastContent 1, so the rebuilt
    // body is "a=1", "b=2", "".
    keep(0, lastContent);
    keep(original, body.size());
    keep(lastContent, original);
    // The section's old body is replaced in place; the header and every other section keep their
    // positions.
    lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(*header + 1),
                 lines_.begin() + static_cast<std::ptrdiff_t>(end));
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(*header + 1),
                  std::make_move_iterator(rebuilt.begin()), std::make_move_iterator(rebuilt.end()));
}

void ProfileDocument::removeSection(std::u16string_view section) {
    const auto header = findSection(section);
    if (header) {
        lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(*header),
                     lines_.begin() + static_cast<std::ptrdiff_t>(sectionEnd(*header)));
    }
}

std::string ProfileDocument::serialize() const {
    std::u16string text;
    for (const auto& line : lines_) {
        text += line;
        // Every line, the last included, ends in CRLF whatever breaks the file had.
        text += u"\r\n";
    }
    switch (encoding_) {
    case ProfileEncoding::Utf16Le:
        return EncodeUtf16Le(text);
    case ProfileEncoding::Utf8:
        return "\xEF\xBB\xBF" + Utf16ToUtf8(text);
    case ProfileEncoding::Ansi:
        break;
    }
    return Utf16ToAnsi(text);
}

std::u16string ProfileGetString(std::u16string_view path, std::u16string_view section,
                                std::u16string_view key, std::u16string_view def,
                                std::size_t width) {
    std::optional<std::u16string> value;
    if (const auto doc = ProfileLoad(path)) {
        value = doc->get(section, key);
    }
    // The value found, or def when the file, section or key is missing, is passed to
    // BoundedText::Cut with width.
    return BoundedText::Cut(value ? std::u16string_view(*value) : def, width);
}

// Skips leading blanks, accepts one sign and a "0x"/"0X" prefix, and stops at the first non-digit:
// "  -0x1Fz" gives -31 and "abc" gives 0. The running value stops growing at INT_MAX + 1, so
// "-2147483648" and anything lower give INT_MIN, while positive overflow gives INT_MAX.
int ParseProfileInt(std::u16string_view text) {
    std::size_t i = 0;
    while (i < text.size() && IsBlank(text[i])) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) {
        negative = text[i] == u'-';
        ++i;
    }
    unsigned base = 10;
    if (i + 1 < text.size() && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X')) {
        base = 16;
        i += 2;
    }
    long long v = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i];
        int digit;
        if (c >= u'0' && c <= u'9') {
            digit = c - u'0';
        } else if (base == 16 && c >= u'a' && c <= u'f') {
            digit = c - u'a' + 10;
        } else if (base == 16 && c >= u'A' && c <= u'F') {
            digit = c - u'A' + 10;
        } else {
            break;
        }
        v = v * base + digit;
        if (v > static_cast<long long>(INT_MAX) + 1) {
            v = static_cast<long long>(INT_MAX) + 1;
        }
    }
    if (negative) {
        v = -v;
    }
    if (v > INT_MAX) {
        v = INT_MAX;
    }
    return static_cast<int>(v);
}

int ProfileGetInt(std::u16string_view path, std::u16string_view section, std::u16string_view key,
                  int def) {
    const auto doc = ProfileLoad(path);
    const auto value = doc ? doc->get(section, key) : std::nullopt;
    // An empty value falls back to def; any other text is parsed, so non-numeric text gives 0.
    if (!value || value->empty()) {
        return def;
    }
    return ParseProfileInt(*value);
}

std::vector<std::u16string> ProfileGetSectionNames(std::u16string_view path, std::size_t maxChars) {
    std::vector<std::u16string> names;
    const auto doc = ProfileLoad(path);
    // Fewer than two characters cannot hold a name together with the list's final terminator.
    if (!doc || maxChars < 2) {
        return names;
    }
    // Room for the names with their terminators, less the final terminator of the list.
    std::size_t room = maxChars - 1;
    // With maxChars 10 the room is 9: "ab" takes 3, leaving 6, so "cdefgh" (7) is cut to "cdefg",
    // which fills the rest with its terminator; later names are dropped.
    for (auto& name : doc->sectionNames()) {
        if (name.size() + 1 <= room) {
            room -= name.size() + 1;
            names.push_back(std::move(name));
            continue;
        }
        if (room > 1) {
            names.push_back(name.substr(0, room - 1));
        }
        break;
    }
    return names;
}

bool ProfileWriteString(std::u16string_view path, std::u16string_view section,
                        std::u16string_view key, std::optional<std::u16string_view> value) {
    // A value of nullopt removes the key; the result tells whether the file now holds the change.
    return ProfileEdit(path, [&](ProfileDocument& doc) { doc.set(section, key, value); });
}

bool ProfileRemoveSection(std::u16string_view path, std::u16string_view section) {
    return ProfileEdit(path, [&](ProfileDocument& doc) { doc.removeSection(section); });
}

} // namespace lumi
