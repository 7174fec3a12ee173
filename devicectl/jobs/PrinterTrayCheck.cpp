#include "devicectl/jobs/PrinterTrayCheck.h"

#include "devicectl/exports/CallbackProtocol.h"
#include "devicectl/printer/JobStatusWord.h"

namespace rondelinectrl {

namespace {

constexpr std::uint32_t kStatusDiscOnPrinterTray = 0x08;
constexpr std::uint32_t kStatusPrintHeld = 0x40;
constexpr int kUnattendedTrayAttempts = 10;

bool IsLinkLost(std::uint32_t status) {
    return (status & 0x80000000u) != 0;
}

}  // namespace

HeldLabel WaitForHeldLabel(JobEngine& e, std::uint32_t moveResult, std::uintptr_t context,
                           const LabelOutcomes::Hooks& labels, std::int32_t disc, std::string& reason,
                           std::uint32_t& jobResult) {
    namespace bd = brisquel::devicectl;
    if (moveResult & kStatusPrintHeld) return HeldLabel::Held;
    const int jobId = labels.lastLabelJob ? labels.lastLabelJob() : 0;
    const bool watched = jobId >= 1 && labels.jobStatus;
    const std::string what =
        "Disc " + std::to_string(disc) + " failed: its label (print job " + std::to_string(jobId) + ") ";
    const std::uint64_t deadline =
        e.Clock().NowMs() + static_cast<std::uint64_t>(kHeldLabelWait.count()) * 1000;
    for (;;) {
        if (e.SendRobot(RobotEventKind::WaitLabelHeld) == CallbackAnswer::No) {
            // Stopped: this disc is not printed, and its label must not print later on another
            // disc. The reset after the job discards it if the printer took it meanwhile.
            if (jobId >= 1 && labels.cancelJob) labels.cancelJob(jobId);
            jobResult = e.Fail();
            return HeldLabel::JobEnds;
        }
        const std::uint32_t status = e.Robot().GetStatus(e.ProgressRecord(), context);
        if (IsLinkLost(status)) {
            jobResult = e.Fail();
            return HeldLabel::JobEnds;
        }
        if (status & kStatusPrintHeld) return HeldLabel::Held;
        const std::int32_t job = watched ? labels.jobStatus(jobId) : bd::kJobStatusNoSpooler;
        const bool known = job != bd::kJobStatusNoSpooler && job != bd::kJobStatusUnknownJob;
        if (known && (job & bd::kJobStatusUserIntervention)) {
            reason = what + "was stopped at the spooler before the printer took it.";
            break;
        }
        if (known && (job & (bd::kJobStatusDeleted | bd::kJobStatusDeleting))) {
            reason = what + "was cancelled before the printer took it.";
            break;
        }
        if (known && (job & bd::kJobStatusError)) {
            reason = what + "was aborted before the printer took it.";
            break;
        }
        if (e.Clock().NowMs() >= deadline) {
            reason = jobId >= 1
                         ? what + "was not taken by the printer within " +
                               std::to_string(kHeldLabelWait.count()) + " seconds."
                         : "Disc " + std::to_string(disc) + " failed: no label reached the printer within " +
                               std::to_string(kHeldLabelWait.count()) + " seconds.";
            break;
        }
        e.Clock().SleepFor(JobEngine::kTick);
    }
    // The label must not print later on another disc: its job goes, and a print that the
    // printer took meanwhile is discarded.
    if (jobId >= 1 && labels.cancelJob) labels.cancelJob(jobId);
    const std::uint32_t status = e.Robot().GetStatus(e.ProgressRecord(), context);
    if (IsLinkLost(status)) {
        jobResult = e.Fail();
        return HeldLabel::JobEnds;
    }
    if (status & kStatusPrintHeld) {
        e.StartAction(ActionByte::DiscardPrint, ActionFlags::None);
        if (e.WaitProgress(context) & 0xC0000000u) {
            jobResult = e.Fail();
            return HeldLabel::JobEnds;
        }
    }
    e.AddPrintsSent(-1);
    return HeldLabel::Lost;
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
