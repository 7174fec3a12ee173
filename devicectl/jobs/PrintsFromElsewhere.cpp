#include "devicectl/jobs/PrintsFromElsewhere.h"

#include <chrono>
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
// A print is named from what the library knows of it: a label it handed off itself (by its
// spooler job), or a print it did not send; its title proves nothing (anyone may print a
// document called a label).
std::string Line(const LabelOutcomes::Hooks& labels, const brisquel::spooler::JobInfo& job,
                 const std::string& when, const std::string& outcome) {
    const std::string named = "Print job " + std::to_string(job.id) + " (\"" + job.title + "\")";
    const std::string tail = ", so that no disc of the job carries it.";
    switch (labels.labelOwner ? labels.labelOwner(job.id) : LabelOwner::None) {
        case LabelOwner::ThisRun:
            return named + ", a label of this job, " + when + ": " + outcome + tail;
        case LabelOwner::EarlierRun:
            return named + ", a label left by an earlier job, " + when + ": " + outcome + tail;
        case LabelOwner::None:
            break;
    }
    return named + ", not a label of this job, " + when + ": " + outcome + tail;
}

std::string Line(const LabelOutcomes::Hooks& labels, const brisquel::spooler::JobInfo& job,
                 const std::string& outcome) {
    return Line(labels, job, "was on its way to the printer when the job started", outcome);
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

std::string PrintAheadOfLabelLine(const LabelOutcomes::Hooks& labels, int labelJob, std::int32_t disc) {
    namespace sp = brisquel::spooler;
    const std::string label = "the label of disc " + std::to_string(disc);
    if (labels.openJobs)
        for (const sp::JobInfo& job : labels.openJobs())
            if (job.id != labelJob && !job.deleting && job.state == sp::JobState::Processing)
                return Line(labels, job, "reached the printer ahead of " + label, "the printer dropped it");
    return "A print that was not " + label +
           " reached the printer ahead of it: the printer dropped it, so that " +
           "no disc of the job carries it.";
}

bool CancelPrintsFromElsewhere(JobEngine& e, std::uintptr_t context, const LabelOutcomes::Hooks& labels,
                               const LabelOutcomes::Log& log, std::uint32_t& jobResult) {
    namespace sp = brisquel::spooler;
    namespace bd = brisquel::devicectl;
    if (!labels.openJobs) return true;
    const auto say = [&](const std::string& line) {
        if (log) log(line);
    };
    const auto cancel = [&](const sp::JobInfo& job) {
        const bool cancelled = labels.cancelJob && labels.cancelJob(job.id);
        say(Line(labels, job, cancelled ? "it was cancelled" : "the spooler did not cancel it"));
    };
    // While the run holds its printer, a print that reached the spooler during the run is
    // sent back to it by the printer's daemon and prints after the run: it stays. The spooler
    // numbers its jobs in the order they come, so a job above the highest id it had as the
    // run began came since, unless it is one of the run's own labels. Only what was on its
    // way before meets this check.
    const std::optional<int> highestBefore =
        labels.highestJobBeforeHold ? labels.highestJobBeforeHold() : std::nullopt;
    const auto afterHold = [&](const sp::JobInfo& job) {
        return highestBefore && job.id > *highestBefore &&
               !(labels.labelOwner && labels.labelOwner(job.id) == LabelOwner::ThisRun);
    };
    // The ones behind go first, so that none of them follows the one on its way.
    std::optional<sp::JobInfo> passing;
    for (const sp::JobInfo& job : labels.openJobs()) {
        if (job.deleting) continue;
        if (job.state == sp::JobState::Processing && !passing)
            passing = job;
        else if ((job.state == sp::JobState::Pending || job.state == sp::JobState::Processing) &&
                 !afterHold(job))
            cancel(job);
    }
    if (!passing) return true;

    // The run holds the printer: the daemon says whether the print went to it. One that did
    // not never will while the run lasts, and goes at the spooler like those behind it, or
    // waits there when it came after the hold.
    const std::optional<bool> fed = [&]() -> std::optional<bool> {
        if (!labels.feed) return std::nullopt;
        const std::optional<bd::LabelFeed> feed = labels.feed(passing->id);
        return feed ? std::optional<bool>(feed->fed) : std::nullopt;
    }();
    if (fed && !*fed) {
        if (!afterHold(*passing)) cancel(*passing);
        return true;
    }
    const std::uint64_t deadline =
        e.Clock().NowMs() + static_cast<std::uint64_t>(kPrintFromElsewhereWait.count()) * 1000;
    for (;;) {
        // The spooler is asked before the printer is read: a job it reports ended is judged by a
        // reading of the printer taken after that report.
        const std::int32_t status =
            labels.jobStatus ? labels.jobStatus(passing->id) : bd::kJobStatusNoSpooler;
        const bool ended = bd::LabelJobEnded(status);
        // A print known to have gone to the printer whole is held there, however late the
        // printer says so; one that ended otherwise (cancelled, deleted at the printer) or
        // that cannot be told apart is judged by this one reading.
        const bool printedWhole =
            fed && *fed && status != bd::kJobStatusUnknownJob && (status & bd::kJobStatusPrinted) != 0;
        const bool late = e.Clock().NowMs() >= deadline;
        if (late && !ended) cancel(*passing);
        switch (DropWhatThePrinterHolds(e, context, 0, jobResult)) {
            case Watch::Dropped:
                say(Line(labels, *passing, "the printer dropped it"));
                return true;
            case Watch::Nothing:
                break;
            case Watch::JobEnds:
                return false;
        }
        if (late || (ended && !printedWhole)) return true;
        if (e.SendRobot(RobotEventKind::WaitLabelHeld) == CallbackAnswer::No) {
            jobResult = e.Fail();
            return false;
        }
        e.Clock().SleepFor(JobEngine::kTick);
    }
}

}  // namespace rondelinectrl
