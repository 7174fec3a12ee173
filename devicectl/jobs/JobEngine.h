#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string_view>

#include "common/Clock.h"
#include "devicectl/exports/CallbackRecord.h"
#include "devicectl/exports/UnitWorkerFrames.h"
#include "devicectl/jobs/ActionByte.h"
#include "devicectl/jobs/JobArguments.h"
#include "devicectl/jobs/JobDevices.h"
#include "devicectl/jobs/LabelOutcomes.h"

namespace rondelinectrl {

// Results of a job method.
namespace JobResult {
inline constexpr std::uint32_t Failed = 0;             // cancelled, aborted or failed
inline constexpr std::uint32_t Completed = 1;          // the caller got the final events
inline constexpr std::uint32_t LinkLost = 0x80000000;  // the robot link was lost in a dialogue
}  // namespace JobResult

// What the jobs of a unit share: the caller's records of the running job, the four
// forwarders that the job installs in its workers instead of the caller's records, the
// robot and burner starts, the four wait loops and the skeleton of every job (set-up with
// burner 0, ink check, attention dialogue, input-basket switch). The job methods are built
// on it (the pipelined burn-and-print family: PipelinedJob.cpp). Act and SwitchBaskets use
// the context of the stored records.
//
// Threads: a job runs on the caller's thread; the forwarders run on the workers' threads and
// touch only the busy flags of the unit's frames and the stored records. Every 100 ms sleep
// goes through the clock.
class JobEngine {
public:
    struct Parts {
        UnitWorkerFrames* frames = nullptr;
        JobRobot* robot = nullptr;
        std::array<JobBurner*, 4> burners{};  // burner 0 is the one the jobs burn in
        brisquel::Clock* clock = nullptr;
        // Prints sent changes by the delta (-1 after every print action).
        std::function<void(int delta)> addPrintsSent;
        // The debug trace: one line per wait and start, named as the unit record's operation.
        std::function<void(std::string_view)> trace;
        // The unit's event log (what the user reads after a run).
        std::function<void(std::string_view)> log;
        // How long a wait may see no progress before the user is asked (0: kNoProgressLimit,
        // or what kNoProgressLimitVariable says).
        std::chrono::seconds noProgressLimit{0};
    };

    explicit JobEngine(Parts parts);
    JobEngine(const JobEngine&) = delete;
    JobEngine& operator=(const JobEngine&) = delete;

    std::int32_t Device() const { return frames_.Device(); }

    // The caller's records of the running job; kept after the job (nothing clears them).
    void StoreRecords(const RobotCallbackRecord& robot, const DiscCallbackRecord& disc,
                      std::uintptr_t context);
    RobotCallbackRecord CallerRobot() const;
    DiscCallbackRecord CallerDisc() const;
    std::uintptr_t Context() const {
        std::lock_guard guard(recordMutex_);
        return context_;
    }

    // Forwarders (installed through the records below).
    std::uint32_t DoProgress(std::int32_t device, std::uint32_t kind, std::uint32_t code, std::uint32_t value,
                             std::uintptr_t context);
    std::uint32_t DoDiscProgress(std::int32_t device, std::int32_t burner, std::uint32_t kind,
                                 std::uint32_t code, std::uint32_t value, std::uintptr_t context);
    std::uint32_t DoResetProgress(std::int32_t device, std::uint32_t kind, std::uint32_t code,
                                  std::uint32_t value, std::uintptr_t context);
    std::uint32_t DoResetDiscProgress(std::int32_t device, std::int32_t burner, std::uint32_t kind,
                                      std::uint32_t code, std::uint32_t value, std::uintptr_t context);
    RobotCallbackRecord ProgressRecord();
    DiscCallbackRecord DiscProgressRecord();
    RobotCallbackRecord ResetProgressRecord();
    DiscCallbackRecord ResetDiscProgressRecord();

    // Waits. WaitProgress sends kind 26 per tick while a robot record is set; an answer of 0
    // gives 0x40000000 at once and leaves the worker running. WaitDiscProgress waits for the
    // burner's busy flag and worker, reads the robot status (so attention conditions reach
    // the caller) and gives the burner's stored result, or 0x80000000 when the link is lost.
    // Each wait is watched (StillWaiting): one in which no worker has reported anything for
    // kNoProgressLimit asks the caller, and an Abort gives it up as a cancel (0x40000000; the
    // worker is left to end by itself).
    std::uint32_t WaitProgress(std::uintptr_t context);
    std::uint32_t WaitResetProgress(std::uintptr_t context);
    std::uint32_t WaitDiscProgress(std::int32_t burner, std::uintptr_t context);
    std::uint32_t WaitResetDiscProgress(std::int32_t burner, std::uintptr_t context);

    // Starts of the job's workers with the job's forwarders. Every move that takes a blank
    // (TakesABlank) passes the blank gate first (BlankGate); one it refuses is not sent:
    // StartAction gives WorkerStart::Refused and GateRefusal() says why. Such a move passes the
    // gate again before the robot is told to go on with it after a unit error's question
    // answered Continue (its pick again after "Unit is empty!"): refused there, the robot
    // aborts it and it ends as a pick that found its basket empty, with BlankRefusedInMove().
    WorkerStart StartAction(ActionByte action, std::uint32_t flags);
    WorkerStart StartBurner(BurnerWork work);

    // Caller events of the running job: robot events go to the caller's robot record (answer
    // 1 without one), disc events to its disc record with burner 0 (answer 1 without one).
    std::uint32_t SendRobot(std::uint32_t kind, std::uint32_t code = 0, std::uint32_t value = 0);
    std::uint32_t SendDisc(std::uint32_t kind, std::uint32_t code = 0, std::uint32_t value = 0);

    // Set-up of a burning job: burner 0 with the buffer size (disc kind 76 on failure), the
    // start kind (0: none), kind 77 ticks until burner 0 is idle. False ends the job with 0.
    bool SetUpBurner0(std::uint32_t bufferSize, std::uint32_t startKind);

    // Attention dialogue after the opening kind `base` (45, 49, 53): Continue, Abort or
    // LinkLost. Without a robot record nobody can answer: it continues.
    enum class Dialogue { Continue, Abort, LinkLost };
    Dialogue AttentionDialogue(std::uint32_t base);
    // Kind 32, and on 0 kind 45 and its dialogue: Completed to go on, Failed or LinkLost.
    std::uint32_t InkCheck();

    void AddPrintsSent(int delta) {
        if (addPrintsSent_) addPrintsSent_(delta);
    }

    // The one gate before every move that takes a blank: a run that was stopped (the Stop
    // poll, kind 78, answered 0) takes none, nor one whose sources changed since the run took
    // them (SourcesChangedRefusal, for a disc after the first while a SourcesLook is set; the
    // first disc's sources are looked at as the run starts). Stop is asked first.
    enum class BlankRefusal { None, Stopped, SourcesChanged };
    // Why the gate refused the last move that takes a blank (None: it let it go), and for
    // SourcesChanged the refusal every further blank would meet (0xE0000; its line is in the
    // event log). A job whose move the gate refused took no disc: it ends its run as stopped,
    // or with that refusal.
    BlankRefusal GateRefusal() const { return blankRefusal_; }
    // Whether the gate refused the blank of the move under way (at the robot's Continue, or as
    // the move was sent again while it was settled): the move took none, and the job hears it
    // as a pick that found its basket empty; SwitchBaskets then gives the refusal at once, so
    // the job ends its run as after any refusal of the gate. Cleared as the next move starts.
    bool BlankRefusedInMove() const { return blankRefusedInMove_.load(); }
    std::uint32_t SourcesRefusal() const { return sourcesRefusal_; }
    // The disc the next blank is for, for the gate's look at the run's sources; none (the
    // default, and print only): the gate asks only Stop. Set for a run by SourcesLook.
    void SetSourcesLook(std::function<std::int32_t()> nextDisc) { nextDisc_ = std::move(nextDisc); }

    // A robot action with the job's forwarder, and its wait: the action's result, or nothing
    // when the job ends (a result with bit 30 or 31: burner 0 is waited for and jobResult
    // becomes 0). A move that takes a blank passes the gate first: refused, it gives nothing
    // with jobResult untouched and GateRefusal() set, and nothing is sent. A move into burner
    // 0's tray goes only once the tray reads open (BurnerTrayReadsOpen); when it never does,
    // the job ends the same way, with its line in the event log, and the robot is sent
    // nothing. A move the robot may not have done is settled before the result is given
    // (SettleMoveInDoubt).
    std::optional<std::uint32_t> Act(ActionByte action, std::uint32_t flags, std::uint32_t& jobResult);
    // A move sent again while a move in doubt is settled, not settled here. One that takes a
    // blank takes a new one: it passes the gate, and refused gives nothing with jobResult
    // untouched and BlankRefusedInMove() set.
    std::optional<std::uint32_t> ActOnce(ActionByte action, std::uint32_t flags, std::uint32_t& jobResult);
    // The input-basket switch of a counted run after a pick that found its basket empty.
    // basket (0 left, 1 right) is the job's and is kept across positions. On the left
    // basket: 0xDF and the right pick; on the right one: kind 49 (code inputEmptyCode) and
    // its dialogue, then the left pick again; until a pick finds a disc. Gives that pick's
    // result, or nothing when the job ends (jobResult: 0, or 0x80000000 for a lost link). Each
    // pick passes the gate; a refusal ends the switch with nothing and `refused` set to it
    // (jobResult untouched, nothing picked: the caller ends its run as the gate's refusal says),
    // and so does a pick before it whose blank the gate refused in the move (BlankRefusedInMove).
    std::optional<std::uint32_t> SwitchBaskets(ActionByte leftPick, ActionByte rightPick, int& basket,
                                               std::uint32_t inputEmptyCode, std::uint32_t& jobResult,
                                               BlankRefusal& refused);

    // Before a move whose arm reaches into burner 0's tray (ReachesIntoBurnerTray): the tray
    // must read open at that moment. One that does not (slow to show open, closed again, or
    // never opened) is opened once more, through the reset's records for a reset, and then
    // read every tick for up to kTrayOpenWait; false when it never reads open, and the move
    // must not go. Each tick of that wait goes to the caller as a robot tick (kind 26, value:
    // the milliseconds waited, from 1), so a Stop ends it: false, with *stopped set.
    bool BurnerTrayReadsOpen(std::uintptr_t context, bool forReset = false, bool* stopped = nullptr);
    static constexpr std::chrono::seconds kTrayOpenWait{10};

    // Ends a job after a failure: waits for burner 0's worker first, at most kFailJoinLimit.
    std::uint32_t Fail(std::uint32_t result = JobResult::Failed);
    // How long Fail waits for burner 0's worker to end.
    static constexpr std::chrono::milliseconds kFailJoinLimit{10'000};

    // The pipelined burn-and-print family. A disc that burned well but whose label job the
    // spooler ends cancelled or in error (a printer jam) is a failed disc too, with its line on
    // `log`, counted in kind 89; it keeps its way to the output.
    std::uint32_t RunPipelined(const BurnJobArguments& arguments, PipelineWork work,
                               const DvdVideoArguments& dvd, const LabelOutcomes::Log& log = {},
                               LabelOutcomes::Hooks labels = {});

    // A line in the unit's event log (nothing without a log).
    void Log(std::string_view text) const {
        if (log_) log_(text);
    }

    JobRobot& Robot() { return robot_; }
    JobBurner& Burner(std::int32_t burner);
    brisquel::Clock& Clock() { return clock_; }
    UnitWorkerFrames& Frames() { return frames_; }

    static constexpr std::chrono::milliseconds kTick{100};
    // Progress is what only a working unit gives: a robot action that ends, burner bytes that
    // grow, a tray or burn step that begins or ends, a printed label. A robot that answers
    // "busy" for ever, a silent link, a drive whose call hangs only tick; a question put to
    // the user (a unit error, the cover) holds the wait for the user and is counted too. A
    // move takes seconds, a burn reports its bytes every second; a wait without progress for
    // this long is stuck, and the user is asked.
    static constexpr std::chrono::seconds kNoProgressLimit{600};
    // The test-only variable that shortens the limit for the end-to-end runs (seconds, 1 or
    // more); NoProgressLimitFromEnvironment gives kNoProgressLimit without it. Like the one
    // below it is honoured only while the units are a test's described ones
    // (BRISQUEL_DEVICE_TREE set), never with the units the system finds.
    static constexpr const char* kNoProgressLimitVariable = "BRISQUEL_TEST_NO_PROGRESS_SECONDS";
    static std::chrono::seconds NoProgressLimitFromEnvironment();
    // The test-only variable ("1") with which a stuck wait is written to the event log but not
    // put to the user, as a build that never asks would do: the run checker's proof that its
    // promise about waits can break.
    static constexpr const char* kWithholdQuestionVariable = "BRISQUEL_TEST_WITHHOLD_NO_PROGRESS_QUESTION";
    static bool WithholdQuestionFromEnvironment();
    std::chrono::seconds NoProgressLimit() const { return noProgressLimit_; }

private:
    // The gate's two looks (StartAction): gives the refusal, None to let the blank be taken.
    BlankRefusal BlankGate();
    // True when the move takes a blank and the gate refuses it (GateRefusal says why).
    bool GateRefuses(ActionByte action);
    // The same for the blank of a move under way (its redo, or the robot's Continue): a refusal
    // is noted in blankRefusedInMove_.
    bool GateRefusesInMove(ActionByte action);
    // The look at the run's sources for the disc the next blank is for (sourcesRefusal_).
    bool SourcesChangedForNextBlank();
    // The move sent to the robot, past the gate.
    WorkerStart SendAction(ActionByte action, std::uint32_t flags);
    // refused: the gate refused the move, which is not sent (nothing given, jobResult untouched).
    std::optional<std::uint32_t> ActAndWait(ActionByte action, std::uint32_t flags, std::uint32_t& jobResult,
                                            bool refused);
    void Trace(std::string_view name) const {
        if (trace_) trace_(name);
    }
    bool HasCallerRobot() const;
    // Notes progress of the unit (or a question that involves the user).
    void NoteProgress() { lastReportMs_.store(clock_.NowMs()); }
    // Whether a worker's report is progress (NoteProgress) by the rule of kNoProgressLimit.
    bool RobotReportIsProgress(std::uint32_t kind) const;
    bool DiscReportIsProgress(std::int32_t burner, std::uint32_t kind, std::uint32_t code);
    // What the robot wait and a burner's wait are waiting for (the question's value).
    std::uint32_t RobotWaitWhat() const;
    std::uint32_t BurnerWaitWhat(std::int32_t burner) const;
    // The watch of a wait that began at waitBegan on `what` (NoProgressWait): true while it
    // may go on. After kNoProgressLimit without a report, says so in the event log and asks
    // the caller (kinds NoProgress, then NoProgressAnswer each tick): Continue waits another
    // period, Abort gives false. A wait that ends while asked (ended() true), or whose worker
    // reports again, closes the question (NoProgressOver) and goes on. Without a robot record nobody can
    // answer: only the line is written, once per period.
    bool StillWaiting(std::uint64_t waitBegan, std::uint32_t what, const std::function<bool()>& ended);
    // Notes that the user gave up the wait on `what` (its worker's ticks end it).
    void GiveUpWorker(std::uint32_t what);
    bool HasCallerDisc() const;
    std::uint32_t ForwardRobot(std::uint32_t kind, std::uint32_t code, std::uint32_t value,
                               std::uintptr_t context) const;
    std::uint32_t ForwardDisc(std::int32_t burner, std::uint32_t kind, std::uint32_t code,
                              std::uint32_t value, std::uintptr_t context) const;

    UnitWorkerFrames& frames_;
    JobRobot& robot_;
    std::array<JobBurner*, 4> burners_;
    brisquel::Clock& clock_;
    std::function<void(int)> addPrintsSent_;
    std::function<void(std::string_view)> trace_;
    std::function<void(std::string_view)> log_;

    mutable std::mutex recordMutex_;
    RobotCallbackRecord callerRobot_;
    DiscCallbackRecord callerDisc_;
    std::uintptr_t context_ = 0;
    std::atomic<std::uint64_t> lastReportMs_{0};
    std::chrono::seconds noProgressLimit_;
    bool withholdQuestion_;
    // The last robot action and burner work (plus one; 0 none) the job started (what a stuck
    // wait names), and
    // each burner's last progress report (kind, percent), so that a repeated one is no
    // progress.
    std::atomic<std::uint32_t> lastAction_{0};
    std::array<std::atomic<std::uint32_t>, 4> lastWork_{};
    std::array<std::atomic<std::uint64_t>, 4> lastDiscProgress_{};
    // Set when the user gave up a stuck wait of the robot or of a burner: that worker's ticks
    // are answered 0 from then on (a move's wait, a silent link's retries, a hung drive call
    // end), so it does not outlive the run; cleared when the worker ends.
    std::atomic<bool> robotGivenUp_{false};
    std::array<std::atomic<bool>, 4> burnerGivenUp_{};
    // The blank gate's last verdict, and what it looks at: on the job thread, or on the
    // robot's worker at its Continue while the job waits for the move (the worker's end orders
    // it before the job reads them).
    BlankRefusal blankRefusal_ = BlankRefusal::None;
    std::uint32_t sourcesRefusal_ = 0;
    std::atomic<bool> blankRefusedInMove_{false};
    std::function<std::int32_t()> nextDisc_;
};

// While it lives, the engine's gate looks at the running job's sources before each blank,
// for the disc nextDisc names (a burning run holds one for its run).
class SourcesLook {
public:
    SourcesLook(JobEngine& engine, std::function<std::int32_t()> nextDisc) : engine_(engine) {
        engine_.SetSourcesLook(std::move(nextDisc));
    }
    ~SourcesLook() { engine_.SetSourcesLook({}); }
    SourcesLook(const SourcesLook&) = delete;
    SourcesLook& operator=(const SourcesLook&) = delete;

private:
    JobEngine& engine_;
};

}  // namespace rondelinectrl
