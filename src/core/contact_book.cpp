/*
 * Keeps the contact book in the CONTACT_BOOK section of the settings file as numbered faxN and
 * nameN pairs, and edits it in memory. Reading stops at the first faxN that is empty or missing,
 * so the book is the pairs from 1 up to that gap. Every field is cut to kContactFieldWidth on the
 * way in and on the way out. A sync is recognised by comparing the stored "synced" digest with
 * ContactBookDigest of the book being shown, and ApplyContactBook rewrites the pairs through one
 * ProfileUpdate; the Add, Edit and Remove helpers change only the vector.
 */
#include "core/contact_book.h"

#include "platform/profile.h"
#include "platform/text.h"
#include "platform/unicode.h"

#include <cstdint>
#include <unordered_map>

namespace lumi {

namespace {

// Builds a numbered key, for example prefix "fax" and n 3 give "fax3".
std::u16string Key(std::u16string_view prefix, int n) {
    return std::u16string(prefix) + ToDecimal(n);
}

std::u16string Cut(std::u16string_view text) {
    return BoundedText::Cut(text, kContactFieldWidth);
}

// A missing key reads as empty, which is what ends the reading loops.
std::u16string Value(const ProfileDocument& doc, const std::u16string& key) {
    return Cut(doc.get(kContactBookSection, key).value_or(u""));
}

} // namespace

std::vector<Contact> ReadContactBook(std::u16string_view configPath) {
    std::vector<Contact> book;
    const auto doc = ProfileLoad(configPath);
    if (!doc) {
        return book;
    }
    // Counting from 1 with no upper bound: the first empty or missing faxN ends the book, so fax1,
    // fax2 and fax4 give a book of two.
    for (int n = 1;; ++n) {
        std::u16string number = Value(*doc, Key(u"fax", n));
        if (number.empty()) {
            break;
        }
        // A missing nameN gives an empty name rather than ending the book.
        book.push_back(Contact{std::move(number), Value(*doc, Key(u"name", n))});
    }
    return book;
}

std::u16string ContactBookDigest(const std::vector<Contact>& contacts) {
    // FNV-1a over every number and name with a terminator each, so that moving a character from
    // one field to the next changes the digest.
    std::uint64_t hash = 14695981039346656037ull;
    const auto add = [&hash](std::u16string_view text) {
        for (const char16_t c : text) {
            hash = (hash ^ c) * 1099511628211ull;
        }
        // The 0xFFFF unit after each field separates the fields, so "12" plus "3" and "1" plus
        // "23" hash differently.
        hash = (hash ^ 0xFFFFu) * 1099511628211ull;
    };
    for (const Contact& c : contacts) {
        add(c.number);
        add(c.name);
    }
    static constexpr char16_t kHex[] = u"0123456789abcdef";
    std::u16string digest(16, u'0');
    // Fills from the right, lowest nibble first, so the most significant nibble of the hash ends
    // at index 0 and the digest is always 16 lowercase hex digits.
    for (int i = 15; i >= 0; --i, hash >>= 4) {
        digest[static_cast<std::size_t>(i)] = kHex[hash & 0xFu];
    }
    return digest;
}

std::vector<Contact> ContactBookOf(const ProfileDocument& doc) {
    std::unordered_map<std::u16string, std::u16string> values;
    // Keys are lowered so that "FAX1" and "fax1" are found alike; if both exist, try_emplace keeps
    // whichever came first.
    for (auto& [key, value] : doc.entries(kContactBookSection)) {
        std::u16string lower(key);
        for (auto& c : lower) {
            c = AsciiLower(c);
        }
        values.try_emplace(std::move(lower), std::move(value));
    }
    const auto value = [&values](const std::u16string& key) {
        const auto it = values.find(key);
        return it == values.end() ? std::u16string() : Cut(it->second);
    };
    std::vector<Contact> book;
    for (int n = 1;; ++n) {
        std::u16string number = value(Key(u"fax", n));
        if (number.empty()) {
            break;
        }
        book.push_back(Contact{std::move(number), value(Key(u"name", n))});
    }
    return book;
}

bool ContactBookChangedSinceSync(std::u16string_view configPath,
                                 const std::vector<Contact>& contacts) {
    const auto doc = ProfileLoad(configPath);
    const std::optional<std::u16string> synced =
        doc ? doc->get(kContactBookSection, kSyncedBookKey) : std::nullopt;
    // With no file, no "synced" key or an empty one, only a non-empty book counts as changed.
    if (!synced || synced->empty()) {
        return !contacts.empty();
    }
    return *synced != ContactBookDigest(contacts);
}

ContactBookWrite ApplyContactBook(std::u16string_view configPath,
                                  const std::vector<Contact>& contacts) {
    const FileUpdateResult update = ProfileUpdate(configPath, [&](ProfileDocument& doc) {
        std::vector<ProfileDocument::Edit> edits;
        // Removes the old pairs up to the old book's first gap only; pairs behind that gap and idN
        // keys are left untouched.
        for (int n = 1; !Value(doc, Key(u"fax", n)).empty(); ++n) {
            edits.emplace_back(Key(u"fax", n), std::nullopt);
            edits.emplace_back(Key(u"name", n), std::nullopt);
        }
        // The new pairs are listed after the removals: with an old book of five and a new one of
        // three, fax1 to fax5 are removed and fax1 to fax3 written again, so fax4 and fax5 are
        // gone.
        int n = 0;
        for (const Contact& c : contacts) {
            ++n;
            edits.emplace_back(Key(u"fax", n), Cut(c.number));
            // An empty name stays as a key with an empty value.
            edits.emplace_back(Key(u"name", n), Cut(c.name));
        }
        // All removals and writes go to setMany in one call, inside the single ProfileUpdate.
        doc.setMany(kContactBookSection, edits);
    });
    // The result is passed on as written plus a cause for the user.
    return ContactBookWrite{update.written, update.cause};
}

// Each number is cut to the field width and followed by a line feed, the last one too; no numbers
// give an empty text.
std::u16string ChosenNumbersText(const std::vector<std::u16string>& numbers) {
    std::u16string text;
    for (const std::u16string& number : numbers) {
        text += Cut(number);
        text += u'\n';
    }
    return text;
}

// An empty number is refused, since it would end the book when read back; an empty name is
// accepted.
bool AddContact(std::vector<Contact>& book, std::u16string_view number, std::u16string_view name) {
    if (number.empty()) {
        return false;
    }
    book.push_back(Contact{Cut(number), Cut(name)});
    return true;
}

bool EditContact(std::vector<Contact>& book, std::size_t index, std::u16string_view number,
                 std::optional<std::u16string_view> name) {
    // The book is left unchanged when either check fails.
    if (number.empty() || index >= book.size()) {
        return false;
    }
    book[index].number = Cut(number);
    // An absent name keeps the current one; a present but empty name clears it.
    if (name) {
        book[index].name = Cut(*name);
    }
    return true;
}

bool RemoveContact(std::vector<Contact>& book, std::size_t index) {
    if (index >= book.size()) {
        return false;
    }
    // The contacts after index move down by one, so indexes held by the caller shift.
    book.erase(book.begin() + static_cast<std::ptrdiff_t>(index));
    return true;
}

} // namespace lumi
