#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>

namespace rondelinectrl {

// The nine video attributes of a DVD-video disc, taken from the title-set file that holds
// the longest program chain: aspect bit, masked 2, bits 2-3, bits 4-5, bits 6-7 of byte
// 0x200; bit 0, masked 2, bits 2-3, masked 0x10 of byte 0x201.
using DvdVideoAttributes = std::array<std::uint32_t, 9>;

// One title-set file. Every offset and count the file gives is checked against its size;
// a file that points outside itself gives false and leaves the outputs alone. When a chain
// plays longer than longestTime (hours, minutes, seconds, frames as one big-endian word), the
// attributes are taken from this file and longestTime is raised.
bool ParseIfoBytes(std::span<const std::uint8_t> file, std::uint32_t& longestTime,
                   DvdVideoAttributes& attributes);

// All title-set files "VIDEO_TS/VTS*.IFO" below folder (names compared without regard to
// case, files in name order). False when there are none or any of them cannot be read or
// is damaged; attributes taken from earlier files stay in the output.
bool ParseIFO(const std::filesystem::path& folder, DvdVideoAttributes& attributes);

}  // namespace rondelinectrl
