#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace brisquel::devicectl {

// Turns a printer file (.prn, a recorded command stream) into what the printer is sent. The
// stream is walked item by item by the lengths its packets announce; only whole packets are
// ever looked at, never data:
// - the service packet 1B 30 0C 13 18 4B 92 44 (the print mode) is dropped where it stands
//   and goes right behind the page-load packet 1B 21 00 00 00 00 00 21, after which the rest
//   of the file is passed on unchanged;
// - everything else (packets with their data, status packets, loose bytes, an item cut by
//   the end of the file) is passed on as it stands.
// Output leaves in chunks of at most the chunk size; Feed may be called with any split of
// the input. A sink that refuses a chunk stops the replay (Feed and Finish give false).
class PrnReplay {
public:
    using Sink = std::function<bool(std::span<const std::uint8_t>)>;

    static constexpr std::size_t kDefaultChunkBytes = 64 * 1024;
    static constexpr std::array<std::uint8_t, 8> kPageLoadPacket = {0x1B, 0x21, 0x00, 0x00,
                                                                    0x00, 0x00, 0x00, 0x21};
    static constexpr std::array<std::uint8_t, 8> kPrintModePacket = {0x1B, 0x30, 0x0C, 0x13,
                                                                     0x18, 0x4B, 0x92, 0x44};

    explicit PrnReplay(Sink sink, std::size_t chunkBytes = kDefaultChunkBytes);

    bool Feed(std::span<const std::uint8_t> input);
    // Passes on what is held back (an item cut by the end of the input) and the last chunk.
    bool Finish();

private:
    void Emit(std::span<const std::uint8_t> bytes);
    bool Flush();
    // Walks `pending_` from its start; `final`: no more input will come.
    void Walk(bool final);

    Sink sink_;
    std::size_t chunkBytes_;
    std::vector<std::uint8_t> pending_;  // input not yet walked (an unfinished item head)
    std::vector<std::uint8_t> out_;
    std::size_t copyLeft_ = 0;  // announced data still to pass on unchanged
    bool copyRest_ = false;     // behind the page-load packet: everything passes unchanged
    bool failed_ = false;
};

// The replay of a whole file in memory: the output chunks joined.
std::vector<std::uint8_t> ReplayPrn(std::span<const std::uint8_t> input);

}  // namespace brisquel::devicectl
