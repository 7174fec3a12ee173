#include "devicectl/jobs/PrintsFromElsewhere.h"

#include <optional>
#include <string>
#include <vector>

#include "devicectl/exports/CallbackProtocol.h"
#include "devicectl/printer/JobStatusWord.h"

namespace rondelinectrl {

namespace {

constexpr std::uint32_t kStatusPrintHeld = 0x40;

bool Negative(std::uint32_t value) {
    return (value & 0x80000000u) != 0;
}

std::string Line(const brisquel::spooler::JobInfo& job, const std::string& outcome) {
    return "Print job " + std::to_string(job.id) + " (\"" + job.title +
           "\") was on its way to the printer when the job started, sent from elsewhere: " + outcome +
           ", so that no disc of the job carries it.";
}

}  // namespace

bool CancelPrintsFromElsewhere(JobEngine& e, std::uintptr_t context, const LabelOutcomes::Hooks& labels,
                               const LabelOutcomes::Log& log, std::uint32_t& jobResult) {
    namespace sp = brisquel::spooler;
    if (!labels.openJobs) return true;
    const auto say = [&](const std::string& line) {
        if (log) log(line);
    };
    const auto cancel = [&](const sp::JobInfo& job) {
        const bool cancelled = labels.cancelJob && labels.cancelJob(job.id);
        say(Line(job, cancelled ? "it was cancelled" : "the spooler did not cancel it"));
    };
    // The ones behind go first, so that none of them follows the one on its way.
    std::optional<sp::JobInfo> passing;
    for (const sp::JobInfo& job : labels.openJobs()) {
        if (job.deleting) continue;
        if (job.state == sp::JobState::Processing && !passing)
            passing = job;
        else if (job.state == sp::JobState::Pending || job.state == sp::JobState::Processing)
            cancel(job);
    }
    if (!passing) return true;

    const std::uint64_t deadline =
        e.Clock().NowMs() + static_cast<std::uint64_t>(kPrintFromElsewhereWait.count()) * 1000;
    for (;;) {
        const std::uint32_t status = e.Robot().GetStatus(e.ProgressRecord(), context);
        if (Negative(status)) {
            jobResult = e.Fail();
            return false;
        }
        if (status & kStatusPrintHeld) {
            if (!e.Act(ActionByte::DiscardPrint, ActionFlags::None, jobResult)) return false;
            say(Line(*passing, "the printer dropped it"));
            return true;
        }
        if (labels.jobStatus && brisquel::devicectl::LabelJobEnded(labels.jobStatus(passing->id)))
            return true;
        if (e.Clock().NowMs() >= deadline) {
            cancel(*passing);
            return true;
        }
        if (e.SendRobot(RobotEventKind::WaitLabelHeld) == CallbackAnswer::No) {
            jobResult = e.Fail();
            return false;
        }
        e.Clock().SleepFor(JobEngine::kTick);
    }
}

}  // namespace rondelinectrl
