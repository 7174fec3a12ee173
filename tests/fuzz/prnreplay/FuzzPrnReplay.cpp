// Printer files replayed to the spooler: any bytes, fed in pieces of any size. The output
// is never longer than the input plus the one moved packet, and does not depend on how the
// input was split.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "devicectl/printer/PrnReplay.h"

using brisquel::devicectl::PrnReplay;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // The first byte picks the piece size and the chunk size.
    const std::size_t piece = 1 + data[0] % 64;
    const std::size_t chunk = 1 + data[0] / 4;
    const std::span<const uint8_t> input(data + 1, size - 1);

    std::vector<uint8_t> split;
    PrnReplay replay(
        [&](std::span<const uint8_t> out) {
            if (out.size() > chunk) std::abort();
            split.insert(split.end(), out.begin(), out.end());
            return true;
        },
        chunk);
    for (std::size_t at = 0; at < input.size(); at += piece) {
        replay.Feed(input.subspan(at, std::min(piece, input.size() - at)));
    }
    replay.Finish();

    const std::vector<uint8_t> whole = brisquel::devicectl::ReplayPrn(input);
    if (whole != split) std::abort();
    if (whole.size() > input.size() + PrnReplay::kPrintModePacket.size()) std::abort();
    return 0;
}
