// One disc at a time: pick and hold, open burner 0, put the disc in, work, take it out.

#include "devicectl/jobs/OneDiscJob.h"

#include <optional>
#include <string>

#include "devicectl/exports/CallbackProtocol.h"
#include "devicectl/jobs/BurnerTraySteps.h"
#include "devicectl/jobs/MoveInDoubt.h"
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

int Not(std::int32_t value) {
    return value == 0 ? 1 : 0;
}

class OneDiscRun {
public:
    OneDiscRun(JobEngine& engine, const OneDiscArguments& a, OneDiscWork work)
        : e_(engine),
          a_(a),
          j_(a.job),
          work_(work),
          pickFlags_(a.job.continuous ? ActionFlags::Continuous : ActionFlags::Counted) {}

    std::uint32_t Run();

private:
    bool GoesOn() const { return j_.continuous ? more_ : i_ < j_.quantity; }
    // A rip goes to the eject ramp only by its eject-after flag, never by its result.
    bool SendsToEject(std::uint32_t discResult) const {
        if (work_ == OneDiscWork::Rip) return a_.ejectAfter;
        return j_.kiosk || (IsFailedDisc(discResult) && j_.ejectBadDiscs);
    }
    std::optional<std::uint32_t> Act(ActionByte action, std::uint32_t flags) {
        return e_.Act(action, flags, result_);
    }
    std::uint32_t StartKind() const;
    std::uint32_t BufferSize() const { return work_ == OneDiscWork::AutoInsert ? 1 : j_.bufferSize; }
    bool StartWork();
    // One position; false ends the job (result_), unless endRun_ asks for the end sequence.
    bool Position();
    // The gate refused the blank: a Stop ends the run as stopped, a source change with its
    // refusal (the end sequence follows). False.
    bool RefusedAtGate(JobEngine::BlankRefusal refused);
    // Burner 0's work on the disc that was put in, with the no-disc recovery: the disc's
    // result, or nothing when the job ends.
    std::optional<std::uint32_t> Work();
    bool Route(std::uint32_t discResult);
    // The disc the arm picked as Stop came is not worked: it goes the way a disc that was not
    // made goes (the eject ramp in kiosk runs and with eject-bad-discs set, else the output
    // basket through burner 0's open tray; a rip's by its eject-after flag). False ends the job.
    bool PutAwayStoppedPick();
    // Where a disc that Stop left unworked goes (the way of a disc that was not made), and
    // what it was not: "burned", "read" or "processed".
    bool StoppedGoesToEject() const {
        return work_ == OneDiscWork::Rip ? a_.ejectAfter : j_.kiosk || j_.ejectBadDiscs;
    }
    const char* WorkDone() const {
        return work_ == OneDiscWork::Rip ? "read" : work_ == OneDiscWork::AutoInsert ? "processed" : "burned";
    }
    // Before a blank is due in burner 0 (and at the end): the tray that the last disc left by
    // the move to the output basket is closed and read, as that move cannot be seen done any
    // other way. A disc still there is that move not done, settled before anything drops onto
    // it. `closed`: the tray was closed already. False ends the job (result_).
    bool BurnerEmptied(bool closed = false);
    // Burner 0's tray steps (BurnerTraySteps.h); false: the run failed (result_).
    bool BurnerStepDone() { return rondelinectrl::BurnerStepDone(e_, j_.context, result_); }
    bool CloseBurnerTray() { return rondelinectrl::CloseBurnerTray(e_, j_.context, result_); }
    std::uint32_t EndSequence();

    JobEngine& e_;
    const OneDiscArguments& a_;
    const BurnJobArguments& j_;
    OneDiscWork work_;
    std::uint32_t pickFlags_;
    std::int32_t i_ = 0;
    bool more_ = true;
    bool endRun_ = false;
    std::uint32_t failed_ = 0;
    std::uint32_t lastResult_ = 0;
    int basket_ = 0;  // 0 left, 1 right
    // The last disc left burner 0 by the move to the output basket, not yet seen gone.
    bool leftForOutput_ = false;
    // Stop came as the no-disc recovery put the disc into burner 0 again: it lies there unworked.
    bool stoppedInBurner_ = false;
    // A Stop ended the run, leaving this many discs unworked.
    bool stopped_ = false;
    std::uint32_t unmade_ = 0;
    std::uint32_t result_ = JobResult::Failed;
    // The refusal every further blank would meet that ended the run; 0 for none.
    std::uint32_t refusal_ = 0;
    // The gate looks at the run's sources for the disc the next blank is for.
    SourcesLook look_{e_, [this] { return i_ + 1; }};
};

std::uint32_t OneDiscRun::StartKind() const {
    switch (work_) {
        case OneDiscWork::Burn:
            return j_.mode == 7 ? 0 : RobotEventKind::JobStartBurnOnly;
        case OneDiscWork::DvdVideo:
            return RobotEventKind::JobStartDvdVideoBurnOnly;
        case OneDiscWork::Rip:
            return RobotEventKind::JobStartRip;
        case OneDiscWork::Stream:
            return RobotEventKind::JobStartStream;
        case OneDiscWork::AutoInsert:
            return RobotEventKind::JobStartAutoInsert;
    }
    return 0;
}

bool OneDiscRun::StartWork() {
    JobBurner& burner = e_.Burner(0);
    const auto& b = j_.burn;
    switch (work_) {
        case OneDiscWork::Burn:
            return StartBurnByMode(e_, j_);
        case OneDiscWork::DvdVideo:
            burner.InitDVDVideo(a_.dvd.folder, a_.dvd.label, a_.dvd.publisher, a_.dvd.application);
            burner.InitBurn(1, b[0], Not(b[1]), b[2], b[3], b[4], 0, j_.safeGrabbing);
            e_.StartBurner(BurnerWork::BurnDVDVideo);
            return true;
        case OneDiscWork::Rip:
            // Without a grab the disc only passes through burner 0; its stored result stands.
            if (a_.noGrab) return true;
            burner.InitRip(a_.folder, j_.safeGrabbing);
            e_.StartBurner(BurnerWork::GrabTracks);
            return true;
        case OneDiscWork::Stream:
            burner.InitRip(a_.folder, j_.safeGrabbing);
            burner.InitBurn(1, 0, 0, a_.streamValue1, 0, a_.streamValue2, 0, j_.safeGrabbing);
            e_.StartBurner(BurnerWork::Streaming);
            return true;
        case OneDiscWork::AutoInsert:
            e_.StartBurner(BurnerWork::AutoInsert);
            return true;
    }
    return false;
}

std::optional<std::uint32_t> OneDiscRun::Work() {
    if (!StartWork()) {
        result_ = e_.Fail();
        return std::nullopt;
    }
    bool settled = false;
    for (;;) {
        std::uint32_t worked = e_.WaitDiscProgress(0, j_.context);
        if (Stops(worked)) {
            result_ = e_.Fail();
            return std::nullopt;
        }
        if (worked != BurnerResult::Success) ++failed_;
        if (worked != BurnerResult::NoDisc) return worked;

        // The drive saw no disc: look into its tray.
        const auto picked = Act(ActionByte::PickFromBurner, ActionFlags::Continuous);
        if (!picked) return std::nullopt;
        if (*picked != RobotResult::InputEmpty) return BurnerResult::OtherFailure;
        if (!Act(ActionByte::Clear, ActionFlags::None)) return std::nullopt;
        if (!Act(ActionByte::EndOfRun, ActionFlags::Counted)) return std::nullopt;
        // The tray is empty after the held disc was put in: that move is in doubt, once per
        // disc. A drive that still finds no disc after it was settled disagrees with what the
        // unit showed: the run ends rather than ask again.
        if (settled) {
            e_.Log("Disc " + std::to_string(i_ + 1) +
                   " failed: the burner still found no disc after the move that put it in was settled; the "
                   "run ends.");
            result_ = e_.Fail();
            return std::nullopt;
        }
        settled = true;
        std::uint32_t moved = 0;
        if (SettleContradictedMove(e_, ActionByte::HeldToBurner, ActionFlags::Counted,
                                   "the burner found no disc after it was put in", moved,
                                   result_) != Settled::GoOn)
            return std::nullopt;
        --failed_;
        // Stopped while the disc was put in again: it is not worked.
        if (e_.SendRobot(RobotEventKind::StopPoll) == CallbackAnswer::No) {
            stoppedInBurner_ = true;
            return std::nullopt;
        }
        if (!StartWork()) {
            result_ = e_.Fail();
            return std::nullopt;
        }
    }
}

bool OneDiscRun::Route(std::uint32_t discResult) {
    if (SendsToEject(discResult)) {
        if (!Act(ActionByte::PickFromBurner, ActionFlags::Counted) || !CloseBurnerTray()) return false;
        return Act(ActionByte::HeldToEject, ActionFlags::Counted).has_value();
    }
    if (!Act(ActionByte::BurnerToOutput, ActionFlags::Counted)) return false;
    leftForOutput_ = true;
    return true;
}

bool OneDiscRun::BurnerEmptied(bool closed) {
    if (!leftForOutput_) return true;
    leftForOutput_ = false;
    if (!closed && !CloseBurnerTray()) return false;
    // A tray that cannot be read is not taken as empty: a blank would be dropped onto
    // whatever it may hold.
    const std::uint32_t tray = e_.Burner(0).TrayStatus();
    if (tray != 255 && (tray & 2) == 0) return true;
    std::uint32_t moved = 0;
    return SettleContradictedMove(e_, ActionByte::BurnerToOutput, ActionFlags::Counted,
                                  tray == 255
                                      ? "the burner's tray could not be read when the next blank was due"
                                      : "the burner still holds a disc when the next blank is due",
                                  moved, result_) == Settled::GoOn;
}

bool OneDiscRun::PutAwayStoppedPick() {
    if (!BurnerStepDone()) return false;
    const bool toEject = StoppedGoesToEject();
    e_.Log(std::string("Stopped: the disc picked as Stop came was not ") + WorkDone() + "; it goes to " +
           (toEject ? "the eject ramp." : "the output basket."));
    if (toEject) {
        // As after a pick from the burner: the tray closes before the arm goes to the ramp.
        if (!CloseBurnerTray()) return false;
        return Act(ActionByte::HeldToEject, ActionFlags::Counted).has_value();
    }
    if (!Act(ActionByte::HeldToBurner, ActionFlags::Counted)) return false;
    return Act(ActionByte::BurnerToOutput, ActionFlags::Counted).has_value();
}

bool OneDiscRun::RefusedAtGate(JobEngine::BlankRefusal refused) {
    if (refused == JobEngine::BlankRefusal::Stopped)
        stopped_ = true;
    else
        refusal_ = e_.SourcesRefusal();
    return false;
}

bool OneDiscRun::Position() {
    e_.SendRobot(
        RobotEventKind::NewDisc, static_cast<std::uint32_t>(i_ + 1),
        j_.continuous ? RobotEventKind::ContinuousQuantity : static_cast<std::uint32_t>(j_.quantity));
    if (!BurnerEmptied()) return false;
    // The pick goes first: one the gate refuses (a Stop, confirmed while the tray closed behind
    // the last disc too, or a source changed) leaves the unit as it is, and the run ends.
    const ActionByte pick = basket_ ? ActionByte::PickRightAndHold : ActionByte::PickLeftAndHold;
    if (e_.StartAction(pick, pickFlags_) == WorkerStart::Refused) {
        endRun_ = true;
        return RefusedAtGate(e_.GateRefusal());
    }
    e_.StartBurner(BurnerWork::Eject);
    std::uint32_t picked = e_.WaitProgress(j_.context);
    if (Stops(picked)) {
        result_ = e_.Fail();
        return false;
    }
    if (SettleMoveInDoubt(e_, pick, pickFlags_, picked, result_) != Settled::GoOn) return false;
    if (picked == RobotResult::InputEmpty) {
        if (j_.continuous) {
            if (!Act(ActionByte::Clear, ActionFlags::None)) return false;
            endRun_ = true;
            return false;
        }
        auto refused = JobEngine::BlankRefusal::None;
        if (!e_.SwitchBaskets(ActionByte::PickLeftAndHold, ActionByte::PickRightAndHold, basket_, 0, result_,
                              refused)) {
            // Refused before the other basket's pick: the arm holds nothing, as at a position's
            // start; the tray step under way ends first.
            if (refused != JobEngine::BlankRefusal::None) {
                endRun_ = BurnerStepDone();
                return RefusedAtGate(refused);
            }
            return false;
        }
    }
    // Stop since the position began: the picked disc is not worked.
    if (e_.SendRobot(RobotEventKind::StopPoll) == CallbackAnswer::No) {
        stopped_ = true;
        unmade_ = 1;
        endRun_ = PutAwayStoppedPick();
        return false;
    }
    if (!BurnerStepDone() || !Act(ActionByte::HeldToBurner, ActionFlags::Counted)) return false;

    const auto worked = Work();
    if (stoppedInBurner_) {
        stopped_ = true;
        unmade_ = 1;
        e_.Log(std::string("Stopped: disc ") + std::to_string(i_ + 1) +
               " was put into the burner again as Stop came and was not " + WorkDone() + "; it goes to " +
               (StoppedGoesToEject() ? "the eject ramp." : "the output basket."));
        endRun_ = Route(BurnerResult::OtherFailure);
        return false;
    }
    if (!worked) return false;
    lastResult_ = *worked;
    // A refusal every further blank would meet ends the run with this disc.
    const std::uint32_t refusal = e_.Burner(0).EveryDiscRefusal();
    if (!Route(lastResult_)) return false;
    ++i_;
    refusal_ = refusal;
    endRun_ = refusal_ != 0;
    return !endRun_;
}

std::uint32_t OneDiscRun::EndSequence() {
    if (SendsToEject(lastResult_)) {
        e_.StartBurner(BurnerWork::Eject);
        if (e_.WaitDiscProgress(0, j_.context) != 0) return e_.Fail();
    }
    e_.StartBurner(BurnerWork::Load);
    e_.StartAction(ActionByte::EndOfRun, ActionFlags::Counted);
    if (e_.WaitDiscProgress(0, j_.context) != 0) return e_.Fail();
    if (Stops(e_.WaitProgress(j_.context))) return e_.Fail();
    // The tray closed for the end shows whether the last disc left it: one still there (or a
    // tray that cannot be read) is settled as that move, and the tray closed once more.
    if (leftForOutput_) {
        const std::uint32_t tray = e_.Burner(0).TrayStatus();
        if (tray == 255 || (tray & 2) != 0) {
            if (!BurnerEmptied(true) || !CloseBurnerTray()) return result_;
        }
        leftForOutput_ = false;
    }
    if (stopped_) {
        const std::string unmadeAs = std::string("un") + WorkDone();
        StoppedRun counts;
        counts.made = static_cast<std::uint32_t>(i_) > failed_ ? static_cast<std::uint32_t>(i_) - failed_ : 0;
        counts.failed = failed_;
        counts.unmade = unmade_;
        counts.madeToEject = SendsToEject(BurnerResult::Success);
        counts.failedToEject = SendsToEject(BurnerResult::OtherFailure);
        counts.unmadeToEject = StoppedGoesToEject();
        counts.unmadeAs = unmadeAs.c_str();
        ReportStoppedRun(e_, counts, [this](std::string_view line) { e_.Log(line); });
    }
    e_.SendDisc(DiscEventKind::JobCompleted, failed_, refusal_);
    return JobResult::Completed;
}

std::uint32_t OneDiscRun::Run() {
    if (!e_.SetUpBurner0(BufferSize(), StartKind())) return JobResult::Failed;
    if (work_ == OneDiscWork::DvdVideo) e_.Burner(0).TakeDvdVideoSources(a_.dvd.folder);
    if (work_ == OneDiscWork::Burn) e_.Burner(0).TakeProjectSources();
    // No blank is taken for a job whose sources changed since GO: the run ends before its
    // first move, saying why.
    if (work_ == OneDiscWork::Burn || work_ == OneDiscWork::DvdVideo) {
        if (const std::uint32_t refusal = SourcesChangedRefusal(e_, 1); refusal != 0) {
            e_.SendDisc(DiscEventKind::JobCompleted, 0, refusal);
            return JobResult::Completed;
        }
    }
    while (GoesOn()) {
        if (!Position()) {
            if (!endRun_) return result_;
            break;
        }
    }
    return EndSequence();
}

}  // namespace

std::uint32_t RunOneDisc(JobEngine& engine, const OneDiscArguments& arguments, OneDiscWork work) {
    engine.StoreRecords(arguments.job.robot, arguments.job.disc, arguments.job.context);
    OneDiscRun run(engine, arguments, work);
    return run.Run();
}

}  // namespace rondelinectrl
