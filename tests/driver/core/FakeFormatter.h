#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "driver/formatter/DvDataRec.h"

namespace brisquel::test {

// A recording stand-in for the command formatter: the test program defines the FC* exports
// that the imaging core calls, and they land here.
struct Formatter_Call {
    std::string name;
    DVDATAREC record;  // as it stood when the call was made
    uint32_t row = 0, xStart = 0, xEnd = 0;
    std::vector<uint8_t> line;  // the whole raster line (every plane)
};

struct Fake_Formatter {
    std::vector<Formatter_Call> calls;
    uint16_t startDocResult = 1;
    uint16_t startPageResult = 1;
    // Dots per plane of the lines received since the page start, folded like the formatter
    // folds two-level planes into six counters.
    std::array<uint32_t, 9> planeDots{};
    bool writeOnStartPage = true;  // the page start emits a few bytes through the output callback

    static Fake_Formatter& Instance();
    void Reset();
    std::vector<const Formatter_Call*> Named(const std::string& name) const;
};

// Line geometry the formatter would derive from the record: bytes per plane and planes.
uint32_t Fake_Line_Bytes(const DVDATAREC& record);
uint32_t Fake_Line_Planes(const DVDATAREC& record);

}  // namespace brisquel::test
