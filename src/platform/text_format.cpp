/*
 * Implements a printf-style formatter over UTF-16 text whose arguments are FormatArg values
 * holding a signed or unsigned 64-bit integer or a text view, read as a number or as text as each
 * conversion asks. FormatText scans the format and parses flags, width, precision and length
 * modifiers into a Spec. It takes arguments in order and sends each conversion through PutInteger
 * or PutPadded into a Writer, which drops everything past maxLength. Scanning stops once the
 * Writer is full.
 */
#include "platform/text_format.h"

#include <algorithm>

namespace lumi {

std::int64_t FormatArg::asInteger() const {
    if (const auto* i = std::get_if<std::int64_t>(&value_)) {
        return *i;
    }
    if (const auto* u = std::get_if<std::uint64_t>(&value_)) {
        return static_cast<std::int64_t>(*u);
    }
    // Text is read like a leading number: blanks and tabs, an optional sign, then digits; no
    // digits gives 0.
    const auto text = std::get<std::u16string_view>(value_);
    std::size_t i = 0;
    while (i < text.size() && (text[i] == u' ' || text[i] == u'\t')) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) {
        negative = text[i] == u'-';
        ++i;
    }
    std::uint64_t v = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        // The clamp at 2^62 keeps v * 10 + 9 from overflowing and lets the value be negated, so a
        // huge number saturates at plus or minus 2^62.
        v = std::min<std::uint64_t>(v * 10 + (text[i] - u'0'), 1ULL << 62);
    }
    return negative ? -static_cast<std::int64_t>(v) : static_cast<std::int64_t>(v);
}

std::u16string FormatArg::asText() const {
    if (const auto* t = std::get_if<std::u16string_view>(&value_)) {
        return std::u16string(*t);
    }
    // Numbers become decimal digits; ASCII digits widen to UTF-16 code units directly.
    std::string digits = std::holds_alternative<std::int64_t>(value_)
                             ? std::to_string(std::get<std::int64_t>(value_))
                             : std::to_string(std::get<std::uint64_t>(value_));
    return std::u16string(digits.begin(), digits.end());
}

namespace {

struct Spec {
    bool left = false;
    bool plus = false;
    bool space = false;
    bool zero = false;
    bool alternate = false;
    std::size_t width = 0;
    bool hasPrecision = false;
    std::size_t precision = 0;
};

// The do-while makes zero give "0" rather than an empty string.
std::u16string Digits(std::uint64_t v, unsigned base, bool upper) {
    const char* set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    std::u16string out;
    do {
        out.push_back(static_cast<char16_t>(set[v % base]));
        v /= base;
    } while (v != 0);
    std::reverse(out.begin(), out.end());
    return out;
}

class Writer {
public:
    explicit Writer(std::size_t max) : max_(max) {}
    void put(char16_t c) {
        if (out_.size() < max_) {
            out_.push_back(c);
        }
    }
    void put(std::u16string_view s) {
        // Each append takes only the room left before max_, so the output never grows past it.
        out_.append(s.substr(0, max_ - std::min(max_, out_.size())));
    }
    void pad(std::size_t n, char16_t c) {
        n = std::min(n, max_ - std::min(max_, out_.size()));
        out_.append(n, c);
    }
    bool full() const { return out_.size() >= max_; }
    std::u16string take() { return std::move(out_); }

private:
    std::size_t max_;
    std::u16string out_;
};

void PutPadded(Writer& w, const Spec& spec, std::u16string_view prefix, std::u16string_view body,
               bool numeric) {
    const std::size_t length = prefix.size() + body.size();
    const std::size_t fill = spec.width > length ? spec.width - length : 0;
    if (spec.left) {
        w.put(prefix);
        w.put(body);
        w.pad(fill, u' ');
    } else if (spec.zero && numeric && !spec.hasPrecision) {
        w.put(prefix);
        w.pad(fill, u'0');
        w.put(body);
    } else {
        w.pad(fill, u' ');
        w.put(prefix);
        w.put(body);
    }
}

void PutInteger(Writer& w, const Spec& spec, char16_t conv, std::int64_t value) {
    std::u16string prefix;
    std::u16string digits;
    if (conv == u'd' || conv == u'i') {
        const bool negative = value < 0;
        const std::uint64_t magnitude =
            negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
        digits = Digits(magnitude, 10, false);
        if (negative) {
            prefix = u"-";
        } else if (spec.plus) {
            prefix = u"+";
        } else if (spec.space) {
            prefix = u" ";
        }
    } else {
        // Unsigned conversions see the value as 32 bits, as a 32-bit int argument would be seen.
        std::uint64_t v = static_cast<std::uint64_t>(value);
        // Example: -1 with %x becomes 0xFFFFFFFF and prints "ffffffff"; values outside this range
        // keep all 64 bits.
        if (value >= INT32_MIN && value <= UINT32_MAX) {
            v = static_cast<std::uint32_t>(value);
        }
        const unsigned base = conv == u'o' ? 8 : (conv == u'u' ? 10 : 16);
        digits = Digits(v, base, conv == u'X');
        // '#' adds 0x or 0X only to non-zero hexadecimal, and a leading 0 to octal.
        if (spec.alternate && v != 0 && base == 16) {
            prefix = conv == u'X' ? u"0X" : u"0x";
        } else if (spec.alternate && base == 8) {
            prefix = u"0";
        }
    }
    if (spec.hasPrecision) {
        // Precision 0 prints nothing for zero, as in printf. Otherwise the digits are zero-padded
        // to the precision, with at most 65536 zeros, and PutPadded then ignores the zero flag.
        if (spec.precision == 0 && digits == u"0") {
            digits.clear();
        } else if (digits.size() < spec.precision) {
            digits.insert(0, std::min<std::size_t>(spec.precision - digits.size(), 1 << 16), u'0');
        }
    }
    PutPadded(w, spec, prefix, digits, true);
}

std::size_t ReadNumber(std::u16string_view f, std::size_t& i) {
    std::size_t v = 0;
    while (i < f.size() && f[i] >= u'0' && f[i] <= u'9') {
        // Widths and precisions written in the format are capped at 2^20, bounding any padding.
        v = std::min<std::size_t>(v * 10 + (f[i] - u'0'), 1 << 20);
        ++i;
    }
    return v;
}

} // namespace

std::u16string FormatText(std::u16string_view f, std::span<const FormatArg> args,
                          std::size_t maxLength) {
    Writer w(maxLength);
    std::size_t next = 0;
    // Arguments are consumed strictly in order by '*' widths, '*' precisions and conversions; once
    // they run out, take gives null.
    auto take = [&]() -> const FormatArg* {
        return next < args.size() ? &args[next++] : nullptr;
    };

    std::size_t i = 0;
    while (i < f.size() && !w.full()) {
        const char16_t c = f[i];
        if (c != u'%') {
            w.put(c);
            ++i;
            continue;
        }
        const std::size_t start = i++;
        Spec spec;
        for (; i < f.size(); ++i) {
            const char16_t flag = f[i];
            if (flag == u'-') {
                spec.left = true;
            } else if (flag == u'+') {
                spec.plus = true;
            } else if (flag == u' ') {
                spec.space = true;
            } else if (flag == u'0') {
                spec.zero = true;
            } else if (flag == u'#') {
                spec.alternate = true;
            } else {
                break;
            }
        }
        if (i < f.size() && f[i] == u'*') {
            ++i;
            const FormatArg* a = take();
            const std::int64_t v = a ? a->asInteger() : 0;
            // A negative '*' width means left-justify with its magnitude, as in printf; a missing
            // argument gives width 0.
            if (v < 0) {
                spec.left = true;
            }
            spec.width = static_cast<std::size_t>(std::min<std::int64_t>(v < 0 ? -v : v, 1 << 20));
        } else {
            spec.width = ReadNumber(f, i);
        }
        if (i < f.size() && f[i] == u'.') {
            ++i;
            spec.hasPrecision = true;
            if (i < f.size() && f[i] == u'*') {
                ++i;
                const FormatArg* a = take();
                const std::int64_t v = a ? a->asInteger() : 0;
                // A negative '*' precision counts as no precision at all.
                spec.hasPrecision = v >= 0;
                spec.precision = static_cast<std::size_t>(std::clamp<std::int64_t>(v, 0, 1 << 20));
            } else {
                spec.precision = ReadNumber(f, i);
            }
        }
        // Length modifiers: the argument carries its own size.
        while (i < f.size()) {
            if (f[i] == u'h' || f[i] == u'l' || f[i] == u'L' || f[i] == u'z' || f[i] == u'j' ||
                f[i] == u't' || f[i] == u'w') {
                ++i;
            } else if (f[i] == u'I' && f.substr(i, 3) == u"I64") {
                i += 3;
            } else if (f[i] == u'I' && f.substr(i, 3) == u"I32") {
                i += 3;
            } else {
                break;
            }
        }
        // A format that ends inside a specification is copied out as written, from the '%' on.
        if (i >= f.size()) {
            w.put(f.substr(start));
            break;
        }
        const char16_t conv = f[i++];
        switch (conv) {
        case u'%':
            w.put(u'%');
            break;
        case u'd':
        case u'i':
        case u'u':
        case u'x':
        case u'X':
        case u'o':
            // A conversion with no argument left prints nothing.
            if (const FormatArg* a = take()) {
                PutInteger(w, spec, conv, a->asInteger());
            }
            break;
        case u'c':
            if (const FormatArg* a = take()) {
                const std::int64_t v = a->asInteger();
                // Only code units 1 through 0xFFFF print as themselves; zero, negatives and larger
                // values print '?'.
                const char16_t ch = (v > 0 && v <= 0xFFFF) ? static_cast<char16_t>(v) : u'?';
                PutPadded(w, spec, u"", std::u16string_view(&ch, 1), false);
            }
            break;
        case u's':
        case u'S':
            if (const FormatArg* a = take()) {
                std::u16string text = a->asText();
                // Precision cuts %s text to that many UTF-16 code units.
                if (spec.hasPrecision && text.size() > spec.precision) {
                    text.resize(spec.precision);
                }
                PutPadded(w, spec, u"", text, false);
            }
            break;
        case u'n':
            take(); // never written through
            break;
        // An unknown conversion such as "%5q" is copied verbatim and consumes no argument.
        default:
            w.put(f.substr(start, i - start));
            break;
        }
    }
    return w.take();
}

} // namespace lumi
