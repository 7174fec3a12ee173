/*
 * Decides, for each page, how the passes are laid out: which nozzles print, how far the paper
 * advances, in which direction a head sweeps and which mask thins its dots. Setup_Mode must run
 * first, since it fills the scheme, heads and masks that the other methods read. The advance
 * methods then share a pass counter and zone states, which switch a scaled page to the edge
 * advances near its top and bottom. Peeking also changes those states and the nozzle ranges, so
 * the order of calls matters.
 */
#include "driver/formatter/Engine_Model.h"

#include <algorithm>
#include <cstdint>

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

// Everything is set up even when the result is false, which only says that the line length is not
// a multiple of the geometry's phases.
bool Engine_Model::Setup_Mode(unsigned mediaClass, unsigned modeCode, unsigned documentClass,
                              unsigned rasterType, uint32_t rowLimit, unsigned lineBytes, bool scaled) {
    modeCode_ = modeCode;
    rasterType_ = rasterType;
    lineBytes_ = lineBytes;
    scaled_ = scaled;
    geometry_ = GeometryFor(modeCode);
    scheme_ = SchemeFor({modeCode, rasterType, mediaClass, documentClass, printerModel_, scaled});
    slot_ = 0;
    // The first Next_Advance wraps this to 0, so the cycle starts at its first entry. Last
    // direction 2 likewise makes the first alternating sweep go forward.
    passCounter_ = 0xFFFF;
    overrideSet_ = false;
    lastDirection_ = 2;
    // The row limit arrives in input rows; the rest of the formatter counts internal rows.
    convertedRowLimit_ = rowLimit * geometry_.internalRowsPerInputRow;
    zoneState_ = scaled ? 7 : 4;
    bottomState_ = 0;
    topZoneEnd_ = 575;
    // The bottom zone covers about the last 192 rows, rounded down to a multiple of 32: a limit of
    // 6600 gives 6408 and then 6400. Without a limit the zone is never reached.
    const int64_t bottom = int64_t{convertedRowLimit_} - 192;
    bottomZoneStart_ = rowLimit == 0 ? INT64_MAX : std::max<int64_t>(0, bottom / 32 * 32);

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
    // Only one head is delayed. With two rows per nozzle, a setting of 5 skews the colour head by
    // 4 rows and 9 skews the second head by 4. Mode code 0 drops an odd row, so 3 becomes 2.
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

// Counts the pass and returns its advance. On reaching the bottom zone it still gives normal
// advances while the state is 6; the edge advances start once Peek_Advance has moved the state to
// 1.
uint16_t Engine_Model::Next_Advance(int64_t r) {
    ++passCounter_;
    const unsigned i = passCounter_ % scheme_.passesPerCycle;
    if (scaled_) {
        if (r < 0 || r <= bottomZoneStart_) {
            if (r < 0 || r < topZoneEnd_) {
                zoneState_ = 5;
                return scheme_.edgeAdvance[i];
            }
        } else {
            if (bottomState_ == 0) bottomState_ = 6;
            return bottomState_ == 6 ? scheme_.advance[i] : scheme_.edgeAdvance[i];
        }
    }
    bottomState_ = 0;
    zoneState_ = 4;
    if (modeCode_ == 0 && overrideSet_) return overrideValue_;
    return scheme_.advance[i];
}

// Each call first drops the previous override, so a value outside 1 to Band() - 1 simply cancels
// it.
void Engine_Model::Request_Advance_Override(int64_t value) {
    overrideSet_ = false;
    if (modeCode_ == 0 && value > 0 && value < scheme_.Band()) {
        overrideSet_ = true;
        overrideValue_ = static_cast<uint16_t>(value);
    }
}

// Looks up the entry the next pass will use, with the same 16-bit wrap as the counter. On a scaled
// page each call at an edge moves the nozzle ranges again, so a repeated call for one pass would
// shift them twice. Raster types 12 and 14 keep the normal advances here.
uint16_t Engine_Model::Peek_Advance(int64_t r) {
    const unsigned i = static_cast<uint16_t>(passCounter_ + 1) % scheme_.passesPerCycle;
    if (!scaled_ || rasterType_ == 12 || rasterType_ == 14)
        return (modeCode_ == 0 && overrideSet_) ? overrideValue_ : scheme_.advance[i];
    if (r >= 0 && r > bottomZoneStart_) {
        if (bottomState_ == 0) {
            bottomState_ = 6;
            return scheme_.advance[i];
        }
        bottomState_ = 1;
        NarrowForBottom(scheme_.edgeAdvance[i]);
        return scheme_.edgeAdvance[i];
    }
    if (r < 0 || r < topZoneEnd_) {
        bottomState_ = 0;
        OpenForTop(scheme_.edgeAdvance[i]);
        return scheme_.edgeAdvance[i];
    }
    // Between the zones both heads use their full range.
    heads_[0].Set_Range(0, heads_[0].Nozzles() - 1);
    heads_[1].Set_Range(0, heads_[1].Nozzles() - 1);
    return scheme_.advance[i];
}

// Raises the first nozzle by one step but keeps it 32 below the last. With range 20-63 and step
// 16, 36 would be too high, so the range becomes 31-63.
void Engine_Model::NarrowForBottom(uint16_t edgeAdvance) {
    const bool multi = modeCode_ == 2 || modeCode_ == 4 || modeCode_ == 9 || modeCode_ == 10;
    const unsigned step = multi ? edgeAdvance / 2u : edgeAdvance;
    for (Printhead& h : heads_) {
        const unsigned first = h.First() + step < h.Last() - 32 ? h.First() + step : h.Last() - 32;
        h.Set_Range(first, h.Last());
    }
}

// The first call starts from the end of each head, nozzles 32-63 on the colour head, and opens by
// a step at once: step 8 gives 24-63. Later calls widen it down to nozzle 0.
void Engine_Model::OpenForTop(uint16_t edgeAdvance) {
    if (zoneState_ == 7) {
        zoneState_ = 5;
        heads_[0].Set_Range(32, 63);
        heads_[1].Set_Range(heads_[1].Type() == kBlackHead ? 160 : 32, heads_[1].Nozzles() - 1);
    }
    const bool multi = modeCode_ == 2 || modeCode_ == 4 || modeCode_ == 9 || modeCode_ == 10;
    const unsigned step = multi ? edgeAdvance / 2u : edgeAdvance;
    for (Printhead& h : heads_) h.Set_Range(h.First() > step ? h.First() - step : 0, h.Last());
}

// The last direction is shared by both heads, so an alternating head reverses whichever sweep came
// before it.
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

// The black and photo heads use one mask for all planes and bits. The pointer belongs to the model
// and is valid until the next Setup_Mode replaces the masks.
const Pass_Mask* Engine_Model::Mask_For(unsigned headType, unsigned plane, unsigned bit) const {
    if (headType == kBlackHead) return masks_[5].get();
    if (headType == kPhotoHead) return masks_[4].get();
    if (bit == 1) return masks_[3].get();
    return masks_[plane < 3 ? plane : 0].get();
}

}  // namespace brisquel::formatter
