#pragma once

#include <cstdint>
#include <span>

namespace brisquel::formatter {

// Column-by-column compression of swath data: each column becomes a 4-byte big-endian header
// (bit 31 zero suppression, bit 30 repeat suppression, bit n-1-i for column byte i) and the
// bytes the header does not suppress. Columns are written in print order (last column first
// for direction 2). Returns the compressed length, or 0 when the result would not be smaller
// than the raw data or would not fit in the output.
size_t CompressSwath(std::span<uint8_t> output, std::span<const uint8_t> data, unsigned columnBytes,
                     unsigned direction);

// The same compression with the build for every x86-64, even where CompressSwath runs the
// build for the processor's wider instructions; the same bytes. For tests that hold the two
// against each other.
size_t CompressSwath_Baseline(std::span<uint8_t> output, std::span<const uint8_t> data, unsigned columnBytes,
                              unsigned direction);

// The inverse: decodes groups of `columnBytes` bytes into `output` (print order). Returns the
// number of columns written, or -1 on malformed or truncated input.
long DecompressSwath(std::span<const uint8_t> input, unsigned columnBytes, std::span<uint8_t> output);

}  // namespace brisquel::formatter
