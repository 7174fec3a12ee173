#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

#include "driver/plugins/common/BidiPacket.h"
#include "driver/plugins/common/MonitorPipeMessage.h"
#include "driver/plugins/common/PrinterChannel.h"
#include "driver/plugins/common/PrinterSettings.h"

// How the maintenance page's actions talk to a printer with a bidirectional channel: asking
// for its state with the user's help when it cannot answer, and waiting until it is awake with
// the cover closed. The dialogs come in through hooks, so that the device library can answer
// them without windows.
namespace brisquel::driver {

enum class PageAction { InstallCartridge, NozzleCheck, Align };

// Pipe results the page handles, as it names them: kPipeNotReachable (1008) and kPipeBusy
// (1009) come from the pipe's own codes.
inline constexpr std::uint32_t kPipeNoAnswer = kPipeFailed;       // 1010
inline constexpr std::uint32_t kPipeBusyOther = kPipeNoReply;     // 1011
inline constexpr std::uint32_t kPipeNoServer = kPipeUnavailable;  // 1013
// Not a pipe code: the user stopped waiting for the transaction (the view's Cancel).
inline constexpr std::uint32_t kPipeCancelledByUser = 0x10000;

// Strings of the page's message boxes.
inline constexpr int kStringNozzleError = 6;  // "Error cleaning print nozzles"
inline constexpr int kStringAlignError = 8;   // "Error aligning cartridges"
inline constexpr int kStringBusy = 52;        // "This functionality is not available while printer is busy."

struct MaintenancePrompts {
    // The communication-not-available dialog: 2 is its cancel.
    std::function<int()> communicationDialog;
    // A message box with OK (captioned with the printer name by the view).
    std::function<void(int stringId)> message;
    // The printer-not-attached dialog.
    std::function<void()> notAttached;
    // The cover-open dialog: 2 is its cancel.
    std::function<int()> coverOpen;
};

using Transaction = std::function<PrinterChannel::Reply(const BidiPacket& request)>;

// Asks the printer for an action of the page (item 0x0013 for the cartridge install, all items
// otherwise) and deals with the failures as the user decides. A busy printer (1009, 1011) is
// said once (kStringBusy) and ends the action. nullopt when the action ends here (also when
// the user stopped waiting); otherwise the reply, empty after a failure that lets the action
// go on. `loadMonitor`
// is called before the one repeat that follows a missing pipe server; when the server is
// still missing the printer counts as not reachable.
// `printCheck` (request 1016, when given) comes first: while the monitor says the printer is
// busy (a run holds it, a job prints), the action is refused at once with the busy message,
// before the printer or the user is asked anything; any other answer lets the action go on.
std::optional<BidiPacket> AskPrinterForAction(PageAction action, const Transaction& transact,
                                              const MaintenancePrompts& prompts,
                                              const std::function<void()>& loadMonitor = {},
                                              const std::function<std::uint32_t()>& printCheck = {});

// Waits until the printer is ready for a maintenance print: asleep (3) → wake, pause, ask
// again; cover open (4) → the cover-open dialog until it is cancelled (false) or the printer
// reports another state. Every other state (or no answer) is ready; a question the user stopped
// waiting for ends the wait (false).
bool WaitForPrinterReady(const std::function<ItemResult()>& readState, const std::function<void()>& wake,
                         const std::function<void(std::chrono::milliseconds)>& sleep,
                         const std::function<int()>& coverOpen);
inline constexpr std::chrono::milliseconds kWakePause{3500};

// Before a nozzle check or an alignment: while AlignNeed is 0 it is set from the reply (1 when
// the printer reports a new cartridge in either slot), then read again. True when an
// alignment is needed (the wizard comes first then).
bool AlignmentNeededAfterReply(const PrinterSettings& settings, const BidiPacket& reply);

}  // namespace brisquel::driver
