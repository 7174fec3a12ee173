#pragma once

#include <cstdint>
#include <memory>

#include "driver/formatter/Mode_Scheme.h"
#include "driver/formatter/Pass_Mask.h"
#include "driver/formatter/Printhead.h"

namespace brisquel::formatter {

// The formatter's knowledge of the printer's engine for one document: per page the print
// mode's resolutions, the two printheads, the pass scheme, the masks and the directions.
class Engine_Model {
public:
    void Set_Printer_Model(unsigned model) { printerModel_ = model; }
    unsigned Printer_Model() const { return printerModel_; }
    // Vertical alignment 0-14, 7 neutral.
    void Set_Vertical_Alignment(unsigned value) { vertical_ = value; }

    // Sets up a page; returns false when the page values are unusable.
    bool Setup_Mode(unsigned mediaClass, unsigned modeCode, unsigned documentClass, unsigned rasterType,
                    uint32_t rowLimit, unsigned lineBytes, bool scaled);

    const Mode_Geometry& Geometry() const { return geometry_; }
    const Mode_Scheme& Scheme() const { return scheme_; }
    unsigned Mode_Code() const { return modeCode_; }
    unsigned Raster_Type() const { return rasterType_; }
    unsigned Line_Bytes() const { return lineBytes_; }
    // Bytes of a stored row: the line, or in mode code 10 the dark and light planes side by side.
    unsigned Header_Width() const { return modeCode_ == 10 ? lineBytes_ + 538 : lineBytes_; }
    // Column height of the black head in bytes: 24 with the photo head, else 26.
    unsigned Column_Height() const { return (rasterType_ == 15 || rasterType_ == 20) ? 24 : 26; }
    bool Skip_Blank() const { return scheme_.skipBlank; }
    // Internal row limit of the page (0 = none).
    uint32_t Converted_Row_Limit() const { return convertedRowLimit_; }

    Printhead& Head(unsigned index) { return heads_[index]; }
    const Printhead& Head(unsigned index) const { return heads_[index]; }
    // 0 for the colour head, 1 for the black or photo head.
    static unsigned Head_Index(unsigned headType) { return headType == kColourHead ? 0 : 1; }

    // The advance of the next advancing pass at band row r (negative: no row yet). Peek does
    // not count the pass; on a scaled page it moves the heads' nozzle ranges at the edges.
    uint16_t Next_Advance(int64_t r);
    uint16_t Peek_Advance(int64_t r);
    // True while a scaled page is printed at its top or bottom edge.
    bool Edge_Pass() const { return bottomState_ == 1 || bottomState_ == 6 || zoneState_ == 5; }
    uint16_t Nozzle_Band() const { return overrideSet_ ? overrideValue_ : scheme_.Band(); }
    uint16_t Band() const { return scheme_.Band(); }
    // Black passes of mode code 0 may shorten the next advance to bring data under the head.
    void Request_Advance_Override(int64_t value);
    unsigned Current_Head_Type() const {
        const bool edge = scaled_ && (bottomState_ == 1 || bottomState_ == 6);
        return (edge ? scheme_.edgeSchedule : scheme_.schedule)[slot_ % scheme_.schedule.size()];
    }
    void Next_Slot() { slot_ = (slot_ + 1) % scheme_.schedule.size(); }
    unsigned Slot_Count() const { return static_cast<unsigned>(scheme_.schedule.size()); }
    // Direction (1 forward, 2 backward) of the next sweep of a head; becomes the last direction.
    unsigned Choose_Direction(unsigned headType);

    // Mask of a head's plane; bit 1 selects the second-bit mask of a 2-bit colour plane.
    const Pass_Mask* Mask_For(unsigned headType, unsigned plane, unsigned bit) const;
    const Pass_Mask* Black_Alternative_Mask() const { return masks_[6].get(); }

private:
    unsigned printerModel_ = 0;
    unsigned vertical_ = 7;
    unsigned modeCode_ = 1;
    unsigned rasterType_ = 10;
    unsigned lineBytes_ = 0;
    uint32_t convertedRowLimit_ = 0;
    bool scaled_ = false;
    Mode_Scheme scheme_;
    Mode_Geometry geometry_ = GeometryFor(1);
    Printhead heads_[2];
    std::unique_ptr<Pass_Mask> masks_[7];  // colour 0-2, second bit, photo, black, black alternative
    unsigned slot_ = 0;
    uint16_t passCounter_ = 0xFFFF;
    unsigned lastDirection_ = 2;
    // Scaled pages: zone state 4 normal, 5 top zone, 7 before the first pass; bottom state
    // 0, 6 entering the bottom zone, 1 in it. Rows are internal rows.
    unsigned zoneState_ = 4, bottomState_ = 0;
    bool overrideSet_ = false;
    uint16_t overrideValue_ = 0;
    int64_t topZoneEnd_ = 575, bottomZoneStart_ = 0;
    void NarrowForBottom(uint16_t edgeAdvance);
    void OpenForTop(uint16_t edgeAdvance);
};

}  // namespace brisquel::formatter
