#pragma once

#include <cstdint>

namespace brisquel::formatter {

// One swath as the job hands it to the writer.
struct Swath_Descriptor {
    uint8_t* data = nullptr;  // first byte of the column data
    uint16_t resolution = 0;
    int32_t columns = 0;
    int32_t start = 0, end = 0;          // carriage positions (1/4800 inch) of first and last column
    int32_t nextStart = 0, nextEnd = 0;  // the same for the following swath
    uint32_t dots[6] = {0, 0, 0, 0, 0, 0};
    uint32_t feedAfter = 0;  // 1/1200 inch
    uint32_t feedBefore = 0;
    uint32_t dataLength = 0;
    uint8_t columnBytes = 0;
    bool compress = false;
    bool emitted = false;
    unsigned headType = 1, nextHeadType = 1;
    unsigned direction = 1, nextDirection = 1;
    bool parity = false;
};

}  // namespace brisquel::formatter
