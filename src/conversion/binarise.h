#pragma once

#include <cstdint>
#include <vector>

namespace lumi {

// A grey level above this turns white, every other black.
inline constexpr std::uint8_t kThresholdLevel = 123;

// Turns grey rows, top to bottom, into bilevel rows packed eight pixels a byte, leftmost pixel
// in the highest bit, 1 for black (the fax convention).
class Binariser {
public:
    enum class Method {
        Threshold,      // above kThresholdLevel white
        FloydSteinberg, // error diffusion, left to right on every row, decided at 128
    };

    Binariser(Method method, std::uint32_t width);

    // grey holds width pixels; bits receives (width + 7) / 8 bytes.
    void Row(const std::uint8_t* grey, std::uint8_t* bits);

private:
    void Threshold(const std::uint8_t* grey, std::uint8_t* bits) const;
    void Diffuse(const std::uint8_t* grey, std::uint8_t* bits);

    Method method_;
    std::uint32_t width_;
    // Errors carried to this row and to the next, in grey levels, one slot of margin each side.
    std::vector<std::int32_t> current_;
    std::vector<std::int32_t> next_;
};

} // namespace lumi
