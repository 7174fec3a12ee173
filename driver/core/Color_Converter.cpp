#include "driver/core/Color_Converter.h"

namespace brisquel::core {

namespace {
constexpr uint32_t kOne = 65536;
constexpr uint32_t kEmptyKey = 0xFF000000u;  // no 24-bit pixel key has its top byte set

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
    nodes_.assign(kLatticeBytes * pairs_, 0);
    for (uint32_t node = 0; node < kLatticeBytes; ++node)
        for (uint32_t plane = 0; plane < planeCount_; ++plane)
            nodes_[node * pairs_ + plane / 2] |= uint64_t{table[plane * kLatticeBytes + node]}
                                                 << (plane % 2 ? 32 : 0);
}

void Color_Converter::Interpolate(uint8_t c0, uint8_t c1, uint8_t c2, uint8_t* out) const {
    const uint8_t comp[3] = {c0, c1, c2};
    uint32_t index[3], x[3];
    for (int k = 0; k < 3; ++k) {
        const int32_t f = (int32_t(255 - comp[k]) << 20) / 255;  // 16.16: 0 at 255, 16.0 at 0
        index[k] = static_cast<uint32_t>(f) >> 16;
        x[k] = static_cast<uint32_t>(f) & 0xFFFF;
    }
    uint32_t w[8];  // w000, w001, w010, w011, w100, w101, w110, w111
    if (c0 == c1 && c1 == c2) {
        // A grey pixel is interpolated along the lattice diagonal only, between its two grey
        // nodes, so neutral tones never pick up colour from the nodes beside the diagonal.
        for (auto& v : w) v = 0;
        w[0] = kOne - x[2];
        w[7] = x[2];
    } else {
        const uint32_t a = kOne - x[0], b = kOne - x[1], c = kOne - x[2];
        const uint32_t w00 = Mul(a, b);
        w[0] = Mul(w00, c);
        w[1] = Mul(w00, x[2]);
        const uint32_t p = Mul(a, x[1]);
        w[2] = Mul(p, c);
        w[3] = Mul(p, x[2]);
        const uint32_t q = Mul(b, x[0]);
        w[4] = Mul(q, c);
        w[5] = Mul(q, x[2]);
        const uint32_t r = Mul(x[0], x[1]);
        w[6] = Mul(r, c);
        w[7] = Mul(r, x[2]);
    }
    const uint32_t base = index[0] * 289 + index[1] * 17 + index[2];
    const uint32_t d0 = index[0] < 16 ? 289 : 0, d1 = index[1] < 16 ? 17 : 0, d2 = index[2] < 16 ? 1 : 0;
    uint32_t corner[8];
    for (int i = 0; i < 8; ++i) corner[i] = base + ((i >> 2) & 1) * d0 + ((i >> 1) & 1) * d1 + (i & 1) * d2;
    // Each half sums at most 255 x 65536 (the weights add up to 65536 at most), so the low
    // half never carries into the high one: both sums are exactly the per-plane sums.
    for (uint32_t pair = 0; pair < pairs_; ++pair) {
        uint64_t sum = 0;
        for (int i = 0; i < 8; ++i) sum += nodes_[corner[i] * pairs_ + pair] * w[i];
        out[2 * pair] = static_cast<uint8_t>(sum >> 16);
        if (2 * pair + 1 < planeCount_) out[2 * pair + 1] = static_cast<uint8_t>(sum >> 48);
    }
}

void Color_Converter::Convert(const uint8_t* row, uint8_t* planes, uint32_t count) {
    if (planeCount_ == 0 || (mode_ != 0 && nodes_.empty())) return;
    if (mode_ == 0) {
        for (uint32_t i = 0; i < count; ++i, row += 3) {
            const uint32_t v = (3u * row[0] + 4u * row[1] + row[2]) / 8;
            planes[i] = table_[255 - v];
        }
        return;
    }
    for (uint32_t i = 0; i < count; ++i, row += 3) {
        const uint8_t r = row[0], g = row[1], b = row[2];
        Slot& slot = cache_[(r & 15) * 256 + (g & 15) * 16 + (b & 15)];
        const uint32_t key = uint32_t(r) << 16 | uint32_t(g) << 8 | b;
        if (slot.key != key) {
            slot.key = key;
            Interpolate(r, g, b, slot.bytes);
        }
        for (uint32_t plane = 0; plane < planeCount_; ++plane)
            planes[plane * planeLength_ + i] = slot.bytes[plane];
    }
}

}  // namespace brisquel::core
