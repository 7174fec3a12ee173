#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace brisquel::monitor {

// Why a port read or write stopped short.
enum class PortError {
    None,
    Gone,        // the printer went away (unplugged, socket closed)
    OutOfPaper,  // the printer refuses data until media is loaded
    TimedOut,    // the deadline passed
};

std::string_view toString(PortError error);

struct PortResult {
    std::size_t bytes = 0;
    PortError error = PortError::None;

    bool ok() const { return error == PortError::None; }
};

// The printer's port as the status session sees it: a byte pipe in both directions. Reads
// and writes may run at the same time on different threads; an implementation serialises
// what its device needs serialised (parallel ports are serialised by the session's port-I/O
// lock instead). Deadlines are real time.
class PortIo {
public:
    // The session reads status in pieces of at most this many bytes.
    static constexpr std::size_t kReadPieceBytes = 16;

    virtual ~PortIo() = default;

    // Writes `bytes`; returns how many went out and, when not all did, why.
    virtual PortResult Write(std::span<const std::uint8_t> bytes, std::chrono::milliseconds deadline) = 0;
    // Reads what the printer has sent, at most buffer.size() bytes, waiting at most `deadline`
    // for the first byte. No bytes and no error means nothing came in time (TimedOut).
    virtual PortResult Read(std::span<std::uint8_t> buffer, std::chrono::milliseconds deadline) = 0;
};

}  // namespace brisquel::monitor
