// Feeds arbitrary bytes to the volume-descriptor reader as the blocks from 16 on of a disc.
// It must read only what is there and give a label of at most 32 characters.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "devicectl/burner/VolumeDescriptor.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto facts = rondelinectrl::ReadVolumeDescriptors(std::span(data, size));
    if (facts) {
        // 32 bytes of a primary label, or 16 UCS-2 characters of at most 3 UTF-8 bytes each.
        if (facts->label.size() > 48) std::abort();
        if (size < 2048) std::abort();
    }
    return 0;
}
