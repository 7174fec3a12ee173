#include "driver/formatter/Bit_Transposer.h"

#include <cstring>

namespace brisquel::formatter {

bool Bit_Transposer::Transpose(const uint8_t* const rows[8], uint8_t* output, unsigned startByte,
                               unsigned stride, unsigned columns) {
    if (columns == 0) return false;
    const unsigned bytes = (columns - 1) / 8 + 1;
    bool any = false;
    for (unsigned i = 0; i < bytes; ++i) {
        // Gather the eight input bytes as one 64-bit word, row k in byte k.
        uint64_t x = 0;
        for (int k = 0; k < 8; ++k) x |= uint64_t{rows[k][startByte + i]} << (8 * k);
        if (x != 0) {
            any = true;
            // 8x8 bit-matrix transpose (bit j of byte k <-> bit k of byte j).
            uint64_t t;
            t = (x ^ (x >> 7)) & 0x00AA00AA00AA00AAull;
            x ^= t ^ (t << 7);
            t = (x ^ (x >> 14)) & 0x0000CCCC0000CCCCull;
            x ^= t ^ (t << 14);
            t = (x ^ (x >> 28)) & 0x00000000F0F0F0F0ull;
            x ^= t ^ (t << 28);
        }
        // Now byte j holds, in bit k, bit j of row k; output byte j is pixel j = bit (7 - j).
        uint8_t* out = output + static_cast<size_t>(i) * 8 * stride;
        for (int j = 0; j < 8; ++j)
            out[static_cast<size_t>(j) * stride] = static_cast<uint8_t>(x >> (8 * (7 - j)));
    }
    return any;
}

}  // namespace brisquel::formatter
