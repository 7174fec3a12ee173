#pragma once

#include <cstdint>

namespace brisquel::dialogs {

// The robot's stored offsets as the device library reads and writes them, in record order.
struct RobotSettings {
    std::uint8_t y1 = 0;  // robot offsets, signed bytes
    std::uint8_t y2 = 0;
    std::uint8_t y3 = 0;
    std::uint8_t printOffset = 0;  // double pick at the printer tray; 100 or more: off
    std::uint8_t discOffset = 0;   // double pick at the drive tray; 100 or more: off
    std::uint8_t pickOffset = 0;
    std::uint8_t printDetectMode = 0;  // 0 normal, any other advanced
    std::uint32_t threshold = 0;       // print-tray disc detect; on from 501 to 1023

    bool operator==(const RobotSettings&) const = default;
};

inline constexpr std::uint8_t kOffsetOff = 100;
inline constexpr std::uint8_t kAdvancedDetectMode = 255;
inline constexpr std::uint32_t kThresholdMin = 501;
inline constexpr std::uint32_t kThresholdMax = 1023;

inline bool OffsetOn(std::uint8_t offset) {
    return offset < kOffsetOff;
}
// One rule for the spin and the stored value: a threshold is on only from 501 to 1023.
inline bool ThresholdOn(std::uint32_t threshold) {
    return threshold >= kThresholdMin && threshold <= kThresholdMax;
}

}  // namespace brisquel::dialogs
