#pragma once

#include <cerrno>
#include <cstdlib>

namespace brisquel {

// A command-line number: all of `text` (leading blanks aside) in decimal, within [low, high].
// Sets `out` and returns true only then.
template <class T>
bool NumberArgument(const char* text, long low, long high, T& out) {
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || value < low || value > high) return false;
    out = static_cast<T>(value);
    return true;
}

}  // namespace brisquel
