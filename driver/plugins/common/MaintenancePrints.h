#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>

#include "driver/plugins/common/PrinterSettings.h"

// The two maintenance prints of the page: the nozzle check (a cleaning print) and the manual
// alignment print that comes before the alignment dialog. The ways of sending and the dialogs
// come in through hooks, so that the UI plug-in and the device library run the same steps.
namespace brisquel::driver {

struct MaintenancePrintHooks {
    // The printer's bidirectional channel is on and the model takes files through the pipe.
    bool throughPipe = false;
    // WaitForPrinterReady on the printer (pipe only).
    std::function<bool()> waitReady;
    // Request 1002 with the file (pipe), or SendCommandFile (RAW job); true when sent.
    std::function<bool(const std::filesystem::path&)> sendThroughPipe;
    std::function<bool(const std::filesystem::path&)> sendAsJob;
    // Retry/Cancel box with a string: true for Retry.
    std::function<bool(int stringId)> retryCancel;
    // Tells the user kMaintenanceFilesMissing: the printer's command files of the action are
    // not in the driver's data folder (the maker's files do not ship with the suite).
    std::function<void(const char* message)> filesMissing;
};

inline constexpr const char* kMaintenanceFilesMissing =
    "The maintenance files for this printer are not installed.";

// Sends the cleaning file of the stored cartridges' class, asking to retry when sending fails.
// False when the user cancelled (or the printer never became ready), and when the file is not
// installed: then the user is told so and nothing is sent.
bool RunNozzleCheck(const PrinterSettings& settings, const MaintenancePrintHooks& hooks);

enum class AlignmentPrintResult {
    Printed,       // the alignment dialog comes next
    Cancelled,     // the user gave up after a failed send
    NotAttached,   // another model answers on the port
    NotReady,      // the printer did not become ready: the alignment is abandoned
    FilesMissing,  // the alignment file is not installed: nothing was sent
};

// Sends the alignment file of the class. Through the pipe the printer's identifier is checked
// first (`askIdentifier`: the value of item 0x0013, nullopt without an answer) and a printer
// that does not become ready abandons the alignment (AlignNeed = 0, `resumeJobs`). A sent file
// writes AlignNeed = 0 and UseDefaultValues = 0. A file that is not installed is said and
// nothing is sent (FilesMissing).
AlignmentPrintResult RunAlignmentPrint(const PrinterSettings& settings, const MaintenancePrintHooks& hooks,
                                       const std::function<std::optional<std::uint32_t>()>& askIdentifier,
                                       const std::function<bool()>& resumeJobs);

}  // namespace brisquel::driver
