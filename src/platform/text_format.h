#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace lumi {

// One argument of a printf-style format. Formats may come from files the user or a translator
// wrote, so an argument carries its type and the formatter never reads what it was not given.
class FormatArg {
public:
    FormatArg(int v) : value_(static_cast<std::int64_t>(v)) {}
    FormatArg(long v) : value_(static_cast<std::int64_t>(v)) {}
    FormatArg(long long v) : value_(static_cast<std::int64_t>(v)) {}
    FormatArg(unsigned v) : value_(static_cast<std::uint64_t>(v)) {}
    FormatArg(unsigned long v) : value_(static_cast<std::uint64_t>(v)) {}
    FormatArg(unsigned long long v) : value_(static_cast<std::uint64_t>(v)) {}
    FormatArg(std::u16string_view v) : value_(v) {}
    FormatArg(const std::u16string& v) : value_(std::u16string_view(v)) {}
    FormatArg(const char16_t* v) : value_(std::u16string_view(v ? v : u"")) {}

    bool isText() const { return std::holds_alternative<std::u16string_view>(value_); }
    // The argument as a signed integer: a text gives its leading decimal number, as atoi would.
    std::int64_t asInteger() const;
    // The argument as text: an integer gives its decimal digits.
    std::u16string asText() const;

private:
    std::variant<std::int64_t, std::uint64_t, std::u16string_view> value_;
};

// printf-style formatting into a text of at most maxLength code units.
// Conversions: d i u x X o c s S % with flags "-+ 0#", width and precision (numbers or '*'), and
// length modifiers h l ll I64 z j t (accepted and ignored: the argument knows its size).
// A conversion without an argument left produces nothing; %n produces nothing and writes nothing;
// an unknown conversion is copied as it stands. A text given for %d gives its leading number, an
// integer given for %s gives its digits.
std::u16string FormatText(std::u16string_view format, std::span<const FormatArg> args,
                          std::size_t maxLength = 4095);

inline std::u16string FormatText(std::u16string_view format, std::initializer_list<FormatArg> args,
                                 std::size_t maxLength = 4095) {
    return FormatText(format, std::span<const FormatArg>(args.begin(), args.size()), maxLength);
}

} // namespace lumi
