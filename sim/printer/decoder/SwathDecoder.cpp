/*
 * Expands swath data one column per group, where a set mask bit stands for a byte left out of the
 * input.
 */
#include "sim/printer/decoder/SwathDecoder.h"

namespace brisquel::sim::printer {

bool DecompressColumns(std::span<const uint8_t> in, unsigned n, size_t maxBytes, std::vector<uint8_t>& out,
                       size_t* stoppedAt) {
    out.clear();
    size_t pos = 0, group = 0;
    auto fail = [&] {
        if (stoppedAt) *stoppedAt = group;
        return false;
    };
    if (n == 0 || n > 28) return fail();
    while (pos < in.size()) {
        group = pos;
        if (in.size() - pos < 4 || out.size() + n > maxBytes) return fail();
        const uint32_t h = (uint32_t{in[pos]} << 24) | (uint32_t{in[pos + 1]} << 16) |
                           (uint32_t{in[pos + 2]} << 8) | in[pos + 3];
        pos += 4;
        const bool zero = h & 0x80000000u, repeat = h & 0x40000000u;
        // Exactly one of the two top bits must be set, so a header of four zero bytes is rejected.
        if (zero == repeat || ((h & 0x3FFFFFFFu) >> n) != 0) return fail();
        const size_t base = out.size();
        for (unsigned i = 0; i < n; ++i) {
            if (h & (1u << (n - 1 - i))) {
                if (!zero && i == 0) return fail();
                // With n = 3, header 0x40000003 and one byte 05 give 05 05 05; the first byte has
                // no predecessor to repeat.
                out.push_back(zero ? 0 : out[base + i - 1]);
            } else {
                if (pos >= in.size()) return fail();
                out.push_back(in[pos++]);
            }
        }
    }
    return true;
}

}  // namespace brisquel::sim::printer
