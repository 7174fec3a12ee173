/*
 * Steps in 64 bits and clamps before narrowing back to int.
 */
#include "designer/controls/SeekRules.h"

#include <cstdint>

namespace brisquel::designer {

int SeekStep(int value, int step, bool negate, int minimum, int maximum) {
    // With a 32-bit int, 2147483647 + 1 becomes 2147483648 here and then drops to maximum.
    std::int64_t next = static_cast<std::int64_t>(value) + (negate ? -static_cast<std::int64_t>(step) : step);
    if (next < minimum) next = minimum;
    if (next > maximum) next = maximum;
    return static_cast<int>(next);
}

}  // namespace brisquel::designer
