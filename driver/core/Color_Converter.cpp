#include "driver/core/Color_Converter.h"

#include <array>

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
      cache_(mode == 0 ? 0 : 4096, Slot{kEmptyKey, {}}) {
    if (mode == 0 || planeCount_ == 0 || table.size() < planeCount_ * kLatticeBytes) return;
    pairs_ = (planeCount_ + 1) / 2;
    nodes_.assign(kLatticeBytes * pairs_ * 2, 0);
    for (uint32_t node = 0; node < kLatticeBytes; ++node)
        for (uint32_t plane = 0; plane < planeCount_; ++plane)
            nodes_[node * pairs_ * 2 + plane] = table[plane * kLatticeBytes + node];
}

namespace {
// sum[pair] += node's two planes x w, each plane in its own 64-bit half of the sum.
template <uint32_t Pairs>
inline void Add_Weighted(const uint64_t* node, uint32_t w, uint64_t* sum) {
#if defined(__SSE2__)
    const __m128i weight = _mm_set1_epi32(static_cast<int>(w));
    for (uint32_t pair = 0; pair < Pairs; ++pair) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(node + 2 * pair));
        const __m128i total = _mm_add_epi64(_mm_loadu_si128(reinterpret_cast<const __m128i*>(sum + 2 * pair)),
                                            _mm_mul_epu32(v, weight));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(sum + 2 * pair), total);
    }
#else
    for (uint32_t plane = 0; plane < 2 * Pairs; ++plane) sum[plane] += node[plane] * w;
#endif
}
}  // namespace

template <uint32_t Pairs>
void Color_Converter::Interpolate(uint8_t c0, uint8_t c1, uint8_t c2, uint8_t* out) const {
    constexpr uint32_t kStride = 2 * Pairs;
    const uint32_t f0 = kPosition[c0], f1 = kPosition[c1], f2 = kPosition[c2];
    const uint32_t i0 = f0 >> 16, i1 = f1 >> 16, i2 = f2 >> 16;
    const uint32_t x0 = f0 & 0xFFFF, x1 = f1 & 0xFFFF, x2 = f2 & 0xFFFF;
    const uint64_t* node = &nodes_[(i0 * 289 + i1 * 17 + i2) * kStride];
    // The steps to the next node on each axis; the last node has none (its weight is 0 there).
    const uint32_t d0 = i0 < 16 ? 289 * kStride : 0, d1 = i1 < 16 ? 17 * kStride : 0,
                   d2 = i2 < 16 ? kStride : 0;
    // Each plane sums at most 255 x 65536 (the weights add up to 65536 at most).
    uint64_t sum[kStride] = {};
    if (c0 == c1 && c1 == c2) {
        // A grey pixel is interpolated along the lattice diagonal only, between its two grey
        // nodes, so neutral tones never pick up colour from the nodes beside the diagonal.
        Add_Weighted<Pairs>(node, kOne - x2, sum);
        Add_Weighted<Pairs>(node + d0 + d1 + d2, x2, sum);
    } else {
        const uint32_t a = kOne - x0, b = kOne - x1, c = kOne - x2;
        const uint32_t w00 = Mul(a, b), p = Mul(a, x1), q = Mul(b, x0), r = Mul(x0, x1);
        Add_Weighted<Pairs>(node, Mul(w00, c), sum);
        Add_Weighted<Pairs>(node + d2, Mul(w00, x2), sum);
        Add_Weighted<Pairs>(node + d1, Mul(p, c), sum);
        Add_Weighted<Pairs>(node + d1 + d2, Mul(p, x2), sum);
        Add_Weighted<Pairs>(node + d0, Mul(q, c), sum);
        Add_Weighted<Pairs>(node + d0 + d2, Mul(q, x2), sum);
        Add_Weighted<Pairs>(node + d0 + d1, Mul(r, c), sum);
        Add_Weighted<Pairs>(node + d0 + d1 + d2, Mul(r, x2), sum);
    }
    for (uint32_t plane = 0; plane < kStride; ++plane) out[plane] = static_cast<uint8_t>(sum[plane] >> 16);
}

template <uint32_t Planes>
void Color_Converter::Convert_Lattice(const uint8_t* row, uint8_t* planes, uint32_t count) {
    // A pixel equal to the one before reuses its slot unlooked-up: label art has long flat runs.
    // The slot still holds that colour, since only a different pixel can overwrite it.
    uint32_t previous = 0xFF000000u;  // no 24-bit pixel has its top byte set
    const Slot* slot = nullptr;
    for (uint32_t i = 0; i < count; ++i, row += 3) {
        const uint8_t r = row[0], g = row[1], b = row[2];
        const uint32_t pixel = uint32_t(r) << 16 | uint32_t(g) << 8 | b;
        if (pixel != previous) {
            previous = pixel;
            Slot& s = cache_[(r & 15) * 256 + (g & 15) * 16 + (b & 15)];
            const auto key = static_cast<uint16_t>((r >> 4) << 8 | (g >> 4) << 4 | (b >> 4));
            if (s.key != key) {
                s.key = key;
                Interpolate<(Planes + 1) / 2>(r, g, b, s.bytes);
            }
            slot = &s;
        }
        for (uint32_t plane = 0; plane < Planes; ++plane)
            planes[plane * planeLength_ + i] = slot->bytes[plane];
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
