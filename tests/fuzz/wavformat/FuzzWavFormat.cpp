#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/burnkit/WavFormat.h"

// Whatever the header says, the samples found must lie inside the file.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 8) return 0;
    // The first 8 bytes choose the file's size relative to the header given.
    std::uint64_t extra = 0;
    for (int i = 0; i < 8; ++i) extra = (extra << 8) | data[i];
    const std::span<const std::uint8_t> header(data + 8, size - 8);
    const std::uint64_t fileBytes = header.size() + (extra % (std::uint64_t{1} << 40));
    const auto found = brisquel::burnkit::FindCdAudio(header, fileBytes);
    if (found && (found->offset > fileBytes || found->bytes > fileBytes - found->offset)) __builtin_trap();
    return 0;
}
