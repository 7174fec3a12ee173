#pragma once

#include <cstdint>

#include "driver/formatter/Pass_Mask.h"

namespace brisquel::formatter {

// A temporary copy of one phase of a stored row, in a slot of the shared pool.
struct Phase_Copy {
    uint8_t* bytes = nullptr;  // slot start: byte i is phase byte i of the line
    unsigned first = 0;        // used byte range [first, end)
    unsigned end = 0;
    bool Has_Data() const { return end > first; }
};

// One stored row of one bit plane, split into the mode's horizontal phases.
class Raster_Row {
public:
    // Trims [xStart, xEnd) of `line` to its non-zero bytes and stores it split into `phases`
    // phases of `bytesPerPhase` bytes each at `slot`. A null line stores an empty row.
    void Store(uint32_t row, const uint8_t* line, unsigned xStart, unsigned xEnd, unsigned phases,
               unsigned bytesPerPhase, uint8_t* slot);
    void Share(const Raster_Row& other, uint32_t row);
    void Set_Mask(const Pass_Mask* mask, uint16_t passCount);
    void Assign_Pass_Index(uint32_t swathNumber);
    // Counts one pass over the row; after phases x pass count uses the row is done.
    void Use();

    bool Stored(uint32_t row) const { return stored_ && row_ == row; }
    bool Empty() const { return empty_; }
    bool Has_Data() const { return end_ > first_; }
    uint32_t Row() const { return row_; }
    unsigned First() const { return first_; }
    unsigned End() const { return end_; }
    const uint8_t* Phase(unsigned k) const { return slot_ + static_cast<size_t>(k) * bytesPerPhase_; }
    const Pass_Mask* Mask() const { return mask_; }
    uint16_t Pass_Index() const { return passIndex_; }
    uint16_t Remaining() const { return remaining_; }
    uint16_t Pass_Count() const { return passCount_; }
    void Clear() { stored_ = false, empty_ = true; }
    // Marks the row done without printing it.
    void Consume() { empty_ = true; }
    // ORs another row's data (all phases) into this row, widening its range.
    void Merge_Or(const Raster_Row& other);

private:
    uint8_t* slot_ = nullptr;
    unsigned bytesPerPhase_ = 0;
    unsigned first_ = 0, end_ = 0;
    uint32_t row_ = 0;
    const Pass_Mask* mask_ = nullptr;
    uint16_t passCount_ = 1;
    uint16_t passIndex_ = 0xFFFF;
    uint8_t phases_ = 1;
    uint8_t phaseCounter_ = 1;
    uint16_t remaining_ = 1;
    bool empty_ = true;
    bool stored_ = false;
};

}  // namespace brisquel::formatter
