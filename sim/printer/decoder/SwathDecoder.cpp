#include "sim/printer/decoder/SwathDecoder.h"

namespace brisquel::sim::printer {

bool DecompressColumns(std::span<const uint8_t> in, unsigned n, size_t maxBytes, std::vector<uint8_t>& out) {
    out.clear();
    if (n == 0 || n > 28) return false;
    size_t pos = 0;
    while (pos < in.size()) {
        if (in.size() - pos < 4 || out.size() + n > maxBytes) return false;
        const uint32_t h = (uint32_t{in[pos]} << 24) | (uint32_t{in[pos + 1]} << 16) |
                           (uint32_t{in[pos + 2]} << 8) | in[pos + 3];
        pos += 4;
        const bool zero = h & 0x80000000u, repeat = h & 0x40000000u;
        if (zero == repeat || ((h & 0x3FFFFFFFu) >> n) != 0) return false;
        const size_t base = out.size();
        for (unsigned i = 0; i < n; ++i) {
            if (h & (1u << (n - 1 - i))) {
                if (!zero && i == 0) return false;
                out.push_back(zero ? 0 : out[base + i - 1]);
            } else {
                if (pos >= in.size()) return false;
                out.push_back(in[pos++]);
            }
        }
    }
    return true;
}

}  // namespace brisquel::sim::printer
