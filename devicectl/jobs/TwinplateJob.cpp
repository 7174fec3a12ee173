// Disc to disc: source phase on the external drive, reset of the unit, then a burn job in
// mode 7 on the tracks the source gave.

#include "devicectl/jobs/TwinplateJob.h"

#include <vector>

#include "devicectl/exports/CallbackProtocol.h"
#include "devicectl/robot/RobotStatus.h"

namespace rondelinectrl {

namespace {

// The source phase. Its events reach the caller as device 5 (the external drive), and the
// drive's start and end reports move the drive's own busy flag; every exit destroys the
// drive object, after which the unit's events carry its own index again.
class SourcePhase {
public:
    SourcePhase(const TwinplateParts& parts, const TwinplateArguments& a)
        : parts_(parts), e_(*parts.engine), source_(*parts.source), a_(a) {}
    ~SourcePhase() {
        source_.WaitForWorker();
        source_.Destroy();
        parts_.sourceBusy->store(false);
    }
    SourcePhase(const SourcePhase&) = delete;
    SourcePhase& operator=(const SourcePhase&) = delete;

    // The tracks are read into `tracks`; false when the phase failed (result in jobResult).
    bool Run(std::vector<SourceTrack>& tracks, std::uint32_t& jobResult);

    std::uint32_t DoSourceProgress(std::int32_t, std::int32_t burner, std::uint32_t kind, std::uint32_t code,
                                   std::uint32_t value, std::uintptr_t context) {
        if (kind == DiscEventKind::WorkerStarting) {
            parts_.sourceBusy->store(true);
            return CallbackAnswer::Yes;
        }
        if (kind == DiscEventKind::WorkerFinished) {
            parts_.sourceBusy->store(false);
            return JobBurnerResult(code);
        }
        return Send(burner, kind, code, value, context);
    }

private:
    std::uint32_t Send(std::int32_t burner, std::uint32_t kind, std::uint32_t code, std::uint32_t value,
                       std::uintptr_t context) const {
        return e_.CallerDisc().Call(kExternalDevice, burner, kind, code, value, context, CallbackAnswer::Yes);
    }
    DiscCallbackRecord Record() { return MakeDiscCallback<&SourcePhase::DoSourceProgress>(*this); }
    // As the unit's burner wait, on the drive's own flag and worker.
    std::uint32_t Wait() {
        do {
            e_.Clock().SleepFor(JobEngine::kTick);
        } while (parts_.sourceBusy->load());
        source_.WaitForWorker();
        if (Negative(e_.Robot().GetStatus(e_.ProgressRecord(), a_.job.context)))
            return BurnerResult::LinkLost;
        return source_.LastResult();
    }

    const TwinplateParts& parts_;
    JobEngine& e_;
    SourceDrive& source_;
    const TwinplateArguments& a_;
};

bool SourcePhase::Run(std::vector<SourceTrack>& tracks, std::uint32_t& jobResult) {
    jobResult = JobResult::Failed;
    const bool hasDisc = !e_.CallerDisc().IsEmpty();
    const std::uintptr_t context = a_.job.context;
    if (!source_.Create(a_.sourceDrive, 1)) {
        if (hasDisc) Send(0, DiscEventKind::BurnerCreateFailed, 0, 0, context);
        return false;
    }
    source_.Eject(Record(), context);
    if (Wait() != 0) return false;
    if (hasDisc && Send(0, DiscEventKind::InsertSourceDisc, 0, 0, context) == CallbackAnswer::No)
        return false;
    source_.GrabTracks(Record(), context, a_.grabTarget, a_.job.safeGrabbing);
    if (Wait() != 0) return false;
    tracks.clear();
    for (std::int32_t track = 0; track < kSourceTracks; ++track) tracks.push_back(source_.Track(track));
    return true;
}

// The reset after the source phase. A failed reset reconnects once; then the caller decides
// through kind 94 (0: try again). Without a robot record nobody can decide: a few attempts.
bool ResetUnit(const TwinplateParts& parts, const TwinplateArguments& a) {
    JobEngine& e = *parts.engine;
    const BurnJobArguments& j = a.job;
    if (parts.reset(j.context, j.robot, j.disc) != 0) return true;
    parts.reconnect();
    const bool attended = !j.robot.IsEmpty();
    for (int attempt = 1;; ++attempt) {
        if (parts.reset(j.context, j.robot, j.disc) != 0) return true;
        if (!attended) {
            if (attempt + 1 >= kUnattendedResetAttempts) return false;
            continue;
        }
        if (e.SendRobot(RobotEventKind::DiscToDiscResetFailed) != CallbackAnswer::No) return false;
    }
}

}  // namespace

std::uint32_t RunTwinplate(const TwinplateParts& parts, const TwinplateArguments& a) {
    JobEngine& e = *parts.engine;
    const BurnJobArguments& j = a.job;
    e.StoreRecords(j.robot, j.disc, j.context);
    e.SendRobot(RobotEventKind::JobStartDiscToDisc);

    std::vector<SourceTrack> tracks;
    {
        std::uint32_t result = JobResult::Failed;
        SourcePhase phase(parts, a);
        if (!phase.Run(tracks, result)) return result;
    }

    if (!ResetUnit(parts, a)) return JobResult::Failed;
    e.StoreRecords(j.robot, j.disc, j.context);
    if (!e.SetUpBurner0(j.bufferSize, 0)) return JobResult::Failed;
    for (std::int32_t track = 0; track < kSourceTracks; ++track) {
        const SourceTrack& t = tracks[static_cast<std::size_t>(track)];
        parts.setTrackInfo(track, t.file, t.second, t.third, t.mode, t.session,
                           static_cast<std::uint32_t>(t.size), static_cast<std::uint32_t>(t.size >> 32));
    }

    BurnJobArguments burn = j;
    burn.mode = 7;
    return a.print ? parts.burnAndPrint(burn) : parts.burnOnly(burn);
}

}  // namespace rondelinectrl
