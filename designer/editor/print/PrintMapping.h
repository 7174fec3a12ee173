#pragma once

#include <cstdint>

namespace brisquel::designer {

// Where the label's logical origin lands on the printed page. The printer's calibration is
// stored per axis as (offset in inches + 0.27) * 100000, so 27000 means no offset; the
// constant 1780 shifts every print by a further 0.0178 inch, as labels printed so far were.
inline constexpr int kDefaultPrintOffset = 27000;
inline constexpr int kMaxPrintOffset = 54000;  // +0.27 inch; 0 is -0.27 inch

struct DevicePoint {
    int x = 0, y = 0;
    bool operator==(const DevicePoint&) const = default;
};

// A stored calibration value outside 0..54000 (a hand-edited profile, a value written as
// unsigned) reads as the nearest limit.
int ClampPrintOffset(std::int64_t stored);

// The device pixel of the logical origin: (trunc(dpiX * X), trunc(dpiY * Y)) with
// X = (xOffset + 1780) / 100000 - 0.27 + originX (inches), Y likewise; truncated toward zero.
DevicePoint PrintOrigin(double dpiX, double dpiY, int xOffset, int yOffset, double originX, double originY);

}  // namespace brisquel::designer
