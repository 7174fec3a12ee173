/*
 * Infers the mode in one pass over the valid packets: 0x80 packets mark inks, 0x40 sets the
 * current flag, and 0x46 closes a swath by combining both with its start position. The final
 * spacing then selects the code.
 */
#include "sim/printer/decoder/ModeInference.h"

#include <array>
#include <numeric>
#include <optional>

namespace brisquel::sim::printer {

unsigned InferModeCode(std::span<const StreamToken> tokens) {
    // Head and direction bits of the swath flag: colour head, column bytes not 24, direction 1.
    constexpr unsigned kGroupBits = 0x91;
    std::array<std::optional<unsigned>, 256> firstResidue;
    unsigned spacing = 8;
    bool maintenance = false, lightWithDark = false;
    unsigned flag = 0;
    std::array<bool, 8> inked{};
    for (const StreamToken& t : tokens) {
        if (t.kind != TokenKind::Packet || !t.checksumOk) continue;
        const uint8_t c = t.Command();
        // A 0x80 packet leaves this state alone, so a run of them after 0x30 or 0x32 stays
        // excluded until another command arrives.
        if (c != 0x80) maintenance = (c == 0x30 || c == 0x32);
        if (c == 0x80) {
            // Dot counts sent with head maintenance are not a swath's.
            const bool any = t.Param(2) | t.Param(3) | t.Param(4) | t.Param(5);
            if (!maintenance && any && t.Param(1) >= 1 && t.Param(1) <= 7) inked[t.Param(1)] = true;
        } else if (c == 0x40) {
            flag = t.Param(1);
            if ((flag & 0x60) == 0x60) return 0;
        } else if (c == 0x46) {
            const bool colourFlag = flag & 0x80;
            const bool dark = inked[1] || inked[2] || inked[3], light = inked[5] || inked[6] || inked[7];
            if ((colourFlag && light) || (!colourFlag && dark)) lightWithDark = true;
            inked.fill(false);
            const unsigned residue = t.Param16(4) % 8u;
            // Starts are compared only within one flag group. Residues 6 and 2 differ by (2 + 8 -
            // 6) % 8 = 4, so spacing becomes gcd(8, 4) = 4; equal residues give 0 and change
            // nothing.
            std::optional<unsigned>& first = firstResidue[flag & kGroupBits];
            if (!first)
                first = residue;
            else
                spacing = std::gcd(spacing, (residue + 8 - *first) % 8);
        }
    }
    switch (spacing) {
        case 8:
            return 1;
        case 4:
            return lightWithDark ? 10 : 2;
        case 2:
            return 4;
        default:
            return 9;
    }
}

}  // namespace brisquel::sim::printer
