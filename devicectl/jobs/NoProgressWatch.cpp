// The watch of a job's waits: a wait in which no worker has reported anything for longer than
// any step takes is stuck, and the user learns it, with what the job waits for, instead of a
// unit that sits silent.

#include <algorithm>
#include <string>

#include "devicectl/exports/CallbackProtocol.h"
#include "devicectl/jobs/JobEngine.h"

namespace rondelinectrl {

namespace {

std::string NoProgressLine(std::uint64_t seconds, std::uint32_t what) {
    const std::string waited = what == NoProgressWait::Burner ? "the burner" : "the robot";
    return "The run has waited " + std::to_string(seconds) + " seconds for " + waited +
           " with no robot move and no burn or print progress: the user is asked.";
}

}  // namespace

bool JobEngine::StillWaiting(std::uint64_t waitBegan, std::uint32_t what,
                             const std::function<bool()>& ended) {
    const std::uint64_t now = clock_.NowMs();
    const std::uint64_t quietSince = std::max(waitBegan, lastReportMs_.load());
    const auto limitMs = static_cast<std::uint64_t>(kNoProgressLimit.count()) * 1000;
    if (now < quietSince || now - quietSince < limitMs) return true;
    const std::uint64_t seconds = (now - quietSince) / 1000;
    Log(NoProgressLine(seconds, what));
    // The next question comes after another whole period without a report.
    NoteProgress();
    if (!HasCallerRobot()) return true;
    const auto code = static_cast<std::uint32_t>(seconds);
    const std::uint64_t asked = lastReportMs_.load();
    if (SendRobot(RobotEventKind::NoProgress, code, what) == CallbackAnswer::No) return false;
    for (;;) {
        clock_.SleepFor(kTick);
        // The wait ended, or its worker reports again (it moves, or asks a question of its
        // own): the question has no object any more.
        if (ended() || lastReportMs_.load() != asked) {
            SendRobot(RobotEventKind::NoProgressOver, code, what);
            NoteProgress();
            return true;
        }
        const std::uint32_t answer = SendRobot(RobotEventKind::NoProgressAnswer, code, what);
        if (answer == CallbackAnswer::Continue) {
            NoteProgress();
            return true;
        }
        if (answer == CallbackAnswer::Abort) return false;
    }
}

}  // namespace rondelinectrl
