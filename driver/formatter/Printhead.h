#pragma once

#include <cstdint>
#include <vector>

#include "driver/formatter/Mode_Scheme.h"

namespace brisquel::formatter {

// Geometry of one printhead for the current page.
class Printhead {
public:
    // Sets the head up for a page. For the colour and photo heads: 64 nozzles, three planes
    // at row offsets 184, 92 and 0; for the black head one plane of 192 or 208 nozzles.
    void Set_Up(HeadType type, unsigned nozzles, bool inUse, unsigned bitsPerPixel, unsigned bitPlanes,
                unsigned blackRowOffset);

    HeadType Type() const { return type_; }
    bool In_Use() const { return inUse_ && bitPlanes_ > 0; }
    unsigned Bits_Per_Pixel() const { return bitsPerPixel_; }
    unsigned Bit_Planes() const { return bitPlanes_; }
    unsigned Planes() const { return planes_; }
    unsigned Bit_Planes_Per_Plane() const { return planes_ ? bitPlanes_ / planes_ : 0; }
    unsigned Nozzles() const { return nozzles_; }
    unsigned First() const { return first_; }
    unsigned Last() const { return last_; }
    // Nozzles in use on the edges of a scaled page.
    void Set_Range(unsigned first, unsigned last) { first_ = first, last_ = last; }
    unsigned Row_Offset(unsigned plane) const { return rowOffset_[plane]; }
    unsigned Column_Bytes() const { return columnBytes_; }
    unsigned Group_Size() const { return planes_; }
    // 1-based nozzle number at order-table entry k: reversed within each group of eight.
    static unsigned Nozzle_Order(unsigned k) { return 8 * (k / 8 + 1) - (k % 8); }
    // Column shift in bits of nozzle index b at the mode's fifth resolution.
    static unsigned Column_Offset(unsigned b, unsigned fifthResolution) {
        return (b % 2 == 0) ? 8 * fifthResolution / 300 : 0;
    }
    unsigned Span(unsigned plane) const { return rowOffset_[plane] + nozzles_; }
    unsigned Max_Span() const;
    uint16_t Skew() const { return skew_; }
    void Set_Skew(uint16_t skew) { skew_ = skew; }

private:
    HeadType type_ = kColourHead;
    bool inUse_ = false;
    unsigned bitsPerPixel_ = 1;
    unsigned bitPlanes_ = 0;
    unsigned planes_ = 3;
    unsigned nozzles_ = 64;
    unsigned first_ = 0;
    unsigned last_ = 63;
    unsigned rowOffset_[3] = {184, 92, 0};
    unsigned columnBytes_ = 24;
    uint16_t skew_ = 0;
};

}  // namespace brisquel::formatter
