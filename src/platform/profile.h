#pragma once

#include "platform/locked_update.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumi {

// INI ("private profile") files with the rules programs of this kind have always relied on:
// section and key names compare without regard to (ASCII) case; the first matching section and
// key win; a value is the text after '=' with blanks around it removed and one pair of matching
// quotes stripped; a missing key gives the caller's default; writing replaces the key's line or
// adds it to its section (adding section and file as needed); writing no value removes the key.
//
// Files: UTF-16LE with the mark FF FE (an odd last byte is ignored), UTF-8 with its mark, or
// without a mark in the ANSI character set. A file is written back in the form it was read in;
// a new file is created as UTF-16LE with the mark and mode 0600. Every write is atomic.

enum class ProfileEncoding { Utf16Le, Utf8, Ansi };

// One profile file in memory, kept line by line so that a rewrite changes only what was asked.
class ProfileDocument {
public:
    ProfileDocument() = default;
    static ProfileDocument Parse(std::string_view bytes);

    // The value of key in section, or nothing when either is missing. A value stops at its first
    // NUL character.
    std::optional<std::u16string> get(std::u16string_view section, std::u16string_view key) const;
    // Section names in file order.
    std::vector<std::u16string> sectionNames() const;

    // Sets key to value, or removes the key when value is empty (std::nullopt). Line breaks and
    // NUL characters in a value become spaces: a value can never add lines of its own.
    void set(std::u16string_view section, std::u16string_view key,
             std::optional<std::u16string_view> value);
    void removeSection(std::u16string_view section);

    // The keys of section with their values as get gives them, in file order; empty when the
    // section is missing.
    std::vector<std::pair<std::u16string, std::u16string>>
    entries(std::u16string_view section) const;
    // The same as set for each edit in turn, in one pass over the section, so that a section of
    // thousands of keys is rewritten in linear time. Blank lines inside the section may end up on
    // the other side of keys appended after them.
    using Edit = std::pair<std::u16string, std::optional<std::u16string>>;
    void setMany(std::u16string_view section, const std::vector<Edit>& edits);

    std::string serialize() const;
    ProfileEncoding encoding() const { return encoding_; }

private:
    std::optional<std::size_t> findSection(std::u16string_view section) const;
    std::size_t sectionEnd(std::size_t header) const;

    std::vector<std::u16string> lines_;
    ProfileEncoding encoding_ = ProfileEncoding::Utf16Le;
};

// File functions. Paths are UTF-16 texts as the records hold them.

// The value, cut to width - 1 code units; def (cut likewise) when the file, section or key is
// missing.
std::u16string ProfileGetString(std::u16string_view path, std::u16string_view section,
                                std::u16string_view key, std::u16string_view def,
                                std::size_t width);
// The leading integer of the value (decimal, or hexadecimal after "0x"; a sign is allowed; an
// out-of-range number saturates); def when the key is missing or its value is empty; 0 when the
// value does not start with a number.
int ProfileGetInt(std::u16string_view path, std::u16string_view section, std::u16string_view key,
                  int def);
// Section names, at most maxChars characters of names with their separators as a list of
// zero-terminated names followed by one more zero would take; a name that does not fit whole is
// cut.
std::vector<std::u16string> ProfileGetSectionNames(std::u16string_view path, std::size_t maxChars);

// True when the file was written.
bool ProfileWriteString(std::u16string_view path, std::u16string_view section,
                        std::u16string_view key, std::optional<std::u16string_view> value);
bool ProfileRemoveSection(std::u16string_view path, std::u16string_view section);

// The whole file, or nothing when it cannot be read.
std::optional<ProfileDocument> ProfileLoad(std::u16string_view path);
// Reads the file (an empty document when there is none), lets edit change it and writes it back
// in one atomic step, holding the file's lock from the read to the write (UpdateFileLocked): a
// symbolic link stays in place and its target is written. The file is untouched, and the result
// says why, when it could not be read or written.
FileUpdateResult ProfileUpdate(std::u16string_view path,
                               const std::function<void(ProfileDocument&)>& edit);
// ProfileUpdate without the cause: true when the file was written.
bool ProfileEdit(std::u16string_view path, const std::function<void(ProfileDocument&)>& edit);

// The leading integer of a profile value, with the rules of ProfileGetInt.
int ParseProfileInt(std::u16string_view text);

} // namespace lumi
