#include "devicectl/jobs/PrinterTrayCheck.h"

#include "devicectl/exports/CallbackProtocol.h"

namespace rondelinectrl {

namespace {

constexpr std::uint32_t kStatusDiscOnPrinterTray = 0x08;
constexpr std::uint32_t kStatusPrintHeld = 0x40;
constexpr int kUnattendedTrayAttempts = 10;

bool IsLinkLost(std::uint32_t status) {
    return (status & 0x80000000u) != 0;
}

}  // namespace

bool WaitForHeldLabel(JobEngine& e, std::uint32_t moveResult, std::uintptr_t context,
                      std::uint32_t& jobResult) {
    if (moveResult & kStatusPrintHeld) return true;
    for (;;) {
        if (e.SendRobot(RobotEventKind::WaitLabelHeld) == CallbackAnswer::No) {
            jobResult = e.Fail();
            return false;
        }
        const std::uint32_t status = e.Robot().GetStatus(e.ProgressRecord(), context);
        if (IsLinkLost(status)) {
            jobResult = e.Fail();
            return false;
        }
        e.Clock().SleepFor(JobEngine::kTick);
        if (status & kStatusPrintHeld) return true;
    }
}

bool CheckPrinterTray(JobEngine& e, std::uint32_t& jobResult) {
    JobRobot& robot = e.Robot();
    std::uint32_t status = robot.TrayFinish();
    if (IsLinkLost(status)) {
        jobResult = e.Fail();
        return false;
    }
    const bool attended = !e.CallerRobot().IsEmpty();
    int attempts = 0;
    while ((status & kStatusDiscOnPrinterTray) == 0) {
        if (!attended && ++attempts > kUnattendedTrayAttempts) {
            jobResult = e.Fail();
            return false;
        }
        robot.EjectStart();
        if (attended) {
            if (e.SendRobot(RobotEventKind::PrinterTrayEmpty) == CallbackAnswer::No) {
                jobResult = e.Fail();
                return false;
            }
            switch (e.AttentionDialogue(RobotEventKind::PrinterTrayEmpty)) {
                case JobEngine::Dialogue::Continue:
                    break;
                case JobEngine::Dialogue::Abort:
                    jobResult = JobResult::Failed;
                    return false;
                case JobEngine::Dialogue::LinkLost:
                    jobResult = JobResult::LinkLost;
                    return false;
            }
        }
        robot.LoadStart();
        status = robot.TrayFinish();
        if (IsLinkLost(status)) {
            jobResult = e.Fail();
            return false;
        }
    }
    return true;
}

}  // namespace rondelinectrl
