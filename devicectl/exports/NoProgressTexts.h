#pragma once

// The words of a wait without progress: the line the device library writes to the unit's
// event log, and the question the job manager puts to the user. Both sides, and the tests
// that read them back, take them from here, so that a reader of one finds the other.

#include <cstdint>
#include <string>
#include <string_view>

#include "devicectl/exports/CallbackProtocol.h"

namespace rondelinectrl::NoProgressTexts {

// The end of the event log's line, after what it waited for.
inline constexpr std::string_view kLogTail =
    " with no robot move and no burn or print progress: the user is asked.";
// The question's words after what the job waits for.
inline constexpr std::string_view kQuestionTail = ", with no robot move and no burn or print progress.";

// What the event log's line names (value of the question, NoProgressWait): "the robot",
// "the printer", "burner 2", "burner 2's tray".
inline std::string LogWaitedFor(std::uint32_t what) {
    const std::string burner = "burner " + std::to_string(NoProgressWait::BurnerOf(what) + 1);
    switch (NoProgressWait::What(what)) {
        case NoProgressWait::Burner:
            return burner;
        case NoProgressWait::BurnerTray:
            return burner + "'s tray";
        case NoProgressWait::Printer:
            return "the printer";
        default:
            return "the robot";
    }
}

// What the question names: "the robot to finish its move", "burner 2 to finish its step", ...
inline std::string QuestionWaitedFor(std::uint32_t what) {
    const std::string burner = "burner " + std::to_string(NoProgressWait::BurnerOf(what) + 1);
    switch (NoProgressWait::What(what)) {
        case NoProgressWait::Burner:
            return burner + " to finish its step";
        case NoProgressWait::BurnerTray:
            return burner + "'s tray to open or close";
        case NoProgressWait::Printer:
            return "the printer to print the label";
        default:
            return "the robot to finish its move";
    }
}

// The event log's line of a wait found stuck after `seconds`.
inline std::string LogLine(std::uint64_t seconds, std::uint32_t what) {
    return "The run has waited " + std::to_string(seconds) + " seconds for " + LogWaitedFor(what) +
           std::string(kLogTail);
}

// The question put to the user; minutes from two on, a shorter wait (a limit set short) in
// seconds.
inline std::string Question(std::uint32_t seconds, std::uint32_t what) {
    const std::string howLong =
        seconds >= 120 ? std::to_string(seconds / 60) + " minutes" : std::to_string(seconds) + " seconds";
    return "The job has waited " + howLong + " for " + QuestionWaitedFor(what) + std::string(kQuestionTail) +
           "\r\n\r\nCheck the unit. Press Continue to wait on, or Cancel to stop the job.";
}

// The part of the line and of the question that names the wait, whatever its length:
// "for the robot with no robot move..." and "for the robot to finish its move, with...".
inline std::string LogMark(std::uint32_t what) {
    return "for " + LogWaitedFor(what) + std::string(kLogTail);
}
inline std::string QuestionMark(std::uint32_t what) {
    return "for " + QuestionWaitedFor(what) + std::string(kQuestionTail);
}

}  // namespace rondelinectrl::NoProgressTexts
