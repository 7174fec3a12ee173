#pragma once

#include <cstdint>
#include <span>

#include "driver/plugins/common/PrinterSettings.h"

namespace brisquel::driver {

// The ink sets of a job (the imaging core's ink set codes).
enum class InkSet : std::uint32_t {
    Black = 0,
    CMY = 1,
    CMYK = 2,
    CMYKcm = 3,
};

// One page's dot counts as the imaging core reports them: C, M, Y, K, light magenta, light cyan.
inline constexpr std::size_t kInkUsageCount = 6;

// Adds the page's usage to the counters of the installed cartridges (`left`, `right`) by
// the job's ink set, in one locked update of the settings key. A counter stops at
// 0xFFFFFFFF. False, and nothing written, for an unknown ink set or when the key cannot be
// updated.
bool UpdateInkLevels(const PrinterSettings& settings, std::span<const std::uint32_t, kInkUsageCount> usage,
                     std::uint32_t inkSet, std::uint32_t left, std::uint32_t right);

}  // namespace brisquel::driver
