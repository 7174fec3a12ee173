#include "driver/formatter/Engine_Model.h"

namespace brisquel::formatter {

namespace {

unsigned BlackNozzles(unsigned rasterType, unsigned modeCode, bool scaled) {
    if (rasterType == 10 || rasterType == 11 || rasterType == 13) {
        if (modeCode == 2 || modeCode == 4 || modeCode == 9) return 192;
        return (modeCode == 1 && scaled) ? 192 : 208;
    }
    return modeCode == 0 ? 208 : 192;
}

}  // namespace

bool Engine_Model::Setup_Mode(unsigned mediaClass, unsigned modeCode, unsigned documentClass,
                              unsigned rasterType, uint32_t rowLimit, unsigned lineBytes, bool scaled) {
    modeCode_ = modeCode;
    rasterType_ = rasterType;
    lineBytes_ = lineBytes;
    scaled_ = scaled;
    geometry_ = GeometryFor(modeCode);
    scheme_ = SchemeFor({modeCode, rasterType, mediaClass, documentClass, printerModel_, scaled});
    slot_ = 0;
    passCounter_ = 0xFFFF;
    lastDirection_ = 2;
    // The row limit arrives in input rows; the rest of the formatter counts internal rows.
    convertedRowLimit_ = rowLimit * geometry_.internalRowsPerInputRow;

    const bool photo = rasterType == 15 || rasterType == 20;
    const bool twoBit = rasterType == 13 || rasterType == 14 || rasterType == 20;
    const bool colourUsed = rasterType != 10;
    if (modeCode == 10 && rasterType == 15) {
        // The colour head prints all six inks: each plane's dark and light rows side by side.
        heads_[0].Set_Up(kColourHead, 64, true, 2, 6, 0);
    } else {
        heads_[0].Set_Up(kColourHead, 64, colourUsed, twoBit ? 2 : 1, twoBit ? 6 : 3, 0);
    }
    if (photo) {
        heads_[1].Set_Up(kPhotoHead, 64, modeCode != 10, 1, 3, 0);
    } else {
        const unsigned nozzles = BlackNozzles(rasterType, modeCode, scaled);
        const bool blackUsed = rasterType == 10 || rasterType == 12 || rasterType == 14;
        const unsigned offset = rasterType == 10 ? 0 : (nozzles == 208 ? 20 : 34);
        heads_[1].Set_Up(kBlackHead, nozzles, blackUsed, 1, 1, offset);
    }

    const uint8_t kinds[7] = {scheme_.maskColour[0], scheme_.maskColour[1], scheme_.maskColour[2],
                              scheme_.maskSecondBit, scheme_.maskPhoto,     scheme_.maskBlack,
                              scheme_.maskBlackAlt};
    for (int i = 0; i < 7; ++i) masks_[i] = Pass_Mask::Create(kinds[i]);

    // Vertical alignment: skew in rows of the head that is ahead.
    const unsigned r = geometry_.rowsPerNozzle;
    unsigned colourSkew = 0, secondSkew = 0;
    if (vertical_ < 7)
        colourSkew = (7 - vertical_) * r;
    else if (vertical_ >= 8 && vertical_ <= 13)
        secondSkew = (vertical_ - 7) * r;
    if (modeCode == 0) {
        colourSkew &= ~1u;
        secondSkew &= ~1u;
    }
    heads_[0].Set_Skew(static_cast<uint16_t>(colourSkew));
    heads_[1].Set_Skew(static_cast<uint16_t>(secondSkew));
    return lineBytes % geometry_.phases == 0;
}

uint16_t Engine_Model::Next_Advance() {
    ++passCounter_;
    return scheme_.advance[passCounter_ % scheme_.passesPerCycle];
}

uint16_t Engine_Model::Peek_Advance() const {
    return scheme_.advance[static_cast<uint16_t>(passCounter_ + 1) % scheme_.passesPerCycle];
}

unsigned Engine_Model::Choose_Direction(unsigned headType) {
    DirectionPolicy policy = headType == kColourHead  ? scheme_.dirColour
                             : headType == kBlackHead ? scheme_.dirBlack
                                                      : scheme_.dirPhoto;
    unsigned d;
    if (policy == DirectionPolicy::Alternate)
        d = lastDirection_ == 2 ? 1 : 2;
    else if (headType == kPhotoHead)
        d = 1;
    else
        d = policy == DirectionPolicy::Backward ? 2 : 1;
    lastDirection_ = d;
    return d;
}

const Pass_Mask* Engine_Model::Mask_For(unsigned headType, unsigned plane, unsigned bit) const {
    if (headType == kBlackHead) return masks_[5].get();
    if (headType == kPhotoHead) return masks_[4].get();
    if (bit == 1) return masks_[3].get();
    return masks_[plane < 3 ? plane : 0].get();
}

}  // namespace brisquel::formatter
