/*
 * Lays out a section image in one byte vector: a file header, a table of section headers, then the
 * section data in the same order. The table is sized and zeroed first and filled in by position,
 * while data is appended behind it. A separate generator makes repeatable filler bytes for
 * sections.
 */
#include "tools/mkrobotimage/RobotImageWriter.h"

#include <algorithm>

namespace brisquel::tools {

namespace {

void Put32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t value) {
    out[at] = static_cast<std::uint8_t>(value >> 24);
    out[at + 1] = static_cast<std::uint8_t>(value >> 16);
    out[at + 2] = static_cast<std::uint8_t>(value >> 8);
    out[at + 3] = static_cast<std::uint8_t>(value);
}

}  // namespace

std::vector<std::uint8_t> WriteRobotImage(const std::vector<RobotImageSection>& sections) {
    constexpr std::size_t kHeader = 20;
    constexpr std::size_t kSection = 40;
    std::size_t dataAt = kHeader + kSection * sections.size();
    std::vector<std::uint8_t> out(dataAt, 0);
    out[2] = static_cast<std::uint8_t>(sections.size() >> 8);
    out[3] = static_cast<std::uint8_t>(sections.size());
    for (std::size_t i = 0; i < sections.size(); ++i) {
        const auto& section = sections[i];
        const std::size_t at = kHeader + i * kSection;
        // A name shorter than 8 characters keeps the zero bytes behind it as padding.
        std::copy_n(section.name.begin(), std::min<std::size_t>(section.name.size(), 8), out.begin() + at);
        Put32(out, at + 8, section.address);
        Put32(out, at + 12, section.address);
        Put32(out, at + 16, static_cast<std::uint32_t>(section.bytes.size()));
        // dataAt matches the end of out here. With sections of 11264 and 1920 bytes the offsets
        // are 100 and 11364.
        Put32(out, at + 20, static_cast<std::uint32_t>(dataAt));
        out[at + 39] = section.flags;
        out.insert(out.end(), section.bytes.begin(), section.bytes.end());
        dataAt += section.bytes.size();
    }
    return out;
}

std::vector<std::uint8_t> SyntheticCode(std::size_t size, std::uint32_t seed) {
    std::vector<std::uint8_t> bytes(size);
    std::uint32_t state = seed * 2654435761u + 1;
    for (auto& byte : bytes) {
        state = state * 1664525u + 1013904223u;
        // The top byte is used because the low bits of such a generator repeat after short cycles.
        byte = static_cast<std::uint8_t>(state >> 24);
        if (byte == 0xFF) byte = 0x00;
    }
    return bytes;
}

}  // namespace brisquel::tools
