#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include "driver/plugins/monitor/PortRules.h"

namespace brisquel::monitor::testing {

// A printer command stream of about `size` bytes: swath packets whose data is random (start
// bytes of status packets included), then the job-end command.
inline std::vector<std::uint8_t> CommandStream(std::size_t size, std::uint32_t seed = 1) {
    std::mt19937 random(seed);
    std::vector<std::uint8_t> out;
    out.reserve(size + 64);
    constexpr std::size_t kSwath = 60000;
    while (out.size() + 8 + kSwath < size) {
        const std::uint8_t head[8] = {0x1B, 0x46, static_cast<std::uint8_t>(kSwath >> 16),
                                      static_cast<std::uint8_t>(kSwath >> 8), static_cast<std::uint8_t>(kSwath),
                                      0x00, 0x00, 0x00};
        out.insert(out.end(), head, head + 8);
        for (std::size_t i = 0; i < kSwath; ++i) out.push_back(static_cast<std::uint8_t>(random()));
    }
    out.insert(out.end(), kJobEndCommand.begin(), kJobEndCommand.end());
    return out;
}

}  // namespace brisquel::monitor::testing
