#pragma once

#include <cstdint>

namespace brisquel::formatter {

// Turns eight nozzle rows into swath columns: for every pixel one byte whose bit k is that
// pixel of row k.
class Bit_Transposer {
public:
    // For (columns - 1) / 8 + 1 input bytes from `startByte`, writes eight output bytes per
    // input byte, `stride` apart. Returns true when any input bit was set.
    static bool Transpose(const uint8_t* const rows[8], uint8_t* output, unsigned startByte, unsigned stride,
                          unsigned columns);
};

}  // namespace brisquel::formatter
