#pragma once

// The idle step and the maintenance jobs on the scripted robot, burner and robot link, with
// the unit's printer side as plain values: one run's timeline compared whole.

#include <sstream>
#include <string>
#include <vector>

#include "common/ManualClock.h"
#include "devicectl/exports/UnitWorkerFrames.h"
#include "devicectl/jobs/MaintenanceJobs.h"
#include "tests/devicectl/jobs/JobFakes.h"
#include "tests/devicectl/jobs/MaintenanceFakes.h"

namespace jobtest {

inline std::vector<std::string> Steps(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> out;
    for (std::string token; in >> token;) {
        if (token != "|") out.push_back(token);
    }
    return out;
}

struct MaintenanceScenario {
    static constexpr std::uintptr_t kContext = 0xC0FFEE;

    brisquel::ManualClock clock;
    Timeline timeline;
    UnitWorkerFrames frames{2};
    FakeRobot robot{timeline};
    FakeBurner burner{timeline};
    FakeMaintenanceRobot link{timeline};
    Caller caller{timeline};
    int printsSent = 0;
    bool hasDrive = true;
    bool labelPending = true;
    int statusReads = 0;
    // The cartridge window: open for so many looks; -1 cannot be opened.
    int windowChecks = 2;
    bool windowClosed = false;
    std::vector<std::string> log;
    JobEngine engine{[this] {
        JobEngine::Parts parts;
        parts.frames = &frames;
        parts.robot = &robot;
        parts.burners = {&burner, nullptr, nullptr, nullptr};
        parts.clock = &clock;
        parts.addPrintsSent = [this](int delta) { printsSent += delta; };
        return parts;
    }()};
    MaintenanceJobs jobs{[this] {
        MaintenanceJobs::Parts parts;
        parts.engine = &engine;
        parts.robot = &link;
        parts.hasDrive = [this] { return hasDrive; };
        parts.printsSent = [this] { return printsSent; };
        parts.labelPending = [this] { return labelPending; };
        parts.openCartridgeWindow = [this]() -> std::unique_ptr<CartridgeWindow> {
            if (windowChecks < 0) return nullptr;
            return std::make_unique<FakeWindow>(windowChecks, windowClosed);
        };
        parts.log = [this](std::string_view text) { log.emplace_back(text); };
        return parts;
    }()};

    // Burner 0's closed tray shows a disc exactly when the arm's next pick from it finds one.
    const bool burnerTrayShowsThePick = [this] {
        burner.holdsDisc = [this] {
            return robot.burnerTrayHasDisc.empty() || robot.burnerTrayHasDisc.front();
        };
        return true;
    }();

    // Status reads in order; the last one repeats.
    void Statuses(std::deque<std::uint32_t> words) {
        robot.status = [this, words]() mutable {
            ++statusReads;
            const std::uint32_t word = words.front();
            if (words.size() > 1) words.pop_front();
            return word;
        };
    }
    // The caller answers kind -> answer; everything else 1.
    void Answers(std::map<std::uint32_t, std::uint32_t> answers) {
        caller.answer = [answers](std::uint32_t kind, std::uint32_t, int) {
            const auto found = answers.find(kind);
            return found == answers.end() ? 1u : found->second;
        };
    }
    RobotCallbackRecord Robot() { return caller.Robot(); }
    DiscCallbackRecord Disc() { return caller.Disc(); }
    std::vector<std::string> Events() { return timeline.Entries(); }
};

}  // namespace jobtest
