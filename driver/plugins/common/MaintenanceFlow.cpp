/*
 * Carries the dialogue with the printer that precedes a maintenance action. AskPrinterForAction
 * obtains a reply, letting the user retry or give up; AlignmentNeededAfterReply uses such a reply
 * to settle the stored AlignNeed; WaitForPrinterReady polls the state until printing can start.
 * Transport, dialogs and sleeping come in as callables, and most of them may be empty.
 */
#include "driver/plugins/common/MaintenanceFlow.h"

#include "driver/plugins/common/ModelProfile.h"
#include "driver/plugins/common/StatusPackets.h"

namespace brisquel::driver {
namespace {

constexpr std::uint32_t kStateAsleep = 3;
constexpr std::uint32_t kStateCoverOpen = 4;
constexpr int kDialogCancel = 2;

bool IsBusy(std::uint32_t result) {
    return result == kPipeBusy || result == kPipeBusyOther;
}

int ErrorString(PageAction action) {
    return action == PageAction::NozzleCheck ? kStringNozzleError : kStringAlignError;
}

}  // namespace

std::optional<BidiPacket> AskPrinterForAction(PageAction action, const Transaction& transact,
                                              const MaintenancePrompts& prompts,
                                              const std::function<void()>& loadMonitor,
                                              const std::function<std::uint32_t()>& printCheck) {
    if (printCheck) {
        const std::uint32_t check = printCheck();
        if (check == kPipeCancelledByUser) return std::nullopt;
        // Only kPipeBusy refuses here; kPipeBusyOther from this check lets the action go on,
        // though the same code from the transaction below ends it.
        if (check == kPipeBusy) {
            if (prompts.message) prompts.message(kStringBusy);
            return std::nullopt;
        }
    }
    // The install action needs just the identifier; the other two ask for all items, so their
    // reply also carries the new-cartridge flags that AlignmentNeededAfterReply reads.
    const BidiPacket request = action == PageAction::InstallCartridge
                                   ? GetItemPacket(items::kDeviceIdentifier)
                                   : GetAllItemsPacket();
    bool monitorLoaded = false;
    BidiPacket reply;
    for (;;) {
        PrinterChannel::Reply answer = transact(request);
        if (answer.answered) {
            reply = std::move(answer.packet);
            break;
        }
        std::uint32_t result = answer.pipeResult;
        if (result == kPipeCancelledByUser) return std::nullopt;
        if (result == kPipeNoServer) {
            // The flag outlives the user's retries, so loadMonitor runs at most once per call. A
            // second kPipeNoServer is turned into kPipeNotReachable and reaches the communication
            // dialog.
            if (!monitorLoaded) {
                monitorLoaded = true;
                if (loadMonitor) loadMonitor();
                continue;
            }
            result = kPipeNotReachable;
        }
        if (result == kPipeNotReachable) {
            // Without a dialog hook nobody could stop the retries, so a missing hook counts as
            // cancel.
            if (!prompts.communicationDialog || prompts.communicationDialog() == kDialogCancel)
                return std::nullopt;
            continue;
        }
        if (IsBusy(result)) {
            // One answer: the printer is busy with a job (its data is on the way, or the
            // printer holds it for a disc), and asking again at once gets the same answer.
            if (prompts.message) prompts.message(kStringBusy);
            return std::nullopt;
        }
        // For a cartridge install this failure is not reported here; it falls through to the break
        // and goes on with an empty reply.
        if (result == kPipeNoAnswer && action != PageAction::InstallCartridge) {
            if (prompts.message) prompts.message(ErrorString(action));
            return std::nullopt;
        }
        break;  // any other failure: go on with an empty reply
    }
    // An alignment skips this test; RunAlignmentPrint compares the identifier itself when it
    // prints through the pipe.
    if (action != PageAction::Align && reply.ItemValue(items::kDeviceIdentifier) != GetDeviceID()) {
        if (prompts.notAttached) prompts.notAttached();
        return std::nullopt;
    }
    return reply;
}

bool WaitForPrinterReady(const std::function<ItemResult()>& readState, const std::function<void()>& wake,
                         const std::function<void(std::chrono::milliseconds)>& sleep,
                         const std::function<int()>& coverOpen) {
    for (;;) {
        const ItemResult state = readState();
        // A failed read counts as ready, so a printer that cannot report its state does not block
        // the print; the user's cancel is the one failure that gives false.
        if (!state.ok) return state.pipeResult != kPipeCancelledByUser;
        if (state.value == kStateAsleep) {
            if (wake) wake();
            if (sleep) sleep(kWakePause);
            continue;
        }
        if (state.value == kStateCoverOpen) {
            if (!coverOpen || coverOpen() == kDialogCancel) return false;
            // The state is read again instead of trusting the dialog, so an open cover brings the
            // dialog back.
            continue;
        }
        return true;
    }
}

bool AlignmentNeededAfterReply(const PrinterSettings& settings, const BidiPacket& reply) {
    std::uint32_t alignNeed = 0;
    settings.ReadAlignNeed(&alignNeed);
    // A nonzero value is kept as it is: a reply without new cartridges does not cancel an
    // alignment already pending.
    if (alignNeed == 0) {
        const bool newCartridge =
            reply.ItemValue(items::kNewLeft, 0) != 0 || reply.ItemValue(items::kNewRight, 0) != 0;
        settings.WriteAlignNeed(newCartridge ? 1 : 0);
        // Read back so that the answer follows what the settings hold, not what was meant to be
        // written.
        settings.ReadAlignNeed(&alignNeed);
    }
    return alignNeed != 0;
}

}  // namespace brisquel::driver
