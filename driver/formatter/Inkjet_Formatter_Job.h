#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "driver/formatter/Command_Writer.h"
#include "driver/formatter/Engine_Model.h"
#include "driver/formatter/Line_Pool.h"
#include "driver/formatter/Row_Ring.h"
#include "driver/formatter/Swath_Descriptor.h"

namespace brisquel::formatter {

// The page values the document hands to the job at every page start.
struct Page_Values {
    void* context = nullptr;
    FCOutputFunction callback = nullptr;
    uint16_t topMargin = 0, leftMargin = 0;
    unsigned mediaClass = 0, sizeClass = 0, documentClass = 0, modeCode = 1, rasterType = 10;
    bool compress = false;
    uint32_t rowLimit = 0;
    unsigned lineBytes = 0;
    bool blackOnEnvelopes = false;
    bool scaled = false;
    uint16_t extraTop = 0, extraBottom = 0, extraLeft = 0;
};

// Stores raster rows in the heads' row rings, plans passes, builds swaths and hands them to
// the command writer.
class Inkjet_Formatter_Job {
public:
    bool Start_Doc(void* context, FCOutputFunction callback, uint8_t vertical, uint8_t horizontal,
                   uint8_t monoBidi, uint8_t colourBidi, unsigned model, std::span<const uint8_t> firmware);
    bool Page_Set_Up(const Page_Values& values);
    void Strip_Intake(uint32_t row, const uint8_t* line, unsigned xStart, unsigned xEnd, unsigned lineSize);
    void Blank_Rows(uint32_t count);
    void End_Page(void* context);
    void End_Doc(void* context, bool abort);
    void Product_Returns(void* context) { writer_.Product_Returns(context); }
    void Ink_Usage(uint32_t usage[6]) const;
    bool Failed() const { return writer_.Failed(); }
    unsigned Raster_Type() const { return rasterType_; }
    // Rows overwritten before all their passes (should stay 0).
    unsigned Overruns() const;

private:
    struct Ring_Role {
        unsigned head;   // 0 colour, 1 second head
        unsigned plane;  // plane of the head
        unsigned bit;    // 1 for the second bit of a 2-bit plane
    };
    void StoreRow(uint32_t row, const uint8_t* line, unsigned xStart, unsigned xEnd, unsigned lineSize);
    void PlanPass();
    void BlackForBand(int64_t lastRow);
    bool BlackPassDue();
    void PrintHead(unsigned headType);
    bool BuildSwath(unsigned headIndex, uint32_t counters[13]);
    void AddSwath(unsigned headType, unsigned phase, const uint32_t counters[13]);
    void EmitPending();
    void FlushRings();
    int RingIndex(unsigned head, unsigned plane, unsigned bit) const;

    Command_Writer writer_;
    Engine_Model model_;
    void* context_ = nullptr;
    unsigned modeCode_ = 1, rasterType_ = 10, mediaClass_ = 0;
    bool compress_ = false;
    int composite_ = 0;  // source raster type of composite black, 0 when off
    std::vector<Row_Ring> rings_;
    std::vector<Ring_Role> roles_;
    Line_Pool shared_;
    std::vector<uint8_t> swathBuffers_[2];
    std::pair<size_t, size_t> swathDirty_[2];  // byte range a swath buffer's last use wrote
    std::vector<uint8_t> zero_;
    std::vector<uint8_t> composite_line_;
    Swath_Descriptor descriptors_[2];
    unsigned current_ = 0, previous_ = 1;
    unsigned queued_ = 0;
    bool firstSwathOfPage_ = true;
    int64_t bandRow_ = -1, triggerRow_ = 0, lastInputRow_ = -1;
    uint32_t feedAccumulator_ = 0;
    unsigned usedFirst_ = 0, usedEnd_ = 0;
    bool parity_ = false;
    uint32_t swathCounters_[6] = {};
    uint32_t totals_[13] = {};
    Mode_Geometry geometry_ = GeometryFor(1);
    unsigned lineBytes_ = 0;
    unsigned ringBytes_ = 0;
    bool mixed_ = false;       // mode code 10 with six inks: dark and light mixed per plane
    bool colourData_ = false;  // a colour row with data arrived since the last pass
    bool hold_ = false;        // while the rings are flushed, blank rows are not skipped
    bool pageReady_ = false;
    bool pageStarted_ = false;  // the page header was sent
    // Mode code 10: alignment, the mixing offset and the delay lines of the delayed planes.
    uint8_t vertical_ = 7, horizontal_ = 7;
    unsigned mixOffset_ = 265;
    unsigned delayRows_ = 0;
    std::vector<std::vector<uint8_t>> delay_[3];
    std::vector<uint8_t> mix_;
    void MixRow(uint32_t row, const uint8_t* line, unsigned lineSize);
};

}  // namespace brisquel::formatter
