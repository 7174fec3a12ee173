#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

// The fixed rules of a printer port: its time-outs, how writes to a parallel port are cut and
// when one counts as stalled, and the tail that tells at document end whether the printer
// got a whole job. Pure functions, so the rules are tested as tables.
namespace brisquel::monitor {

// The command stream's last command: a job that ends with it needs no flush.
inline constexpr std::array<std::uint8_t, 8> kJobEndCommand = {0x1B, 0x2A, 0x82, 0x00,
                                                               0x00, 0x00, 0x00, 0xAC};
// Bytes of the job-end packet that follows the job-end command in the stream of a printer
// whose status channel is off.
inline constexpr std::size_t kStreamJobEndPacketBytes = 9;

using Tail = std::array<std::uint8_t, 8>;

struct PortTimeouts {
    std::chrono::milliseconds readTotal{0};
    std::chrono::milliseconds writeMultiplierPerByte{0};
    std::chrono::milliseconds writeConstant{0};

    // How long a write of `bytes` may take.
    std::chrono::milliseconds WriteDeadline(std::size_t bytes) const {
        return writeConstant + writeMultiplierPerByte * static_cast<std::int64_t>(bytes);
    }
    bool operator==(const PortTimeouts&) const = default;
};

// A parallel printer port: a name starting with "LPT" (any case), or a monitor port on a
// parallel printer node ("qovas:/dev/lpN", "qovas:/dev/parportN").
bool IsParallelPort(std::string_view portName);

// Parallel ports: read 250 ms, write 1 ms per byte + 5 ms; every other port: read 0 (return at
// once), write 1 ms per byte + 10000 ms.
PortTimeouts PortTimeoutsFor(std::string_view portName);

// Writes to a parallel port go out in pieces of at most this many bytes.
inline constexpr std::size_t kParallelPieceBytes = 256;
// A piece that took longer than bytes / 5 + 750 ms: the printer is stalled.
bool ParallelPieceStalled(std::size_t bytes, std::chrono::milliseconds took);

// The tail to keep after a write of `written` bytes (what went out of this call's buffer):
// for a printer whose status channel is off (or a remote one), when more than 16 went out,
// the 8 bytes ending 9 before the end; otherwise the last 8 when more than 7 went out.
// Nothing (the kept tail stays) after a shorter write.
std::optional<Tail> TailOfWrite(std::span<const std::uint8_t> written, bool bidiOff);

// Whether document end must flush the printer: the job did not end with the job-end command
// and was not aborted.
bool NeedsFlush(const Tail& tail, bool aborted);

}  // namespace brisquel::monitor
