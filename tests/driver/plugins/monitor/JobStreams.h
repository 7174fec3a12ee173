/*
 * Builds repeatable printer input for tests and collects what a socket printer hands back. A test
 * can send a generated stream and compare it with the collected bytes, since the same seed and
 * sizes give the same stream. The collector's callbacks and readers share one mutex, so they may
 * run on different threads.
 */
#pragma once

#include <cstdint>
#include <mutex>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "driver/plugins/monitor/PortRules.h"
#include "sim/printer/socket/SocketPrinter.h"

namespace brisquel::monitor::testing {

// A printer command stream of about `size` bytes: swath packets of `kSwath` data bytes that
// are random (start bytes of status packets included), then the job-end command.
inline std::vector<std::uint8_t> CommandStream(std::size_t size, std::uint32_t seed = 1,
                                               std::size_t kSwath = 60000) {
    std::mt19937 random(seed);
    std::vector<std::uint8_t> out;
    out.reserve(size + 64);
    // Only whole swaths that end below `size` are added: 12000 with swaths of 1000 gives 11 (11088
    // bytes), while 4096 with the default swath gives none, just the job end.
    while (out.size() + 8 + kSwath < size) {
        // The data length goes in bytes 2 to 4, high byte first: 1000 becomes 00 03 E8. It must
        // fit 24 bits.
        const std::uint8_t head[8] = {0x1B,
                                      0x46,
                                      static_cast<std::uint8_t>(kSwath >> 16),
                                      static_cast<std::uint8_t>(kSwath >> 8),
                                      static_cast<std::uint8_t>(kSwath),
                                      0x00,
                                      0x00,
                                      0x00};
        out.insert(out.end(), head, head + 8);
        for (std::size_t i = 0; i < kSwath; ++i) out.push_back(static_cast<std::uint8_t>(random()));
    }
    out.insert(out.end(), kJobEndCommand.begin(), kJobEndCommand.end());
    return out;
}

// Keeps the command stream a socket printer receives, and what it could not read.
class KeptStream {
public:
    sim::SocketPrinter::Handlers Handlers() {
        sim::SocketPrinter::Handlers handlers;
        // The handlers capture `this`, so this object must outlive every copy of them.
        handlers.command = [this](std::span<const std::uint8_t> bytes) {
            std::lock_guard lock(mutex_);
            bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
        };
        handlers.protocolError = [this](const std::string& text) {
            std::lock_guard lock(mutex_);
            errors_.push_back(text);
        };
        return handlers;
    }
    std::vector<std::uint8_t> Bytes() const {
        std::lock_guard lock(mutex_);
        // Returns a copy, which later commands cannot change once the lock is released.
        return bytes_;
    }
    std::vector<std::string> Errors() const {
        std::lock_guard lock(mutex_);
        return errors_;
    }
    void Clear() {
        std::lock_guard lock(mutex_);
        bytes_.clear();
        errors_.clear();
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::uint8_t> bytes_;
    std::vector<std::string> errors_;
};

}  // namespace brisquel::monitor::testing
