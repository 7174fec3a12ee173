// Print only: one pick onto the printer tray and one print per disc.

#include "devicectl/jobs/PrintOnlyJob.h"

#include <chrono>
#include <string>
#include <vector>

#include "devicectl/exports/CallbackProtocol.h"
#include "devicectl/jobs/MoveInDoubt.h"
#include "devicectl/jobs/PrinterTrayCheck.h"
#include "devicectl/jobs/PrintsFromElsewhere.h"
#include "devicectl/jobs/StoppedRun.h"
#include "devicectl/robot/RobotStatus.h"

namespace rondelinectrl {

namespace {

constexpr std::uint32_t kStopBits = 0xC0000000;  // cancelled or link lost

bool Stops(std::uint32_t result) {
    return (result & kStopBits) != 0;
}

class PrintOnlyRun {
public:
    PrintOnlyRun(JobEngine& engine, const PrintOnlyArguments& a, bool hasDrive,
                 const std::function<void(std::string_view)>& log, LabelOutcomes::Hooks labels)
        : e_(engine),
          a_(a),
          drive_(hasDrive),
          kioskDrive_(a.kiosk && hasDrive),
          log_(log),
          labels_(std::move(labels)) {}

    std::uint32_t Run();

    // After a run that ended early (a Stop that gave up a move's wait, a failure): the label
    // handed off for a disc that was not printed goes (LabelOutcomes::DropLabelOnItsWay).
    void DropLabelOnItsWay() {
        if (!labelOnItsWay_) return;
        labelOnItsWay_ = false;
        labels_.DropLabelOnItsWay();
    }

private:
    bool GoesOn() const { return a_.continuous ? more_ : i_ < a_.quantity; }
    bool SetUp();
    // One position; false ends the run (result_ holds the job's result, or the end
    // sequence follows when endRun_ is set).
    bool Position();
    // The disc on the printer tray as Stop came: its label is withdrawn (dropped should the
    // printer hold it) and the disc, unprinted, goes to the eject ramp, the one way off the
    // printer tray without a print. False ends the run (result_).
    bool PutAwayStoppedDisc();
    std::uint32_t EndSequence();

    JobEngine& e_;
    const PrintOnlyArguments& a_;
    bool drive_;
    bool kioskDrive_;
    const std::function<void(std::string_view)>& log_;
    LabelOutcomes labels_;
    std::uint32_t failed_ = 0;
    std::int32_t i_ = 0;
    bool more_ = true;
    bool endRun_ = false;
    // A Stop ended the run, leaving this many discs unprinted.
    bool stopped_ = false;
    std::uint32_t unmade_ = 0;
    // A label was handed off with the last pick and its print action has not started.
    bool labelOnItsWay_ = false;
    int basket_ = 0;  // 0 left, 1 right
    std::uint32_t result_ = JobResult::Failed;
};

bool PrintOnlyRun::SetUp() {
    if (drive_) {
        if (!e_.Burner(0).Create(1)) {
            if (!e_.CallerDisc().IsEmpty()) e_.SendDisc(DiscEventKind::BurnerCreateFailed);
            return false;
        }
        e_.StartBurner(BurnerWork::Load);
        if (e_.WaitDiscProgress(0, a_.context) != 0) {
            result_ = e_.Fail();
            return false;
        }
    }
    e_.SendRobot(RobotEventKind::JobStartPrintOnly);
    if (!drive_) return true;
    const std::uint64_t began = e_.Clock().NowMs();
    for (;;) {
        if (!e_.Frames().BurnerBusy(0).load() && e_.Burner(0).TrayStatus() != 255) return true;
        const auto waited = static_cast<std::uint32_t>(e_.Clock().NowMs() - began);
        if (e_.SendRobot(RobotEventKind::WaitFirstBurner, waited) == CallbackAnswer::No) return false;
        e_.Clock().SleepFor(JobEngine::kTick);
    }
}

bool PrintOnlyRun::Position() {
    if (i_ == 0) {
        const std::uint32_t ink = e_.InkCheck();
        if (ink != JobResult::Completed) {
            result_ = ink;
            return false;
        }
    }
    e_.SendRobot(
        RobotEventKind::NewDisc, static_cast<std::uint32_t>(i_ + 1),
        a_.continuous ? RobotEventKind::ContinuousQuantity : static_cast<std::uint32_t>(a_.quantity));

    // The first label goes with the first pick: nothing sent from elsewhere may go first.
    if (i_ == 0 && !CancelPrintsFromElsewhere(e_, a_.context, labels_.LabelJobs(), log_, result_))
        return false;
    // A kiosk unit's arm passes burner 0's tray on the way to the eject ramp: it stays open
    // while the disc is picked.
    if (kioskDrive_) e_.StartBurner(BurnerWork::Eject);
    const std::uint32_t flags = (a_.kiosk || a_.continuous) ? ActionFlags::Continuous : ActionFlags::Counted;
    const ActionByte pick = basket_ ? ActionByte::PickRightToPrinter : ActionByte::PickLeftToPrinter;
    // Stopped since the last disc (its print move may have been under way): the gate takes no
    // disc, no label goes, and the run ends with the discs it made.
    if (e_.StartAction(pick, flags) == WorkerStart::Refused) {
        stopped_ = true;
        endRun_ = true;
        return false;
    }
    // Each disc's label goes with its pick, while the robot moves: never before the print of
    // the disc before is settled, so that a print held then can only be that disc's label.
    labelOnItsWay_ = true;
    if (e_.SendRobot(RobotEventKind::HandOverLabel) == CallbackAnswer::No) {
        result_ = e_.Fail();
        return false;
    }
    std::uint32_t picked = e_.WaitProgress(a_.context);
    if (Stops(picked)) {
        result_ = e_.Fail();
        return false;
    }
    if (SettleMoveInDoubt(e_, pick, flags, picked, result_) != Settled::GoOn) return false;
    if (picked == RobotResult::InputEmpty) {
        if (a_.continuous) {
            if (!e_.Act(ActionByte::Clear, ActionFlags::None, result_)) return false;
            e_.SendRobot(RobotEventKind::ContinuousRunEmpty);
            endRun_ = true;
            return false;
        }
        auto refused = JobEngine::BlankRefusal::None;
        const auto again = e_.SwitchBaskets(ActionByte::PickLeftToPrinter, ActionByte::PickRightToPrinter,
                                            basket_, 1, result_, refused);
        if (!again) {
            // Stopped before the other basket's pick: nothing is on the printer tray, and the
            // label handed off with the pick that found its basket empty is for no disc.
            if (refused != JobEngine::BlankRefusal::None) {
                stopped_ = true;
                DropLabelOnItsWay();
                endRun_ = !kioskDrive_ || e_.WaitDiscProgress(0, a_.context) == 0;
                if (!endRun_) result_ = e_.Fail();
            }
            return false;
        }
        picked = *again;
    }
    if (kioskDrive_) {
        if (e_.WaitDiscProgress(0, a_.context) != 0) {
            result_ = e_.Fail();
            return false;
        }
        e_.StartBurner(BurnerWork::Load);
    }

    std::string lost;
    switch (WaitForHeldLabel(e_, picked, a_.context, labels_.LabelJobs(), log_, i_ + 1, lost, result_)) {
        case HeldLabel::Held:
            break;
        case HeldLabel::JobEnds:
            return false;
        case HeldLabel::Lost:
            // This disc's label will not come (withdrawn already): the run ends here and the
            // caller's reset clears the printer tray.
            labelOnItsWay_ = false;
            if (log_) log_(lost);
            result_ = e_.Fail();
            return false;
    }
    // The pick onto the printer tray shows done only there: an empty tray is that pick (the
    // last one sent, after a basket switch too) not done.
    const ActionByte lastPick = basket_ ? ActionByte::PickRightToPrinter : ActionByte::PickLeftToPrinter;
    if (!CheckPrinterTray(e_, result_, TrayLoad{lastPick, flags})) return false;

    if (kioskDrive_ && e_.WaitDiscProgress(0, a_.context) != 0) {
        result_ = e_.Fail();
        return false;
    }
    // Stop before the print: the disc on the printer tray is not printed.
    if (e_.SendRobot(RobotEventKind::StopPoll) == CallbackAnswer::No) {
        stopped_ = true;
        unmade_ = 1;
        endRun_ = PutAwayStoppedDisc();
        return false;
    }

    const ActionByte print = a_.kiosk ? ActionByte::Print : ActionByte::PrintToOutputPrintOnly;
    e_.StartAction(print, ActionFlags::Counted);
    // The label on its way is this disc's: the next disc's is handed off below.
    labelOnItsWay_ = false;
    labels_.Printing(i_ + 1);
    if (e_.SendRobot(RobotEventKind::PrintActionStarted) == CallbackAnswer::No) {
        result_ = e_.Fail();
        return false;
    }
    e_.AddPrintsSent(-1);
    std::uint32_t printed = e_.WaitProgress(a_.context);
    if (Stops(printed)) {
        result_ = e_.Fail();
        return false;
    }
    if (SettleMoveInDoubt(e_, print, ActionFlags::Counted, printed, result_,
                          HeldIsLastLabel(labels_.LabelJobs())) != Settled::GoOn)
        return false;
    if (a_.kiosk && !e_.Act(ActionByte::PrinterToEject, ActionFlags::Counted, result_)) return false;
    // Discs whose labels did not print are failed discs, each with an event-log line.
    failed_ += labels_.CountFailed(log_);
    ++i_;
    return true;
}

bool PrintOnlyRun::PutAwayStoppedDisc() {
    std::string line = "Stopped: disc " + std::to_string(i_ + 1) +
                       " was not printed; it goes to the eject ramp and its label was withdrawn.";
    labelOnItsWay_ = false;
    if (!WithdrawLabel(e_, a_.context, labels_.LabelJobs(), line, result_)) return false;
    if (log_) log_(line);
    return e_.Act(ActionByte::PrinterToEject, ActionFlags::Counted, result_).has_value();
}

std::uint32_t PrintOnlyRun::EndSequence() {
    if (kioskDrive_) e_.StartBurner(BurnerWork::Eject);
    e_.Robot().LoadStart();
    e_.StartAction(ActionByte::EndOfRun, ActionFlags::Counted);
    if (Stops(e_.WaitProgress(a_.context))) return e_.Fail();
    if (kioskDrive_) e_.WaitDiscProgress(0, a_.context);
    if (drive_) {
        e_.StartBurner(BurnerWork::Load);
        if (e_.WaitDiscProgress(0, a_.context) != 0) return e_.Fail();
    }
    // Every disc has been printed by now: a printer-tray status that cannot be read at the
    // very end does not turn a finished run into a cancelled one.
    if (Negative(e_.Robot().TrayFinish())) {
        if (log_) log_("The printer tray status could not be read at the end of a print-only job.");
    }
    failed_ += labels_.CountFailedAtEnd(e_.Clock(), log_);
    if (stopped_) {
        StoppedRun counts;
        counts.made = static_cast<std::uint32_t>(i_) > failed_ ? static_cast<std::uint32_t>(i_) - failed_ : 0;
        counts.failed = failed_;
        counts.unmade = unmade_;
        counts.madeToEject = a_.kiosk;
        counts.failedToEject = a_.kiosk;
        counts.unmadeToEject = true;
        counts.unmadeAs = "unprinted";
        ReportStoppedRun(e_, counts, log_);
    }
    // The run's count of failed discs, as the burning runs report theirs (a run without one
    // keeps its events as they always were).
    if (failed_ > 0) e_.SendDisc(DiscEventKind::JobCompleted, failed_);
    return JobResult::Completed;
}

std::uint32_t PrintOnlyRun::Run() {
    if (!SetUp()) return result_;
    while (GoesOn()) {
        if (!Position()) {
            if (!endRun_) return result_;
            break;
        }
    }
    return EndSequence();
}

}  // namespace

std::uint32_t RunPrintOnly(JobEngine& engine, const PrintOnlyArguments& arguments, bool hasDrive,
                           const std::function<void(std::string_view)>& log, LabelOutcomes::Hooks labels) {
    engine.StoreRecords(arguments.robot, arguments.disc, arguments.context);
    PrintOnlyRun run(engine, arguments, hasDrive, log, std::move(labels));
    const std::uint32_t result = run.Run();
    if (result != JobResult::Completed) run.DropLabelOnItsWay();
    return result;
}

}  // namespace rondelinectrl
