#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace lumi {

// The multipart/form-data layout every service request shares.
inline constexpr std::string_view kContentTypeHeader =
    "Content-Type: multipart/form-data; boundary=--AaB03x";
inline constexpr std::string_view kDelimiterLine = "----AaB03x";
// Ends every body whose last part is a text part (or the numbers file).
inline constexpr std::string_view kCloseDelimiter = "----AaB03x--\r\n";
// Ends a body after the document's bytes.
inline constexpr std::string_view kCloseSequence = "\r\n----AaB03x--\r\n";

// One text part: the delimiter line, the Content-Disposition line naming the field, an empty line
// and the value verbatim, each line ended by CR LF.
std::string TextPart(std::string_view name, std::string_view value);
std::u16string TextPart(std::u16string_view name, std::u16string_view value);

// The part headers of the two file parts; the content follows them.
std::string NumbersFilePartHeader();
std::string DocumentPartHeader();

// Appends the text part for name and value to a UTF-16 body that has room for capacity units
// (terminating zero included), when both are non-empty and their lengths together are smaller
// than the room left. Otherwise body stays as it is: an empty value leaves the field out.
void AppendFormField(std::u16string& body, std::size_t capacity, std::u16string_view name,
                     std::u16string_view value);

// A value of the 8-bit bodies: the text in the ANSI character set, at most 1023 bytes; empty for
// an empty text.
std::string ToAnsiText(std::u16string_view text);

} // namespace lumi
