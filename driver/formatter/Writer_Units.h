#pragma once

#include <cstdint>

#include "driver/formatter/Model_Constants.h"

// Small helpers shared by the writer's source files.
namespace brisquel::formatter {
namespace {
constexpr int32_t kStep = Model_Constants::kStep;
// Ramp lengths in position steps, forward and backward, by speed class.
constexpr int32_t kRamp[3][2] = {{40, 48}, {24, 26}, {19, 19}};
inline int32_t RoundUp(int32_t v) {
    return (v + kStep - 1) / kStep * kStep;
}
inline int32_t RoundDown(int32_t v) {
    return v / kStep * kStep;
}
inline uint8_t Hi(uint32_t v) {
    return static_cast<uint8_t>(v >> 8);
}
inline uint8_t Lo(uint32_t v) {
    return static_cast<uint8_t>(v);
}
}  // namespace
}  // namespace brisquel::formatter
