#pragma once

#include "platform/secret_wipe.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace lumi {

// A UTF-16 text with a fixed width that counts the terminating zero, as the records keep them:
// whatever is assigned is cut to width - 1 code units. A cut never leaves half a surrogate pair.
// Records hold passwords in these: a buffer is wiped before it is given up.
class BoundedText {
public:
    explicit BoundedText(std::size_t width) : width_(width) {}
    BoundedText(const BoundedText&) = default;
    ~BoundedText() { WipeText(value_); }
    BoundedText& operator=(const BoundedText& other) {
        assign(other.value_);
        return *this;
    }

    BoundedText& operator=(std::u16string_view text) {
        assign(text);
        return *this;
    }

    void assign(std::u16string_view text);
    void clear() { WipeText(value_); }

    // Appends as much of text as still fits.
    void append(std::u16string_view text) {
        std::u16string joined = value_ + std::u16string(text);
        assign(joined);
        WipeText(joined);
    }

    std::size_t width() const { return width_; }
    std::size_t size() const { return value_.size(); }
    bool empty() const { return value_.empty(); }
    const std::u16string& str() const { return value_; }
    std::u16string_view view() const { return value_; }
    operator std::u16string_view() const { return value_; }

    friend bool operator==(const BoundedText& a, std::u16string_view b) { return a.view() == b; }

    // The longest prefix of text that fits a field of the given width.
    static std::u16string Cut(std::u16string_view text, std::size_t width);

private:
    std::size_t width_;
    std::u16string value_;
};

template <std::size_t N> class Text : public BoundedText {
public:
    static_assert(N > 0);
    static constexpr std::size_t kWidth = N;

    Text() : BoundedText(N) {}
    Text(std::u16string_view text) : BoundedText(N) { assign(text); }
    Text(const Text& other) : BoundedText(N) { assign(other.view()); }
    Text& operator=(const Text& other) {
        assign(other.view());
        return *this;
    }
    Text& operator=(std::u16string_view text) {
        assign(text);
        return *this;
    }
};

// Widths used throughout the program.
inline constexpr std::size_t kPathWidth = 771;
inline constexpr std::size_t kNameWidth = 260;
inline constexpr std::size_t kCodeWidth = 85;

} // namespace lumi
