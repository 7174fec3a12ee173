#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace brisquel::sim::printer {

// Expands compressed swath data (4-byte group headers, zero or repeat suppression) into
// columns of `columnBytes` bytes. False on malformed data or when it exceeds `maxBytes`.
bool DecompressColumns(std::span<const uint8_t> input, unsigned columnBytes, size_t maxBytes,
                       std::vector<uint8_t>& output);

}  // namespace brisquel::sim::printer
