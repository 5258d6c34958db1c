#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lumi {

// A reply's bytes as UTF-8 text, decoded in the encoding the reply itself names: a byte-order mark
// (UTF-8, UTF-16, UTF-32), else the encoding of its XML declaration (any that iconv knows:
// windows-1252, ISO-8859-x, KOI8-R, ...), else UTF-8. The declaration is left in place; the text
// that comes back is UTF-8 whatever it says. Nothing when the reply cannot be decoded: an encoding
// name that is malformed or unknown, a byte sequence that is not valid in the encoding, a cut
// character at the end, or a NUL character anywhere (a reply is text, and a NUL would cut it).
std::optional<std::string> DecodeReplyText(std::string_view bytes);

} // namespace lumi
