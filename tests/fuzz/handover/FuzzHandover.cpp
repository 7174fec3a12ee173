// Hand-over messages as the running instance reads them from a second start's socket, fed in
// pieces of every size: the reader must never keep more than the message, must refuse what
// it cannot take, and a message it took must encode back to the bytes it read.
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/ipc/HandoverMessage.h"

using namespace brisquel::ipc;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // The first byte chooses how the rest is cut into pieces.
    const std::size_t piece = 1 + data[0] % 17;
    const std::span<const std::uint8_t> bytes(data + 1, size - 1);
    HandoverReader reader;
    std::size_t fed = 0;
    while (fed < bytes.size() && reader.state() != HandoverReader::State::kInvalid) {
        const std::size_t n = std::min(piece, bytes.size() - fed);
        reader.Feed(bytes.subspan(fed, n));
        fed += n;
    }
    if (reader.state() != HandoverReader::State::kComplete) return 0;
    if (reader.message().text.size() > kMaxHandoverText) __builtin_trap();
    const auto encoded = EncodeHandover(reader.message());
    if (encoded.size() != bytes.size() || !std::equal(encoded.begin(), encoded.end(), bytes.begin()))
        __builtin_trap();
    return 0;
}
