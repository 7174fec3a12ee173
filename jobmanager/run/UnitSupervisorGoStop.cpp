/*
 * Turns presses of one button into GO or STOP for the active unit. The button's caption decides
 * which: "GO" starts, anything else stops. A GO checks the queue first, then waits through
 * StopWorker for the watch thread to end, and ContinueGo does the rest as the continuation. A STOP
 * only sets the run state to 0, so that the go thread winds down, and the cancel flag follows if
 * the user presses Cancel in the prompt.
 */
#include "jobmanager/run/UnitSupervisor.h"

#include "common/TraceWriter.h"
#include "jobmanager/run/GoValidation.h"
#include "jobmanager/run/LibraryTrackCheck.h"
#include "jobmanager/run/RunSettings.h"
#include "jobmanager/run/RunUi.h"
#include "jobmanager/run/SourceDriveInUse.h"
#include "jobmanager/run/UnitQueue.h"

namespace brisquel::jobmanager {
namespace {

constexpr const char* kOfflineMessage =
    "Trundlebay is running in OFFLINE mode.\r\nRestart Trundlebay to change mode.";
constexpr const char* kStopQuestion = "Are you sure you want to STOP the current job?";
constexpr const char* kStopPromptText =
    "Job Stopping!\r\n\r\nFinishing discs already started.\r\nPress Cancel to killl active discs.";

// A row counts when its check is set. A null queue gives false, so a unit without one ends up at
// the "No jobs enabled" message.
bool AnyRowEnabled(UnitQueue* queue) {
    if (!queue) return false;
    for (int row = 0; row < queue->RowCount(); ++row) {
        if (queue->GetCheck(row)) return true;
    }
    return false;
}

}  // namespace

void UnitSupervisor::OnOK() {
    if (env_.trace) env_.trace->Write("CSpindlecastDlg::OnOK");
    const int unit = ui_.ActiveUnit();
    if (!ValidUnit(unit)) return;
    if (unitTypes_[unit] == kOfflineUnit) {
        ui_.ShowMessage(kOfflineMessage);
        return;
    }
    // The caption is compared exactly, so the "GO" that Stop writes back must keep this spelling
    // or the next press is taken for a stop.
    if (ui_.GoButtonText() == "GO") {
        Go(unit);
    } else {
        Stop(unit);
    }
}

// Both checks run while the watch thread is still alive, so a refused GO leaves the unit as it was
// and needs no restart.
void UnitSupervisor::Go(int unit) {
    if (UnitQueue* queue = queues_[unit]) {
        const bool queueMode = env_.settings.ReadInt("Queue", 0) != 0;
        if (auto refused = SourceDriveRefusal(*queue, unit, flags_.sourceDrive, ui_)) {
            ui_.ShowMessage(*refused);
            return;
        }
        if (auto message = ValidateForGo(*queue, queueMode, LibraryTrackCheck(env_.dll))) {
            ui_.ShowMessage(*message);
            return;
        }
    }
    StopWorker(unit, [this, unit] { ContinueGo(unit); });
}

void UnitSupervisor::ContinueGo(int unit) {
    // A second GO pressed during the same hand-over, or a close, finds the unit taken.
    if (closing_ || slots_[unit].thread.joinable()) return;
    // Must come before the rows are looked at and before the go thread is launched.
    ui_.CommitPanel();
    if (!AnyRowEnabled(queues_[unit])) {
        ui_.ShowMessage("No jobs enabled");
        // The hand-over has already ended the watch thread, so it has to be started again here or
        // the unit would stay without a worker.
        StartWatchThread(unit);
        return;
    }
    // The continuation may run well after the press, and the user may have switched units since.
    // The button belongs to the active unit, so it is left alone for another one.
    if (unit == ui_.ActiveUnit()) {
        ui_.SetGoButtonText("Stop");
        ui_.SetGoButtonPicture(GoPicture::kStop);
    }
    flags_.busy[unit] = 1;
    // Without this reset, a Cancel from the previous run would make OnStopPromptCancel ignore the
    // one of this run.
    slots_[unit].stopPromptCancelled = false;
    Launch(unit, WorkerKind::kGo, kRunGo);
}

void UnitSupervisor::Stop(int unit) {
    if (!ui_.AskYesNo(kStopQuestion)) return;
    ui_.SetGoButtonText("Stopping");
    ui_.EnableGoButton(false);
    flags_.runState[unit] = kRunIdle;
    Slot& slot = slots_[unit];
    if (slot.kind != WorkerKind::kGo) {
        // The go thread has already ended: nothing to wait for.
        ui_.SetGoButtonText("GO");
        ui_.SetGoButtonPicture(GoPicture::kGo);
        ui_.EnableGoButton(true);
        return;
    }
    // One prompt per unit: a further confirmed stop does not open a second one while the first is
    // still marked open.
    if (slot.stopPrompt) return;
    slot.stopPrompt = true;
    ui_.OpenStopPrompt(unit, kStopPromptText, [this, unit] { OnStopPromptCancel(unit); });
}

// Takes effect once per run: a late call after the prompt was marked closed, or a second press,
// changes nothing.
void UnitSupervisor::OnStopPromptCancel(int unit) {
    Slot& slot = slots_[unit];
    if (!slot.stopPrompt || slot.stopPromptCancelled) return;
    slot.stopPromptCancelled = true;
    flags_.cancel[unit] = 1;
}

}  // namespace brisquel::jobmanager
