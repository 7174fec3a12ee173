/*
 * Looks a print quality up in one of two fixed tables, with the quality as the row index, and
 * returns the four resolutions by value.
 */
#include "driver/core/Resolution_Table.h"

namespace brisquel::core {

Resolutions Resolutions_For(uint32_t quality, bool glossy) {
    static constexpr Resolutions kStandard[] = {{300, 300, 300, 300},
                                                {600, 600, 600, 600},
                                                {600, 600, 1200, 1200},
                                                {600, 600, 2400, 1200},
                                                {0, 0, 0, 0}};
    static constexpr Resolutions kGlossy[] = {{300, 300, 600, 600},
                                              {600, 600, 1200, 1200},
                                              {600, 600, 2400, 1200},
                                              {600, 600, 4800, 1200},
                                              {0, 0, 0, 0}};
    // Row 4 of both tables is all zeros, so quality 4 gives the same result as an index past the
    // end. The caller gets zeros, not an error.
    if (quality > 4) return {0, 0, 0, 0};
    return glossy ? kGlossy[quality] : kStandard[quality];
}

}  // namespace brisquel::core
