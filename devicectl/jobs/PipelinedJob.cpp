// The pipelined burn-and-print run: while burner 0 burns disc n, the robot has put disc n - 1
// on the printer tray and the printer prints it.

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "devicectl/exports/CallbackProtocol.h"
#include "devicectl/jobs/BurnerTraySteps.h"
#include "devicectl/jobs/JobEngine.h"
#include "devicectl/jobs/MoveInDoubt.h"
#include "devicectl/jobs/PrinterTrayCheck.h"
#include "devicectl/jobs/PrintsFromElsewhere.h"
#include "devicectl/jobs/SourcesAsTaken.h"
#include "devicectl/jobs/StoppedRun.h"

namespace rondelinectrl {

namespace {

constexpr std::uint32_t kStopBits = 0xC0000000;  // cancelled or link lost

bool Stops(std::uint32_t result) {
    return (result & kStopBits) != 0;
}

bool IsFailedDisc(std::uint32_t result) {
    return result == BurnerResult::KitCallFailed || result == BurnerResult::OtherFailure;
}

int Flag(std::int32_t value) {
    return value != 0 ? 1 : 0;
}

int Not(std::int32_t value) {
    return value == 0 ? 1 : 0;
}

class PipelinedRun {
public:
    PipelinedRun(JobEngine& engine, const BurnJobArguments& a, PipelineWork work,
                 const DvdVideoArguments& dvd, const LabelOutcomes::Log& log, LabelOutcomes::Hooks labels)
        : e_(engine),
          a_(a),
          work_(work),
          dvd_(dvd),
          moveFlags_(a.continuous ? ActionFlags::Continuous : ActionFlags::Counted),
          log_(log),
          labels_(RememberCancels(std::move(labels))) {}

    std::uint32_t Run();

private:
    bool LoadsNewDisc() const {
        return refusal_ == 0 && !blankStopped_ && (a_.continuous ? more_ : i_ < last_);
    }
    bool LoopGoesOn() const { return !blankStopped_ && (a_.continuous ? more_ : i_ <= last_); }
    bool SendsToEject(std::uint32_t discResult) const {
        return a_.kiosk || (IsFailedDisc(discResult) && a_.ejectBadDiscs);
    }

    std::optional<std::uint32_t> Act(ActionByte action, std::uint32_t flags) {
        return e_.Act(action, flags, result_);
    }
    // Starts the work of burner 0 for a new disc; false ends the job with 0.
    bool StartWork();
    bool StartBurn();
    // The print phase of the disc on the printer tray; false ends the job (result in result_).
    bool PrintPhase(std::uint32_t moveResult, bool loadsNew);
    bool LabelLost(const std::string& reason, bool loadsNew);
    // Every move of the run reaches into burner 0's tray: it goes only once the tray reads
    // open (a real arm would strike a closed one). False ends the run, with its line.
    bool TrayOpenForTheArm() {
        bool stopped = false;
        if (e_.BurnerTrayReadsOpen(a_.context, false, &stopped)) return true;
        if (!stopped && log_)
            log_("The burner's tray did not open: the robot was not sent into it, and the run ends.");
        return false;
    }
    // The unit stopped answering (gone, or given up by the caller): the run ends with the disc
    // it was working on failed, said once in the event log.
    void UnitLost(std::int32_t disc) {
        if (log_) log_("Disc " + std::to_string(disc) + " failed: the unit stopped answering; the run ends.");
    }
    // The disc a move works on: the one it loads at the first position, else the burned one it
    // takes out of the burner (whose label is on its way); a blank it loads is only a blank.
    std::int32_t MovedDisc() const { return i_ > 0 ? i_ : 1; }
    // After a move of the run the robot may not have done: the unit is read before anything
    // burns or moves again (SettleMoveInDoubt). False ends the run (result in result_).
    bool Settle(ActionByte move, std::uint32_t flags, std::uint32_t& moveResult) {
        switch (
            SettleMoveInDoubt(e_, move, flags, moveResult, result_, HeldIsLastLabel(labels_.LabelJobs()))) {
            case Settled::GoOn:
                return true;
            case Settled::UnitLost:
                UnitLost(MovedDisc());
                return false;
            case Settled::JobEnds:
                return false;
        }
        return false;
    }
    // The gate refused a blank: a Stop makes the disc in the burner (if any) the run's last, a
    // source change the refusal every further blank would meet. False at the first position
    // (nothing is in the unit: the run ends at once). `lastPosition`: the position becomes the
    // last (a refusal at the move); a refusal in a basket switch leaves the counter to its caller.
    // The position keeps its number, so that the disc it takes out and prints is named as itself.
    bool RefusedAtGate(JobEngine::BlankRefusal refused, bool lastPosition = true) {
        if (refused == JobEngine::BlankRefusal::SourcesChanged) {
            refusal_ = e_.SourcesRefusal();
        } else {
            stopped_ = true;
            if (i_ > 0 && lastPosition) {
                if (a_.continuous)
                    more_ = false;
                else
                    last_ = i_;
            }
        }
        return i_ > 0;
    }
    // The blank that the move under way as Stop came took into burner 0 is not burned: it
    // leaves the burner the way a disc that was not made does (the eject ramp in kiosk runs
    // and with eject-bad-discs set, else the output basket, unprinted). False ends the run.
    bool PutAwayStoppedBlank();
    std::uint32_t EndOfRun();

public:
    // After a run that ended early: the label handed off for a disc that was not printed
    // goes (LabelOutcomes::DropLabelOnItsWay), cancelled at the spooler unless the run did so.
    void DropLabelOnItsWay() {
        if (!labelOnItsWay_) return;
        labelOnItsWay_ = false;
        labels_.DropLabelOnItsWay([cancelled = cancelled_](int jobId) { return cancelled->contains(jobId); });
    }

private:
    // The hooks, with every cancel the run makes noted.
    LabelOutcomes::Hooks RememberCancels(LabelOutcomes::Hooks hooks) {
        if (hooks.cancelJob) {
            hooks.cancelJob = [inner = hooks.cancelJob, cancelled = cancelled_](int jobId) {
                cancelled->insert(jobId);
                return inner(jobId);
            };
        }
        return hooks;
    }

    JobEngine& e_;
    const BurnJobArguments& a_;
    PipelineWork work_;
    const DvdVideoArguments& dvd_;
    std::uint32_t moveFlags_;
    const LabelOutcomes::Log& log_;
    // The label jobs this run cancelled at the spooler (before labels_, whose hooks note them).
    std::shared_ptr<std::set<int>> cancelled_ = std::make_shared<std::set<int>>();
    LabelOutcomes labels_;
    std::int32_t i_ = 0;
    // The counted run's last position: the one that only takes the last burned disc out and
    // prints it (the quantity, or the position a Stop came at).
    std::int32_t last_ = a_.quantity;
    bool more_ = true;
    std::uint32_t failed_ = 0;
    std::uint32_t lastResult_ = 0;
    int basket_ = 0;  // 0 left, 1 right
    // A label was handed off with the last move and its print action has not started.
    bool labelOnItsWay_ = false;
    // A refusal every blank would meet: the disc in the burner is the run's last.
    std::uint32_t refusal_ = 0;
    // Stop came while a move took a blank into burner 0: that blank lies there unburned, and
    // the run ends once it has been put away.
    bool blankStopped_ = false;
    // A Stop ended the run (as a position began, or with a blank taken in).
    bool stopped_ = false;
    // The discs whose burn (or work) ended, well or not.
    std::uint32_t worked_ = 0;
    // The gate looks at the run's sources for the disc the next blank is for.
    SourcesLook look_{e_, [this] { return i_ + 1; }};

    std::uint32_t result_ = JobResult::Failed;
};

bool PipelinedRun::StartBurn() {
    JobBurner& burner = e_.Burner(0);
    const auto& b = a_.burn;
    const int safe = a_.safeGrabbing;
    const bool hasDisc = !e_.CallerDisc().IsEmpty();
    auto ask = [&](std::uint32_t kind) { return !hasDisc || e_.SendDisc(kind, 1, 0) != CallbackAnswer::No; };
    switch (a_.mode) {
        case 1:
            if (!ask(DiscEventKind::DataBurnStarting)) return false;
            burner.InitBurn(1, b[0], Not(b[1]), b[2], b[3], b[4], b[8], safe);
            e_.StartBurner(BurnerWork::BurnFromFile);
            return true;
        case 2:
            burner.InitTree(b[7], 0, b[5], Flag(b[6]));
            burner.InitBurn(1, b[0], Not(b[1]), b[2], b[3], b[4], 0, safe);
            e_.StartBurner(BurnerWork::BurnFromTree);
            return true;
        case 3:
            if (!ask(DiscEventKind::AudioBurnStarting)) return false;
            burner.InitBurn(1, b[0], Not(b[1]), 0, 0, b[4], b[8], safe);
            e_.StartBurner(BurnerWork::BurnFromFile);
            return true;
        case 4:
            if (!ask(DiscEventKind::MixedBurnStarting)) return false;
            burner.InitTree(1, 0, b[5], Flag(b[6]));
            burner.InitBurn(1, b[0], 1, b[2], b[3], b[4], b[8], safe);
            e_.StartBurner(BurnerWork::BurnMixed);
            return true;
        case 7:
            burner.InitBurn(1, b[0], Not(b[1]), b[2], b[3], b[4], b[8], safe);
            e_.StartBurner(BurnerWork::BurnFromFile);
            return true;
        default:
            return false;
    }
}

bool PipelinedRun::StartWork() {
    switch (work_) {
        case PipelineWork::Burn:
            return StartBurn();
        case PipelineWork::DvdVideo: {
            JobBurner& burner = e_.Burner(0);
            const auto& b = a_.burn;
            burner.InitDVDVideo(dvd_.folder, dvd_.label, dvd_.publisher, dvd_.application);
            burner.InitBurn(1, b[0], Not(b[1]), b[2], b[3], b[4], 0, a_.safeGrabbing);
            e_.StartBurner(BurnerWork::BurnDVDVideo);
            return true;
        }
        case PipelineWork::AutoInsert:
            e_.StartBurner(BurnerWork::AutoInsert);
            return true;
    }
    return false;
}

bool PipelinedRun::PrintPhase(std::uint32_t moveResult, bool loadsNew) {
    std::string lost;
    switch (WaitForHeldLabel(e_, moveResult, a_.context, labels_.LabelJobs(), log_, i_, lost, result_)) {
        case HeldLabel::Held:
            break;
        case HeldLabel::JobEnds:
            return false;
        case HeldLabel::Lost:
            return LabelLost(lost, loadsNew);
    }
    if (!CheckPrinterTray(e_, result_)) return false;

    const bool toEject = SendsToEject(lastResult_);
    const ActionByte print = toEject ? ActionByte::Print : ActionByte::PrintToOutput;
    e_.StartAction(print, ActionFlags::Counted);
    labelOnItsWay_ = false;
    // The label on its way is this disc's (the next disc's is handed off with the next move).
    // A disc whose burn failed is counted already, whatever becomes of its failure label.
    if (lastResult_ == BurnerResult::Success) labels_.Printing(i_);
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
    if (!Settle(print, ActionFlags::Counted, printed)) return false;
    if (!a_.continuous) {
        e_.SendRobot(RobotEventKind::NewDiscPrinted, static_cast<std::uint32_t>(i_ + 1),
                     static_cast<std::uint32_t>(a_.quantity));
    }
    if (toEject && !Act(ActionByte::PrinterToEject, ActionFlags::Counted)) return false;
    // A disc whose label did not print (a jam) is a failed disc, with its event-log line; it
    // has gone its way like any other.
    failed_ += labels_.CountFailed(log_);
    if (loadsNew && !Act(ActionByte::BetweenDiscs, ActionFlags::Counted)) return false;
    return true;
}

// The disc on the printer tray will get no label: it fails, unprinted, and goes to the eject
// ramp; the run goes on with the next disc as after any failed disc.
bool PipelinedRun::LabelLost(const std::string& reason, bool loadsNew) {
    labelOnItsWay_ = false;
    if (log_) log_(reason);
    if (lastResult_ == BurnerResult::Success) ++failed_;
    if (!Act(ActionByte::PrinterToEject, ActionFlags::Counted)) return false;
    if (!a_.continuous) {
        e_.SendRobot(RobotEventKind::NewDiscPrinted, static_cast<std::uint32_t>(i_ + 1),
                     static_cast<std::uint32_t>(a_.quantity));
    }
    if (loadsNew && !Act(ActionByte::BetweenDiscs, ActionFlags::Counted)) return false;
    return true;
}

bool PipelinedRun::PutAwayStoppedBlank() {
    const bool toEject = a_.kiosk || a_.ejectBadDiscs;
    if (log_)
        log_(
            std::string("Stopped: the blank taken into the burner as Stop came was not burned; it goes to ") +
            (toEject ? "the eject ramp." : "the output basket, unprinted."));
    if (!toEject) return Act(ActionByte::BurnerToOutput, ActionFlags::Counted).has_value();
    if (!Act(ActionByte::PickFromBurner, ActionFlags::Counted) || !CloseBurnerTray(e_, a_.context, result_))
        return false;
    return Act(ActionByte::HeldToEject, ActionFlags::Counted).has_value();
}

std::uint32_t PipelinedRun::EndOfRun() {
    if (SendsToEject(lastResult_)) {
        e_.StartBurner(BurnerWork::Eject);
        if (e_.WaitDiscProgress(0, a_.context) != 0) return e_.Fail();
    }
    e_.StartBurner(BurnerWork::Load);
    e_.StartAction(ActionByte::EndOfRun, ActionFlags::Counted);
    if (e_.WaitDiscProgress(0, a_.context) != 0) return e_.Fail();
    if (Stops(e_.WaitProgress(a_.context))) return e_.Fail();
    failed_ += labels_.CountFailedAtEnd(e_.Clock(), log_);
    if (stopped_ || blankStopped_) {
        StoppedRun counts;
        counts.made = worked_ > failed_ ? worked_ - failed_ : 0;
        counts.failed = failed_;
        counts.unmade = blankStopped_ ? 1 : 0;
        counts.madeToEject = a_.kiosk;
        counts.failedToEject = a_.kiosk || a_.ejectBadDiscs;
        counts.unmadeToEject = a_.kiosk || a_.ejectBadDiscs;
        ReportStoppedRun(e_, counts, log_);
    }
    e_.SendDisc(DiscEventKind::JobCompleted, failed_, refusal_);
    return JobResult::Completed;
}

std::uint32_t PipelinedRun::Run() {
    std::uint32_t startKind = 0;
    std::uint32_t bufferSize = a_.bufferSize;
    switch (work_) {
        case PipelineWork::Burn:
            startKind = a_.mode == 7 ? 0 : RobotEventKind::JobStartBurnAndPrint;
            break;
        case PipelineWork::DvdVideo:
            startKind = RobotEventKind::JobStartDvdVideoBurnAndPrint;
            break;
        case PipelineWork::AutoInsert:
            startKind = RobotEventKind::JobStartAutoInsertAndPrint;
            bufferSize = 1;
            break;
    }
    if (!e_.SetUpBurner0(bufferSize, startKind)) return JobResult::Failed;
    if (work_ == PipelineWork::DvdVideo) e_.Burner(0).TakeDvdVideoSources(dvd_.folder);
    if (work_ == PipelineWork::Burn) e_.Burner(0).TakeProjectSources();
    // No blank is taken for a job whose sources changed since GO: the run ends before its
    // first move, saying why.
    if (work_ == PipelineWork::Burn || work_ == PipelineWork::DvdVideo) {
        if (const std::uint32_t refusal = SourcesChangedRefusal(e_, 1); refusal != 0) {
            e_.SendDisc(DiscEventKind::JobCompleted, 0, refusal);
            return JobResult::Completed;
        }
    }

    const std::uint32_t quantityValue =
        a_.continuous ? RobotEventKind::ContinuousQuantity : static_cast<std::uint32_t>(a_.quantity);
    while (LoopGoesOn()) {
        if (i_ == 0) {
            const std::uint32_t ink = e_.InkCheck();
            if (ink != JobResult::Completed) return ink;
        }
        if (LoadsNewDisc())
            e_.SendRobot(RobotEventKind::NewDiscPrinted, static_cast<std::uint32_t>(i_ + 1), quantityValue);
        // A position that takes a blank asks Stop at the gate, right before its move; one that
        // only takes the last burned disc out asks it here, as the position begins.
        if (!LoadsNewDisc() && e_.SendRobot(RobotEventKind::StopPoll) == CallbackAnswer::No) stopped_ = true;
        bool loadsNew = LoadsNewDisc();
        // A first position that loads nothing (stopped at once, or nothing to make) has no
        // burned disc to take out: the run ends without moving a disc.
        if (i_ == 0 && !loadsNew) break;

        e_.StartBurner(BurnerWork::Eject);
        if (!BurnerStepDone(e_, a_.context, result_)) return result_;
        if (!TrayOpenForTheArm()) return e_.Fail();

        // The first label goes with the next move: nothing sent from elsewhere may go first.
        if (i_ == 1 && !CancelPrintsFromElsewhere(e_, a_.context, labels_.LabelJobs(), log_, result_))
            return result_;

        ActionByte move;
        if (i_ == 0) {
            move = basket_ ? ActionByte::RightToBurner : ActionByte::LeftToBurner;
        } else if (loadsNew) {
            move = basket_ ? ActionByte::SwapRight : ActionByte::SwapLeft;
        } else {
            move = ActionByte::BurnerToPrinter;
        }
        // The gate refused the blank (a Stop, or a source changed, while the tray opened too):
        // at the first position nothing is in the unit; later the burned disc is still taken
        // out and printed (made before), by a move that takes no blank.
        if (e_.StartAction(move, moveFlags_) == WorkerStart::Refused) {
            if (!RefusedAtGate(e_.GateRefusal())) break;
            loadsNew = false;
            move = ActionByte::BurnerToPrinter;
            e_.StartAction(move, moveFlags_);
        }
        if (i_ > 0) {
            // The answer comes once the label has been handed off: a No (the Stop prompt's
            // Cancel while the label went to the spooler) leaves it on its way, and the end of
            // the run drops it, so that it cannot print on a later disc.
            const bool goOn = e_.SendRobot(RobotEventKind::HandOverLabel, lastResult_) != CallbackAnswer::No;
            labelOnItsWay_ = true;
            if (!goOn) return e_.Fail();
        }
        std::uint32_t moveResult = e_.WaitProgress(a_.context);
        if (moveResult == RobotResult::LinkLost) UnitLost(MovedDisc());
        if (Stops(moveResult)) return e_.Fail();
        bool endsAfterThis = false;
        if (!Settle(move, moveFlags_, moveResult)) return result_;

        if (moveResult == RobotResult::InputEmpty) {
            if (a_.continuous) {
                e_.StartAction(ActionByte::Clear, ActionFlags::None);
                if (Stops(e_.WaitProgress(a_.context))) return e_.Fail();
                more_ = false;
                loadsNew = false;
            } else if (loadsNew) {
                auto refused = JobEngine::BlankRefusal::None;
                const auto picked =
                    i_ == 0
                        ? e_.SwitchBaskets(ActionByte::LeftToBurner, ActionByte::RightToBurner, basket_, 0,
                                           result_, refused)
                        : e_.SwitchBaskets(ActionByte::LeftToBurnerAfterSwap,
                                           ActionByte::RightToBurnerAfterSwap, basket_, 0, result_, refused);
                if (!picked && refused == JobEngine::BlankRefusal::None) return result_;
                if (picked) {
                    moveResult = *picked;
                } else {
                    // Refused before the other basket's pick: no blank went in. At the first
                    // position nothing is in the unit; later the burned disc the move took out
                    // is still printed (made before), and the run ends after it.
                    if (!RefusedAtGate(refused, false)) break;
                    loadsNew = false;
                    endsAfterThis = true;
                }
            }
        }

        // Stop since the position began: the blank the move took is not burned (the disc it
        // took out is still printed: it was made before Stop).
        if (loadsNew && e_.SendRobot(RobotEventKind::StopPoll) == CallbackAnswer::No) {
            blankStopped_ = true;
            loadsNew = false;
        }

        if (loadsNew) {
            if (!StartWork()) return e_.Fail();
        } else if (!blankStopped_) {
            e_.StartBurner(BurnerWork::Load);
        }

        if (i_ > 0 && !PrintPhase(moveResult, loadsNew)) return result_;

        if (blankStopped_) {
            if (!PutAwayStoppedBlank()) return result_;
            ++i_;
            break;
        }
        if (!loadsNew) {
            if (!BurnerStepDone(e_, a_.context, result_)) return result_;
            ++i_;
            if (refusal_ != 0 || endsAfterThis) break;
            continue;
        }

        bool settled = false;
        for (;;) {
            const std::uint32_t burned = e_.WaitDiscProgress(0, a_.context);
            lastResult_ = burned;
            if (burned != BurnerResult::Success) {
                if (burned == BurnerResult::LinkLost) UnitLost(i_ + 1);
                if (Stops(burned)) return e_.Fail();
                ++failed_;
            }
            if (burned != BurnerResult::NoDisc) break;

            // The drive saw no disc: look into its tray.
            if (!TrayOpenForTheArm()) return e_.Fail();
            const auto picked = Act(ActionByte::PickFromBurner, ActionFlags::Continuous);
            if (!picked) return result_;
            if (*picked != RobotResult::InputEmpty) {
                lastResult_ = BurnerResult::OtherFailure;
                break;
            }
            e_.StartAction(ActionByte::Clear, ActionFlags::None);
            if (Stops(e_.WaitProgress(a_.context))) return e_.Fail();
            e_.StartAction(ActionByte::EndOfRun, ActionFlags::Counted);
            if (Stops(e_.WaitProgress(a_.context))) return e_.Fail();
            // The tray is empty after the blank was put in: that move is in doubt, once per
            // disc; its blank part is sent again (after a swap, without the take-out). A drive
            // that still finds no disc after it was settled disagrees with what the unit
            // showed: the run ends rather than ask again.
            if (settled) {
                if (log_)
                    log_("Disc " + std::to_string(i_ + 1) +
                         " failed: the burner still found no disc after the move that put it in was settled; "
                         "the run ends.");
                return e_.Fail();
            }
            settled = true;
            const ActionByte left = i_ == 0 ? ActionByte::LeftToBurner : ActionByte::LeftToBurnerAfterSwap;
            const ActionByte right = i_ == 0 ? ActionByte::RightToBurner : ActionByte::RightToBurnerAfterSwap;
            std::uint32_t put = 0;
            if (SettleContradictedMove(e_, basket_ ? right : left, moveFlags_,
                                       "the burner found no disc after the blank was put in", put,
                                       result_) != Settled::GoOn)
                return result_;
            if (put == RobotResult::InputEmpty) {
                auto refused = JobEngine::BlankRefusal::None;
                if (!e_.SwitchBaskets(left, right, basket_, 0, result_, refused)) {
                    if (refused == JobEngine::BlankRefusal::None) return result_;
                    // Refused before the other basket's pick: no blank is in the burner, and
                    // the disc before was printed already; the run ends with what it made.
                    --failed_;
                    RefusedAtGate(refused, false);
                    return EndOfRun();
                }
            }
            --failed_;
            // Stopped while the blank was put in again: it is not burned.
            if (e_.SendRobot(RobotEventKind::StopPoll) == CallbackAnswer::No) {
                blankStopped_ = true;
                break;
            }
            if (!StartWork()) return e_.Fail();
        }
        if (blankStopped_) {
            if (!PutAwayStoppedBlank()) return result_;
            ++i_;
            break;
        }
        refusal_ = e_.Burner(0).EveryDiscRefusal();
        ++worked_;
        ++i_;
    }
    return EndOfRun();
}

}  // namespace

std::uint32_t JobEngine::RunPipelined(const BurnJobArguments& arguments, PipelineWork work,
                                      const DvdVideoArguments& dvd, const LabelOutcomes::Log& log,
                                      LabelOutcomes::Hooks labels) {
    StoreRecords(arguments.robot, arguments.disc, arguments.context);
    PipelinedRun run(*this, arguments, work, dvd, log, std::move(labels));
    const std::uint32_t result = run.Run();
    if (result != JobResult::Completed) run.DropLabelOnItsWay();
    return result;
}

}  // namespace rondelinectrl
