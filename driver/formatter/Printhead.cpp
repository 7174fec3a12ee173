/*
 * Derives a head's plane layout from its type and works out how many rows its planes reach over.
 */
#include "driver/formatter/Printhead.h"

#include <algorithm>

namespace brisquel::formatter {

void Printhead::Set_Up(HeadType type, unsigned nozzles, bool inUse, unsigned bitsPerPixel, unsigned bitPlanes,
                       unsigned blackRowOffset) {
    type_ = type;
    inUse_ = inUse;
    bitsPerPixel_ = bitsPerPixel;
    // Zero bit planes also make In_Use() false for an idle head.
    bitPlanes_ = inUse ? bitPlanes : 0;
    nozzles_ = nozzles;
    first_ = 0;
    // nozzles must be at least 1, or this wraps.
    last_ = nozzles - 1;
    if (type == kBlackHead) {
        planes_ = 1;
        rowOffset_[0] = blackRowOffset;
        rowOffset_[1] = rowOffset_[2] = 0;
        columnBytes_ = nozzles / 8;
    } else {
        planes_ = 3;
        rowOffset_[0] = 184;
        rowOffset_[1] = 92;
        rowOffset_[2] = 0;
        columnBytes_ = 24;
    }
}

unsigned Printhead::Max_Span() const {
    unsigned m = 0;
    // With 64 colour nozzles the spans are 248, 156 and 64, so the result is 248.
    for (unsigned p = 0; p < planes_; ++p) m = std::max(m, Span(p));
    return m;
}

}  // namespace brisquel::formatter
