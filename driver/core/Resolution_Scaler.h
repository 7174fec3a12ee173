#pragma once

#include <cstdint>

namespace brisquel::core {

// Widens a page image by repeating columns and rows at even intervals (the scaled page path
// prints the image 2 mm larger on every side). Works at the input resolution.
class Resolution_Scaler {
public:
    virtual ~Resolution_Scaler() = default;

    void Setup(uint32_t extraTop, uint32_t extraLeft, uint32_t extraRight, uint32_t extraBottom,
               uint32_t width, uint32_t height, uint32_t paddedWidth, uint16_t planes);

    // Output row of input row r; `duplicate` is set when the row is to be handed over twice.
    uint32_t Map_Row(uint32_t r, bool& duplicate) const;

    // Copies columns [first, end) of each source plane (planes `width` bytes apart) into the
    // destination planes (`paddedWidth` bytes apart), doubling one column per interval. No
    // byte is written at or past the padded width of a destination plane.
    void Expand_Row(const uint8_t* source, uint32_t first, uint32_t end, uint8_t* destination) const;

    uint32_t Row_Interval() const { return rowInterval_; }
    uint32_t Column_Interval() const { return columnInterval_; }

private:
    uint32_t extraTop_ = 0, extraLeft_ = 0, extraRight_ = 0, extraBottom_ = 0;
    uint32_t extraRows_ = 0, extraColumns_ = 0;
    uint32_t width_ = 0, height_ = 0;
    uint16_t planes_ = 0;
    uint32_t paddedWidth_ = 0;
    uint32_t rowInterval_ = 1, columnInterval_ = 1;
};

}  // namespace brisquel::core
