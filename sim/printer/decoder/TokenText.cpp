/*
 * Turns one token into a line of text that starts with its stream offset in hex. Page headers and
 * status packets are formatted and returned first; packets are then told apart by command byte,
 * and unknown commands are shown as raw hex.
 */
#include "sim/printer/decoder/TokenText.h"

#include <cstdio>

namespace brisquel::sim::printer {

namespace {
// Output beyond 255 characters is cut off, so text of open length is appended outside this helper.
// The values pass through C varargs, so each one's type must match its format specifier.
std::string Format(const char* format, auto... values) {
    char text[256];
    std::snprintf(text, sizeof text, format, values...);
    return text;
}
unsigned U32(const StreamToken& t) {
    return (unsigned{t.Param(2)} << 24) | (unsigned{t.Param(3)} << 16) | (unsigned{t.Param(4)} << 8) |
           t.Param(5);
}
}  // namespace

std::string DescribeToken(const StreamToken& t) {
    std::string text = Format("%08zx ", t.offset);
    if (t.kind == TokenKind::PageHeader) {
        const auto& b = t.bytes;
        // Header fields are low byte first, the reverse of Param16; the header must hold at least
        // 31 bytes for the reads below.
        auto u16 = [&](int o) { return unsigned{b[o]} | unsigned{b[o + 1]} << 8; };
        return text + Format(
                          "page-header raster=%u width=%u planes=%u bits=%u left=%u top=%u vertical=%u "
                          "horizontal=%u colour-bidi=%u mono-bidi=%u",
                          u16(8), u16(10), b[12], b[18], u16(20), u16(22), b[24], b[26], b[28], b[30]);
    }
    if (t.kind == TokenKind::StatusPacket) {
        const auto& b = t.bytes;
        // The length leaves out the first three bytes, so a 12-byte status packet shows length=9
        // and, from byte 6 on, six characters of text.
        std::string s = text + Format("status length=%zu", b.size() - 3);
        if (b.size() > 3) s += Format(" command=%02X", b[3]);
        if (b.size() >= 10) s += " text=" + std::string(b.begin() + 6, b.end());
        return s;
    }
    std::string s;
    switch (t.Command()) {
        case 0x2A:
            s = t.Param(1) == 0x80   ? "job-start"
                : t.Param(1) == 0x82 ? "job-end"
                                     : Format("job-control %02X", t.Param(1));
            break;
        case 0x72:
            s = Format("firmware-id %02X %02X %02X %02X %02X", t.Param(1), t.Param(2), t.Param(3), t.Param(4),
                       t.Param(5));
            break;
        case 0x70:
            s = Format("firmware-payload length=%u sum=%02X", t.Param16(1), t.Param(5));
            break;
        case 0x21:
            s = Format("page-load mode=%u", t.Param(2));
            break;
        case 0x22:
            s = Format("page-eject flag=%02X length=%u", t.Param(1), t.Param16(2));
            break;
        case 0x23:
            s = Format("line-feed feed=%u", t.Param16(2));
            break;
        case 0x30:
            // Parameters 1 to 4 count steps of 32, so 5 is shown as 160. The repeats share one
            // byte: 0x35 is shown as 3,5.
            s = Format("service a1=%u c1=%u a2=%u c2=%u repeats=%u,%u", t.Param(1) * 32u, t.Param(2) * 32u,
                       t.Param(3) * 32u, t.Param(4) * 32u, (t.Param(5) >> 4) & 7u, t.Param(5) & 15u);
            break;
        case 0x31:
            s = Format("carriage-move speed=%02X %s position=%u", t.Param(1) & 0x18,
                       (t.Param(1) & 4) ? "forward" : "backward", t.Param16(2) * 32u);
            break;
        case 0x32:
            s = (t.Param(1) == 0x0C && t.Param(2) == 0x0C) ? "product-returns"
                : t.Param(2) == 1                          ? "spit colour"
                                                           : "spit black-or-photo";
            break;
        case 0x33:
            s = "end-of-output";
            break;
        case 0x40:
            // Flag 0x85, for example, reads as direction 1, density 2 and colour.
            s = Format("swath flag=%02X direction=%u density=%u columns=%u sweep-end=%u%s", t.Param(1),
                       (t.Param(1) & 1) ? 1u : 2u, (t.Param(1) >> 1) & 7u, t.Param16(2), t.Param16(4) * 32u,
                       (t.Param(1) & 0x80) ? " colour" : "");
            break;
        case 0x42:
            s = Format("swath-move flag=%02X stop=%u feed=%u", t.Param(1), t.Param16(2) * 32u, t.Param16(4));
            break;
        case 0x46:
            // The type is the top two bits of parameter 1, whose bit 0x40 is the one
            // PrintSimulator takes as compressed.
            s = Format("swath-data type=%u length=%zu print-start=%u", t.Param(1) >> 6, t.data.size(),
                       t.Param16(4));
            break;
        case 0x65: {
            s = "page-origin";
            // Values are byte pairs, high byte first. Testing i + 1 copes with empty data and
            // leaves out an odd last byte.
            for (size_t i = 0; i + 1 < t.data.size(); i += 2)
                s += Format(" %u", unsigned{t.data[i]} << 8 | t.data[i + 1]);
            break;
        }
        case 0x80:
            s = Format("dot-count ink=%u count=%u", t.Param(1), U32(t));
            break;
        default:
            s = Format("packet %02X %02X %02X %02X %02X %02X", t.Command(), t.Param(1), t.Param(2),
                       t.Param(3), t.Param(4), t.Param(5));
    }
    // A packet with a bad checksum is still described in full and only marked, whereas
    // PrintSimulator stops at it.
    if (!t.checksumOk) s += " BAD-CHECKSUM";
    return text + s;
}

}  // namespace brisquel::sim::printer
