#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace brisquel::test {

using Table_Key = std::array<uint32_t, 5>;  // ink set, media, colour format index, quality class, table

// Builds a colour-table block: header, directory over `sizes`, then the tables that `make`
// returns for every key (identical tables are stored once).
std::vector<uint8_t> Build_Block(const std::array<uint32_t, 5>& sizes,
                                 const std::function<std::vector<uint8_t>(const Table_Key&)>& make);

// A lattice (4913 bytes) whose node value is an affine function of the node indices:
// base + a0 i0 + a1 i1 + a2 i2 (the caller keeps it within 0..255).
std::vector<uint8_t> Affine_Lattice(int base, int a0, int a1, int a2);

// The full key space of the core with, for every key, `planes(inkset)` affine lattices
// (or a 256-byte ramp for black); every node of a table-1 lattice is one higher.
std::vector<uint8_t> Standard_Test_Block();

void Put_Word(std::vector<uint8_t>& out, size_t at, uint32_t value);

}  // namespace brisquel::test
