#pragma once

#include <cstdint>
#include <vector>

#include "driver/formatter/Line_Pool.h"
#include "driver/formatter/Raster_Row.h"

namespace brisquel::formatter {

// The stored rows of one head bit plane, by row number modulo the capacity.
class Row_Ring {
public:
    bool Set_Up(unsigned headType, unsigned plane, unsigned capacity, unsigned lineBytes, unsigned phases,
                const std::vector<uint8_t>& subPositions, Line_Pool* shared);
    Raster_Row& Store(uint32_t row, const uint8_t* line, unsigned xStart, unsigned xEnd);
    void Duplicate(uint32_t row, unsigned count);
    Raster_Row* Get(uint32_t row);
    // A copy of the row's current phase in the shared pool, counting one use of the row;
    // an empty copy when the row is not stored or done.
    Phase_Copy Get_Phase_Copy(uint32_t row, uint32_t swathNumber);
    // Starts loading the row's current phase into the cache, ahead of Get_Phase_Copy.
    void Prefetch(uint32_t row) const;
    bool Has_Live_Row() const;
    const std::vector<Raster_Row>& Rows() const { return rows_; }
    void Clear();
    void Next_Position() { position_ = (position_ + 1) % subPositions_.size(); }
    unsigned Current_Phase() const { return subPositions_[position_]; }
    unsigned Plane() const { return plane_; }
    unsigned Head_Type() const { return headType_; }
    unsigned Capacity() const { return static_cast<unsigned>(rows_.size()); }
    unsigned Bytes_Per_Phase() const { return bytesPerPhase_; }
    // Rows that were overwritten before all their passes had printed them (should stay 0).
    unsigned Overruns() const { return overruns_; }

private:
    unsigned headType_ = 0;
    unsigned plane_ = 0;
    unsigned phases_ = 1;
    unsigned bytesPerPhase_ = 0;
    std::vector<Raster_Row> rows_;
    Line_Pool pool_;
    Line_Pool* shared_ = nullptr;
    std::vector<uint8_t> subPositions_{0};
    unsigned position_ = 0;
    unsigned overruns_ = 0;
};

}  // namespace brisquel::formatter
