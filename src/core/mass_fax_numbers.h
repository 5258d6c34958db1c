#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumi {

// The destination numbers of a mass fax, in the order they were added. Numbers are plain texts:
// nothing is trimmed or checked. Two numbers are the same when their texts are equal without regard
// to the case of ASCII letters, and a list never holds the same number twice.
using NumberList = std::vector<std::u16string>;

// Fields and numbers are held in 260 units; longer ones are cut to 259 characters.
inline constexpr std::size_t kNumberWidth = 260;
// The numbers file holds at most this many bytes.
inline constexpr std::size_t kNumbersFileLimit = 1048575;
// The delimiter of a CSV text when none is given.
inline constexpr char16_t kDefaultCsvDelimiter = u',';

bool ListHolds(const NumberList& list, std::u16string_view number);

// True when number holds nothing a fax number cannot have: digits, spaces, '-', '.', '(' and ')',
// and one '+' before the first digit. Nothing else is judged (not the length, nor whether any
// digit is there): the service has the last word on what it can dial.
bool IsDialableNumber(std::u16string_view number);

// The positions (from 0) of the numbers of list that are not dialable, in list order.
std::vector<std::size_t> UndialableNumbers(const NumberList& list);

// Appends number unless it is empty or the list holds it already; true when it was appended.
bool AddNumber(NumberList& list, std::u16string_view number);

// Field `field` (counted from 1) of a CSV line: a double quote switches quoting and is dropped, the
// delimiter outside quotes ends a field. A line with fewer fields gives the empty text.
std::u16string CsvField(std::u16string_view line, int field, char16_t delimiter);

// Adds the numbers of a text, one per line (CR LF, LF and CR all end a line; exactly one of them is
// passed over, so CR LF leaves an empty line behind that is skipped like every empty one). With
// field 0 the whole line is the number, otherwise its CSV field of that number; the number is cut
// to its room only then, so that a long line keeps the whole of a late field. Returns how many
// numbers were appended.
std::size_t AddNumbersFromText(NumberList& list, std::u16string_view text, int field,
                               char16_t delimiter);

// The fields of a CSV text's first line, in order: empty fields between delimiters count, a
// delimiter at the very end of the line adds none. An empty first line has no fields.
std::vector<std::u16string> CsvHeaderFields(std::u16string_view text, char16_t delimiter);

// The delimiter a stored delimiter text stands for: its first character, a comma when empty.
char16_t CsvDelimiterOf(std::u16string_view stored);

// Adds the numbers of a CSV text: the header (everything up to the first line feed) is skipped,
// and a text without a line feed adds nothing. Returns how many numbers were appended.
std::size_t AddNumbersFromCsv(NumberList& list, std::u16string_view text, int field,
                              char16_t delimiter);

// True when the bytes look like UTF-16 text rather than text in the ANSI character set: a
// byte-order mark, or most two-byte units having exactly one zero byte on the same side.
bool LooksLikeUtf16(std::string_view bytes);

// A file of numbers whose path contains ".txt" (letter case as written, anywhere in the path) is a
// list of lines; any other is a CSV file.
bool IsLineListPath(std::u16string_view path);

// A file of numbers larger than this is not read.
inline constexpr std::size_t kNumbersSourceLimit = std::size_t{64} << 20;

// What a file of numbers holds, as "Add from file" reads it. A UTF-8 byte-order mark at its start
// is no part of the first number: it is dropped, and the rest read as UTF-8, as the mark says.
struct NumbersSource {
    enum class Status {
        Read,        // text holds the file's text
        Unreadable,  // the file cannot be opened or read
        Unsupported, // UTF-16 text, which is not read
        TooLarge,    // larger than kNumbersSourceLimit, not read
    };
    Status status = Status::Unreadable;
    std::u16string text; // up to the first zero byte, from the ANSI character set
    bool lineList = false;
    std::string cause; // why it is Unreadable, in the system's words
};
NumbersSource ReadNumbersSource(const std::string& path);

// The numbers file's content: every number in the ANSI character set (unrepresentable characters
// become the set's default character) followed by a line feed. Nothing when it would exceed
// kNumbersFileLimit bytes.
std::optional<std::string> NumbersFileBytes(const NumberList& list);

// The numbers file of this running instance in the user's private temporary folder; nothing when
// there is no such folder. Each instance has its own, so two sends at once never share one.
std::optional<std::string> NumbersFilePath();

// Creates the numbers file anew (replacing an older one) with bytes. When it cannot be written,
// an older file at path is removed, so that no earlier list can stand in for this one.
struct NumbersFileWrite {
    bool written = false;
    std::string cause; // why not, in the system's words, when not written
    explicit operator bool() const { return written; }
};
NumbersFileWrite WriteNumbersFile(const std::string& path, const std::string& bytes);

} // namespace lumi
