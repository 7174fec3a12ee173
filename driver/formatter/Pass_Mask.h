#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace brisquel::formatter {

// Thins a row for one pass of a multi-pass scheme: the pass ANDs the row's bytes with its
// pattern and counts the dots that remain.
class Pass_Mask {
public:
    // Kind numbers: 1 two passes 55/AA, 2 three passes 92/49/24, 3 four passes 88/44/22/11,
    // 9 three overlapping passes B6/6D/DB; any other number the single pass (FF).
    static std::unique_ptr<Pass_Mask> Create(unsigned kind);

    unsigned Kind() const { return kind_; }
    uint16_t Pass_Count() const { return static_cast<uint16_t>(patterns_.size()); }
    uint8_t Pattern(unsigned passIndex) const { return patterns_[passIndex % patterns_.size()]; }
    // (row mod c + swath mod c) mod c; 0 for the single-pass mask.
    uint16_t First_Pass_Index(uint32_t swathNumber, uint32_t rowNumber) const;
    // Masks [first, end) in place and adds the remaining set bits to *dots; returns the pattern.
    uint8_t Apply(unsigned passIndex, uint8_t* first, uint8_t* end, uint32_t* dots) const;

private:
    Pass_Mask(unsigned kind, std::vector<uint8_t> patterns) : kind_(kind), patterns_(std::move(patterns)) {}
    unsigned kind_;
    std::vector<uint8_t> patterns_;
};

extern const uint8_t kBitCount[256];

}  // namespace brisquel::formatter
