#pragma once

// Scripted robot and burner for the job engine, and a caller that records every event and
// answers from a script. All fakes finish their workers synchronously inside the start, so
// a run's timeline is deterministic and can be compared whole.

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "devicectl/burner/RefusalScope.h"
#include "devicectl/exports/CallbackProtocol.h"
#include "devicectl/exports/CallbackRecord.h"
#include "devicectl/jobs/ActionByte.h"
#include "devicectl/jobs/JobDevices.h"
#include "devicectl/jobs/LabelOutcomes.h"
#include "devicectl/printer/JobStatusWord.h"

namespace jobtest {

using namespace rondelinectrl;

// One timeline of a run: caller events, robot actions, burner starts and tray commands.
class Timeline {
public:
    void Add(std::string entry) {
        std::lock_guard guard(mutex_);
        entries_.push_back(std::move(entry));
    }
    std::vector<std::string> Entries() const {
        std::lock_guard guard(mutex_);
        return entries_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> entries_;
};

inline std::string Number(std::uint32_t n) {
    if (n < 0x10000) return std::to_string(n);
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", n);
    return text;
}

// "80:1:3", "81:0x40000", "d89:2": kind, then code and value while not all zero.
inline std::string EventText(const char* prefix, std::uint32_t kind, std::uint32_t code,
                             std::uint32_t value) {
    std::string text(prefix);
    text.append(std::to_string(kind));
    if (code != 0 || value != 0) text.append(1, ':').append(Number(code));
    if (value != 0) text.append(1, ':').append(Number(value));
    return text;
}

inline std::string ActionText(std::uint32_t word) {
    const auto byte = static_cast<ActionByte>(word & 0xFF);
    const std::uint32_t flags = word & 0xFF000000u;
    std::string text(toString(byte));
    text.push_back('/');
    switch (flags) {
        case ActionFlags::Counted:
            text.push_back('3');
            break;
        case ActionFlags::Continuous:
            text.push_back('C');
            break;
        case ActionFlags::ResetPick:
            text.push_back('B');
            break;
        case 0:
            text.push_back('-');
            break;
        default:
            text.append(Number(flags));
            break;
    }
    return text;
}

// The robot: two input baskets of blanks, scripted statuses and results.
class FakeRobot final : public JobRobot {
public:
    explicit FakeRobot(Timeline& timeline) : timeline_(timeline) {}

    int left = 100;
    int right = 0;
    // Result of a move that found its disc (status bits); per action byte if given.
    std::uint32_t moveResult = 0;
    std::map<ActionByte, std::uint32_t> resultOf;
    // Results served one by one to the next actions with that byte, before resultOf.
    std::map<ActionByte, std::deque<std::uint32_t>> nextResultsOf;
    // Results of the recovery pick from the burner tray: true = a disc was there.
    std::deque<bool> burnerTrayHasDisc;
    // Status reads (GetStatus) and tray finishes; the last entry repeats.
    std::deque<std::uint32_t> statuses{0x48};
    // When set, status reads come from here instead.
    std::function<std::uint32_t()> status;
    std::deque<std::uint32_t> trayFinishes{0x08};
    // When set, tray finishes come from here instead.
    std::function<std::uint32_t()> trayFinish;
    std::vector<std::uint32_t> actions;
    // Whether burner 0's tray is open as a move starts; when set, every move whose arm reaches
    // into the tray while it is not is noted in intoClosedTray (a real arm would strike it).
    std::function<bool()> burnerTrayOpen;
    std::vector<std::string> intoClosedTray;
    // Actions that end in doubt (not acknowledged, or continued after a unit error): each
    // entry serves the next action with that byte.
    std::multiset<ActionByte> inDoubt;
    // How the next starts end, one by one: an entry other than Started starts nothing (and
    // leaves the last result as it was); none, each action starts.
    std::deque<WorkerStart> starts;

    // Blanks a user puts into the basket while the question of a pick that found it
    // empty stands ("Unit is empty!"): with any, the caller's answer other than 0x10000 is its
    // Continue, after which the robot picks again, past the action's continue gate (refused there,
    // the action ends as an empty pick, and the blanks stay).
    int refillOnQuestion = 0;
    // Continue gates the robot asked.
    int continueGatesAsked = 0;

    WorkerStart Action(const RobotCallbackRecord& record, std::uintptr_t context, std::uint32_t word,
                       std::function<bool()> continueGate = {}) override {
        if (!starts.empty()) {
            const WorkerStart start = starts.front();
            starts.pop_front();
            if (start != WorkerStart::Started) return start;
        }
        if (record.Call(7, RobotEventKind::WorkerStarting, 0, 0, context) == CallbackAnswer::No) {
            return WorkerStart::Refused;
        }
        actions.push_back(word);
        timeline_.Add(ActionText(word));
        const auto doubt = inDoubt.find(static_cast<ActionByte>(word & 0xFF));
        lastInDoubt_ = doubt != inDoubt.end();
        if (lastInDoubt_) inDoubt.erase(doubt);
        if (burnerTrayOpen && ReachesIntoBurnerTray(static_cast<ActionByte>(word & 0xFF)) &&
            !burnerTrayOpen())
            intoClosedTray.push_back(ActionText(word));
        continueGate_ = std::move(continueGate);
        last_ = Run(record, context, word);
        record.Call(7, RobotEventKind::WorkerFinished, 0, 0, context);
        return WorkerStart::Started;
    }
    std::uint32_t GetStatus(const RobotCallbackRecord&, std::uintptr_t) override {
        return status ? status() : Next(statuses);
    }
    std::int32_t LoadStart() override {
        timeline_.Add("ls");
        return 0;
    }
    std::int32_t EjectStart() override {
        timeline_.Add("es");
        return 0;
    }
    std::uint32_t TrayFinish() override {
        timeline_.Add("tf");
        if (trayFinish) return trayFinish();
        // Right after a move to the eject ramp the printer tray is read for the disc it took:
        // gone, unless a script says otherwise (the script's next reading is kept for later).
        if (!actions.empty() && (actions.back() & 0xFF) == int(ActionByte::PrinterToEject))
            return trayFinishes.front() & ~std::uint32_t{0x08};
        return Next(trayFinishes);
    }
    std::uint32_t LastResult() const override { return last_; }
    bool LastActionInDoubt() const override { return lastInDoubt_; }

private:
    static constexpr std::uint32_t kArmHolds = 0x200;

    static std::uint32_t Next(std::deque<std::uint32_t>& queue) {
        const std::uint32_t value = queue.front();
        if (queue.size() > 1) queue.pop_front();
        return value;
    }

    // A pick from an empty place: the robot reports kind 41; the caller's 0x10000 makes the
    // action end with "input empty".
    std::uint32_t Empty(const RobotCallbackRecord& record, std::uintptr_t context) {
        const std::uint32_t answer = record.Call(7, RobotEventKind::ActionFailed, 0, 0, context);
        return answer == CallbackAnswer::InputEmpty ? RobotResult::InputEmpty : RobotResult::Cancelled;
    }

    std::uint32_t Pick(int& basket, const RobotCallbackRecord& record, std::uintptr_t context,
                       std::uint32_t ok) {
        if (basket == 0 && refillOnQuestion > 0) {
            if (record.Call(7, RobotEventKind::ActionFailed, 0, 0, context) == CallbackAnswer::InputEmpty)
                return RobotResult::InputEmpty;
            basket += std::exchange(refillOnQuestion, 0);
            ++continueGatesAsked;
            // Told to abort instead, the robot leaves the move in doubt (what it did before
            // its error); picked again, the pick is done as any other.
            if (continueGate_ && !continueGate_()) {
                lastInDoubt_ = true;
                return RobotResult::InputEmpty;
            }
        }
        if (basket == 0) return Empty(record, context);
        --basket;
        return ok;
    }

    std::uint32_t Run(const RobotCallbackRecord& record, std::uintptr_t context, std::uint32_t word) {
        const auto byte = static_cast<ActionByte>(word & 0xFF);
        if (auto next = nextResultsOf.find(byte); next != nextResultsOf.end() && !next->second.empty()) {
            const std::uint32_t result = next->second.front();
            next->second.pop_front();
            return result;
        }
        const auto scripted = resultOf.find(byte);
        const std::uint32_t ok = scripted != resultOf.end() ? scripted->second : moveResult;
        // A pick that holds its disc ends with the arm holding it, as the unit's status shows.
        const std::uint32_t held = scripted != resultOf.end() ? ok : ok | kArmHolds;
        switch (byte) {
            case ActionByte::PickLeftAndHold:
                return Pick(left, record, context, held);
            case ActionByte::PickRightAndHold:
                return Pick(right, record, context, held);
            case ActionByte::PickLeftToPrinter:
            case ActionByte::LeftToBurner:
            case ActionByte::LeftToBurnerAfterSwap:
            case ActionByte::SwapLeft:
                return Pick(left, record, context, ok);
            case ActionByte::PickRightToPrinter:
            case ActionByte::RightToBurner:
            case ActionByte::RightToBurnerAfterSwap:
            case ActionByte::SwapRight:
                return Pick(right, record, context, ok);
            case ActionByte::Print:
            case ActionByte::PrintToOutput:
            case ActionByte::PrintToOutputPrintOnly:
                // A print prints the label the printer held: unless scripted, it holds none after.
                return scripted != resultOf.end() ? ok : ok & ~std::uint32_t{0x40};
            case ActionByte::PickFromBurner: {
                const bool disc = burnerTrayHasDisc.empty() ? true : burnerTrayHasDisc.front();
                if (!burnerTrayHasDisc.empty()) burnerTrayHasDisc.pop_front();
                return disc ? held : Empty(record, context);
            }
            default:
                return ok;
        }
    }

    Timeline& timeline_;
    std::uint32_t last_ = 0;
    bool lastInDoubt_ = false;
    std::function<bool()> continueGate_;
};

// Burner 0: tray steps succeed; burns take their results from a script (default 0).
class FakeBurner final : public JobBurner {
public:
    explicit FakeBurner(Timeline& timeline) : timeline_(timeline) {}

    bool createResult = true;
    std::deque<std::uint32_t> burnResults;
    // Results of the next tray steps (ejects and loads), one by one; none, they succeed.
    std::deque<std::uint32_t> trayResults;
    // What each look at the run's sources finds, one after another (empty: nothing changed).
    mutable std::deque<std::string> sourceChanges;
    mutable int sourceLooks = 0;
    std::vector<std::string> setups;  // InitBurn / InitTree / InitDVDVideo calls with values
    std::uint32_t createdWith = 0;

    bool Create(std::uint32_t bufferSize) override {
        createdWith = bufferSize;
        runRefusals_.StartRun();
        return createResult;
    }
    void Destroy() override { createdWith = 0; }
    // Tray status reads as scripted (the last entry repeats); unscripted, the tray follows the
    // burner's work: open after an eject or a burn (which ejects after), closed after a load,
    // and an eject shows open only from its trayOpensAfterReads + 1st read on (a slow tray;
    // -1: never).
    std::deque<std::uint32_t> trayStatuses;
    int trayOpensAfterReads = 0;
    // Whether a closed tray reads as holding a disc (bit 1), read by read; the last entry
    // repeats, and none reads as empty. An open tray shows no disc, as a real drive's does.
    std::deque<bool> discPresent;
    // When set, a closed tray's disc comes from here instead.
    std::function<bool()> holdsDisc;
    // When set, a closed tray's whole status comes from here (255: it cannot be read).
    std::function<std::uint32_t()> closedTray;
    // Whether the tray would read open now, without counting a read.
    bool TrayOpenNow() const {
        if (!trayStatuses.empty()) return (trayStatuses.front() & 1) != 0 && trayStatuses.front() != 255;
        return trayOpen_ && trayOpensAfterReads >= 0 && readsSinceEject_ >= trayOpensAfterReads;
    }
    std::uint32_t TrayStatus() override {
        if (trayStatuses.empty()) {
            if (!trayOpen_) {
                if (closedTray) return closedTray();
                if (holdsDisc) return holdsDisc() ? 2 : 0;
                if (discPresent.empty()) return 0;
                const bool present = discPresent.front();
                if (discPresent.size() > 1) discPresent.pop_front();
                return present ? 2 : 0;
            }
            if (trayOpensAfterReads < 0 || readsSinceEject_ < trayOpensAfterReads) {
                ++readsSinceEject_;
                return 0;
            }
            return 1;
        }
        const std::uint32_t status = trayStatuses.front();
        if (trayStatuses.size() > 1) trayStatuses.pop_front();
        return status;
    }
    void InitBurn(int a, int b, int c, int d, int e, int f, int g, int h) override {
        setups.push_back("InitBurn " + Join({a, b, c, d, e, f, g, h}));
    }
    void InitTree(int a, int b, int c, int d) override { setups.push_back("InitTree " + Join({a, b, c, d})); }
    void InitDVDVideo(const std::string& folder, const std::string& label, const std::string& publisher,
                      const std::string& application) override {
        setups.push_back("InitDVDVideo " + folder + "," + label + "," + publisher + "," + application);
    }
    void InitRip(const std::string& folder, int safeReadingFixed) override {
        setups.push_back("InitRip " + folder + "," + std::to_string(safeReadingFixed));
    }
    // The looks at the track table's files as a run starts, and the timeline entries before
    // the last of them.
    int projectTakes = 0;
    std::size_t projectTakenAfter = 0;
    void TakeProjectSources() override {
        ++projectTakes;
        projectTakenAfter = timeline_.Entries().size();
    }
    WorkerStart Start(const DiscCallbackRecord& record, std::uintptr_t context, BurnerWork work) override {
        if (record.Call(7, 0, DiscEventKind::WorkerStarting, 0, 0, context) == CallbackAnswer::No) {
            return WorkerStart::Refused;
        }
        timeline_.Add(std::string("b:") + toString(work));
        if (work == BurnerWork::Load) {
            trayOpen_ = false;
        } else if (!trayOpen_) {
            trayOpen_ = true;
            readsSinceEject_ = 0;
        }
        std::uint32_t result = 0;
        const bool burns = work != BurnerWork::Eject && work != BurnerWork::Load;
        if (burns && !burnResults.empty()) {
            result = burnResults.front();
            burnResults.pop_front();
        }
        if (!burns && !trayResults.empty()) {
            result = trayResults.front();
            trayResults.pop_front();
        }
        // Scripted burns are on blanks: a refusal is judged as the burner judges one.
        refusal_ = burns ? runRefusals_.Judge(result, false) : 0;
        last_ = record.Call(7, 0, DiscEventKind::WorkerFinished, result, 0, context, result);
        return WorkerStart::Started;
    }
    std::uint32_t LastResult() const override { return last_; }
    std::uint32_t EveryDiscRefusal() const override { return refusal_; }
    std::string SourcesChanged() const override {
        ++sourceLooks;
        if (sourceChanges.empty()) return {};
        std::string change = std::move(sourceChanges.front());
        sourceChanges.pop_front();
        return change;
    }
    std::pair<std::string, std::uint32_t> BytesRefused() const override { return bytesRefused; }
    // The run's source refused for its bytes (path and why); an empty path: none.
    std::pair<std::string, std::uint32_t> bytesRefused;
    void SetLastResult(std::uint32_t result) { last_ = result; }
    void WaitForWorker() override {}
    // A worker that does not end (a drive stuck after an Abort): a bounded wait gives up.
    bool workerStuck = false;
    std::vector<std::chrono::milliseconds> boundedWaits;
    bool WaitForWorkerFor(std::chrono::milliseconds limit) override {
        boundedWaits.push_back(limit);
        return !workerStuck;
    }

private:
    static std::string Join(std::initializer_list<int> values) {
        std::string text;
        for (int v : values) {
            if (!text.empty()) text.push_back(',');
            text.append(std::to_string(v));
        }
        return text;
    }

    Timeline& timeline_;
    std::uint32_t last_ = 0;
    RunRefusals runRefusals_;
    std::uint32_t refusal_ = 0;  // the last worker's, when a burn refused every further blank
    bool trayOpen_ = false;
    int readsSinceEject_ = 0;
};

// The caller: records every event of both records into the timeline and answers through a
// script: a function of (kind, code, how many times this kind came before) -> answer, or 1.
struct Caller {
    using Answer = std::function<std::uint32_t(std::uint32_t kind, std::uint32_t code, int seen)>;

    explicit Caller(Timeline& timeline) : timeline(timeline) {}

    std::uint32_t OnRobot(std::int32_t device, std::uint32_t kind, std::uint32_t code, std::uint32_t value,
                          std::uintptr_t context) {
        return Handle("", device, -1, kind, code, value, context);
    }
    std::uint32_t OnDisc(std::int32_t device, std::int32_t burner, std::uint32_t kind, std::uint32_t code,
                         std::uint32_t value, std::uintptr_t context) {
        return Handle("d", device, burner, kind, code, value, context);
    }
    RobotCallbackRecord Robot() { return MakeRobotCallback<&Caller::OnRobot>(*this); }
    DiscCallbackRecord Disc() { return MakeDiscCallback<&Caller::OnDisc>(*this); }

    std::uint32_t Handle(const char* prefix, std::int32_t device, std::int32_t burner, std::uint32_t kind,
                         std::uint32_t code, std::uint32_t value, std::uintptr_t context) {
        int seen;
        {
            std::lock_guard guard(mutex);
            // Every event names the unit, the job's context and (disc events) burner 0.
            if (device != expectedDevice || context != expectedContext || (*prefix == 'd' && burner != 0)) {
                ++misaddressed;
            }
            std::string key(prefix);
            key.append(std::to_string(kind));
            seen = counts[key]++;
            devices.push_back(device);
        }
        // The question before each blank is in the timeline only of the runs that look at it.
        if (*prefix != 'd' || kind != DiscEventKind::SourcesBeforeBlank || showSourceQuestions)
            timeline.Add(EventText(prefix, kind, code, value));
        if (onEvent) onEvent(kind, code);
        return answer ? answer(kind, code, seen) : 1;
    }

    Timeline& timeline;
    Answer answer;
    bool showSourceQuestions = false;
    std::function<void(std::uint32_t kind, std::uint32_t code)> onEvent;
    std::int32_t expectedDevice = 2;
    std::uintptr_t expectedContext = 0xC0FFEE;
    std::mutex mutex;
    std::map<std::string, int> counts;
    int misaddressed = 0;
    std::vector<std::int32_t> devices;  // of every event, in order
};

// The spooler's label jobs of a run: the n-th label handed off (robot kind 81) is job n, and
// a job that `states` does not name has printed. Hooks() installs the count in the caller;
// both must outlive the run.
struct FakeLabelJobs {
    std::map<int, std::int32_t> states;
    int handedOff = 0;

    LabelOutcomes::Hooks Hooks(Caller& caller) {
        caller.onEvent = [this](std::uint32_t kind, std::uint32_t) {
            if (kind == RobotEventKind::HandOverLabel) ++handedOff;
        };
        LabelOutcomes::Hooks hooks;
        hooks.lastLabelJob = [this] { return handedOff; };
        hooks.jobStatus = [this](int jobId) {
            const auto found = states.find(jobId);
            return found == states.end() ? brisquel::devicectl::kJobStatusPrinted : found->second;
        };
        return hooks;
    }

    // The label jobs the run cancelled at the spooler and withdrew from the daemon, once the
    // Record functions have put their hooks in.
    std::vector<int> cancelled{}, withdrawn{};
    // Each cancel is recorded and answered `accepted`.
    void RecordCancels(LabelOutcomes::Hooks& hooks, bool accepted = true) {
        hooks.cancelJob = [this, accepted](int id) {
            cancelled.push_back(id);
            return accepted;
        };
    }
    // Each withdrawal is recorded and answered `answer` (whether the daemon still held it).
    void RecordWithdrawals(LabelOutcomes::Hooks& hooks, std::optional<bool> answer) {
        hooks.withdraw = [this, answer](int id) {
            withdrawn.push_back(id);
            return answer;
        };
    }
};

// The last `count` entries of a timeline (all of them when it has fewer).
inline std::vector<std::string> LastEntries(const std::vector<std::string>& events, std::size_t count) {
    const std::size_t from = events.size() > count ? events.size() - count : 0;
    return {events.begin() + static_cast<std::ptrdiff_t>(from), events.end()};
}

}  // namespace jobtest
