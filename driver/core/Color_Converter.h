#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace brisquel::core {

// Converts RGB pixels (R, G, B bytes in memory order) into one 8-bit plane per ink with one
// colour table: a 256-byte direct lookup for black only (mode 0), or trilinear interpolation
// in one 17 x 17 x 17 lattice per plane (modes 1 CMY, 2 CMYK, 3 CMYKcm), with a cache of
// 4096 recent colours. Planes are written one after another, `planeLength` bytes apart.
// A table shorter than Table_Bytes(mode) converts nothing.
class Color_Converter {
public:
    static constexpr size_t kLatticeBytes = 17 * 17 * 17;

    // The builds of the interpolation: the one chosen for the processor and mode, the plain
    // x86-64 one, and the one weighing a node's six planes in one AVX2 instruction (three and
    // four planes run the plain build in it). All give the same bytes.
    enum class Build { Fastest, Baseline, Vex };

    // True where the build is built and the processor has its instructions.
    static bool Build_Runs(Build build);
    // The build that Fastest runs for a mode on this processor.
    static Build Build_Chosen(uint32_t mode);
    // "SSE2" or "AVX2" ("fastest" for Fastest), as benchmarks and test messages print it.
    static const char* Build_Name(Build build);

    // Bytes a table of a mode must hold (0 for an unknown mode).
    static size_t Table_Bytes(uint32_t mode);

    Color_Converter(uint32_t mode, std::span<const uint8_t> table, uint32_t planeLength,
                    Build build = Build::Fastest);

    void Convert(const uint8_t* row, uint8_t* planes, uint32_t count);

private:
    // The cache's slots: the index holds each component's low four bits, the key the high ones.
    // Keys and results apart, the results four bytes a slot up to four planes (eight for six),
    // so that the keys (8 KiB) and most of the results stay in the first-level cache.
    static constexpr uint32_t kSlots = 4096;

    uint32_t mode_;
    uint32_t planeCount_;
    std::span<const uint8_t> table_;
    uint32_t planeLength_;
    bool vex_ = false;
    std::vector<uint16_t> keys_;
    std::vector<uint8_t> results_;
    // The lattices node by node, one float per plane and the planes padded to whole fours,
    // so that one vector multiply weighs four planes: entry (node x stride_ + plane). Every
    // product and sum is an integer below 2^24, which a float holds exactly.
    uint32_t stride_ = 0;
    std::vector<float> nodes_;
};

}  // namespace brisquel::core
