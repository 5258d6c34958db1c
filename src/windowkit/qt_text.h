#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace lumi {

// The records hold UTF-16 texts; Qt holds UTF-16 too, so the edge is a copy.
inline QString ToQString(std::u16string_view text) {
    return QString(reinterpret_cast<const QChar*>(text.data()),
                   static_cast<qsizetype>(text.size()));
}

inline std::u16string FromQString(const QString& text) {
    return std::u16string(reinterpret_cast<const char16_t*>(text.utf16()),
                          static_cast<std::size_t>(text.size()));
}

} // namespace lumi
