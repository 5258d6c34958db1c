/*
 * Assembles multipart/form-data parts in two forms: 8-bit strings for the service's request bodies
 * and UTF-16 strings for a bounded body built field by field. Both TextPart overloads give the
 * same layout, delimiter line first. AppendFormField builds a part with the UTF-16 overload and
 * appends it only when it fits whole. ToAnsiText converts values to the 8-bit character set and
 * caps their length.
 */
#include "service/form_body.h"

#include "platform/ansi_codepage.h"
#include "platform/unicode.h"

namespace lumi {

namespace {

// Room for 1023 bytes and a terminating zero; ToAnsiText keeps at most 1023 bytes.
constexpr std::size_t kAnsiBufferSize = 1024;

} // namespace

std::string TextPart(std::string_view name, std::string_view value) {
    std::string part;
    // The fixed framing adds 47 characters (40 before the name, 5 after it, 2 after the value), so
    // 48 is enough that the appends below need no further allocation.
    part.reserve(kDelimiterLine.size() + name.size() + value.size() + 48);
    part.append(kDelimiterLine);
    part.append("\r\nContent-Disposition: form-data; name=\"");
    part.append(name);
    part.append("\"\r\n\r\n");
    part.append(value);
    part.append("\r\n");
    return part;
}

std::u16string TextPart(std::u16string_view name, std::u16string_view value) {
    // The delimiter is ASCII, so it converts to UTF-16 unchanged.
    std::u16string part = Utf8ToUtf16(kDelimiterLine);
    part.append(u"\r\nContent-Disposition: form-data; name=\"");
    part.append(name);
    part.append(u"\"\r\n\r\n");
    part.append(value);
    part.append(u"\r\n");
    return part;
}

std::string NumbersFilePartHeader() {
    return std::string(kDelimiterLine) +
           "\r\nContent-Disposition: form-data; name=\"numbers_file\"; "
           "filename=\"numbers_file\"\r\nContent-Type: text/plain\r\n\r\n";
}

std::string DocumentPartHeader() {
    return std::string(kDelimiterLine) +
           "\r\nContent-Disposition: form-data; name=\"document\"; "
           "filename=\"image.tif\"\r\nContent-Type: application/octet-stream\r\n\r\n";
}

void AppendFormField(std::u16string& body, std::size_t capacity, std::u16string_view name,
                     std::u16string_view value) {
    // capacity counts the terminating zero, so a body that already holds capacity units has no
    // room left.
    if (name.empty() || value.empty() || body.size() >= capacity) {
        return;
    }
    // Example: capacity 100 and a body of 60 units; name and value together must be under 40 units
    // to pass. The framing is checked next.
    if (name.size() + value.size() >= capacity - body.size()) {
        return;
    }
    // The rule above bounds name and value only; a part whose framing would not fit whole is left
    // out too rather than cut into a malformed body.
    const std::u16string part = TextPart(name, value);
    // The 1 keeps a unit for the terminating zero; body.size() < capacity was checked above, so
    // the subtraction cannot wrap.
    if (part.size() > capacity - 1 - body.size()) {
        return;
    }
    body.append(part);
}

std::string ToAnsiText(std::u16string_view text) {
    if (text.empty()) {
        return {};
    }
    std::string ansi = Utf16ToAnsi(text);
    // A longer value is cut to its first 1023 bytes.
    if (ansi.size() > kAnsiBufferSize - 1) {
        ansi.resize(kAnsiBufferSize - 1);
    }
    return ansi;
}

} // namespace lumi
