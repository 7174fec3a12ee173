// The watch of a job's waits: a wait in which the unit has made no progress for longer than
// any step takes is stuck, and the user learns it, with what the job waits for, instead of a
// unit that sits silent. A robot that answers "busy" for ever, a silent link and a hung drive
// only tick; ticks are no progress.

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "devicectl/exports/CallbackProtocol.h"
#include "devicectl/exports/ExportBoundary.h"
#include "devicectl/exports/NoProgressTexts.h"
#include "devicectl/jobs/JobEngine.h"
#include "platform/devices/OpenDeviceTree.h"

namespace rondelinectrl {

namespace {

bool IsPrintAction(std::uint32_t action) {
    return action == static_cast<std::uint32_t>(ActionByte::Print) ||
           action == static_cast<std::uint32_t>(ActionByte::PrintToOutputPrintOnly) ||
           action == static_cast<std::uint32_t>(ActionByte::PrintToOutput) ||
           action == static_cast<std::uint32_t>(ActionByte::ExternalPrintFeed);
}

bool IsDiscProgressReport(std::uint32_t kind) {
    switch (kind) {
        case DiscEventKind::ReadProgress:
        case DiscEventKind::WriteProgress:
        case DiscEventKind::VerifyProgress:
        case DiscEventKind::PadProgress:
        case DiscEventKind::TrackProgress:
        case DiscEventKind::SectionProgress:
            return true;
        default:
            return false;
    }
}

// A test's variable, read only while the units are a test's described ones.
const char* TestVariable(const char* name) {
    const char* units = std::getenv(brisquel::devices::kDeviceTreeVariable);
    return units == nullptr || *units == '\0' ? nullptr : std::getenv(name);
}

}  // namespace

std::chrono::seconds JobEngine::NoProgressLimitFromEnvironment() {
    const char* text = TestVariable(kNoProgressLimitVariable);
    if (text == nullptr) return kNoProgressLimit;
    long seconds = 0;
    const char* end = text + std::strlen(text);
    const auto [last, error] = std::from_chars(text, end, seconds);
    if (error != std::errc() || last != end || seconds < 1 || seconds > kNoProgressLimit.count())
        return kNoProgressLimit;
    return std::chrono::seconds(seconds);
}

bool JobEngine::WithholdQuestionFromEnvironment() {
    const char* text = TestVariable(kWithholdQuestionVariable);
    return text != nullptr && std::string_view(text) == "1";
}

bool JobEngine::RobotReportIsProgress(std::uint32_t kind) const {
    switch (kind) {
        // The wait's own ticks, a move's ticks while the robot answers "busy", a silent
        // link's time-out ticks and the start of a worker show no work done.
        case RobotEventKind::Tick:
        case RobotEventKind::LinkTimeout:
        case RobotEventKind::WorkerStarting:
            return false;
        default:
            // The end of an action, or a question put to the user (who then holds the wait).
            return true;
    }
}

bool JobEngine::DiscReportIsProgress(std::int32_t burner, std::uint32_t kind, std::uint32_t code) {
    if (kind == DiscEventKind::SlowStep || kind == DiscEventKind::WorkerStarting) return false;
    if (!IsDiscProgressReport(kind) || !IsBurnerIndex(burner)) return true;
    // A progress report counts when its bytes grew: the same percent again is no progress.
    const std::uint64_t report = std::uint64_t{kind} << 32 | code;
    return lastDiscProgress_[static_cast<std::size_t>(burner)].exchange(report) != report;
}

std::uint32_t JobEngine::RobotWaitWhat() const {
    return IsPrintAction(lastAction_.load()) ? NoProgressWait::Printer : NoProgressWait::RobotMove;
}

std::uint32_t JobEngine::BurnerWaitWhat(std::int32_t burner) const {
    if (!IsBurnerIndex(burner)) return NoProgressWait::Burner;
    // 0: nothing started yet; else the work plus one.
    const std::uint32_t started = lastWork_[static_cast<std::size_t>(burner)].load();
    const auto work = static_cast<BurnerWork>(started - 1);
    const bool tray = started != 0 && (work == BurnerWork::Eject || work == BurnerWork::Load);
    return NoProgressWait::OfBurner(tray ? NoProgressWait::BurnerTray : NoProgressWait::Burner, burner);
}

void JobEngine::GiveUpWorker(std::uint32_t what) {
    // The mark is for the worker under way: one that has ended already (or never began, as
    // a drive that never came ready) would leave it to answer the next worker's ticks. A
    // worker clears its busy flag before its mark as it ends, so that one ending meanwhile
    // leaves none either.
    const auto mark = [](std::atomic<bool>& givenUp, const std::atomic<bool>& busy) {
        givenUp.store(true);
        if (!busy.load()) givenUp.store(false);
    };
    const std::uint32_t kind = NoProgressWait::What(what);
    if (kind == NoProgressWait::Burner || kind == NoProgressWait::BurnerTray) {
        const auto burner = static_cast<std::int32_t>(NoProgressWait::BurnerOf(what));
        if (IsBurnerIndex(burner))
            mark(burnerGivenUp_[static_cast<std::size_t>(burner)], frames_.BurnerBusy(burner));
        return;
    }
    mark(robotGivenUp_, frames_.RobotBusy());
}

bool JobEngine::StillWaiting(std::uint64_t waitBegan, std::uint32_t what,
                             const std::function<bool()>& ended) {
    const std::uint64_t now = clock_.NowMs();
    const std::uint64_t quietSince = std::max(waitBegan, lastReportMs_.load());
    const auto limitMs = static_cast<std::uint64_t>(noProgressLimit_.count()) * 1000;
    if (now < quietSince || now - quietSince < limitMs) return true;
    const std::uint64_t seconds = (now - quietSince) / 1000;
    Log(NoProgressTexts::LogLine(seconds, what));
    // The next question comes after another whole period without progress.
    NoteProgress();
    if (!HasCallerRobot() || withholdQuestion_) return true;
    const auto code = static_cast<std::uint32_t>(seconds);
    const std::uint64_t asked = lastReportMs_.load();
    if (SendRobot(RobotEventKind::NoProgress, code, what) == CallbackAnswer::No) {
        GiveUpWorker(what);
        return false;
    }
    for (;;) {
        clock_.SleepFor(kTick);
        // The wait ended, or the unit made progress (or asks a question of its own): the
        // question has no object any more.
        if (ended() || lastReportMs_.load() != asked) {
            SendRobot(RobotEventKind::NoProgressOver, code, what);
            NoteProgress();
            return true;
        }
        const std::uint32_t answer = SendRobot(RobotEventKind::NoProgressAnswer, code, what);
        if (answer == CallbackAnswer::Continue) {
            Log("The user chose to wait on for " + NoProgressTexts::LogWaitedFor(what) + ".");
            NoteProgress();
            return true;
        }
        if (answer == CallbackAnswer::Abort) {
            Log("The user cancelled the run that waited for " + NoProgressTexts::LogWaitedFor(what) + ".");
            GiveUpWorker(what);
            return false;
        }
    }
}

}  // namespace rondelinectrl
