#pragma once

#include <array>
#include <cstdint>

#include "driver/plugins/common/PrinterSettings.h"

namespace brisquel::driver {

// The 7-byte alignment record the imaging core applies: horizontal, vertical, colour
// bidirectional, mono bidirectional, high-quality colour bidirectional, high-quality mono
// bidirectional, black skew. The last byte is never written and stays 0.
using AlignmentBytes = std::array<std::uint8_t, 7>;

struct JobAlignment {
    AlignmentBytes record{};
    std::uint32_t cartLeft = 0;
    std::uint32_t cartRight = 0;
};

// Fills the record and the job's cartridge types: a remote printer takes the model's default
// cartridges and their default values; any other printer its stored cartridges and stored
// values (false when either cartridge cannot be read).
bool LoadAlignmentBytes(const PrinterSettings& settings, bool remotePrinter, JobAlignment& alignment);

}  // namespace brisquel::driver

extern "C" {
// Places up to six alignment values into the first six bytes of the record by cartridge
// class: 1 (CMY) bytes 2, 4 := v0; 2 (CMYK) bytes 0, 1, 4, 5, 3, 2 := v0..v5; 3 (CMYKcm)
// bytes 0, 1, 5, 4 := v0..v3; any other (K) bytes 3, 5 := v0. Other bytes keep their value.
__attribute__((visibility("default"))) void OEMAlignmentMatch(int cartridgeClass, std::uint8_t out[6],
                                                              const int in[6]);
// The imaging core's printer model id.
__attribute__((visibility("default"))) int PassCorePrinterID();
}
