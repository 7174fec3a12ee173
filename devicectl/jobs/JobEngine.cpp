/*
 * Runs one unit's jobs by starting robot and burner workers and waiting for them on the job's
 * thread. Workers report through forwarders, which keep the busy flags, note progress and pass
 * most other reports to the caller's stored records; the caller's answer travels back the same
 * way. The waits poll those flags every tick and then read the device's last result. A move that
 * takes a blank first passes a gate that looks for a Stop and for changed sources. StoreRecords
 * has to come before a start, because starts and events use the context stored there.
 */
#include "devicectl/jobs/JobEngine.h"

#include <algorithm>
#include <stdexcept>

#include "devicectl/exports/BurnerResultText.h"
#include "devicectl/exports/CallbackProtocol.h"
#include "devicectl/exports/ExportBoundary.h"
#include "devicectl/jobs/MoveInDoubt.h"
#include "devicectl/jobs/SourcesAsTaken.h"
#include "devicectl/robot/RobotStatus.h"
#include "platform/burnkit/SourceIdentity.h"

namespace rondelinectrl {

namespace {

// Kinds of a reset whose answer the caller may give (the others are answered 1, so the
// caller cannot cancel the reset through them). The robot's tick while it moves is one: a
// Stop or a quit must not wait for a robot that does not stop.
bool ResetAnswerable(std::uint32_t kind) {
    switch (kind) {
        case 26:
        case 28:
        case 31:
        case 32:
        case 37:
        case 41:
        case 42:
        case 43:
        case 44:
        case 45:
        case 46:
        case 47:
        case 48:
        case 50:
        case 51:
        case 52:
        case 54:
        case 55:
        case 56:
        case 57:
        case 60:
        case 63:
            return true;
        // A kind missing from the list falls here, so a newly added kind cannot cancel a reset
        // until it is listed above.
        default:
            return false;
    }
}

}  // namespace

// frames and robot are dereferenced unchecked and kept as references, so both must be set and must
// outlive the engine. Burner pointers may be null; Burner() checks them at use. A limit above zero
// in parts wins over the environment, while 0 or less falls back to it.
JobEngine::JobEngine(Parts parts)
    : frames_(*parts.frames),
      robot_(*parts.robot),
      burners_(parts.burners),
      clock_(parts.clock ? *parts.clock : brisquel::SystemClock()),
      addPrintsSent_(std::move(parts.addPrintsSent)),
      trace_(std::move(parts.trace)),
      log_(std::move(parts.log)),
      noProgressLimit_(parts.noProgressLimit.count() > 0 ? parts.noProgressLimit
                                                         : NoProgressLimitFromEnvironment()),
      withholdQuestion_(WithholdQuestionFromEnvironment()) {}

// Throws for an index out of range as well as for a slot that holds no burner, so callers get a
// usable reference or an exception. Code that can do without burner 0, such as SendDisc, tests the
// slot itself first.
JobBurner& JobEngine::Burner(std::int32_t burner) {
    if (!IsBurnerIndex(burner) || !burners_[static_cast<std::size_t>(burner)]) {
        throw std::out_of_range("no such burner");
    }
    return *burners_[static_cast<std::size_t>(burner)];
}

// The three values change under one lock, so a worker thread that copies a record while a job
// stores new ones does not get a half-written one.
void JobEngine::StoreRecords(const RobotCallbackRecord& robot, const DiscCallbackRecord& disc,
                             std::uintptr_t context) {
    std::lock_guard guard(recordMutex_);
    callerRobot_ = robot;
    callerDisc_ = disc;
    context_ = context;
}

// Gives a copy, so the lock is released before the record is called. A callback may take long or
// come back into the engine, and recordMutex_ cannot be locked twice by one thread.
RobotCallbackRecord JobEngine::CallerRobot() const {
    std::lock_guard guard(recordMutex_);
    return callerRobot_;
}

DiscCallbackRecord JobEngine::CallerDisc() const {
    std::lock_guard guard(recordMutex_);
    return callerDisc_;
}

bool JobEngine::HasCallerRobot() const {
    return !CallerRobot().IsEmpty();
}

bool JobEngine::HasCallerDisc() const {
    return !CallerDisc().IsEmpty();
}

// The last argument is the answer used when the caller gave no record: without a listener the work
// goes on instead of being cancelled.
std::uint32_t JobEngine::ForwardRobot(std::uint32_t kind, std::uint32_t code, std::uint32_t value,
                                      std::uintptr_t context) const {
    return CallerRobot().Call(Device(), kind, code, value, context, CallbackAnswer::Yes);
}

std::uint32_t JobEngine::ForwardDisc(std::int32_t burner, std::uint32_t kind, std::uint32_t code,
                                     std::uint32_t value, std::uintptr_t context) const {
    return CallerDisc().Call(Device(), burner, kind, code, value, context, CallbackAnswer::Yes);
}

std::uint32_t JobEngine::SendRobot(std::uint32_t kind, std::uint32_t code, std::uint32_t value) {
    std::uintptr_t context;
    {
        std::lock_guard guard(recordMutex_);
        // The lock must end before ForwardRobot, which takes recordMutex_ again through
        // CallerRobot; held across that call, the thread would block on itself.
        context = context_;
    }
    return ForwardRobot(kind, code, value, context);
}

std::uint32_t JobEngine::SendDisc(std::uint32_t kind, std::uint32_t code, std::uint32_t value) {
    std::uintptr_t context;
    {
        std::lock_guard guard(recordMutex_);
        context = context_;
    }
    // A run that ends at a source's bytes names the file first: the caller's record made at GO
    // cannot see a write that moved no stat field.
    if (kind == DiscEventKind::JobCompleted && value == BurnerCode::ReadFilesFailed && burners_[0]) {
        if (const auto [path, why] = burners_[0]->BytesRefused(); !path.empty())
            ForwardDisc(0, DiscEventKind::SourceBytesRefused, why, brisquel::burnkit::PathTag(path), context);
    }
    return ForwardDisc(0, kind, code, value, context);
}

// --- forwarders ---

std::uint32_t JobEngine::DoProgress(std::int32_t, std::uint32_t kind, std::uint32_t code, std::uint32_t value,
                                    std::uintptr_t context) {
    // Progress is noted before the branches, so a report that is handled here and not forwarded
    // can count for the stuck-wait watch too.
    if (RobotReportIsProgress(kind)) NoteProgress();
    // Start and end reports stay inside the engine: they drive the busy flag that the waits poll.
    // A new worker also drops an earlier give-up, otherwise its first tick would be answered No
    // and end it.
    if (kind == RobotEventKind::WorkerStarting) {
        robotGivenUp_.store(false);
        frames_.RobotBusy().store(true);
        return CallbackAnswer::Yes;
    }
    if (kind == RobotEventKind::WorkerFinished) {
        frames_.RobotBusy().store(false);
        robotGivenUp_.store(false);
        return CallbackAnswer::Yes;
    }
    // Once the user has given up the wait, these reports are answered No without asking the
    // caller, which makes the worker end. Other kinds still reach the caller: a given-up robot's
    // tick gets No here, while its unit error is forwarded as before.
    if (robotGivenUp_.load() &&
        (kind == RobotEventKind::Tick || (kind == RobotEventKind::LinkTimeout && code == 3)))
        return CallbackAnswer::No;
    return ForwardRobot(kind, code, value, context);
}

std::uint32_t JobEngine::DoDiscProgress(std::int32_t, std::int32_t burner, std::uint32_t kind,
                                        std::uint32_t code, std::uint32_t value, std::uintptr_t context) {
    if (DiscReportIsProgress(burner, kind, code)) NoteProgress();
    if (kind == DiscEventKind::WorkerStarting) {
        // burnerGivenUp_ is indexed by the burner number, hence the range check ahead of each
        // access.
        if (IsBurnerIndex(burner)) burnerGivenUp_[static_cast<std::size_t>(burner)].store(false);
        frames_.BurnerBusy(burner).store(true);
        return CallbackAnswer::Yes;
    }
    if (kind == DiscEventKind::WorkerFinished) {
        frames_.BurnerBusy(burner).store(false);
        if (IsBurnerIndex(burner)) burnerGivenUp_[static_cast<std::size_t>(burner)].store(false);
        // The end report is answered with a value made from the worker's code, not with a plain
        // Yes as for the robot's worker.
        return JobBurnerResult(code);
    }
    if (kind == DiscEventKind::SlowStep && code == 3 && IsBurnerIndex(burner) &&
        burnerGivenUp_[static_cast<std::size_t>(burner)].load())
        return CallbackAnswer::No;
    return ForwardDisc(burner, kind, code, value, context);
}

std::uint32_t JobEngine::DoResetProgress(std::int32_t device, std::uint32_t kind, std::uint32_t code,
                                         std::uint32_t value, std::uintptr_t context) {
    // Handed to DoProgress so that the busy flag and the give-up flag follow one rule for jobs and
    // resets. The return comes before NoteProgress below because DoProgress does its own noting.
    if (kind == RobotEventKind::WorkerStarting || kind == RobotEventKind::WorkerFinished) {
        return DoProgress(device, kind, code, value, context);
    }
    // A move's tick says it is the reset's: a caller that gives up the waits of a run that
    // ends still lets the reset's ordinary moves finish.
    if (robotGivenUp_.load() &&
        (kind == RobotEventKind::Tick || (kind == RobotEventKind::LinkTimeout && code == 3)))
        return CallbackAnswer::No;
    // A wait on the burner's tray sends its ticks with a value of at least 1, so they are marked
    // here as well. A tick with value 0 keeps its code.
    if (kind == RobotEventKind::Tick && value != 0) code = RobotEventKind::ResetMoveTick;
    if (RobotReportIsProgress(kind)) NoteProgress();
    const std::uint32_t answer = ForwardRobot(kind, code, value, context);
    // The caller sees the report either way, but its answer counts for the listed kinds alone. If
    // it answers 0 to kind 26, the worker gets 0; if it answers 0 to kind 49, which is not listed,
    // the worker still gets 1.
    return ResetAnswerable(kind) ? answer : CallbackAnswer::Yes;
}

std::uint32_t JobEngine::DoResetDiscProgress(std::int32_t device, std::int32_t burner, std::uint32_t kind,
                                             std::uint32_t code, std::uint32_t value,
                                             std::uintptr_t context) {
    if (kind == DiscEventKind::WorkerStarting || kind == DiscEventKind::WorkerFinished) {
        return DoDiscProgress(device, burner, kind, code, value, context);
    }
    if (DiscReportIsProgress(burner, kind, code)) NoteProgress();
    if (kind == DiscEventKind::SlowStep && code == 3 && IsBurnerIndex(burner) &&
        burnerGivenUp_[static_cast<std::size_t>(burner)].load())
        return CallbackAnswer::No;
    const std::uint32_t answer = ForwardDisc(burner, kind, code, value, context);
    // The caller can influence a reset's burner step through SlowStep alone; a No to another disc
    // report is turned into Yes, so the tray work carries on.
    return kind == DiscEventKind::SlowStep ? answer : CallbackAnswer::Yes;
}

// The record chosen at a start decides which forwarder handles the worker's reports, and so which
// of the caller's answers can stop it. Work of a reset must use the two reset records further
// down.
RobotCallbackRecord JobEngine::ProgressRecord() {
    return MakeRobotCallback<&JobEngine::DoProgress>(*this);
}

DiscCallbackRecord JobEngine::DiscProgressRecord() {
    return MakeDiscCallback<&JobEngine::DoDiscProgress>(*this);
}

RobotCallbackRecord JobEngine::ResetProgressRecord() {
    return MakeRobotCallback<&JobEngine::DoResetProgress>(*this);
}

DiscCallbackRecord JobEngine::ResetDiscProgressRecord() {
    return MakeDiscCallback<&JobEngine::DoResetDiscProgress>(*this);
}

// --- waits ---

std::uint32_t JobEngine::WaitProgress(std::uintptr_t context) {
    Trace("CPrinterData::WaitProgress");
    const std::uint64_t began = clock_.NowMs();
    const auto ended = [this] { return !frames_.RobotBusy().load(); };
    // The loop sleeps before it first reads the busy flag, so even an action that has already
    // ended costs one tick, and the caller gets one tick event for it.
    do {
        clock_.SleepFor(kTick);
        if (HasCallerRobot() && ForwardRobot(RobotEventKind::Tick, 0, 0, context) == CallbackAnswer::No) {
            // Returns with the worker still running and the busy flag possibly still set.
            // ActAndWait turns this result into the end of the job.
            return RobotResult::Cancelled;
        }
        if (!StillWaiting(began, RobotWaitWhat(), ended)) return RobotResult::Cancelled;
    } while (frames_.RobotBusy().load());
    return robot_.LastResult();
}

// Sends no tick of its own, unlike WaitProgress: what the caller hears of a reset's move comes
// from the worker through DoResetProgress. That leaves the context unused.
std::uint32_t JobEngine::WaitResetProgress(std::uintptr_t) {
    Trace("CPrinterData::WaitResetProgress");
    const std::uint64_t began = clock_.NowMs();
    const auto ended = [this] { return !frames_.RobotBusy().load(); };
    do {
        clock_.SleepFor(kTick);
        if (!StillWaiting(began, NoProgressWait::RobotMove, ended)) return RobotResult::Cancelled;
    } while (frames_.RobotBusy().load());
    return robot_.LastResult();
}

std::uint32_t JobEngine::WaitDiscProgress(std::int32_t burner, std::uintptr_t context) {
    Trace("CPrinterData::WaitDiscProgress");
    JobBurner& drive = Burner(burner);
    const std::uint64_t began = clock_.NowMs();
    const auto ended = [this, burner] { return !frames_.BurnerBusy(burner).load(); };
    do {
        clock_.SleepFor(kTick);
        if (!StillWaiting(began, BurnerWaitWhat(burner), ended)) return BurnerResult::Cancelled;
    } while (frames_.BurnerBusy(burner).load());
    // The busy flag clears inside the end report; the result is stored once it returns.
    drive.WaitForWorker();
    // The status is read after the burner's worker has ended, and a lost robot link takes
    // precedence: the burner's own result is then not returned, even if the burn went well.
    if (Negative(robot_.GetStatus(ProgressRecord(), context))) return BurnerResult::LinkLost;
    return drive.LastResult();
}

std::uint32_t JobEngine::WaitResetDiscProgress(std::int32_t burner, std::uintptr_t context) {
    Trace("CPrinterData::WaitResetDiscProgress");
    JobBurner& drive = Burner(burner);
    const std::uint64_t began = clock_.NowMs();
    const auto ended = [this, burner] { return !frames_.BurnerBusy(burner).load(); };
    // A reset's burner steps are its tray's: opened to clear it, closed again.
    const std::uint32_t what = NoProgressWait::OfBurner(NoProgressWait::BurnerTray, burner);
    do {
        clock_.SleepFor(kTick);
        if (!StillWaiting(began, what, ended)) return BurnerResult::Cancelled;
    } while (frames_.BurnerBusy(burner).load());
    drive.WaitForWorker();
    if (Negative(robot_.GetStatus(ResetProgressRecord(), context))) return BurnerResult::LinkLost;
    return drive.LastResult();
}

// --- starts ---

WorkerStart JobEngine::StartAction(ActionByte action, std::uint32_t flags) {
    blankRefusedInMove_ = false;
    if (GateRefuses(action)) return WorkerStart::Refused;
    return SendAction(action, flags);
}

WorkerStart JobEngine::SendAction(ActionByte action, std::uint32_t flags) {
    Trace("CPrinterData::Action");
    std::uintptr_t context;
    {
        std::lock_guard guard(recordMutex_);
        context = context_;
    }
    // Stored before the start, so a wait that gets stuck on this action can already name it.
    lastAction_.store(static_cast<std::uint32_t>(action));
    // The robot told to go on after a unit error's question picks again, however long the
    // question stood: the blank passes the gate then too (on the robot's worker, while the job
    // waits for the move).
    std::function<bool()> continueGate;
    // The function gives true to go on. It stays empty for moves without a blank, which then
    // continue without a question to the gate.
    if (TakesABlank(action)) continueGate = [this, action] { return !GateRefusesInMove(action); };
    return robot_.Action(ProgressRecord(), context, ActionWord(action, flags), std::move(continueGate));
}

bool JobEngine::GateRefusesInMove(ActionByte action) {
    // A move without a blank (a swap's take-out, sent after its blank was refused) keeps the
    // refusal for the job.
    if (!TakesABlank(action) || !GateRefuses(action)) return false;
    blankRefusedInMove_ = true;
    return true;
}

// Overwrites the last verdict on each call, with None when the action takes no blank. Whoever
// needs the reason for a refusal has to read it before the next gated move.
bool JobEngine::GateRefuses(ActionByte action) {
    blankRefusal_ = TakesABlank(action) ? BlankGate() : BlankRefusal::None;
    return blankRefusal_ != BlankRefusal::None;
}

JobEngine::BlankRefusal JobEngine::BlankGate() {
    // A Stop confirmed since the run's last event: no blank is taken.
    if (SendRobot(RobotEventKind::StopPoll) == CallbackAnswer::No) return BlankRefusal::Stopped;
    // A source changed since the run took it: no blank is taken for a disc that would hold it.
    if (SourcesChangedForNextBlank()) return BlankRefusal::SourcesChanged;
    return BlankRefusal::None;
}

bool JobEngine::SourcesChangedForNextBlank() {
    // Cleared before the early return, so that a run without a sources look does not inherit the
    // refusal of an earlier one.
    sourcesRefusal_ = 0;
    if (!nextDisc_) return false;
    // The first disc's sources were looked at as the run started, before any move.
    const std::int32_t disc = nextDisc_();
    // With nextDisc_ giving 1 nothing is looked at and the result is false; from 2 on the sources
    // are checked, and a nonzero refusal stops the blank.
    if (disc > 1) sourcesRefusal_ = SourcesChangedRefusal(*this, disc);
    return sourcesRefusal_ != 0;
}

WorkerStart JobEngine::StartBurner(BurnerWork work) {
    // The switch picks the trace name and nothing else; the start below is the same for each kind
    // of work.
    switch (work) {
        case BurnerWork::Eject:
            Trace("CPrinterData::EjectBurner");
            break;
        case BurnerWork::Load:
            Trace("CPrinterData::LoadBurner");
            break;
        case BurnerWork::BurnFromFile:
            Trace("CPrinterData::BurnFromFile");
            break;
        case BurnerWork::BurnFromTree:
            Trace("CPrinterData::BurnFromTree");
            break;
        case BurnerWork::BurnMixed:
            Trace("CPrinterData::BurnMixed");
            break;
        case BurnerWork::BurnDVDVideo:
            Trace("CPrinterData::BurnDVDVideo");
            break;
        case BurnerWork::AutoInsert:
            Trace("CPrinterData::AutoInsertProcess");
            break;
        case BurnerWork::GrabTracks:
            Trace("CPrinterData::GrabTracks");
            break;
        case BurnerWork::Streaming:
            Trace("CPrinterData::Streaming");
            break;
    }
    std::uintptr_t context;
    {
        std::lock_guard guard(recordMutex_);
        context = context_;
    }
    // Adding one keeps 0 free to mean that no work was started yet, even for a work whose
    // enumerator is 0.
    lastWork_[0].store(static_cast<std::uint32_t>(work) + 1);
    return Burner(0).Start(DiscProgressRecord(), context, work);
}

// --- skeleton ---

bool JobEngine::SetUpBurner0(std::uint32_t bufferSize, std::uint32_t startKind) {
    JobBurner& burner0 = Burner(0);
    bool ready = false;
    // A buffer size of 0 destroys the burner and leaves ready false, so it ends the set-up the
    // same way as a failed Create.
    if (bufferSize == 0) {
        burner0.Destroy();
    } else {
        ready = burner0.Create(bufferSize);
    }
    if (!ready) {
        if (HasCallerDisc()) SendDisc(DiscEventKind::BurnerCreateFailed);
        return false;
    }
    // The answer to the start kind is not looked at; the caller's first chance to cancel here is
    // the WaitFirstBurner event in the loop.
    if (startKind != 0) SendRobot(startKind);
    const std::uint64_t began = clock_.NowMs();
    // A drive that never comes ready (its calls hang, or it cannot read its tray) is asked
    // about like any stuck wait.
    const auto ended = [this, &burner0] {
        // The busy flag is tested first, so the tray is not queried while a worker is using the
        // drive. A status of 255 counts as not ready.
        return !frames_.BurnerBusy(0).load() && burner0.TrayStatus() != 255;
    };
    for (;;) {
        // Tested before the event is sent, so a drive that is ready at once returns without a
        // WaitFirstBurner event.
        if (ended()) return true;
        const auto waited = static_cast<std::uint32_t>(clock_.NowMs() - began);
        if (SendRobot(RobotEventKind::WaitFirstBurner, waited) == CallbackAnswer::No) return false;
        clock_.SleepFor(kTick);
        if (!StillWaiting(began, NoProgressWait::OfBurner(NoProgressWait::Burner, 0), ended)) return false;
    }
}

JobEngine::Dialogue JobEngine::AttentionDialogue(std::uint32_t base) {
    if (!HasCallerRobot()) return Dialogue::Continue;
    std::uintptr_t context;
    {
        std::lock_guard guard(recordMutex_);
        context = context_;
    }
    for (;;) {
        // Read afresh in each round, so the question follows the unit: if its state changes while
        // nobody has answered, the next round sends another kind.
        const std::uint32_t status = robot_.GetStatus(ProgressRecord(), context);
        if (Negative(status)) {
            Burner(0).WaitForWorker();
            return Dialogue::LinkLost;
        }
        // The first selector wins when both bits are set. With base 45 the kinds are 46 for the
        // first, 47 for the second alone and 48 for neither.
        const std::uint32_t kind = (status & kStatusFirstSelector)    ? base + 1
                                   : (status & kStatusSecondSelector) ? base + 2
                                                                      : base + 3;
        const std::uint32_t answer = SendRobot(kind);
        if (answer == CallbackAnswer::Continue) return Dialogue::Continue;
        if (answer == CallbackAnswer::Abort) {
            Burner(0).WaitForWorker();
            return Dialogue::Abort;
        }
        // Nobody has decided yet: ask again at a steady pace, not in a loop that keeps the
        // unit's link (and the caller) busy every few milliseconds while the question stands.
        clock_.SleepFor(kTick);
    }
}

// Without a robot record the first event is answered Yes, so the check passes and no dialogue is
// opened.
std::uint32_t JobEngine::InkCheck() {
    if (SendRobot(RobotEventKind::InkCheck) != CallbackAnswer::No) return JobResult::Completed;
    SendRobot(RobotEventKind::InkLow);
    switch (AttentionDialogue(RobotEventKind::InkLow)) {
        case Dialogue::Continue:
            return JobResult::Completed;
        case Dialogue::Abort:
            return JobResult::Failed;
        case Dialogue::LinkLost:
            return JobResult::LinkLost;
    }
    return JobResult::Failed;
}

std::optional<std::uint32_t> JobEngine::Act(ActionByte action, std::uint32_t flags,
                                            std::uint32_t& jobResult) {
    blankRefusedInMove_ = false;
    // The gate is asked while the arguments are evaluated, before anything is sent. A refusal
    // comes back as an empty result with jobResult untouched, which is how callers tell it from a
    // job that ended.
    const auto result = ActAndWait(action, flags, jobResult, GateRefuses(action));
    if (!result) return std::nullopt;
    std::uint32_t moveResult = *result;
    switch (SettleMoveInDoubt(*this, action, flags, moveResult, jobResult)) {
        case Settled::GoOn:
            return moveResult;
        case Settled::JobEnds:
        case Settled::UnitLost:
            break;
    }
    return std::nullopt;
}

// Unlike Act it neither clears blankRefusedInMove_ nor settles the move. Settling calls this
// method, so a settle step here could recurse, and clearing the flag would lose a refusal noted
// earlier in the same move.
std::optional<std::uint32_t> JobEngine::ActOnce(ActionByte action, std::uint32_t flags,
                                                std::uint32_t& jobResult) {
    return ActAndWait(action, flags, jobResult, GateRefusesInMove(action));
}

std::optional<std::uint32_t> JobEngine::ActAndWait(ActionByte action, std::uint32_t flags,
                                                   std::uint32_t& jobResult, bool refused) {
    if (refused) return std::nullopt;
    std::uintptr_t context;
    {
        std::lock_guard guard(recordMutex_);
        context = context_;
    }
    // A real arm would strike a closed tray: the move does not go, and the job ends.
    bool stopped = false;
    if (ReachesIntoBurnerTray(action) && !BurnerTrayReadsOpen(context, false, &stopped)) {
        if (!stopped)
            Log("The burner's tray did not open: the robot was not sent into it, and the run ends.");
        // A Stop during the tray wait ends the job in the same way as a tray that stays shut; the
        // difference is that a Stop writes no line in the log.
        jobResult = Fail();
        return std::nullopt;
    }
    SendAction(action, flags);
    const std::uint32_t result = WaitProgress(context);
    // Either bit ends the job, whatever else the result holds. Other results, an empty basket
    // among them, go back to the caller to act on.
    if (result & (RobotResult::Cancelled | RobotResult::LinkLost)) {
        jobResult = Fail();
        return std::nullopt;
    }
    return result;
}

std::optional<std::uint32_t> JobEngine::SwitchBaskets(ActionByte leftPick, ActionByte rightPick, int& basket,
                                                      std::uint32_t inputEmptyCode, std::uint32_t& jobResult,
                                                      BlankRefusal& refused) {
    refused = BlankRefusal::None;
    // Starts as empty because the caller comes here after an empty pick, so the body runs at least
    // once. Starting at basket 0: Clear, basket becomes 1, right pick. If that is empty too, the
    // caller is asked, basket becomes 0 and the left pick follows.
    std::uint32_t result = RobotResult::InputEmpty;
    while (result == RobotResult::InputEmpty) {
        // The pick before took no blank because the gate refused it (at the robot's Continue,
        // or sent again while settled): no other basket is tried.
        if (blankRefusedInMove_.exchange(false)) {
            refused = blankRefusal_;
            return std::nullopt;
        }
        std::optional<std::uint32_t> picked;
        if (basket == 0) {
            if (!Act(ActionByte::Clear, ActionFlags::None, jobResult)) return std::nullopt;
            // Changed before the pick, so the job's basket names the one last tried even when the
            // pick ends the job.
            basket = 1;
            picked = Act(rightPick, ActionFlags::Counted, jobResult);
        } else {
            if (SendRobot(RobotEventKind::InputEmpty, inputEmptyCode) == CallbackAnswer::No) {
                jobResult = Fail();
                return std::nullopt;
            }
            switch (AttentionDialogue(RobotEventKind::InputEmpty)) {
                case Dialogue::Continue:
                    break;
                case Dialogue::Abort:
                    // Fail() is not needed on these two exits: AttentionDialogue has already
                    // waited for burner 0's worker before it gives Abort or LinkLost.
                    jobResult = JobResult::Failed;
                    return std::nullopt;
                case Dialogue::LinkLost:
                    jobResult = JobResult::LinkLost;
                    return std::nullopt;
            }
            basket = 0;
            picked = Act(leftPick, ActionFlags::Counted, jobResult);
        }
        if (!picked) {
            // None here means that the gate let the pick go and the job ended for another reason,
            // given in jobResult. Another value means the gate refused it and jobResult was not
            // set.
            refused = blankRefusal_;
            return std::nullopt;
        }
        result = *picked;
    }
    return result;
}

bool JobEngine::BurnerTrayReadsOpen(std::uintptr_t context, bool forReset, bool* stopped) {
    Trace("CPrinterData::GetBurnerStatus");
    if (stopped) *stopped = false;
    auto open = [this] {
        const std::uint32_t status = Burner(0).TrayStatus();
        // 255 must be ruled out before the bit test, because its lowest bit is set and an
        // unreadable tray would pass as open. A status of 1 reads open, 0 and 255 do not.
        return status != 255 && (status & 1) != 0;
    };
    if (open()) return true;
    if (forReset) {
        // Started on the burner directly, as StartBurner would install the job's forwarder, whose
        // answers let the caller cancel more than a reset allows.
        Burner(0).Start(ResetDiscProgressRecord(), context, BurnerWork::Eject);
        if (WaitResetDiscProgress(0, context) != 0) return false;
    } else {
        StartBurner(BurnerWork::Eject);
        if (WaitDiscProgress(0, context) != 0) return false;
    }
    // The wait is the caller's like a move's: each tick carries how long it has stood, and an
    // answer of 0 (a Stop) ends it. A reset's ticks go through its own forwarder.
    const RobotCallbackRecord ticks = forReset ? ResetProgressRecord() : ProgressRecord();
    const std::uint64_t began = clock_.NowMs();
    // Seconds become milliseconds: with the 10 s limit and a start at 5,000 the deadline is
    // 15,000, and a tray still not open at that moment gives false.
    const std::uint64_t deadline = began + static_cast<std::uint64_t>(kTrayOpenWait.count()) * 1000;
    while (!open()) {
        const std::uint64_t now = clock_.NowMs();
        if (now >= deadline) return false;
        // At least 1 even in the first round, when no time has passed: DoResetProgress marks a
        // tick as a reset's move by its nonzero value.
        const auto waited = static_cast<std::uint32_t>(std::max<std::uint64_t>(now - began, 1));
        // Called through the forwarder's record and not through ForwardRobot, so that a given-up
        // robot and the rules of a reset apply to these ticks too.
        if (HasCallerRobot() && ticks.Call(Device(), RobotEventKind::Tick, 0, waited, context,
                                           CallbackAnswer::Yes) == CallbackAnswer::No) {
            if (stopped) *stopped = true;
            return false;
        }
        clock_.SleepFor(kTick);
    }
    return true;
}

// Hands back the result it was given, after a wait of up to 10 s. The worker may still be running
// on return, so burner 0 is not sure to be idle afterwards.
std::uint32_t JobEngine::Fail(std::uint32_t result) {
    // After an Abort burner 0's worker may be stuck in its drive: the job ends all the same,
    // and the record's bounded joins deal with the worker later.
    if (!Burner(0).WaitForWorkerFor(kFailJoinLimit))
        Log("Burner 0 was still busy as the job ended: its worker was not waited for any longer.");
    return result;
}

const char* toString(BurnerWork work) {
    switch (work) {
        case BurnerWork::Eject:
            return "Eject";
        case BurnerWork::Load:
            return "Load";
        case BurnerWork::BurnFromFile:
            return "BurnFromFile";
        case BurnerWork::BurnFromTree:
            return "BurnFromTree";
        case BurnerWork::BurnMixed:
            return "BurnMixed";
        case BurnerWork::BurnDVDVideo:
            return "BurnDVDVideo";
        case BurnerWork::AutoInsert:
            return "AutoInsert";
        case BurnerWork::GrabTracks:
            return "GrabTracks";
        case BurnerWork::Streaming:
            return "Streaming";
    }
    // Reached for a value outside the enumerators. The switch has no default, which lets a
    // compiler warn when a new work is not named here.
    return "?";
}

}  // namespace rondelinectrl
