#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "common/Clock.h"
#include "platform/spooler/Spooler.h"

// Removing a printer together with its driver's settings (qovasui --delete-printer): what the
// driver's uninstaller runs for each of its queues. Needs no display.
namespace brisquel::driver::ui {

struct RemovalOptions {
    // The caller that started the removal ends first.
    std::chrono::milliseconds startDelay{10000};
    // Passes that close the driver's dialogs of the queue, and the pause after a pass that
    // found some (for their windows to go) before the next one looks again.
    int closePasses = 3;
    std::chrono::milliseconds passPause{500};
    Clock* clock = &SystemClock();
};

// After the start delay: reads the queue (stops with false when it cannot), closes the
// driver's own dialogs of that queue through its language monitor (request 1014, as a close),
// deletes the queue (an administrator's operation; a refusal ends the removal with its reason
// and nothing else is removed) and, when no queue of the same driver is left, removes the
// driver's per-printer settings. The driver's files belong to the package manager and stay.
bool OEMDeletePrinterDriver(spooler::Spooler& spooler, std::string_view printerName,
                            const RemovalOptions& options = {}, std::string* error = nullptr);

}  // namespace brisquel::driver::ui
