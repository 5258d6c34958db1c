/*
 * Looks up localised strings in a language file whose sections are named by language code, each
 * mapping string numbers to texts and holding its display name under "lang". LoadLanguage must
 * succeed before GetLangStringArgs returns anything; it records the file and section in the shared
 * LanguageTable, and lookups fall back to the "en" section when the chosen one has no text. Values
 * written only in uppercase hex digits are decoded at four digits for each UTF-16 unit. All access
 * goes through the table's mutex, and while it is held the table's lookup fields serve as scratch
 * buffers.
 */
#include "core/language_table.h"

#include "platform/file_io.h"
#include "platform/profile.h"
#include "platform/unicode.h"

namespace lumi {

namespace {

constexpr std::u16string_view kFallbackSection = u"en";
constexpr std::size_t kDisplayNameRead = 340; // "lang" is read with at most 339 characters
constexpr std::size_t kSectionListWidth = 1024;

// Text that is not all uppercase hex, or that decodes to width units or more, is returned as it
// was read.
std::u16string DecodeIfHex(std::u16string text, std::size_t width) {
    if (IsHexText(text)) {
        if (auto decoded = DecodeHexText(text, width)) {
            return *decoded;
        }
    }
    return text;
}

} // namespace

// One table for the whole process, created on first use.
LanguageTable& TheLanguageTable() {
    static LanguageTable table;
    return table;
}

bool IsHexText(std::u16string_view text) {
    for (char16_t c : text) {
        // Only digits and uppercase A to F count, so a value with any lowercase letter is never
        // decoded, though DecodeHexText itself accepts lowercase.
        if (!((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F'))) {
            return false;
        }
    }
    return true;
}

std::optional<std::u16string> DecodeHexText(std::u16string_view input, std::size_t outputWidth) {
    // Whole groups of four digits only; one to three trailing digits are dropped.
    const std::size_t units = input.size() / 4;
    if (units >= outputWidth) {
        return std::nullopt;
    }
    const auto nibble = [](char16_t c) -> unsigned {
        if (c >= u'0' && c <= u'9') {
            return c - u'0';
        }
        if (c >= u'A' && c <= u'F') {
            return c - u'A' + 10;
        }
        if (c >= u'a' && c <= u'f') {
            return c - u'a' + 10;
        }
        // Any other character counts as 0.
        return 0;
    };
    std::u16string out;
    out.reserve(units);
    for (std::size_t i = 0; i < units; ++i) {
        const auto g = input.substr(i * 4, 4);
        // The first two digits form the low byte and the next two the high byte; for example
        // "4100" gives 0x0041, the letter A.
        const unsigned low = nibble(g[0]) << 4 | nibble(g[1]);
        const unsigned high = nibble(g[2]) << 4 | nibble(g[3]);
        out.push_back(static_cast<char16_t>(high << 8 | low));
    }
    return out;
}

bool LoadLanguage(LanguageTable& table, std::u16string_view path, std::u16string_view code) {
    // An empty code selects the "en" section.
    const std::u16string chosen(code.empty() ? kFallbackSection : code);
    std::u16string name;
    if (!path.empty() && FileExists(Utf16ToUtf8(path))) {
        name = ProfileGetString(path, chosen, u"lang", u"", kDisplayNameRead);
        if (name.empty()) {
            name = ProfileGetString(path, kFallbackSection, u"lang", u"", kDisplayNameRead);
        }
    }
    // A missing file, or no "lang" in the chosen section or in "en", fails and leaves the table as
    // it was.
    if (name.empty()) {
        return false;
    }
    std::lock_guard lock(table.mutex);
    table.filePath = path;
    // The chosen code is kept even when only "en" had a "lang" name; string lookups then fall back
    // to "en" one by one.
    table.section = chosen;
    // A longer name than the field holds is cut after decoding, not left undecoded.
    table.displayName = DecodeIfHex(name, kDisplayNameRead);
    return true;
}

std::u16string GetLangStringArgs(LanguageTable& table, int number,
                                 std::initializer_list<FormatArg> args) {
    std::lock_guard lock(table.mutex);
    table.formattedText.clear();
    // Before a successful LoadLanguage every string is empty.
    if (table.filePath.empty()) {
        return {};
    }
    table.keyName = ToDecimal(number);
    table.value =
        ProfileGetString(table.filePath, table.section, table.keyName, u"", table.value.width());
    if (table.value.empty()) {
        table.value = ProfileGetString(table.filePath, kFallbackSection, table.keyName, u"",
                                       table.value.width());
    }
    table.value = DecodeIfHex(table.value.str(), table.value.width());
    // One unit of the output width is left free.
    table.formattedText =
        FormatText(table.value, std::span<const FormatArg>(args.begin(), args.size()),
                   table.formattedText.width() - 1);
    return table.formattedText.str();
}

bool EnumLanguages(LanguageTable& table, int index, BoundedText* code, BoundedText* name) {
    std::lock_guard lock(table.mutex);
    const auto sections = ProfileGetSectionNames(table.filePath, kSectionListWidth);
    // Both 0 and 1 select the first section; index n selects section n.
    const std::size_t position = index <= 1 ? 0 : static_cast<std::size_t>(index - 1);
    if (position >= sections.size() || sections[position].empty()) {
        return false;
    }
    const std::u16string& found = sections[position];
    bool copied = false;
    // A code too long for its field is not copied and makes the call return false, though the name
    // is still filled in.
    if (code && found.size() < code->width()) {
        *code = found;
        copied = true;
    }
    if (name) {
        const std::u16string raw = ProfileGetString(table.filePath, found, u"lang", u"",
                                                    std::min(kDisplayNameRead, name->width()));
        *name = DecodeIfHex(raw, name->width());
    }
    return copied;
}

std::u16string GetLanguageCode(LanguageTable& table) {
    std::lock_guard lock(table.mutex);
    return table.section.str();
}

std::u16string GetLanguageName(LanguageTable& table) {
    std::lock_guard lock(table.mutex);
    return table.displayName.str();
}

} // namespace lumi
