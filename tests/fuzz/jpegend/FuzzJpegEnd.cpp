#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "designer/document/JpegEnd.h"

// Any bytes are judged without reading past them, and data that reached its end marker stays
// whole whatever follows it.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using brisquel::designer::JpegReachesItsEnd;
    const std::span<const std::uint8_t> bytes(data, size);
    if (!JpegReachesItsEnd(bytes)) return 0;
    std::vector<std::uint8_t> longer(bytes.begin(), bytes.end());
    longer.insert(longer.end(), {0xFF, 0xDA, 0x00});
    if (!JpegReachesItsEnd(longer)) __builtin_trap();
    return 0;
}
