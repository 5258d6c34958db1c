#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumi {

class ProfileDocument;

// One entry of the contact book: a destination number and an optional name.
struct Contact {
    std::u16string number;
    std::u16string name;
    bool operator==(const Contact&) const = default;
};

// The "CONTACT_BOOK" section of the settings file: faxN and nameN for N from 1 on, the book ending
// before the first faxN that is missing or empty; idN belongs to the service's sync.
inline constexpr std::u16string_view kContactBookSection = u"CONTACT_BOOK";
// Numbers and names are read into 260 units, so at most 259 characters are used.
inline constexpr std::size_t kContactFieldWidth = 260;

// The book as the settings file holds it; a missing name reads as empty, a missing file or a
// section without fax1 as an empty book.
std::vector<Contact> ReadContactBook(std::u16string_view configPath);

// Writes the book back as Apply does, in one atomic step: faxN and nameN of the old book (up to its
// first gap) are removed, then the contacts are written as fax1, name1, fax2, name2, ... (an empty
// name as an empty value). Entries behind the old book's gap and every idN stay as they are.
// What came of it: written, or why not in words for the user.
struct ContactBookWrite {
    bool written = false;
    std::string cause;
};
ContactBookWrite ApplyContactBook(std::u16string_view configPath,
                                  const std::vector<Contact>& contacts);

// What a sync leaves behind so that later changes can be told apart from the service's book: the
// key "synced" of the section holds the digest of the book as the sync wrote it.
inline constexpr std::u16string_view kSyncedBookKey = u"synced";
std::u16string ContactBookDigest(const std::vector<Contact>& contacts);
// The book that a section holds, read as ReadContactBook reads the file (one pass over the keys).
std::vector<Contact> ContactBookOf(const ProfileDocument& doc);
// True when contacts (the book as it is shown, applied or not) differ from what the last sync
// brought. A book that was never synced holds changes of its own as soon as it is not empty.
bool ContactBookChangedSinceSync(std::u16string_view configPath,
                                 const std::vector<Contact>& contacts);

// The numbers a Send hands over: each followed by one line feed, in the order given.
std::u16string ChosenNumbersText(const std::vector<std::u16string>& numbers);

// Single edits of a book, as the terminal offers them; index counts from 0. Each returns false
// (and leaves the book alone) for an empty number or an index outside the book. A name left out
// of an edit keeps the contact's name.
bool AddContact(std::vector<Contact>& book, std::u16string_view number, std::u16string_view name);
bool EditContact(std::vector<Contact>& book, std::size_t index, std::u16string_view number,
                 std::optional<std::u16string_view> name);
bool RemoveContact(std::vector<Contact>& book, std::size_t index);

} // namespace lumi
