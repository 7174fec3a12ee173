#include "devicectl/jobs/PrintsFromElsewhere.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "devicectl/exports/CallbackProtocol.h"
#include "devicectl/printer/JobStatusWord.h"
#include "devicectl/robot/RobotStatus.h"

namespace rondelinectrl {

namespace {

// `when`: where the print was found, e.g. "was on its way to the printer when the job started".
std::string Line(const brisquel::spooler::JobInfo& job, const std::string& when, const std::string& outcome) {
    const std::string named = "Print job " + std::to_string(job.id) + " (\"" + job.title + "\")";
    const std::string tail = ", so that no disc of the job carries it.";
    if (IsLabelTitle(job.title))
        return named + ", a label left by an earlier job, " + when + ": " + outcome + tail;
    return named + " " + when + ", sent from elsewhere: " + outcome + tail;
}

std::string Line(const brisquel::spooler::JobInfo& job, const std::string& outcome) {
    return Line(job, "was on its way to the printer when the job started", outcome);
}

// Reads the printer with kind 83 ticks until `until` and drops the print it holds, if any.
enum class Watch { Dropped, Nothing, JobEnds };
Watch DropWhatThePrinterHolds(JobEngine& e, std::uintptr_t context, std::uint64_t until,
                              std::uint32_t& jobResult) {
    for (;;) {
        const std::uint32_t status = e.Robot().GetStatus(e.ProgressRecord(), context);
        if (Negative(status)) {
            jobResult = e.Fail();
            return Watch::JobEnds;
        }
        if (status & kStatusPrintHeld)
            return e.Act(ActionByte::DiscardPrint, ActionFlags::None, jobResult) ? Watch::Dropped
                                                                                 : Watch::JobEnds;
        if (e.Clock().NowMs() >= until) return Watch::Nothing;
        if (e.SendRobot(RobotEventKind::WaitLabelHeld) == CallbackAnswer::No) {
            jobResult = e.Fail();
            return Watch::JobEnds;
        }
        e.Clock().SleepFor(JobEngine::kTick);
    }
}

}  // namespace

bool IsLabelTitle(std::string_view title) {
    // The document names of the library's own printer-file jobs and of the designer's prints.
    return title.starts_with("Trundlebay Label ") || title.starts_with("Glimmerpad Label ");
}

std::string PrintAheadOfLabelLine(const LabelOutcomes::Hooks& labels, int labelJob, std::int32_t disc) {
    namespace sp = brisquel::spooler;
    const std::string label = "the label of disc " + std::to_string(disc);
    if (labels.openJobs)
        for (const sp::JobInfo& job : labels.openJobs())
            if (job.id != labelJob && !job.deleting && job.state == sp::JobState::Processing)
                return Line(job, "reached the printer ahead of " + label, "the printer dropped it");
    return "A print that was not " + label +
           " reached the printer ahead of it: the printer dropped it, so that " +
           "no disc of the job carries it.";
}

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
        // The spooler is asked before the printer is read: a job it reports ended is judged by a
        // reading of the printer taken after that report.
        const bool ended =
            labels.jobStatus && brisquel::devicectl::LabelJobEnded(labels.jobStatus(passing->id));
        const bool late = !ended && e.Clock().NowMs() >= deadline;
        if (ended || late) {
            if (late) cancel(*passing);
            // Whatever the spooler says, the printer may report the job a moment later (its
            // end reached the spooler first, or part of it was sent before the cancel): it is
            // watched a while longer and dropped if it comes.
            const std::uint64_t until =
                e.Clock().NowMs() + static_cast<std::uint64_t>(kPrintFromElsewhereSettle.count());
            switch (DropWhatThePrinterHolds(e, context, until, jobResult)) {
                case Watch::Dropped:
                    say(Line(*passing, "the printer dropped it"));
                    return true;
                case Watch::Nothing:
                    return true;
                case Watch::JobEnds:
                    return false;
            }
        }
        switch (DropWhatThePrinterHolds(e, context, 0, jobResult)) {
            case Watch::Dropped:
                say(Line(*passing, "the printer dropped it"));
                return true;
            case Watch::Nothing:
                break;
            case Watch::JobEnds:
                return false;
        }
        if (e.SendRobot(RobotEventKind::WaitLabelHeld) == CallbackAnswer::No) {
            jobResult = e.Fail();
            return false;
        }
        e.Clock().SleepFor(JobEngine::kTick);
    }
}

}  // namespace rondelinectrl
