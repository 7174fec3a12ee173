#include "driver/formatter/Pass_Mask.h"

#include <cstring>

namespace brisquel::formatter {

const uint8_t kBitCount[256] = {
#define B2(n) n, n + 1, n + 1, n + 2
#define B4(n) B2(n), B2(n + 1), B2(n + 1), B2(n + 2)
#define B6(n) B4(n), B4(n + 1), B4(n + 1), B4(n + 2)
    B6(0), B6(1), B6(1), B6(2)
#undef B6
#undef B4
#undef B2
};

std::unique_ptr<Pass_Mask> Pass_Mask::Create(unsigned kind) {
    switch (kind) {
        case 1:
            return std::unique_ptr<Pass_Mask>(new Pass_Mask(kind, {0x55, 0xAA}));
        case 2:
            return std::unique_ptr<Pass_Mask>(new Pass_Mask(kind, {0x92, 0x49, 0x24}));
        case 3:
            return std::unique_ptr<Pass_Mask>(new Pass_Mask(kind, {0x88, 0x44, 0x22, 0x11}));
        case 9:
            return std::unique_ptr<Pass_Mask>(new Pass_Mask(kind, {0xB6, 0x6D, 0xDB}));
        default:
            return std::unique_ptr<Pass_Mask>(new Pass_Mask(0, {0xFF}));
    }
}

uint16_t Pass_Mask::First_Pass_Index(uint32_t swathNumber, uint32_t rowNumber) const {
    const uint32_t c = Pass_Count();
    if (c == 1) return 0;
    return static_cast<uint16_t>((rowNumber % c + swathNumber % c) % c);
}

uint8_t Pass_Mask::Apply(unsigned passIndex, uint8_t* first, uint8_t* end, uint32_t* dots) const {
    const uint8_t pattern = Pattern(passIndex);
    const uint64_t wide = pattern * 0x0101010101010101ull;
    uint32_t count = 0;
    uint8_t* p = first;
    for (; end - p >= 8; p += 8) {
        uint64_t v;
        std::memcpy(&v, p, sizeof v);
        v &= wide;
        std::memcpy(p, &v, sizeof v);
        v = v - ((v >> 1) & 0x5555555555555555ull);
        v = (v & 0x3333333333333333ull) + ((v >> 2) & 0x3333333333333333ull);
        count +=
            static_cast<uint32_t>((((v + (v >> 4)) & 0x0F0F0F0F0F0F0F0Full) * 0x0101010101010101ull) >> 56);
    }
    for (; p < end; ++p) {
        *p &= pattern;
        count += kBitCount[*p];
    }
    if (dots) *dots += count;
    return pattern;
}

}  // namespace brisquel::formatter
