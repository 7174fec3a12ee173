#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "devicectl/exports/CallbackRecord.h"
#include "jobmanager/callbacks/CallbackUi.h"
#include "jobmanager/callbacks/ProgressCoalescer.h"
#include "jobmanager/run/RunFlags.h"

class CRondelineDLL;

namespace brisquel {
class Clock;
class TraceWriter;
}  // namespace brisquel

namespace brisquel::jobmanager {

class CommandRunners;
class RunSettings;
struct AutoInsertCommand;
struct JobRecord;

// What the callbacks take from the program's start-up.
struct CallbackOptions {
    std::string unitModel;  // branding "UnitModel", in the start-up and calibration texts
    bool kiosk = false;     // the "Kiosk" setting read at start-up
    // The installed data folder, which holds "reject.prn" and "blank.prn".
    std::filesystem::path dataFolder;
    // The device library's application-data folder, whose event log "log.txt" the callbacks
    // add their own refusals of a disc to (empty: they add nothing).
    std::filesystem::path eventLogFolder;
};

// The main dialog's three targets of the device library's callback records:
// - DoStartup: start-up events of the unit search (discovery worker);
// - DoProgress: unit events of the job, idle and reset calls (a unit's job thread and its
//   robot worker, at the same time);
// - DoDiscProgress: disc events of the burner workers of every unit and of the external
//   drive.
// All three may be called on any library thread, several at once. Every effect on a window
// goes through CallbackUi: progress is posted (coalesced per bar and cell), questions wait
// for the user's answer, prompts are addressed by unit and slot and their buttons are read
// as atomics. One unit's prompt and wait operations are taken under that unit's lock, so
// they reach the GUI in the order they were decided.
//
// The cancel and run flags are the run core's (RunFlags): a set cancel flag turns the
// "go on" answer into 0. Everything given must outlive the object; the object must outlive
// every library call that holds one of its records. trace may be null.
class DeviceCallbacks {
public:
    DeviceCallbacks(CRondelineDLL& dll, CallbackUi& ui, RunFlags& flags, RunSettings& settings, Clock& clock,
                    CallbackOptions options, TraceWriter* trace = nullptr);
    ~DeviceCallbacks();
    DeviceCallbacks(const DeviceCallbacks&) = delete;
    DeviceCallbacks& operator=(const DeviceCallbacks&) = delete;

    // The records to hand to the library.
    RobotCallbackRecord StartupRecord();
    RobotCallbackRecord RobotRecord();
    DiscCallbackRecord DiscRecord();

    std::uint32_t DoStartup(std::int32_t device, std::uint32_t kind, std::uint32_t code, std::uint32_t value,
                            std::uintptr_t context);
    std::uint32_t DoProgress(std::int32_t device, std::uint32_t kind, std::uint32_t code, std::uint32_t value,
                             std::uintptr_t context);
    std::uint32_t DoDiscProgress(std::int32_t device, std::int32_t burner, std::uint32_t kind,
                                 std::uint32_t code, std::uint32_t value, std::uintptr_t context);

    // The program quits while a library worker is stuck: from now on every callback answers
    // 0 (stop, refuse) at once and touches nothing else, since the windows and the run's
    // state go away while the worker may still call.
    void Abandon() { abandoned_.store(true); }

    // While a run ends, how long a wait of its unit may stand before it is given up.
    static constexpr std::uint32_t kGiveUpMs = 5000;
    // While a run ends, how long one move or wait of a reset may stand before it is given up: far
    // longer than an ordinary move, so the reset after a Stop still clears the unit, and short
    // enough that a robot that never ends its move does not hold the run.
    static constexpr std::uint32_t kResetMoveGiveUpMs = 15000;
    // A unit that does not answer as the search reaches it is waited for (the start-up window
    // says so); after this long, and each time as long again, the user is asked whether to
    // wait on or stop the search.
    static constexpr std::uint32_t kStartupSilenceAskMs = 60000;

    // The lowest ink percentage of the unit's installed cartridges (100 with none).
    int GetMinInk(std::int32_t device);

    // 1 while a burner worker runs (the external drive's tray code waits on it).
    std::int32_t discWorkerBusy() const { return discWorkerBusy_.load(); }
    // Whether the unit's ink prompt flag is set (1 at start; 0 while ink low is shown).
    std::int32_t InkPromptFlag(int unit) const;
    // The counters of a burner, as kinds 6 and 7 set them.
    struct Counters {
        std::uint32_t TrackCount, CurrentTrack, SectionCount, CurrentSection;
    };
    Counters CountersOf(int device, int burner) const;

    // A line of the device's in the library's event log, under the unit's name.
    void LogEvent(int device, std::string_view text);

private:
    struct Slot {
        bool exists = false;
        bool window = false;
        PromptSpec spec;
        std::shared_ptr<PromptPresses> presses;
    };
    struct Wait {
        bool exists = false;
        bool window = false;
        bool ended = false;  // cancelled in its window, which is gone
        std::string action;
        std::string text;
        std::shared_ptr<std::atomic<bool>> cancelled;
    };
    struct Unit {
        std::mutex mutex;  // the unit's slots and its robot wait
        std::array<Slot, kPromptSlots> prompts;
        Wait robotWait;
        std::atomic<std::int32_t> inkPromptFlag{1};
        // A wait of the ending run was given up: the next ones are given up at once.
        std::atomic<bool> gaveUp{false};
    };
    struct Burner {
        std::atomic<std::uint32_t> TrackCount{0}, CurrentTrack{0}, SectionCount{0}, CurrentSection{0};
    };

    // DoProgress helpers (the unit's mutex is held by the callers of the slot helpers).
    // "Go on": 0 while the device's cancel flag (0-5) is set, else 1.
    std::uint32_t GoOn(int device) const;
    // The unit's go thread runs and is to end (a Stop, the unit's Cancel, a quit), or the
    // unit's worker was stopped (a quit, Properties).
    bool RunEnding(int unit) const;
    // While the run ends, a wait of the unit that has stood `waitedMs` (a move, a silent robot
    // or drive): true when it is to be given up, after kGiveUpMs or at once once another wait
    // of this ending was given up. A stuck unit cannot hold the run, and a move or tray that
    // ends in time is still waited for (a reset still clears the unit). While the go thread
    // resets the unit, a wait is given up as a reset's move is.
    // `move`: a robot move's tick, which a run that a Stop alone ends (Finishing) waits on as
    // long as a reset's move.
    bool GiveUpWait(int unit, std::uint32_t waitedMs, bool move = false);
    // The unit's go thread runs after a Stop without Cancel: it finishes the discs already
    // started (takes them out, prints and delivers them) and takes no new blank; its questions
    // are asked as a running job's.
    bool Finishing(int unit) const;
    // The same for a move of a reset: only once it has itself stood kResetMoveGiveUpMs; the
    // waits of the run given up before do not hasten it.
    bool GiveUpResetMove(int unit, std::uint32_t movedMs) const;
    // A new prompt in the slot, replacing the old: its window when the main window is shown,
    // else a balloon (and a prompt object without a window when keepWhenHidden).
    void ShowNewPrompt(int unit, PromptSlot slot, PromptSpec spec, BalloonIcon icon, bool keepWhenHidden);
    void OpenWindow(int unit, PromptSlot slot);
    bool PromptExists(int unit, PromptSlot slot) const;
    void ClosePromptLocked(int unit, PromptSlot slot);
    void Pump(int unit, PromptSlot slot);
    std::uint32_t ReadPresses(int unit, PromptSlot slot);
    // Whether Cancel was pressed on the slot's prompt (which stays open).
    bool CancelPressed(int unit, PromptSlot slot) const;
    void Balloon(std::string text, BalloonIcon icon);
    std::uint32_t ConditionEvent(int unit, std::uint32_t kind, std::uint32_t code, std::uint32_t value);
    void QueueProgress(int unit, std::uint32_t kind, std::uint32_t code, std::uint32_t value);
    std::uint32_t HandOverLabel(int unit, std::uint32_t code, const JobRecord* job);

    // Shared by the robot wait (per unit) and the drive wait (per device).
    std::uint32_t WaitStep(WaitOwner owner, int index, Wait& wait, std::uint32_t code, std::uint32_t value);
    // Gives a wait up as its window's Cancel would: the window goes, and the answer is 0 until
    // the wait has ended.
    std::uint32_t EndWait(WaitOwner owner, int index, Wait& wait);

    // DoDiscProgress helpers.
    // "Go on": 0 while the device's cancel flag (0-5) is set, else 1.
    void DriveText(int device, int burner, std::string text);
    void DrivePos(int device, int burner, int percent);
    std::uint32_t BuildDataImage(int device, int burner, std::uint32_t code, const JobRecord* job);
    // The first of `files` that changed since GO, logged, as its refusal; empty when none did.
    std::string TrackChangedSinceGo(int device, const JobRecord& job, const std::vector<std::string>& files);
    // The first file of the job's records made at GO (its tracks, image or folder, then its data
    // tree) that is no longer as it was; empty when none.
    static std::string SourceChangedSinceGo(const JobRecord& job);
    // The answer to a run's question before it takes a blank (DiscEventKind::SourcesBeforeBlank):
    // No, with the file logged and kept for the row, when a source changed since GO.
    std::uint32_t SourcesBeforeBlank(int device, const JobRecord* job);
    // Logs a refusal of the job's sources and keeps the first for the job's row.
    void NoteSourceRefusal(int device, const JobRecord& job, const std::string& refusal);
    std::uint32_t ImageTrackList(int device, int burner, const JobRecord* job);
    std::uint32_t AlbumTrackList(int device, int burner, const JobRecord* job);
    std::uint32_t ExternalCommand(int device, int burner, const JobRecord* job);
    std::uint32_t RunCommand(int device, const AutoInsertCommand& command);

    std::optional<ui::PromptAnswer> Ask(std::string text, ui::PromptButtons buttons);
    void Trace(const char* name, std::int32_t device, std::int32_t burner, std::uint32_t kind,
               std::uint32_t code, std::uint32_t value) const;

    CRondelineDLL& dll_;
    CallbackUi& ui_;
    RunFlags& flags_;
    RunSettings& settings_;
    Clock& clock_;
    CallbackOptions options_;
    TraceWriter* trace_;
    ProgressCoalescer progress_;
    std::array<Unit, kMaxUnits> units_;
    std::array<std::mutex, kCancelSlots> driveWaitMutex_;
    std::array<Wait, kCancelSlots> driveWaits_;
    std::array<std::array<Burner, 4>, kCancelSlots> burners_;
    std::atomic<std::int32_t> discWorkerBusy_{0};
    std::atomic<bool> abandoned_{false};
    // When the search's wait for a silent unit asks next (milliseconds of that wait).
    std::atomic<std::uint32_t> startupAskAtMs_{kStartupSilenceAskMs};
    std::shared_ptr<CommandRunners> runners_;
};

}  // namespace brisquel::jobmanager
