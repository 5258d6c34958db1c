#pragma once

#include "platform/text.h"
#include "platform/text_format.h"

#include <initializer_list>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace lumi {

// Every user-visible text, looked up by number in the language file: the section of the chosen
// language, with "en" as the fall-back. The file is read anew on every lookup.
class LanguageTable {
public:
    Text<4096> value;          // raw value of the last lookup, decoded when hexadecimal
    Text<124> keyName;         // key of the last lookup
    Text<kPathWidth> filePath; // language file in use; empty until a language was loaded
    Text<kCodeWidth> section;  // code of the language in use
    Text<kCodeWidth> displayName;
    Text<4096> formattedText; // result of the last lookup

    // Lookups and loads are serialised: one caller at a time, process-wide.
    std::mutex mutex;
};

// The process-wide table.
LanguageTable& TheLanguageTable();

// True when the language was loaded; otherwise the table stays as it was. An empty code is "en".
bool LoadLanguage(LanguageTable& table, std::u16string_view path, std::u16string_view code);

// The text with that number, formatted with the arguments; empty when nothing is loaded.
// The arguments carry their types: a format that asks for other arguments than it is given
// formats what it can and never reads beyond them.
std::u16string GetLangStringArgs(LanguageTable& table, int number,
                                 std::initializer_list<FormatArg> args);

template <class... Args>
std::u16string GetLangString(LanguageTable& table, int number, const Args&... args) {
    return GetLangStringArgs(table, number, {FormatArg(args)...});
}

// As GetLangString; when the text is shorter than the buffer's width it is also copied into the
// buffer, otherwise the buffer is left alone.
template <class... Args>
std::u16string GetLangStringTo(LanguageTable& table, int number, BoundedText& buffer,
                               const Args&... args) {
    std::u16string text = GetLangStringArgs(table, number, {FormatArg(args)...});
    if (text.size() < buffer.width()) {
        buffer = text;
    }
    return text;
}

// True when the text is an encoded text: only the characters 0-9 and A-F (an empty text is one).
bool IsHexText(std::u16string_view text);

// Each group of four hexadecimal digits is one UTF-16 code unit, low byte first ("4100" is 'A');
// a last group of fewer than four digits is dropped. Nothing when n / 4 is not smaller than the
// output width.
std::optional<std::u16string> DecodeHexText(std::u16string_view input, std::size_t outputWidth);

// The language at position index of the file's sections (counting from 1; 0 is taken as 1).
// Copies its code into code when that is not empty and shorter than code's width (then the result
// is true) and its display name into name. Past the last section both buffers stay as they are.
bool EnumLanguages(LanguageTable& table, int index, BoundedText* code, BoundedText* name);

std::u16string GetLanguageCode(LanguageTable& table);
std::u16string GetLanguageName(LanguageTable& table);

} // namespace lumi
