#pragma once

#include <string.h>
#include <string>

namespace lumi {

// Overwrites the whole buffer a string owns (its spare capacity too) with zeros and empties it,
// so that a password it held does not linger in freed memory. explicit_bzero is never optimised
// away.
template <class Char> void WipeText(std::basic_string<Char>& text) {
    ::explicit_bzero(text.data(), text.capacity() * sizeof(Char));
    text.clear();
}

} // namespace lumi
