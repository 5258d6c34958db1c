/*
 * Collects and stores the destination numbers of a mass fax. ReadNumbersSource turns a file's
 * bytes into text. AddNumbersFromText or AddNumbersFromCsv split that text into lines and hand
 * each candidate to AddNumber, which cuts it, drops empty and repeated ones, and appends the rest.
 * For sending, NumbersFileBytes renders the list as ANSI lines, NumbersFilePath names a
 * per-process file in the temporary folder, and WriteNumbersFile writes it. Duplicates are found
 * by a linear, ASCII case-insensitive scan of the list.
 */
#include "core/mass_fax_numbers.h"

#include "platform/ansi_codepage.h"
#include "platform/file_io.h"
#include "platform/known_folders.h"
#include "platform/text.h"
#include "platform/unicode.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace lumi {

namespace {

// Keeps at most what a number field holds; per the header, 259 characters.
std::u16string CutToNumber(std::u16string_view text) {
    return BoundedText::Cut(text, kNumberWidth);
}

bool IsLineEnd(char16_t c) {
    return c == u'\r' || c == u'\n';
}

} // namespace

bool ListHolds(const NumberList& list, std::u16string_view number) {
    for (const std::u16string& held : list) {
        if (EqualsIgnoreAsciiCase(held, number)) {
            return true;
        }
    }
    return false;
}

bool IsDialableNumber(std::u16string_view number) {
    bool beforeDigits = true; // a '+' may come only before the number proper begins
    for (char16_t c : number) {
        // Spaces and '(' are passed over without ending the leading part, so "(+1) 555" still
        // accepts its '+'; a '+' after any digit or a second '+' falls to the check below and
        // fails. An empty number is dialable.
        if (c == u' ' || c == u'(') {
            continue;
        }
        if (c == u'+' && beforeDigits) {
            beforeDigits = false;
            continue;
        }
        beforeDigits = false;
        if (!((c >= u'0' && c <= u'9') || c == u'-' || c == u'.' || c == u')')) {
            return false;
        }
    }
    return true;
}

// Positions come out ascending, one per failing entry.
std::vector<std::size_t> UndialableNumbers(const NumberList& list) {
    std::vector<std::size_t> positions;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (!IsDialableNumber(list[i])) {
            positions.push_back(i);
        }
    }
    return positions;
}

bool AddNumber(NumberList& list, std::u16string_view number) {
    // The cut happens before the duplicate check, so two long numbers that differ only past the
    // cut count as one.
    const std::u16string cut = CutToNumber(number);
    if (cut.empty() || ListHolds(list, cut)) {
        return false;
    }
    list.push_back(cut);
    return true;
}

std::u16string CsvField(std::u16string_view line, int field, char16_t delimiter) {
    std::u16string value;
    // f is the current field, counted from 1; a field of 0 or less breaks at once and gives the
    // empty text.
    int f = 1;
    bool quoted = false;
    for (char16_t c : line) {
        if (f > field) {
            break;
        }
        // Quotes are dropped wherever they stand. For example, in a,"b,c",d field 2 is b,c because
        // the inner comma is quoted.
        if (c == u'"') {
            quoted = !quoted;
        } else if (c == delimiter && !quoted) {
            ++f;
        } else if (f == field) {
            value.push_back(c);
        }
    }
    return CutToNumber(value);
}

std::size_t AddNumbersFromText(NumberList& list, std::u16string_view text, int field,
                               char16_t delimiter) {
    std::size_t added = 0;
    std::size_t position = 0;
    while (position < text.size()) {
        std::size_t end = position;
        while (end < text.size() && !IsLineEnd(text[end])) {
            ++end;
        }
        std::u16string_view line = text.substr(position, end - position);
        position = end + 1; // exactly one terminator, or past the end
        std::u16string value;
        // value must outlive the loop body because line is then a view into it.
        if (field != 0) {
            value = CsvField(line, field, delimiter);
            line = value;
        }
        if (AddNumber(list, line)) {
            ++added;
        }
    }
    return added;
}

std::vector<std::u16string> CsvHeaderFields(std::u16string_view text, char16_t delimiter) {
    std::size_t end = 0;
    while (end < text.size() && !IsLineEnd(text[end])) {
        ++end;
    }
    const std::u16string_view line = text.substr(0, end);
    std::vector<std::u16string> fields;
    // A text that begins with a line end gives no fields rather than one empty field.
    if (line.empty()) {
        return fields;
    }
    std::u16string current;
    bool quoted = false;
    for (char16_t c : line) {
        if (c == u'"') {
            quoted = !quoted;
        } else if (c == delimiter && !quoted) {
            fields.push_back(CutToNumber(current));
            current.clear();
        } else {
            current.push_back(c);
        }
    }
    // A delimiter at the very end of the line leaves no empty last field.
    if (!current.empty() || line.back() != delimiter) {
        fields.push_back(CutToNumber(current));
    }
    return fields;
}

char16_t CsvDelimiterOf(std::u16string_view stored) {
    return stored.empty() ? kDefaultCsvDelimiter : stored.front();
}

std::size_t AddNumbersFromCsv(NumberList& list, std::u16string_view text, int field,
                              char16_t delimiter) {
    // Only a line feed ends the header. A text whose lines end in CR alone is all header and adds
    // nothing.
    const std::size_t headerEnd = text.find(u'\n');
    if (headerEnd == std::u16string_view::npos) {
        return 0;
    }
    return AddNumbersFromText(list, text.substr(headerEnd + 1), field, delimiter);
}

bool LooksLikeUtf16(std::string_view bytes) {
    if (bytes.size() < 2) {
        return false;
    }
    const auto byte = [&](std::size_t i) {
        return static_cast<unsigned char>(bytes[i]);
    };
    if ((byte(0) == 0xFF && byte(1) == 0xFE) || (byte(0) == 0xFE && byte(1) == 0xFF)) {
        return true;
    }
    // Text in an 8-bit character set holds no zero bytes; UTF-16 of Latin text holds one in
    // nearly every unit, always on the same side.
    std::size_t units = bytes.size() / 2;
    std::size_t highZero = 0;
    std::size_t lowZero = 0;
    for (std::size_t i = 0; i < units; ++i) {
        const bool lowIsZero = byte(2 * i) == 0;
        const bool highIsZero = byte(2 * i + 1) == 0;
        if (highIsZero && !lowIsZero) {
            ++highZero;
        } else if (lowIsZero && !highIsZero) {
            ++lowZero;
        }
    }
    return highZero * 2 > units || lowZero * 2 > units;
}

bool IsLineListPath(std::u16string_view path) {
    // Letter case counts, and a folder such as x.txt/list.csv makes the file a line list too.
    return path.find(u".txt") != std::u16string_view::npos;
}

NumbersSource ReadNumbersSource(const std::string& path) {
    NumbersSource source;
    struct stat st {};
    // Only a regular file is measured here. A failed stat or another kind of entry goes on to the
    // read, so the reader's own error gives the cause.
    if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        static_cast<std::uintmax_t>(st.st_size) > kNumbersSourceLimit) {
        source.status = NumbersSource::Status::TooLarge;
        return source;
    }
    errno = 0;
    const std::optional<std::string> bytes = ReadWholeFile(path, kNumbersSourceLimit);
    if (!bytes) {
        // The reader leaves errno at 0 for what it refuses itself: anything but a regular file,
        // and a file that grew past the limit while it was read.
        const int error = errno;
        // A second stat tells a directory, a regular file that outgrew the limit and any other
        // entry apart when errno stayed 0.
        struct stat kind {};
        const bool known = ::stat(path.c_str(), &kind) == 0;
        if (error == 0 && known && S_ISREG(kind.st_mode)) {
            source.status = NumbersSource::Status::TooLarge;
        } else {
            source.cause = error != 0                       ? std::strerror(error)
                           : known && S_ISDIR(kind.st_mode) ? std::strerror(EISDIR)
                                                            : "it is not a regular file";
        }
        return source;
    }
    constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
    std::string_view content = *bytes;
    const bool utf8 = content.substr(0, kUtf8Mark.size()) == kUtf8Mark;
    // With a UTF-8 mark the UTF-16 test is skipped; without one, text that looks like UTF-16 is
    // refused before any decoding.
    if (utf8) {
        content.remove_prefix(kUtf8Mark.size());
    } else if (LooksLikeUtf16(content)) {
        source.status = NumbersSource::Status::Unsupported;
        return source;
    }
    // The cut at the first zero byte comes only after the UTF-16 test, which relies on those zero
    // bytes.
    content = content.substr(0, content.find('\0'));
    source.status = NumbersSource::Status::Read;
    source.text = utf8 ? Utf8ToUtf16(content) : AnsiToUtf16(content);
    source.lineList = IsLineListPath(Utf8ToUtf16(path));
    return source;
}

std::optional<std::string> NumbersFileBytes(const NumberList& list) {
    std::string bytes;
    for (const std::u16string& number : list) {
        bytes += Utf16ToAnsi(number);
        bytes += '\n';
        // The limit is checked on the running total after each number. A list whose bytes reach
        // exactly kNumbersFileLimit is still returned, and one byte more gives nothing.
        if (bytes.size() > kNumbersFileLimit) {
            return std::nullopt;
        }
    }
    return bytes;
}

std::optional<std::string> NumbersFilePath() {
    const std::optional<std::string> folder = TempFolder();
    if (!folder) {
        return std::nullopt;
    }
    // The process id keeps two running instances from sharing one file.
    return *folder + "mass_fax-" + std::to_string(::getpid()) + ".txt";
}

NumbersFileWrite WriteNumbersFile(const std::string& path, const std::string& bytes) {
    NumbersFileWrite result;
    struct stat st {};
    // An existing entry that is not a regular file is neither written nor removed: a directory
    // reports EISDIR, anything else EEXIST. A missing path goes on to the write.
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        result.cause = std::strerror(S_ISDIR(st.st_mode) ? EISDIR : EEXIST);
        return result;
    }
    errno = 0;
    result.written = WriteFileAtomically(path, bytes);
    if (!result.written) {
        // A failure that left errno at 0 is reported as an I/O error, so cause always holds a
        // system message.
        const int error = errno != 0 ? errno : EIO;
        result.cause = std::strerror(error);
        ::unlink(path.c_str());
    }
    return result;
}

} // namespace lumi
