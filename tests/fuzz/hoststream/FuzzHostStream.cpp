// What a host writes to the virtual printer's port, split into status packets and the
// command stream: any bytes, in pieces of any size, split the same way as in one piece.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "sim/printer/socket/HostStreamSplitter.h"

using brisquel::sim::HostStreamSplitter;

namespace {

struct Split {
    std::vector<std::vector<std::uint8_t>> status;
    std::vector<std::uint8_t> command;
    int jobEnds = 0;
    std::size_t errors = 0;
    bool operator==(const Split&) const = default;
};

Split Run(std::span<const std::uint8_t> input, std::size_t piece) {
    Split split;
    HostStreamSplitter splitter({
        .statusPacket =
            [&](std::span<const std::uint8_t> p) { split.status.emplace_back(p.begin(), p.end()); },
        .command =
            [&](std::span<const std::uint8_t> b) {
                split.command.insert(split.command.end(), b.begin(), b.end());
            },
        .jobEnd = [&] { ++split.jobEnds; },
        .protocolError = [&](const std::string&) { ++split.errors; },
    });
    for (std::size_t at = 0; at < input.size(); at += piece)
        splitter.Feed(input.subspan(at, std::min(piece, input.size() - at)));
    return split;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::size_t piece = std::size_t{data[0]} % 16 + 1;
    const std::span<const std::uint8_t> input(data + 1, size - 1);
    const Split whole = Run(input, input.size() + 1);
    const Split pieces = Run(input, piece);
    std::size_t taken = whole.command.size();
    for (const auto& packet : whole.status) taken += packet.size();
    if (!(whole == pieces) || taken > input.size()) std::abort();
    return 0;
}
