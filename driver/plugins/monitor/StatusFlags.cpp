/*
 * Scans a reply buffer for packets starting with 0xA5 and gathers the flags of those that match
 * into one bit mask. Matches are not skipped over, so a 0xA5 inside a packet is tried as a start
 * too, and flags from several packets add up.
 */
#include "driver/plugins/monitor/StatusFlags.h"

#include <initializer_list>

namespace brisquel::monitor {
namespace {

// One candidate packet: every read is checked against the end of the buffer, so a test that
// reaches past it simply fails.
class Candidate {
public:
    explicit Candidate(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    bool Is(std::size_t at, std::uint8_t value) const { return at < bytes_.size() && bytes_[at] == value; }
    bool Are(std::size_t at, std::initializer_list<std::uint8_t> values) const {
        for (std::uint8_t v : values) {
            if (!Is(at++, v)) return false;
        }
        return true;
    }
    // The declared size (length + 3), or 0 when the length field is cut off.
    std::size_t Size() const {
        if (bytes_.size() < 3) return 0;
        // The length is big-endian: A5 00 15 gives 21 + 3 = 24, just enough for a report.
        return static_cast<std::size_t>((bytes_[1] << 8) | bytes_[2]) + 3;
    }

private:
    std::span<const std::uint8_t> bytes_;
};

}  // namespace

std::uint32_t ParseStatusFlags(std::span<const std::uint8_t> buffer, bool cancelDialogOpen) {
    // The index counts from the start of the whole buffer, not of a packet; a buffer too short to
    // have that byte does not hold back BIDI_READY.
    const bool notCancelling = buffer.size() > kCancellingByte && buffer[kCancellingByte] != kCancelling;
    std::uint32_t flags = 0;
    for (std::size_t i = 0; i + 1 < buffer.size(); ++i) {
        if (buffer[i] != 0xA5) continue;
        const Candidate p(buffer.subspan(i));
        const std::size_t n = p.Size();
        // Tests the declared size only; the bytes present are checked by each read.
        const bool report = n >= 24 && p.Are(4, {0xF0, 0x73, 0x01});
        if (report && p.Are(22, {0x00, 0x00}) && !(cancelDialogOpen && notCancelling)) flags |= BIDI_READY;
        if (report && p.Are(22, {0x80, 0x02})) flags |= BIDI_PAPER_JAM;
        if (report && p.Are(22, {0x80, 0x01})) flags |= BIDI_PAPER_OUT;
        if (report && p.Are(22, {0x80, 0x05})) flags |= BIDI_CANCEL_JOB;
        if (n >= 26 && p.Are(4, {0x05, 0x02}) && p.Is(7, 1) && p.Are(12, {0xFF, 0xFF}))
            flags |= BIDI_JOB_DONE;
        if (n >= 9 && p.Are(4, {0x05, 0x02}) && p.Is(7, 0)) flags |= BIDI_JOB_ACTIVE;
        if (n >= 8 && p.Are(4, {0xFF, 0x01, 0x00}) && p.Is(7, 0)) flags |= BIDI_STOPPED;
        if (n >= 12 && p.Are(4, {0xF0, 0x73, 0x01}) && p.Are(8, {0x08, 0x01})) flags |= BIDI_ABORT;
        // Byte 23 is not looked at, unlike in the report tests above.
        if (report && p.Is(22, 0x20)) flags |= BIDI_FAILURE;
    }
    return flags;
}

}  // namespace brisquel::monitor
