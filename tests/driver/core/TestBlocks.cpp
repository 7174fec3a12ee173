/*
 * Builds synthetic colour-table blocks in memory for tests. Build_Block reserves a directory,
 * walks the whole key space, asks a callback for each table and records its offset and length
 * through Put_Word; the table bytes gather in a separate buffer that is appended last.
 * Standard_Test_Block supplies a callback that returns a byte ramp or several lattices from
 * Affine_Lattice, one after another.
 */
#include "tests/driver/core/TestBlocks.h"

#include <algorithm>

namespace brisquel::test {

// Stores the low byte first: 3096 (0x0C18) becomes 18 0C 00 00. The vector is not grown, so at + 4
// must not exceed its size.
void Put_Word(std::vector<uint8_t>& out, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

std::vector<uint8_t> Build_Block(const std::array<uint32_t, 5>& sizes,
                                 const std::function<std::vector<uint8_t>(const Table_Key&)>& make) {
    const uint32_t entries = sizes[0] * sizes[1] * sizes[2] * sizes[3] * sizes[4];
    // One word for the dimension count, five for the sizes, two per key. Sizes {4, 6, 2, 4, 2}
    // give 384 keys and 4 * (6 + 768) = 3096 bytes, not counting the leading length word.
    const uint32_t directory = 4 * (1 + 5 + 2 * entries);
    std::vector<uint8_t> block(4 + directory, 0);
    Put_Word(block, 0, directory);
    Put_Word(block, 4, 5);
    for (int d = 0; d < 5; ++d) Put_Word(block, 8 + 4 * d, sizes[d]);
    std::vector<std::pair<std::vector<uint8_t>, uint32_t>> stored;
    std::vector<uint8_t> data;
    uint32_t index = 0;
    Table_Key k{};
    for (k[0] = 0; k[0] < sizes[0]; ++k[0])
        for (k[1] = 0; k[1] < sizes[1]; ++k[1])
            for (k[2] = 0; k[2] < sizes[2]; ++k[2])
                for (k[3] = 0; k[3] < sizes[3]; ++k[3])
                    for (k[4] = 0; k[4] < sizes[4]; ++k[4], ++index) {
                        const std::vector<uint8_t> table = make(k);
                        auto it = std::find_if(stored.begin(), stored.end(),
                                               [&](const auto& s) { return s.first == table; });
                        uint32_t offset = 0;
                        if (it == stored.end()) {
                            // Offsets count from the end of the directory, not from the start of
                            // the block.
                            offset = static_cast<uint32_t>(data.size());
                            stored.emplace_back(table, offset);
                            data.insert(data.end(), table.begin(), table.end());
                        } else {
                            offset = it->second;
                        }
                        Put_Word(block, 4 + 4 * (6 + index), offset);
                        Put_Word(block, 4 + 4 * (6 + entries + index), static_cast<uint32_t>(table.size()));
                    }
    block.insert(block.end(), data.begin(), data.end());
    return block;
}

std::vector<uint8_t> Affine_Lattice(int base, int a0, int a1, int a2) {
    // The last axis runs fastest, so the strides are 289 = 17 * 17, 17 and 1.
    std::vector<uint8_t> lattice(17 * 17 * 17);
    for (int i0 = 0; i0 < 17; ++i0)
        for (int i1 = 0; i1 < 17; ++i1)
            for (int i2 = 0; i2 < 17; ++i2)
                lattice[i0 * 289 + i1 * 17 + i2] = static_cast<uint8_t>(base + a0 * i0 + a1 * i1 + a2 * i2);
    return lattice;
}

std::vector<uint8_t> Standard_Test_Block() {
    return Build_Block({4, 6, 2, 4, 2}, [](const Table_Key& k) {
        // The ramp ignores the rest of the key, so all 96 keys with k[0] == 0 share one stored
        // copy.
        if (k[0] == 0) {
            std::vector<uint8_t> ramp(256);
            for (int i = 0; i < 256; ++i) ramp[i] = static_cast<uint8_t>(i);
            return ramp;
        }
        const int planes = k[0] == 1 ? 3 : k[0] == 2 ? 4 : 6;
        std::vector<uint8_t> table;
        for (int p = 0; p < planes; ++p) {
            // Plane p follows axis p % 3; table 1 is one step darker.
            const int axis = p % 3;
            // The highest node is 1 + 15 * 16 = 241, so the byte cast does not wrap.
            const auto lattice = Affine_Lattice(static_cast<int>(k[4]), axis == 0 ? 15 : 0,
                                                axis == 1 ? 15 : 0, axis == 2 ? 15 : 0);
            table.insert(table.end(), lattice.begin(), lattice.end());
        }
        return table;
    });
}

}  // namespace brisquel::test
