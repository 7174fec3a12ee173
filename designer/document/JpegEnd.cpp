#include "designer/document/JpegEnd.h"

#include <cstddef>

namespace brisquel::designer {
namespace {

constexpr std::uint8_t kMarker = 0xFF;
constexpr std::uint8_t kStartOfImage = 0xD8;
constexpr std::uint8_t kEndOfImage = 0xD9;
constexpr std::uint8_t kStartOfScan = 0xDA;
constexpr std::uint8_t kTemporary = 0x01;

// Markers that stand alone, without a length: the restart markers and TEM.
bool StandsAlone(std::uint8_t marker) {
    return marker == kTemporary || (marker >= 0xD0 && marker <= 0xD7);
}

// Inside entropy-coded data FF 00 is a stuffed FF and a restart marker belongs to the scan; any
// other FF xx (xx not FF) ends the scan.
bool EndsScan(std::uint8_t next) {
    return next != 0x00 && next != kMarker && !(next >= 0xD0 && next <= 0xD7);
}

}  // namespace

bool JpegReachesItsEnd(std::span<const std::uint8_t> data) {
    const std::size_t size = data.size();
    if (size < 2 || data[0] != kMarker || data[1] != kStartOfImage) return false;
    std::size_t at = 2;
    for (;;) {
        // Stray bytes between segments are skipped, as decoders do (with a warning).
        while (at < size && data[at] != kMarker) ++at;
        while (at < size && data[at] == kMarker) ++at;  // fill bytes
        if (at >= size) return false;
        const std::uint8_t marker = data[at++];
        if (marker == kEndOfImage) return true;
        if (StandsAlone(marker)) continue;
        if (size - at < 2) return false;
        const std::size_t length = (std::size_t{data[at]} << 8) | data[at + 1];
        if (length < 2 || length > size - at) return false;
        at += length;
        if (marker != kStartOfScan) continue;
        for (;;) {
            if (size - at < 2) return false;
            if (data[at] == kMarker && EndsScan(data[at + 1])) break;
            ++at;
        }
    }
}

}  // namespace brisquel::designer
