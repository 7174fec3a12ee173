#include "sim/printer/decoder/StreamTokenizer.h"

namespace brisquel::sim::printer {

size_t PacketDataLength(std::span<const uint8_t> p) {
    switch (p[1]) {
        case 0x46:
            return (size_t{p[2] & 0x3Fu} << 16) | (size_t{p[3]} << 8) | p[4];
        case 0x65:
            return p[3];
        case 0x70:
            return (size_t{p[2]} << 8) | p[3];
        default:
            return 0;
    }
}

TokenizeResult TokenizeStream(std::span<const uint8_t> s) {
    TokenizeResult result;
    size_t pos = 0;
    auto fail = [&](const char* message) {
        result.error = message;
        result.errorOffset = pos;
        return result;
    };
    while (pos < s.size()) {
        StreamToken t;
        t.offset = pos;
        const size_t left = s.size() - pos;
        if (s[pos] == 0xA5) {
            if (left < 3) return fail("truncated status packet");
            const size_t length = (size_t{s[pos + 1]} << 8) | s[pos + 2];
            if (left < 3 + length) return fail("truncated status packet");
            t.kind = TokenKind::StatusPacket;
            t.bytes.assign(s.begin() + pos, s.begin() + pos + 3 + length);
            pos += 3 + length;
        } else if (s[pos] == 0x1B) {
            if (left < 8) return fail("truncated packet");
            if (s[pos + 1] == 0x2F && s[pos + 2] == 0x81 && s[pos + 3] == 0x00 && s[pos + 4] == 0x20) {
                if (left < 32) return fail("truncated page header");
                t.kind = TokenKind::PageHeader;
                t.bytes.assign(s.begin() + pos, s.begin() + pos + 32);
                pos += 32;
            } else {
                t.bytes.assign(s.begin() + pos, s.begin() + pos + 8);
                unsigned sum = 0;
                for (int i = 1; i <= 6; ++i) sum += s[pos + i];
                t.checksumOk = static_cast<uint8_t>(sum) == s[pos + 7];
                pos += 8;
                const size_t length = PacketDataLength(t.bytes);
                if (s.size() - pos < length) return fail("truncated packet data");
                t.data.assign(s.begin() + pos, s.begin() + pos + length);
                pos += length;
            }
        } else {
            return fail("byte outside any packet");
        }
        result.tokens.push_back(std::move(t));
    }
    return result;
}

}  // namespace brisquel::sim::printer
