#pragma once

// A unit installed as start-up installs it, for calling the library's exports in process:
// the robot link on the simulated controller (manual clock), the burners on a burning kit of
// the test's choice, and a caller that records every event it gets.

#include <algorithm>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/ManualClock.h"
#include "devicectl/exports/CallbackProtocol.h"
#include "devicectl/exports/CallbackRecord.h"
#include "devicectl/jobs/CPrinterData.h"
#include "platform/burnkit/FakeBurnKit.h"
#include "sim/robot/RobotController.h"
#include "sim/robot/SimulatedRobotPort.h"
#include "tests/support/TempRoot.h"

namespace exporttest {

using namespace rondelinectrl;

struct Event {
    bool disc = false;
    std::int32_t device = 0;
    std::int32_t burner = -1;
    std::uint32_t kind = 0, code = 0, value = 0;
    std::uintptr_t context = 0;
};

// Records robot and disc events. Answers 1 unless told otherwise; the end report of a
// burner worker is answered with its result, which the burner keeps as its last result.
class Recorder {
public:
    std::uint32_t OnRobot(std::int32_t device, std::uint32_t kind, std::uint32_t code, std::uint32_t value,
                          std::uintptr_t context) {
        return Handle({false, device, -1, kind, code, value, context});
    }
    std::uint32_t OnDisc(std::int32_t device, std::int32_t burner, std::uint32_t kind, std::uint32_t code,
                         std::uint32_t value, std::uintptr_t context) {
        return Handle({true, device, burner, kind, code, value, context});
    }
    RobotCallbackRecord Robot() { return MakeRobotCallback<&Recorder::OnRobot>(*this); }
    DiscCallbackRecord Disc() { return MakeDiscCallback<&Recorder::OnDisc>(*this); }

    std::vector<Event> Events() const {
        std::lock_guard guard(mutex_);
        return events_;
    }
    std::size_t Count(std::uint32_t kind) const {
        const auto events = Events();
        return static_cast<std::size_t>(
            std::count_if(events.begin(), events.end(), [&](const Event& e) { return e.kind == kind; }));
    }
    void Clear() {
        std::lock_guard guard(mutex_);
        events_.clear();
    }

    std::function<std::uint32_t(const Event&)> answer;

private:
    std::uint32_t Handle(const Event& event) {
        {
            std::lock_guard guard(mutex_);
            events_.push_back(event);
        }
        if (answer) return answer(event);
        if (event.disc && event.kind == DiscEventKind::WorkerFinished) return event.code;
        return 1;
    }

    mutable std::mutex mutex_;
    std::vector<Event> events_;
};

// Waits (in real time, at most 20 s) until done() holds.
inline bool WaitUntil(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

class ExportUnit {
public:
    static constexpr std::int32_t kDevice = 2;
    static constexpr std::int32_t kBurners = 3;
    static constexpr const char* kPrinter = "ExportPrinter";

    // burnKit: the burners' kit (the fake one when null); spooler: the printer's (the CUPS
    // scheduler's when null).
    explicit ExportUnit(brisquel::burnkit::BurnKit* burnKit = nullptr,
                        std::shared_ptr<brisquel::spooler::Spooler> spooler = nullptr) {
        kit.Start();
        robot.SetActionTime(0);
        for (std::size_t b = 0; b < drives.size(); ++b) {
            drives[b].deviceName = "stdio:" + (root / ("burner" + std::to_string(b))).string();
            drives[b].path = drives[b].deviceName;
            drives[b].writeModes = {1, 1, 1, 0};
        }
        UnitSetup setup;
        setup.printerName = kPrinter;
        setup.robotPort = "/dev/ttyUSB-sim";
        setup.burnerCount = kBurners;
        for (std::int32_t b = 0; b < kBurners; ++b) {
            setup.driveListIndex[static_cast<std::size_t>(b)] = b;
            setup.drives[static_cast<std::size_t>(b)] = &drives[static_cast<std::size_t>(b)];
        }
        setup.port = std::make_unique<brisquel::sim::SimulatedRobotPort>(robot, clock);
        setup.clock = &clock;
        setup.burnerClock = &burnerClock;
        setup.kit = burnKit ? burnKit : &kit;
        setup.spooler = std::move(spooler);
        setup.log = [this](int, std::string_view text) {
            std::lock_guard guard(logMutex);
            log.emplace_back(text);
        };
        Unit().Install(kDevice, std::move(setup));
        // Start-up opens the robot link before it reports the unit.
        connected = Unit().ReConnect() != 0;
        robot.ClearReceived();
    }
    // The record outlives the test: it gives back the test's parts before they go.
    ~ExportUnit() {
        UnitSetup plain;
        plain.log = [](int, std::string_view) {};
        Unit().Install(kDevice, std::move(plain));
    }
    ExportUnit(const ExportUnit&) = delete;
    ExportUnit& operator=(const ExportUnit&) = delete;

    static CPrinterData& Unit() { return Units()[kDevice]; }
    // The bytes the controller took, without the status polls.
    std::vector<std::uint8_t> Commands() {
        std::vector<std::uint8_t> commands;
        for (const auto byte : robot.ReceivedCommands()) {
            if (byte != 0xEF) commands.push_back(byte);
        }
        return commands;
    }

    brisquel::test::TempRoot root;
    brisquel::ManualClock clock;
    brisquel::ManualClock burnerClock;
    brisquel::sim::RobotController robot{clock};
    brisquel::burnkit::FakeBurnKit kit;
    std::array<DriveRecord, 4> drives;
    Recorder caller;
    bool connected = false;
    std::mutex logMutex;
    std::vector<std::string> log;
};

}  // namespace exporttest
