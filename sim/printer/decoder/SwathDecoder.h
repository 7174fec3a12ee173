#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace brisquel::sim::printer {

// Expands compressed swath data (4-byte group headers, zero or repeat suppression) into
// columns of `columnBytes` bytes. False on malformed data or when it exceeds `maxBytes`; then
// `stoppedAt`, when given, is the offset of the group that could not be read.
bool DecompressColumns(std::span<const uint8_t> input, unsigned columnBytes, size_t maxBytes,
                       std::vector<uint8_t>& output, size_t* stoppedAt = nullptr);

}  // namespace brisquel::sim::printer
