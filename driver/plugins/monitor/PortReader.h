#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <thread>
#include <vector>

#include "driver/plugins/monitor/PortIo.h"

namespace brisquel::monitor {

class BidiSession;

// The port's reader: one thread per port that, while the session is active, reads the
// printer's bytes in 16-byte pieces, cuts them into packets (joining fragments) and sorts
// them into the session's queues. It lives as long as the port.
//
// Every length is bounded: a packet that declares more than 2048 bytes, or whose fragments
// join to more, is dropped and reading resynchronises at the next start byte; bytes read
// beyond a packet are kept for the next one, never more than 1024.
class PortReader {
public:
    static constexpr std::size_t kMaxCarryBytes = 1024;

    explicit PortReader(BidiSession& session) : session_(session) {}
    ~PortReader();
    PortReader(const PortReader&) = delete;
    PortReader& operator=(const PortReader&) = delete;

    // Starts the thread and returns once it runs.
    // False when no thread could be made (the system is out of threads).
    bool Start();
    // Sets the stop flag and waits for the thread.
    void Stop();

    bool Started() const { return started_; }
    bool Active() const { return active_; }
    void SetActive(bool active);

    // One packet, fragments joined, or nothing when no whole packet came (a read timed out,
    // the port is gone, the reader was stopped or made inactive). Used by the thread; tests
    // and fuzzers call it directly on a session whose thread does not run.
    std::optional<std::vector<std::uint8_t>> ReadPacket();

private:
    void ReaderThread();
    std::optional<std::vector<std::uint8_t>> ReadRawPacket();
    // One port read appended to held_; false when it brought nothing.
    bool ReadPiece();
    bool KeepReading() const { return active_ && !stop_; }

    BidiSession& session_;
    std::atomic<bool> started_{false};
    std::atomic<bool> active_{false};
    std::atomic<bool> stop_{false};
    std::thread thread_;
    // Bytes read and not yet delivered: the carry-over between packets, or a packet whose
    // rest has not come yet. Only the reader's thread touches these.
    std::vector<std::uint8_t> held_;
    std::vector<std::uint8_t> gathered_;  // fragments joined so far
};

}  // namespace brisquel::monitor
