#include "driver/core/Color_Converter.h"

#include <array>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace brisquel::core {

namespace {
constexpr uint32_t kOne = 65536;
constexpr uint16_t kEmptyKey = 0xFFFFu;  // no 12-bit slot key has its top four bits set

uint32_t Planes_Of(uint32_t mode) {
    switch (mode) {
        case 0:
            return 1;
        case 1:
            return 3;
        case 2:
            return 4;
        case 3:
            return 6;
        default:
            return 0;
    }
}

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
}  // namespace

size_t Color_Converter::Table_Bytes(uint32_t mode) {
    if (mode == 0) return 256;
    return Planes_Of(mode) * kLatticeBytes;
}

Color_Converter::Color_Converter(uint32_t mode, std::span<const uint8_t> table, uint32_t planeLength)
    : mode_(mode),
      planeCount_(Planes_Of(mode)),
      table_(table),
      planeLength_(planeLength),
      keys_(mode == 0 ? 0 : kSlots, kEmptyKey),
      results_(mode == 0 ? 0 : kSlots * (Planes_Of(mode) <= 4 ? 4 : 8), 0) {
    if (mode == 0 || planeCount_ == 0 || table.size() < planeCount_ * kLatticeBytes) return;
    stride_ = (planeCount_ + 3) / 4 * 4;
    nodes_.assign(kLatticeBytes * stride_, 0.0f);
    for (uint32_t node = 0; node < kLatticeBytes; ++node)
        for (uint32_t plane = 0; plane < planeCount_; ++plane)
            nodes_[node * stride_ + plane] = table[plane * kLatticeBytes + node];
}

namespace {
// Four planes of the interpolated sum: each plane sums at most 255 x 65536 (the weights add
// up to 65536 at most), below 2^24, so every product and partial sum is an exact float and
// the order of the additions does not matter: they are added as a tree, not one long chain.
struct Quad {
#if defined(__SSE2__)
    __m128 v;
    static Quad Weighted(const float* node, uint32_t w) {
        return {_mm_mul_ps(_mm_loadu_ps(node), _mm_set1_ps(static_cast<float>(w)))};
    }
    Quad operator+(Quad other) const {
        return {_mm_add_ps(v, other.v)};
    }
    // The planes' bytes (sum >> 16) into out[0..3].
    void Store(uint8_t* out) const {
        const __m128i bytes = _mm_srli_epi32(_mm_cvttps_epi32(v), 16);
        const __m128i packed = _mm_packus_epi16(_mm_packs_epi32(bytes, bytes), bytes);
        const auto word = static_cast<uint32_t>(_mm_cvtsi128_si32(packed));
        std::memcpy(out, &word, sizeof word);
    }
#else
    uint32_t v[4];
    static Quad Weighted(const float* node, uint32_t w) {
        Quad q;
        for (int plane = 0; plane < 4; ++plane) q.v[plane] = static_cast<uint32_t>(node[plane]) * w;
        return q;
    }
    Quad operator+(Quad other) const {
        for (int plane = 0; plane < 4; ++plane) other.v[plane] += v[plane];
        return other;
    }
    void Store(uint8_t* out) const {
        for (int plane = 0; plane < 4; ++plane) out[plane] = static_cast<uint8_t>(v[plane] >> 16);
    }
#endif
};
}  // namespace

template <uint32_t Planes>
void Color_Converter::Interpolate(uint8_t c0, uint8_t c1, uint8_t c2, uint8_t* out) const {
    constexpr uint32_t kQuads = (Planes + 3) / 4;
    constexpr uint32_t kStride = 4 * kQuads;
    const uint32_t f0 = kPosition[c0], f1 = kPosition[c1], f2 = kPosition[c2];
    const uint32_t i0 = f0 >> 16, i1 = f1 >> 16, i2 = f2 >> 16;
    const uint32_t x0 = f0 & 0xFFFF, x1 = f1 & 0xFFFF, x2 = f2 & 0xFFFF;
    const float* node = &nodes_[(i0 * 289 + i1 * 17 + i2) * kStride];
    // The steps to the next node on each axis; the last node has none (its weight is 0 there).
    const uint32_t d0 = i0 < 16 ? 289 * kStride : 0, d1 = i1 < 16 ? 17 * kStride : 0,
                   d2 = i2 < 16 ? kStride : 0;
    // Whole quads land in a scratch word; the slot keeps the planes it has room for.
    uint8_t bytes[kStride];
    if (c0 == c1 && c1 == c2) {
        // A grey pixel is interpolated along the lattice diagonal only, between its two grey
        // nodes, so neutral tones never pick up colour from the nodes beside the diagonal.
        const float* far = node + d0 + d1 + d2;
        for (uint32_t q = 0; q < kQuads; ++q)
            (Quad::Weighted(node + 4 * q, kOne - x2) + Quad::Weighted(far + 4 * q, x2)).Store(bytes + 4 * q);
    } else {
        const uint32_t a = kOne - x0, b = kOne - x1, c = kOne - x2;
        const uint32_t w00 = Mul(a, b), p = Mul(a, x1), q = Mul(b, x0), r = Mul(x0, x1);
        const uint32_t w[8] = {Mul(w00, c), Mul(w00, x2), Mul(p, c), Mul(p, x2),
                               Mul(q, c),   Mul(q, x2),   Mul(r, c), Mul(r, x2)};
        const float* n[8] = {node,      node + d2,      node + d1,      node + d1 + d2,
                             node + d0, node + d0 + d2, node + d0 + d1, node + d0 + d1 + d2};
        for (uint32_t k = 0; k < kQuads; ++k) {
            const uint32_t at = 4 * k;
            const Quad low = (Quad::Weighted(n[0] + at, w[0]) + Quad::Weighted(n[1] + at, w[1])) +
                             (Quad::Weighted(n[2] + at, w[2]) + Quad::Weighted(n[3] + at, w[3]));
            const Quad high = (Quad::Weighted(n[4] + at, w[4]) + Quad::Weighted(n[5] + at, w[5])) +
                              (Quad::Weighted(n[6] + at, w[6]) + Quad::Weighted(n[7] + at, w[7]));
            (low + high).Store(bytes + at);
        }
    }
    std::memcpy(out, bytes, Planes);
}

template <uint32_t Planes>
void Color_Converter::Convert_Lattice(const uint8_t* row, uint8_t* planes, uint32_t count) {
    // A pixel equal to the one before reuses its slot unlooked-up: label art has long flat runs.
    // The slot still holds that colour, since only a different pixel can overwrite it.
    constexpr uint32_t kBytes = Planes <= 4 ? 4 : 8;
    uint32_t previous = 0xFF000000u;  // no 24-bit pixel has its top byte set
    const uint8_t* bytes = nullptr;
    uint16_t* const keys = keys_.data();
    uint8_t* const results = results_.data();
    // Held apart: stores through the byte pointers could otherwise change it, so the compiler
    // would read it again for every pixel.
    const size_t planeLength = planeLength_;
    for (uint32_t i = 0; i < count; ++i, row += 3) {
        const uint8_t r = row[0], g = row[1], b = row[2];
        const uint32_t pixel = uint32_t(r) << 16 | uint32_t(g) << 8 | b;
        if (pixel != previous) {
            previous = pixel;
            const uint32_t index = Slot_Index(r, g, b);
            const uint16_t key = Slot_Key(r, g, b);
            uint8_t* slot = results + size_t{index} * kBytes;
            if (keys[index] != key) {
                keys[index] = key;
                Interpolate<Planes>(r, g, b, slot);
            }
            bytes = slot;
        }
        for (uint32_t plane = 0; plane < Planes; ++plane) planes[plane * planeLength + i] = bytes[plane];
    }
}

void Color_Converter::Convert(const uint8_t* row, uint8_t* planes, uint32_t count) {
    if (planeCount_ == 0 || (mode_ != 0 && nodes_.empty())) return;
    switch (planeCount_) {
        case 1:
            for (uint32_t i = 0; i < count; ++i, row += 3) {
                const uint32_t v = (3u * row[0] + 4u * row[1] + row[2]) / 8;
                planes[i] = table_[255 - v];
            }
            return;
        case 3:
            return Convert_Lattice<3>(row, planes, count);
        case 4:
            return Convert_Lattice<4>(row, planes, count);
        default:
            return Convert_Lattice<6>(row, planes, count);
    }
}

}  // namespace brisquel::core
