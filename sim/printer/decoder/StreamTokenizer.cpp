/*
 * Cuts a byte stream into tokens by asking the driver's stream walker for the item at each
 * position and copying its bytes. On an error the tokens read so far are returned with the message
 * and offset.
 */
#include "sim/printer/decoder/StreamTokenizer.h"

#include "driver/formatter/Stream_Walker.h"

namespace brisquel::sim::printer {

size_t PacketDataLength(std::span<const uint8_t> p) {
    // first<8>() requires eight elements, so shorter input is answered with 0 before it is
    // reached.
    if (p.size() < 8) return 0;
    return formatter::Packet_Data_Length(p.first<8>());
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
        const formatter::Stream_Item item = formatter::Next_Stream_Item(s, pos);
        switch (item.kind) {
            case formatter::Stream_Item_Kind::Status_Packet:
                if (!item.Complete()) return fail("truncated status packet");
                t.kind = TokenKind::StatusPacket;
                t.bytes.assign(s.begin() + pos, s.begin() + item.Announced_End());
                break;
            case formatter::Stream_Item_Kind::Page_Header:
                if (!item.Complete()) return fail("truncated page header");
                t.kind = TokenKind::PageHeader;
                t.bytes.assign(s.begin() + pos, s.begin() + item.Announced_End());
                break;
            case formatter::Stream_Item_Kind::Packet: {
                if (!item.Head_Complete()) return fail("truncated packet");
                t.bytes.assign(s.begin() + pos, s.begin() + pos + item.head_length);
                unsigned sum = 0;
                for (int i = 1; i <= 6; ++i) sum += s[pos + i];
                // The checksum is the low byte of the sum of bytes 1 to 6: 23 00 88 B8 00 00 adds
                // up to 0x163, so byte 7 must be 63. A mismatch is only flagged here, and
                // tokenising goes on.
                t.checksumOk = static_cast<uint8_t>(sum) == s[pos + 7];
                if (!item.Complete()) {
                    // Moving past the head makes the reported offset point at the start of the
                    // incomplete data.
                    pos += item.head_length;
                    return fail("truncated packet data");
                }
                t.data.assign(s.begin() + pos + item.head_length, s.begin() + item.Announced_End());
                break;
            }
            case formatter::Stream_Item_Kind::Loose_Byte:
                return fail("byte outside any packet");
        }
        pos = item.Announced_End();
        result.tokens.push_back(std::move(t));
    }
    return result;
}

}  // namespace brisquel::sim::printer
