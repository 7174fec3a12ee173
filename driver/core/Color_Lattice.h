#pragma once

// The lattice conversion's loop and its helpers, shared by the plain build of the converter and
// the one with wider instructions. Everything below the job lives in an unnamed namespace, so
// that every file that includes it compiles its own copy in its own instruction set: a shared
// inline copy could be taken by the linker from the file built for the wider instructions and
// then run on a processor without them.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace brisquel::core {

// What one Convert call of a lattice mode works on: the nodes (one float per plane, `stride`
// floats a node), the cache and the row.
struct Lattice_Job {
    const float* nodes;
    uint16_t* keys;
    uint8_t* results;
    const uint8_t* row;
    uint8_t* planes;
    uint32_t count;
    size_t planeLength;
};

#if defined(BRISQUEL_COLOR_VEX)
// The six-plane conversion with the AVX2 interpolation (Color_Converter_Vex.cpp).
void Convert_Lattice_Vex(const Lattice_Job& job);
#endif

namespace {

constexpr uint32_t kOne = 65536;
constexpr uint16_t kEmptyKey = 0xFFFFu;  // no 12-bit slot key has its top four bits set

// The slot index holds each component's low four bits, so the key keeps only the high ones.
inline uint32_t Slot_Index(uint8_t r, uint8_t g, uint8_t b) {
    return (r & 15u) * 256 + (g & 15u) * 16 + (b & 15u);
}

inline uint16_t Slot_Key(uint8_t r, uint8_t g, uint8_t b) {
    return static_cast<uint16_t>((r >> 4) << 8 | (g >> 4) << 4 | (b >> 4));
}

inline uint32_t Mul(uint32_t a, uint32_t b) {
    return static_cast<uint32_t>((uint64_t(a) * b) >> 16);
}

// The 16.16 lattice position of every component value, so that no pixel divides.
constexpr std::array<uint32_t, 256> kPosition = [] {
    std::array<uint32_t, 256> position{};
    for (uint32_t v = 0; v < 256; ++v) position[v] = ((255 - v) << 20) / 255;
    return position;
}();

// The cell of the lattice a colour lies in: its first node, the steps to the next node on each
// axis and the 16-bit fractions towards it. The last node of an axis has no next one: its step
// is 0 there, and so is its fraction.
struct Lattice_Cell {
    const float* node;
    uint32_t d0, d1, d2;
    uint32_t x0, x1, x2;
    // The far corner, the other grey node of a grey colour.
    const float* Far() const { return node + d0 + d1 + d2; }
};

// Per axis and component value: the component's node offset, the step to the next node on the
// axis (0 on the last) and the fraction towards it, so that locating a colour is three lookups.
struct Axis_Step {
    uint32_t offset, step, fraction;
};

template <uint32_t Stride>
constexpr std::array<std::array<Axis_Step, 256>, 3> kAxes = [] {
    std::array<std::array<Axis_Step, 256>, 3> axes{};
    constexpr uint32_t kNodes[3] = {289, 17, 1};
    for (uint32_t axis = 0; axis < 3; ++axis)
        for (uint32_t v = 0; v < 256; ++v) {
            const uint32_t f = kPosition[v], i = f >> 16;
            axes[axis][v] = {i * kNodes[axis] * Stride, i < 16 ? kNodes[axis] * Stride : 0, f & 0xFFFF};
        }
    return axes;
}();

template <uint32_t Stride>
inline Lattice_Cell Locate(const float* nodes, uint8_t c0, uint8_t c1, uint8_t c2) {
    const Axis_Step& a0 = kAxes<Stride>[0][c0];
    const Axis_Step& a1 = kAxes<Stride>[1][c1];
    const Axis_Step& a2 = kAxes<Stride>[2][c2];
    return {nodes + a0.offset + a1.offset + a2.offset,
            a0.step,
            a1.step,
            a2.step,
            a0.fraction,
            a1.fraction,
            a2.fraction};
}

// The weights of the cell's eight corners, corner k being (k & 4: axis 0, k & 2: axis 1,
// k & 1: axis 2) steps from the first node. They add up to 65536 at most.
inline void Corner_Weights(const Lattice_Cell& cell, uint32_t w[8]) {
    const uint32_t a = kOne - cell.x0, b = kOne - cell.x1, c = kOne - cell.x2;
    const uint32_t w00 = Mul(a, b), w01 = Mul(a, cell.x1), w10 = Mul(b, cell.x0), w11 = Mul(cell.x0, cell.x1);
    w[0] = Mul(w00, c);
    w[1] = Mul(w00, cell.x2);
    w[2] = Mul(w01, c);
    w[3] = Mul(w01, cell.x2);
    w[4] = Mul(w10, c);
    w[5] = Mul(w10, cell.x2);
    w[6] = Mul(w11, c);
    w[7] = Mul(w11, cell.x2);
}

// A weight as the float a vector multiply takes: it is at most 65536, so the signed
// conversion, one instruction, is exact.
inline float Weight(uint32_t w) {
    return static_cast<float>(static_cast<int32_t>(w));
}

// Pixels converted together: their slot results are gathered into a scratch and then written
// one plane at a time, a transpose, instead of one byte per plane and pixel.
constexpr uint32_t kBlock = 16;

// Writes planes [0, Planes) of `n` <= kBlock pixels whose slot results (Bytes each) lie in
// `scratch` one after another, to planes[plane * planeLength + i].
template <uint32_t Planes, uint32_t Bytes>
inline void Write_Planes(const uint8_t* scratch, uint8_t* planes, size_t planeLength, uint32_t n) {
#if defined(__SSE2__)
    __m128i plane[8];
    if constexpr (Bytes == 8) {
        // Registers of two pixels; two rounds of byte interleaves give, for four pixels, their
        // planes 0-3 (low) and 4-7 (high) in four-byte groups; a 4 x 4 transpose of those
        // groups completes each plane.
        __m128i low[4], high[4];
        for (int g = 0; g < 4; ++g) {
            const __m128i r0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(scratch + 32 * g));
            const __m128i r1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(scratch + 32 * g + 16));
            const __m128i a = _mm_unpacklo_epi8(r0, r1), b = _mm_unpackhi_epi8(r0, r1);
            low[g] = _mm_unpacklo_epi8(a, b);
            high[g] = _mm_unpackhi_epi8(a, b);
        }
        for (int half = 0; half < 2; ++half) {
            const __m128i* q = half == 0 ? low : high;
            const __m128i t0 = _mm_unpacklo_epi32(q[0], q[1]), t1 = _mm_unpacklo_epi32(q[2], q[3]);
            const __m128i t2 = _mm_unpackhi_epi32(q[0], q[1]), t3 = _mm_unpackhi_epi32(q[2], q[3]);
            plane[4 * half + 0] = _mm_unpacklo_epi64(t0, t1);
            plane[4 * half + 1] = _mm_unpackhi_epi64(t0, t1);
            plane[4 * half + 2] = _mm_unpacklo_epi64(t2, t3);
            plane[4 * half + 3] = _mm_unpackhi_epi64(t2, t3);
        }
    } else {
        // Registers of four pixels; three rounds of byte interleaves give planes 0-1 and 2-3
        // of eight pixels, which the two halves of the block join.
        __m128i pairs[2][2];
        for (int h = 0; h < 2; ++h) {
            const __m128i r0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(scratch + 32 * h));
            const __m128i r1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(scratch + 32 * h + 16));
            const __m128i a = _mm_unpacklo_epi8(r0, r1), b = _mm_unpackhi_epi8(r0, r1);
            const __m128i c = _mm_unpacklo_epi8(a, b), d = _mm_unpackhi_epi8(a, b);
            pairs[h][0] = _mm_unpacklo_epi8(c, d);
            pairs[h][1] = _mm_unpackhi_epi8(c, d);
        }
        for (int k = 0; k < 2; ++k) {
            plane[2 * k] = _mm_unpacklo_epi64(pairs[0][k], pairs[1][k]);
            plane[2 * k + 1] = _mm_unpackhi_epi64(pairs[0][k], pairs[1][k]);
        }
    }
    if (n == kBlock) {
        for (uint32_t p = 0; p < Planes; ++p)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(planes + p * planeLength), plane[p]);
        return;
    }
    for (uint32_t p = 0; p < Planes; ++p) {
        uint8_t bytes[kBlock];
        _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes), plane[p]);
        std::memcpy(planes + p * planeLength, bytes, n);
    }
#else
    for (uint32_t p = 0; p < Planes; ++p)
        for (uint32_t i = 0; i < n; ++i) planes[p * planeLength + i] = scratch[i * Bytes + p];
#endif
}

// Converts a row through the cache; Interpolate fills a slot's result (Bytes, whole) from the
// nodes for a colour not in it.
template <uint32_t Planes, void (*Interpolate)(const float*, uint8_t, uint8_t, uint8_t, uint8_t*)>
void Walk_Lattice(const Lattice_Job& job) {
    // A pixel equal to the one before reuses its slot unlooked-up: label art has long flat runs.
    // The slot still holds that colour, since only a different pixel can overwrite it.
    constexpr uint32_t kBytes = Planes <= 4 ? 4 : 8;
    uint32_t previous = 0xFF000000u;  // no 24-bit pixel has its top byte set
    const uint8_t* bytes = nullptr;
    uint16_t* const keys = job.keys;
    uint8_t* const results = job.results;
    const float* const nodes = job.nodes;
    const size_t planeLength = job.planeLength;
    const uint8_t* row = job.row;
    alignas(16) uint8_t scratch[kBlock * kBytes] = {};
    for (uint32_t start = 0; start < job.count; start += kBlock) {
        const uint32_t n = job.count - start < kBlock ? job.count - start : kBlock;
        for (uint32_t i = 0; i < n; ++i, row += 3) {
            const uint8_t r = row[0], g = row[1], b = row[2];
            const uint32_t pixel = uint32_t(r) << 16 | uint32_t(g) << 8 | b;
            if (pixel != previous) {
                previous = pixel;
                const uint32_t index = Slot_Index(r, g, b);
                const uint16_t key = Slot_Key(r, g, b);
                uint8_t* slot = results + size_t{index} * kBytes;
                if (keys[index] != key) {
                    keys[index] = key;
                    Interpolate(nodes, r, g, b, slot);
                }
                bytes = slot;
            }
            std::memcpy(scratch + i * kBytes, bytes, kBytes);
        }
        Write_Planes<Planes, kBytes>(scratch, job.planes + start, planeLength, n);
    }
}

}  // namespace
}  // namespace brisquel::core
