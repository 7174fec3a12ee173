#pragma once

#include <cstdint>

#include "driver/plugins/common/PrinterChannel.h"
#include "driver/plugins/common/PrinterSettings.h"

namespace brisquel::driver {

// How many times the stored state is offered to the printer before the sync gives up on it.
inline constexpr int kStoredStateTries = 3;

struct SyncResult {
    bool ok = false;
    std::uint32_t pipeResult = 0;  // the last transaction's socket result
};

// Brings the printer and its settings key in line through the monitor: the printer's
// identity and state go to the key; the stored alignment values, ink counters and cartridges
// go to the printer when it asks for them or the key holds values meant for it
// (UseDefaultValues), and come back from the printer otherwise. Values the printer does not
// report keep what the key holds.
SyncResult SyncBidiStatus(PrinterChannel& channel, const PrinterSettings& settings);

}  // namespace brisquel::driver
