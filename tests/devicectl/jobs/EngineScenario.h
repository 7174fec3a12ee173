#pragma once

// A job engine on the scripted robot and burner 0 of JobFakes.h, and the helpers that turn
// an expected timeline written as text into entries.

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/ManualClock.h"
#include "devicectl/exports/UnitWorkerFrames.h"
#include "devicectl/jobs/JobEngine.h"
#include "tests/devicectl/jobs/JobFakes.h"

namespace jobtest {

// "a b | c" -> {"a", "b", "c"}: the bars only group a timeline for the reader.
inline std::vector<std::string> Words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> out;
    for (std::string token; in >> token;) {
        if (token != "|") out.push_back(token);
    }
    return out;
}

// Answers by kind; every other event gets 1.
inline Caller::Answer AnswerByKind(std::map<std::uint32_t, std::uint32_t> answers) {
    return [answers](std::uint32_t kind, std::uint32_t, int) {
        const auto found = answers.find(kind);
        return found != answers.end() ? found->second : 1u;
    };
}

struct EngineScenario {
    brisquel::ManualClock clock;
    Timeline timeline;
    UnitWorkerFrames frames{2};
    FakeRobot robot{timeline};
    FakeBurner burner{timeline};
    Caller caller{timeline};
    int printsSent = 0;
    std::vector<std::string> engineLog;  // the engine's own event-log lines
    JobEngine engine{[this] {
        JobEngine::Parts parts;
        parts.frames = &frames;
        parts.robot = &robot;
        parts.burners = {&burner, nullptr, nullptr, nullptr};
        parts.clock = &clock;
        parts.addPrintsSent = [this](int delta) { printsSent += delta; };
        parts.log = [this](std::string_view text) { engineLog.emplace_back(text); };
        return parts;
    }()};
    bool withRobotRecord = true;
    bool withDiscRecord = true;
    static constexpr std::uintptr_t kContext = 0xC0FFEE;

    RobotCallbackRecord RobotRecord() { return withRobotRecord ? caller.Robot() : RobotCallbackRecord{}; }
    DiscCallbackRecord DiscRecord() { return withDiscRecord ? caller.Disc() : DiscCallbackRecord{}; }

    // After a run: every event was addressed to the unit and no worker is left busy.
    void CheckQuiet() {
        EXPECT_EQ(caller.misaddressed, 0);
        EXPECT_FALSE(frames.RobotBusy().load());
        EXPECT_FALSE(frames.BurnerBusy(0).load());
    }
    std::vector<std::string> Events() { return timeline.Entries(); }
};

}  // namespace jobtest
