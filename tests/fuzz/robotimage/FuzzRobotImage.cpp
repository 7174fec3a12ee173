// The robot firmware image reader over arbitrary bytes: parse, load into the 64 KB buffer,
// take the program bound. Nothing may be read or written outside the image or the buffer.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "devicectl/robot/CHexFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> image(data, size);
    std::vector<std::uint8_t> buffer(rondelinectrl::CHexFile::kBufferSize, 0xFF);
    const auto loaded = rondelinectrl::CHexFile::LoadInto(image, buffer);
    const auto bound = rondelinectrl::CHexFile::ProgBound(image);
    if (loaded && bound > rondelinectrl::CHexFile::kBufferSize) __builtin_trap();
    return 0;
}
