/*
 * Keeps the latest rows of one plane in a fixed ring and hands out trimmed copies of them. Set_Up
 * must run first, because row lookups divide by the ring's size. Store splits a row into the
 * ring's own pool, while Get_Phase_Copy takes its slots from the shared one. The phase it copies
 * is set by the current position, which Next_Position moves on.
 */
#include "driver/formatter/Row_Ring.h"

#include <cstring>

namespace brisquel::formatter {

bool Row_Ring::Set_Up(unsigned headType, unsigned plane, unsigned capacity, unsigned lineBytes,
                      unsigned phases, const std::vector<uint8_t>& subPositions, Line_Pool* shared) {
    headType_ = headType;
    plane_ = plane;
    phases_ = phases;
    bytesPerPhase_ = lineBytes / phases;
    shared_ = shared;
    // Next_Position divides by the list's size, so an empty list becomes the single phase 0. Each
    // entry must be below phases.
    subPositions_ = subPositions.empty() ? std::vector<uint8_t>{0} : subPositions;
    position_ = 0;
    overruns_ = 0;
    rows_.assign(capacity, Raster_Row{});
    return pool_.Init(lineBytes, capacity, 4);
}

Raster_Row& Row_Ring::Store(uint32_t row, const uint8_t* line, unsigned xStart, unsigned xEnd) {
    const unsigned index = row % rows_.size();
    Raster_Row& r = rows_[index];
    // Comparing the row with its own number just tests whether the entry was ever stored.
    if (r.Stored(r.Row()) && !r.Empty()) ++overruns_;
    r.Store(row, line, xStart, xEnd, phases_, bytesPerPhase_, pool_.Slot(index));
    return r;
}

void Row_Ring::Duplicate(uint32_t row, unsigned count) {
    const Raster_Row& source = rows_[row % rows_.size()];
    for (unsigned i = 1; i <= count; ++i) {
        Raster_Row& r = rows_[(row + i) % rows_.size()];
        if (r.Stored(r.Row()) && !r.Empty()) ++overruns_;
        // The copy points at the source's pixel slot but counts its passes separately. Storing
        // into the source's entry again changes the bytes under all its duplicates, and count must
        // stay below the capacity or the loop reaches the source itself.
        r.Share(source, row + i);
    }
}

Raster_Row* Row_Ring::Get(uint32_t row) {
    Raster_Row& r = rows_[row % rows_.size()];
    return r.Stored(row) ? &r : nullptr;
}

Phase_Copy Row_Ring::Get_Phase_Copy(uint32_t row, uint32_t swathNumber) {
    Phase_Copy copy;
    Raster_Row* r = Get(row);
    if (r == nullptr || r->Empty()) return copy;
    // Only the first request fixes the pass index; later swaths leave it alone.
    r->Assign_Pass_Index(swathNumber);
    copy.bytes = shared_->Next_Slot();
    if (r->Has_Data()) {
        const uint8_t* phase = r->Phase(Current_Phase());
        unsigned first = r->First(), end = r->End();
        // Blank stretches are skipped eight bytes at a time.
        uint64_t word;
        while (end - first >= 8 && (std::memcpy(&word, phase + first, 8), word == 0)) first += 8;
        while (first < end && phase[first] == 0) ++first;
        while (end - first >= 8 && (std::memcpy(&word, phase + end - 8, 8), word == 0)) end -= 8;
        while (end > first && phase[end - 1] == 0) --end;
        // Bytes outside [first, end) are not written, so readers must keep to that range. For a
        // blank phase bytes is set but the range stays empty.
        if (end > first) {
            std::memcpy(copy.bytes + first, phase + first, end - first);
            copy.first = first;
            copy.end = end;
        }
    }
    return copy;
}

void Row_Ring::Prefetch(uint32_t row) const {
    const Raster_Row& r = rows_[row % rows_.size()];
    if (!r.Stored(row) || r.Empty() || !r.Has_Data()) return;
    // Call this after any Next_Position, or it loads a phase that the next copy will not read.
    const uint8_t* phase = r.Phase(Current_Phase());
    for (unsigned i = r.First(); i < r.End(); i += 64) __builtin_prefetch(phase + i);
}

bool Row_Ring::Has_Live_Row() const {
    for (const Raster_Row& r : rows_)
        if (r.Stored(r.Row()) && !r.Empty()) return true;
    return false;
}

void Row_Ring::Clear() {
    for (Raster_Row& r : rows_) r.Clear();
}

}  // namespace brisquel::formatter
