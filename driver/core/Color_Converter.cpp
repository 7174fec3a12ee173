/*
 * Turns rows of three-byte pixels into one, three, four or six output planes. The constructor
 * rearranges the caller's plane-by-plane table so that a node's values lie side by side as floats;
 * Convert then either looks up a grey value directly or walks the lattice, where Interpolate, or
 * the AVX2 walk for six planes, does the work. The keys_ and results_ arrays belong to the
 * converter and go into each lattice job, so Convert calls on one object share them.
 */
#include "driver/core/Color_Converter.h"

#include "driver/core/Color_Lattice.h"

namespace brisquel::core {

namespace {

// The 0 for an unknown mode is the mark by which Convert does nothing.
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

bool Vex_Runs() {
#if defined(BRISQUEL_COLOR_VEX)
    // Tested once, on first use; both processor features are needed.
    static const bool runs = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    return runs;
#else
    return false;
#endif
}

// Four planes of the interpolated sum: each plane sums at most 255 x 65536 (the weights add
// up to 65536 at most), below 2^24, so every product and partial sum is an exact float and
// the order of the additions does not matter: they are added as a tree, not one long chain.
struct Quad {
#if defined(__SSE2__)
    __m128 v;
    static Quad Weighted(const float* node, uint32_t w) {
        return {_mm_mul_ps(_mm_loadu_ps(node), _mm_set1_ps(Weight(w)))};
    }
    Quad operator+(Quad other) const {
        return {_mm_add_ps(v, other.v)};
    }
    // The planes' bytes (sum >> 16) into out[0..3].
    void Store(uint8_t* out) const {
        // The shift leaves at most 255, so neither saturating pack changes a value: a sum of
        // 8388608 becomes 128.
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

// A slot's result, whole quads of planes (four bytes for up to four planes, eight for six). A
// grey colour is weighed from its two grey nodes only, any other from the eight corners of its
// cell.
template <uint32_t Planes>
void Interpolate(const float* nodes, uint8_t c0, uint8_t c1, uint8_t c2, uint8_t* slot) {
    // Three or four planes take one quad and six take two; the unused lanes come from the zero
    // padding of nodes_.
    constexpr uint32_t kQuads = (Planes + 3) / 4;
    const Lattice_Cell cell = Locate<4 * kQuads>(nodes, c0, c1, c2);
    // With equal inputs the point lies on the cell's diagonal, so the near and far corners,
    // weighted kOne - x2 and x2, suffice.
    if (c0 == c1 && c1 == c2) {
        const float* far = cell.Far();
        for (uint32_t k = 0; k < kQuads; ++k)
            (Quad::Weighted(cell.node + 4 * k, kOne - cell.x2) + Quad::Weighted(far + 4 * k, cell.x2))
                .Store(slot + 4 * k);
        return;
    }
    uint32_t w[8];
    Corner_Weights(cell, w);
    // The index bits name the corner: 4 adds d0, 2 adds d1 and 1 adds d2, so n[5] is d0 + d2.
    // Corner_Weights must fill w in this same order.
    const float* n[8] = {cell.node,
                         cell.node + cell.d2,
                         cell.node + cell.d1,
                         cell.node + cell.d1 + cell.d2,
                         cell.node + cell.d0,
                         cell.node + cell.d0 + cell.d2,
                         cell.node + cell.d0 + cell.d1,
                         cell.Far()};
    for (uint32_t k = 0; k < kQuads; ++k) {
        const uint32_t at = 4 * k;
        const Quad low = (Quad::Weighted(n[0] + at, w[0]) + Quad::Weighted(n[1] + at, w[1])) +
                         (Quad::Weighted(n[2] + at, w[2]) + Quad::Weighted(n[3] + at, w[3]));
        const Quad high = (Quad::Weighted(n[4] + at, w[4]) + Quad::Weighted(n[5] + at, w[5])) +
                          (Quad::Weighted(n[6] + at, w[6]) + Quad::Weighted(n[7] + at, w[7]));
        (low + high).Store(slot + at);
    }
}

}  // namespace

size_t Color_Converter::Table_Bytes(uint32_t mode) {
    if (mode == 0) return 256;
    return Planes_Of(mode) * kLatticeBytes;
}

bool Color_Converter::Build_Runs(Build build) {
    return build == Build::Vex ? Vex_Runs() : true;
}

Color_Converter::Build Color_Converter::Build_Chosen(uint32_t mode) {
    return Planes_Of(mode) == 6 && Vex_Runs() ? Build::Vex : Build::Baseline;
}

const char* Color_Converter::Build_Name(Build build) {
    switch (build) {
        case Build::Baseline:
            return "SSE2";
        case Build::Vex:
            return "AVX2";
        default:
            return "fastest";
    }
}

// A Vex request turns into the baseline when the processor or the plane count does not allow it.
// The initializer of vex_ reads planeCount_, which therefore has to be declared before it in the
// class.
Color_Converter::Color_Converter(uint32_t mode, std::span<const uint8_t> table, uint32_t planeLength,
                                 Build build)
    : mode_(mode),
      planeCount_(Planes_Of(mode)),
      table_(table),
      planeLength_(planeLength),
      vex_((build == Build::Fastest ? Build_Chosen(mode) : build) == Build::Vex && planeCount_ == 6 &&
           Vex_Runs()),
      keys_(mode == 0 ? 0 : kSlots, kEmptyKey),
      results_(mode == 0 ? 0 : kSlots * (Planes_Of(mode) <= 4 ? 4 : 8), 0) {
    // A table that is too short leaves nodes_ empty, which Convert takes as a reason to write
    // nothing.
    if (mode == 0 || planeCount_ == 0 || table.size() < planeCount_ * kLatticeBytes) return;
    // Rounded up to whole quads to match Interpolate: 6 planes give 8, so plane 2 of node 10 lands
    // at 82.
    stride_ = (planeCount_ + 3) / 4 * 4;
    nodes_.assign(kLatticeBytes * stride_, 0.0f);
    for (uint32_t node = 0; node < kLatticeBytes; ++node)
        for (uint32_t plane = 0; plane < planeCount_; ++plane)
            nodes_[node * stride_ + plane] = table[plane * kLatticeBytes + node];
}

void Color_Converter::Convert(const uint8_t* row, uint8_t* planes, uint32_t count) {
    if (planeCount_ == 0 || (mode_ != 0 && nodes_.empty())) return;
    if (planeCount_ == 1) {
        for (uint32_t i = 0; i < count; ++i, row += 3) {
            // The weights 3, 4 and 1 add up to 8, so v stays within 255; pixel 200, 0, 0 gives 75
            // and reads entry 180.
            const uint32_t v = (3u * row[0] + 4u * row[1] + row[2]) / 8;
            planes[i] = table_[255 - v];
        }
        return;
    }
    const Lattice_Job job{nodes_.data(), keys_.data(), results_.data(), row, planes, count, planeLength_};
#if defined(BRISQUEL_COLOR_VEX)
    if (vex_) return Convert_Lattice_Vex(job);
#endif
    switch (planeCount_) {
        case 3:
            return Walk_Lattice<3, Interpolate<3>>(job);
        case 4:
            return Walk_Lattice<4, Interpolate<4>>(job);
        // Only six planes remain here, since 0 and 1 returned above.
        default:
            return Walk_Lattice<6, Interpolate<6>>(job);
    }
}

}  // namespace brisquel::core
