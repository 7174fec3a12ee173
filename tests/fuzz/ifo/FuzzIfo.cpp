// Feeds arbitrary bytes to the title-set file reader as one DVD-video IFO file. Whatever the
// offsets and counts say, it must stay inside the bytes and give attributes in their ranges.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "devicectl/burner/IfoParser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::uint32_t longest = 0;
    rondelinectrl::DvdVideoAttributes attributes{};
    if (rondelinectrl::ParseIfoBytes(std::span(data, size), longest, attributes)) {
        const std::uint32_t limits[9] = {1, 2, 3, 3, 3, 1, 2, 3, 16};
        for (int i = 0; i < 9; ++i) {
            if (attributes[i] > limits[i]) std::abort();
        }
        if (longest == 0 && attributes != rondelinectrl::DvdVideoAttributes{}) std::abort();
    }
    return 0;
}
