#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

namespace rondelinectrl {

// What a data disc's own volume descriptors say: its label (the Joliet label when there is
// one, else the primary one, trailing spaces dropped), its size and a serial number (a
// checksum of the primary descriptor, four byte-wise sums).
struct VolumeFacts {
    std::string label;
    std::uint64_t sizeBytes = 0;
    std::uint32_t serial = 0;
};

// Reads one 2048-byte block at the address; false when it cannot.
using BlockReader = std::function<bool(std::uint32_t address, std::span<std::uint8_t, 2048> block)>;

// Walks the descriptor set from block 16 of the session that starts at sessionStart to its
// terminator (at most 64 descriptors). Nothing when there is no primary descriptor.
std::optional<VolumeFacts> ReadVolumeDescriptors(const BlockReader& read, std::uint32_t sessionStart = 0);

// The same over bytes that begin with block 16 (for images in memory and the fuzz target).
std::optional<VolumeFacts> ReadVolumeDescriptors(std::span<const std::uint8_t> fromBlock16);

}  // namespace rondelinectrl
