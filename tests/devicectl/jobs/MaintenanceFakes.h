#pragma once

// The scripted parts of the idle step and the maintenance jobs beyond the job engine's
// robot and burner: the robot link's short commands and the printer's cartridge window.

#include <cstdint>
#include <memory>

#include "devicectl/jobs/CartridgeWindow.h"
#include "devicectl/jobs/MaintenanceRobot.h"
#include "tests/devicectl/jobs/JobFakes.h"

namespace jobtest {

// Commands go to the timeline as "ClearInk", "StartCal", "StartCalMedia", "ROBO_RESET".
class FakeMaintenanceRobot final : public MaintenanceRobot {
public:
    explicit FakeMaintenanceRobot(Timeline& timeline) : timeline_(timeline) {}

    bool changeInk = false;
    std::int32_t calibrateAnswer = 1;
    std::int32_t calibrateMediaAnswer = 1;
    ResetReply resetReply = ResetReply::Acknowledged;
    RobotCallbackRecord installed;
    std::uintptr_t installedContext = 0;

    bool IsChangeInk() const override { return changeInk; }
    void ClearChangeInk() override { changeInk = false; }
    std::int32_t ClearInk() override {
        timeline_.Add("ClearInk");
        return 1;
    }
    std::int32_t StartCalibrate() override {
        timeline_.Add("StartCal");
        return calibrateAnswer;
    }
    std::int32_t StartCalibrateMedia() override {
        timeline_.Add("StartCalMedia");
        return calibrateMediaAnswer;
    }
    void SetCallback(const RobotCallbackRecord& record, std::uintptr_t context) override {
        installed = record;
        installedContext = context;
    }
    ResetReply SendReset() override {
        timeline_.Add("ROBO_RESET");
        return resetReply;
    }

private:
    Timeline& timeline_;
};

// A window the user closes after it was looked at `checks` times.
class FakeWindow final : public CartridgeWindow {
public:
    FakeWindow(int checks, bool& closed) : checks_(checks), closed_(closed) {}
    bool IsOpen() const override { return !closed_ && checks_-- > 0; }
    void Close() override { closed_ = true; }

private:
    mutable int checks_;
    bool& closed_;
};

}  // namespace jobtest
