#include "driver/formatter/Raster_Row.h"

#include <algorithm>
#include <cstring>

namespace brisquel::formatter {

namespace {
// kPhaseBits[t][k][b]: the pixels of byte b that belong to phase k of 2, 4 or 8 phases (t = 0,
// 1, 2), packed into the low bits with the first pixel highest.
struct PhaseBits {
    uint8_t table[3][8][256] = {};
    PhaseBits() {
        const unsigned phases[3] = {2, 4, 8};
        for (unsigned t = 0; t < 3; ++t)
            for (unsigned k = 0; k < phases[t]; ++k)
                for (unsigned b = 0; b < 256; ++b) {
                    unsigned v = 0;
                    for (unsigned j = k; j < 8; j += phases[t]) v = (v << 1) | ((b >> (7 - j)) & 1);
                    table[t][k][b] = static_cast<uint8_t>(v);
                }
    }
};
const PhaseBits kPhaseBitsHolder;
const auto& kPhaseBits = kPhaseBitsHolder.table;
}  // namespace

void Raster_Row::Store(uint32_t row, const uint8_t* line, unsigned xStart, unsigned xEnd, unsigned phases,
                       unsigned bytesPerPhase, uint8_t* slot) {
    row_ = row;
    stored_ = true;
    slot_ = slot;
    bytesPerPhase_ = bytesPerPhase;
    phases_ = static_cast<uint8_t>(phases);
    passIndex_ = 0xFFFF;
    mask_ = nullptr;
    passCount_ = remaining_ = 1;
    phaseCounter_ = phases_;
    first_ = end_ = 0;
    const unsigned lineBytes = bytesPerPhase * phases;
    if (xEnd > lineBytes) xEnd = lineBytes;
    if (line != nullptr) {
        while (xStart < xEnd && line[xStart] == 0) ++xStart;
        while (xEnd > xStart && line[xEnd - 1] == 0) --xEnd;
    }
    if (line == nullptr || xStart >= xEnd) {
        empty_ = true;
        return;
    }
    empty_ = false;
    const unsigned aligned = xStart - xStart % phases;
    unsigned length = xEnd - aligned;
    length = (length + phases - 1) / phases * phases;
    first_ = aligned / phases;
    end_ = first_ + length / phases;
    if (phases == 1) {
        std::memcpy(slot + first_, line + aligned, length);
        return;
    }
    // Phase k holds pixels k, k + p, ... of each input byte (p divides 8), packed MSB first:
    // every input byte gives 8 / p bits to each phase.
    const unsigned table = phases == 2 ? 0 : phases == 4 ? 1 : 2;
    const unsigned per = 8 / phases;
    for (unsigned k = 0; k < phases; ++k) {
        const uint8_t* bits = kPhaseBits[table][k];
        uint8_t* out = slot + static_cast<size_t>(k) * bytesPerPhase + first_;
        unsigned acc = 0, count = 0;
        for (unsigned i = aligned; i < aligned + length; ++i) {
            acc = (acc << per) | bits[line[i]];
            count += per;
            if (count == 8) {
                *out++ = static_cast<uint8_t>(acc);
                acc = 0, count = 0;
            }
        }
    }
}

void Raster_Row::Share(const Raster_Row& other, uint32_t row) {
    *this = other;
    row_ = row;
}

void Raster_Row::Merge_Or(const Raster_Row& other) {
    if (!other.Has_Data() || other.bytesPerPhase_ != bytesPerPhase_ || other.phases_ != phases_) return;
    const unsigned first = Has_Data() ? std::min(first_, other.first_) : other.first_;
    const unsigned end = Has_Data() ? std::max(end_, other.end_) : other.end_;
    for (unsigned k = 0; k < phases_; ++k) {
        uint8_t* mine = slot_ + static_cast<size_t>(k) * bytesPerPhase_;
        const uint8_t* theirs = other.slot_ + static_cast<size_t>(k) * bytesPerPhase_;
        // Bytes outside the old range may hold an earlier row's data: clear them first.
        for (unsigned i = first; i < end; ++i)
            if (!Has_Data() || i < first_ || i >= end_) mine[i] = 0;
        if (mine != theirs)
            for (unsigned i = other.first_; i < other.end_; ++i) mine[i] |= theirs[i];
    }
    first_ = first;
    end_ = end;
    empty_ = false;
}

void Raster_Row::Set_Mask(const Pass_Mask* mask, uint16_t passCount) {
    mask_ = mask;
    passCount_ = passCount;
    remaining_ = passCount;
    phaseCounter_ = phases_;
}

void Raster_Row::Assign_Pass_Index(uint32_t swathNumber) {
    if (passIndex_ != 0xFFFF || empty_) return;
    passIndex_ = passCount_ <= 1
                     ? 0
                     : static_cast<uint16_t>((row_ % passCount_ + swathNumber % passCount_) % passCount_);
}

void Raster_Row::Use() {
    if (empty_) return;
    if (--phaseCounter_ == 0) {
        phaseCounter_ = phases_;
        ++passIndex_;
        if (--remaining_ == 0) empty_ = true;
    }
}

}  // namespace brisquel::formatter
