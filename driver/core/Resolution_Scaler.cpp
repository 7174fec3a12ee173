/*
 * Enlarges an image by repeating a row or column at regular intervals instead of interpolating.
 * Setup derives the intervals from the image size and the extra rows and columns wanted; Map_Row
 * and Expand_Row then work from these alone and keep no position between calls, so rows can be
 * handled independently.
 */
#include "driver/core/Resolution_Scaler.h"

#include <cstddef>

namespace brisquel::core {

namespace {
// value / divisor rounded to nearest, a remainder of exactly half rounding down; a divisor
// of 0 gives the value itself.
uint32_t Interval(uint32_t value, uint32_t divisor) {
    if (divisor == 0) return value;
    const uint32_t q = value / divisor;
    return value % divisor > divisor / 2 ? q + 1 : q;
}
}  // namespace

void Resolution_Scaler::Setup(uint32_t extraTop, uint32_t extraLeft, uint32_t extraRight,
                              uint32_t extraBottom, uint32_t width, uint32_t height, uint32_t paddedWidth,
                              uint16_t planes) {
    extraTop_ = extraTop;
    extraLeft_ = extraLeft;
    extraRight_ = extraRight;
    extraBottom_ = extraBottom;
    extraRows_ = extraTop + extraBottom;
    extraColumns_ = extraLeft + extraRight;
    width_ = width;
    height_ = height;
    paddedWidth_ = paddedWidth;
    planes_ = planes;
    // For example, 3300 rows with 48 extra give 68 remainder 36, which rounds up to an interval of
    // 69.
    rowInterval_ = Interval(height, extraRows_);
    columnInterval_ = Interval(width, extraColumns_);
    // An interval of 0 (an empty image) would divide by zero below; it inserts nothing.
    if (rowInterval_ == 0) rowInterval_ = 1u << 31;
    if (columnInterval_ == 0) columnInterval_ = 1u << 31;
}

uint32_t Resolution_Scaler::Map_Row(uint32_t r, bool& duplicate) const {
    // With an interval of 4, row 3 stays at 3 and is marked duplicate, and row 4 maps to 5,
    // leaving output row 4 for the copy.
    duplicate = r / rowInterval_ != (r + 1) / rowInterval_;
    return r + r / rowInterval_;
}

void Resolution_Scaler::Expand_Row(const uint8_t* source, uint32_t first, uint32_t end,
                                   uint8_t* destination) const {
    if (end > width_) end = width_;
    for (uint32_t k = 0; k < planes_; ++k) {
        const uint8_t* src = source + static_cast<size_t>(k) * width_;
        uint8_t* dst = destination + static_cast<size_t>(k) * paddedWidth_;
        // Allows for the columns doubled before `first`: with an interval of 4, input column 8
        // lands at 10.
        uint32_t out = first + first / columnInterval_;
        for (uint32_t x = first; x < end && out < paddedWidth_; ++x) {
            dst[out++] = src[x];
            if (x / columnInterval_ != (x + 1) / columnInterval_ && out < paddedWidth_) dst[out++] = src[x];
        }
    }
}

}  // namespace brisquel::core
