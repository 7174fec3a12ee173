#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace brisquel::tools {

// Builds synthetic robot firmware images in the section container the library reads
// (big-endian: 20-byte file header, 40-byte section headers, then the section data).
// Stands in for the product's images in tests, benchmarks and the demo.
struct RobotImageSection {
    std::string name = ".text";  // up to 8 characters are kept in the header
    std::uint32_t address = 0;   // physical address in the 64 KB image buffer
    std::vector<std::uint8_t> bytes;
    std::uint8_t flags = 0x20;  // above 31: loaded
};

std::vector<std::uint8_t> WriteRobotImage(const std::vector<RobotImageSection>& sections);

// Deterministic filler: size bytes that look like program code and never form a whole
// 128-byte run of 0xFF, seeded so two images can differ.
std::vector<std::uint8_t> SyntheticCode(std::size_t size, std::uint32_t seed);

}  // namespace brisquel::tools
