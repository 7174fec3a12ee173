/*
 * Turns stored calibration values into a device pixel. For example, at 600 dpi the default offset
 * 27000 with origin 0 gives 0.0178 inch, or 10.68 pixels, which truncates to 10.
 */
#include "designer/editor/print/PrintMapping.h"

#include <algorithm>
#include <cmath>

namespace brisquel::designer {

int ClampPrintOffset(std::int64_t stored) {
    // The clamp runs in 64 bits, before the cast, so a huge stored value cannot wrap on narrowing.
    return static_cast<int>(std::clamp<std::int64_t>(stored, 0, kMaxPrintOffset));
}

DevicePoint PrintOrigin(double dpiX, double dpiY, int xOffset, int yOffset, double originX, double originY) {
    const double x = (xOffset + 1780) / 100000.0 - 0.27 + originX;
    const double y = (yOffset + 1780) / 100000.0 - 0.27 + originY;
    return {static_cast<int>(std::trunc(dpiX * x)), static_cast<int>(std::trunc(dpiY * y))};
}

}  // namespace brisquel::designer
