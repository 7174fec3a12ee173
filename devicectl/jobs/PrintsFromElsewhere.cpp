#include "devicectl/jobs/PrintsFromElsewhere.h"

#include <pwd.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "devicectl/exports/CallbackProtocol.h"
#include "devicectl/jobs/MaintenanceJobs.h"
#include "devicectl/printer/JobStatusWord.h"
#include "devicectl/robot/RobotStatus.h"
#include "driver/plugins/common/PortClaimMessage.h"
#include "driver/plugins/monitor/JobMessage.h"

namespace rondelinectrl {

namespace {

// `when`: where the print was found, e.g. "was on its way to the printer when the job started".
// A print is named from what the library knows of it: a label it handed off itself (by its
// spooler job), or a print it did not send; its title proves nothing (anyone may print a
// document called a label).
std::string Line(const LabelOutcomes::Hooks& labels, const brisquel::spooler::JobInfo& job,
                 const std::string& when, const std::string& outcome) {
    // Its owner, when the spooler says: another user's print that held up the job is named so.
    std::string owner;
    if (labels.jobDetails)
        if (const auto details = labels.jobDetails(job.id); details && !details->owner.empty())
            owner = " of user " + details->owner;
    const std::string named = "Print job " + std::to_string(job.id) + " (\"" + job.title + "\")" + owner;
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

namespace {

// "print job 12 ("page.pdf") of user nobody"; the owner left out when the spooler does not say.
std::string Named(const brisquel::spooler::JobInfo& job,
                  const std::optional<brisquel::spooler::JobInfo>& details) {
    const std::string owner = details ? details->owner : std::string();
    return "print job " + std::to_string(job.id) + " (\"" + job.title + "\")" +
           (owner.empty() ? std::string() : " of user " + owner);
}

std::optional<brisquel::spooler::JobInfo> Details(const LabelOutcomes::Hooks& labels, int jobId) {
    return labels.jobDetails ? labels.jobDetails(jobId) : std::nullopt;
}

// The name of the user this process runs as, which the run's labels go to the spooler as;
// empty when the user directory has none.
std::string RunUserName() {
    passwd entry{};
    passwd* found = nullptr;
    std::vector<char> buffer(16384);
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr)
        return {};
    return found->pw_name;
}

}  // namespace

std::string WhatHeldTheLabel(const LabelOutcomes::Hooks& labels, int labelJob) {
    namespace sp = brisquel::spooler;
    if (!labels.openJobs) return {};
    for (const sp::JobInfo& job : labels.openJobs()) {
        if (job.id == labelJob || job.deleting || job.state != sp::JobState::Processing) continue;
        if (labels.labelOwner && labels.labelOwner(job.id) == LabelOwner::ThisRun) continue;
        std::string named = Named(job, Details(labels, job.id));
        named[0] = 'P';
        return " " + named +
               " was being passed on to the printer ahead of it: the spooler sends the queue one job "
               "at a time.";
    }
    return {};
}

void NamePrintsKeptForAfterTheRun(const LabelOutcomes::Hooks& labels, const LabelOutcomes::Log& log) {
    namespace sp = brisquel::spooler;
    if (!labels.openJobs || !log) return;
    const std::optional<int> highestBefore =
        labels.highestJobBeforeHold ? labels.highestJobBeforeHold() : std::nullopt;
    if (!highestBefore) return;
    const std::string runUser = RunUserName();
    for (const sp::JobInfo& job : labels.openJobs()) {
        if (job.deleting) continue;
        if (labels.labelOwner && labels.labelOwner(job.id) != LabelOwner::None) continue;
        // Came during the run, or came before it and reached the printer's daemon only once
        // the run held the printer: the daemon handed it back, and it shows why it waits.
        const std::optional<sp::JobInfo> details = Details(labels, job.id);
        // Only another user's: the run's own user's prints wait for after the run as they
        // always did, said by the daemon and the spooler, not the run.
        if (!details || details->owner.empty() || details->owner == runUser) continue;
        const bool handedBack = details->printerMessage == brisquel::monitor::kSentBackStatus;
        if (job.id <= *highestBefore && !handedBack) continue;
        std::string named = Named(job, details);
        named[0] = 'P';
        log(named +
            " reached the spooler while the job held the printer: it waited there, and goes to the printer "
            "now that the job has ended, as a print from elsewhere.");
    }
}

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

namespace {

// How far below the highest job id at the hold a print the claim stopped is looked for, once
// the spooler has ended it (its filters and backend end at once now): it was the queue's job
// being passed on as the run began, so among the last the spooler took.
constexpr int kStoppedPrintLook = 16;

// The claim stopped a print under way (the daemon said so as the run took the printer), and the
// spooler has ended that job already, so it is none of the open ones: it is found by what the
// daemon says of the last jobs before the hold (its document went to the printer and was cut
// short) and named, with its owner, so that no print of anyone's goes unsaid.
void NameAStoppedPrintThatHasEnded(const LabelOutcomes::Hooks& labels,
                                   const std::optional<int>& highestBefore,
                                   const std::function<void(const std::string&)>& say) {
    namespace bd = brisquel::devicectl;
    const std::optional<std::uint32_t> asTaken = labels.holdsAsTaken ? labels.holdsAsTaken() : std::nullopt;
    if (!highestBefore || !asTaken || (*asTaken & brisquel::driver::kHoldsOutside) == 0 || !labels.feed ||
        !labels.jobDetails)
        return;
    const bool stopped = (*asTaken & brisquel::driver::kHoldsStoppedPrint) != 0;
    for (int id = *highestBefore; id > 0 && id > *highestBefore - kStoppedPrintLook; --id) {
        if (labels.labelOwner && labels.labelOwner(id) != LabelOwner::None) continue;
        const std::optional<bd::LabelFeed> feed = labels.feed(id);
        if (!feed || !feed->fed || !feed->Ended() || (stopped && !feed->cutShort)) continue;
        const std::optional<brisquel::spooler::JobInfo> job = labels.jobDetails(id);
        if (!job) continue;
        brisquel::spooler::JobInfo named = *job;
        named.id = id;
        say(Line(
            labels, named,
            stopped
                ? "the printer's daemon stopped it between its commands as the job took the printer, and "
                  "the spooler ended it"
                : "it had reached the printer, which held it until the job cleared the printer before its "
                  "first label"));
        return;
    }
}

// The spooler's part: the prints on their way to the printer, at the spooler or being passed on.
bool CancelSpooledPrints(JobEngine& e, std::uintptr_t context, const LabelOutcomes::Hooks& labels,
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
    // The one being passed on may have come since the hold (it waits to be sent back) while
    // the print stopped as the run began has ended already: that one is named all the same.
    if (!passing || afterHold(*passing)) NameAStoppedPrintThatHasEnded(labels, highestBefore, say);
    if (!passing) return true;

    // The run holds the printer: the daemon says whether the print went to it. One that did
    // not never will while the run lasts, and goes at the spooler like those behind it, or
    // waits there when it came after the hold.
    const std::optional<bd::LabelFeed> feed =
        labels.feed ? labels.feed(passing->id) : std::optional<bd::LabelFeed>{};
    const std::optional<bool> fed = feed ? std::optional<bool>(feed->fed) : std::nullopt;
    if (fed && !*fed) {
        if (!afterHold(*passing)) cancel(*passing);
        return true;
    }
    // One reading of the printer: a print it holds is dropped and named. True or false ends the
    // look with that result; nothing when the printer held no print.
    const auto dropNamed = [&]() -> std::optional<bool> {
        switch (DropWhatThePrinterHolds(e, context, 0, jobResult)) {
            case Watch::Dropped:
                say(Line(labels, *passing, "the printer dropped it"));
                return true;
            case Watch::Nothing:
                return std::nullopt;
            case Watch::JobEnds:
                return false;
        }
        return std::nullopt;
    };
    // Its document was cut short on the port (a run taking the printer stops a print under way
    // between its commands): no more of it will reach the printer, which holds a part of it at
    // most. One reading of the printer tells; either way the print is named.
    if (feed && feed->fed && feed->cutShort) {
        if (const std::optional<bool> dropped = dropNamed()) return *dropped;
        const std::optional<std::uint32_t> asTaken =
            labels.holdsAsTaken ? labels.holdsAsTaken() : std::nullopt;
        std::string outcome = asTaken && (*asTaken & brisquel::driver::kHoldsStoppedPrint)
                                  ? "the printer's daemon stopped it between its commands as the job took "
                                    "the printer"
                                  : "the printer's daemon cut it short on its way to the printer";
        if (!bd::LabelJobEnded(labels.jobStatus ? labels.jobStatus(passing->id) : bd::kJobStatusNoSpooler))
            outcome += labels.cancelJob && labels.cancelJob(passing->id)
                           ? ", and it was cancelled"
                           : ", and the spooler did not cancel it";
        say(Line(labels, *passing, outcome));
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
        if (const std::optional<bool> dropped = dropNamed()) return *dropped;
        if (late) return true;
        if (ended && !printedWhole) {
            // Stopped on the port as the run took the printer, and ended at the spooler since
            // (its filter and backend end at once), nothing of it in the printer: named all the
            // same, so that the print stopped for the run is never passed over in silence.
            const std::optional<bd::LabelFeed> now =
                labels.feed ? labels.feed(passing->id) : std::optional<bd::LabelFeed>{};
            if (now && now->fed && now->cutShort)
                say(Line(
                    labels, *passing,
                    "the printer's daemon stopped it between its commands as the job took the printer, and "
                    "the spooler ended it"));
            return true;
        }
        if (e.SendRobot(RobotEventKind::WaitLabelHeld) == CallbackAnswer::No) {
            jobResult = e.Fail();
            return false;
        }
        e.Clock().SleepFor(JobEngine::kTick);
    }
}

// The outside print's question, asked once for everything the printer holds, as the idle step
// asks it (kind 37): the site's setting or its user allows the print (answer 0) or refuses it.
// With nobody to ask (no robot record) it is refused.
bool OutsidePrintAllowed(JobEngine& e) {
    if (e.CallerRobot().IsEmpty() || e.SendRobot(RobotEventKind::ExternalPrintHeld) != CallbackAnswer::No)
        return false;
    e.SendRobot(RobotEventKind::ExternalPrintAccepted);
    return true;
}

// The print the printer holds gets a disc of its own, as the idle step feeds one (0x34: a blank
// from the input onto the printer tray, printed, to the output basket), and is waited for
// until it has printed, within the print action's limit. Cancel on the outside print's window,
// like Stop, stops the print and ends the job.
enum class OwnDisc { Printed, NoBlank, JobEnds };
OwnDisc PrintOnItsOwnDisc(JobEngine& e, std::uintptr_t context, const LabelOutcomes::Log& log,
                          std::uint32_t& jobResult) {
    const std::optional<std::uint32_t> fed =
        e.Act(ActionByte::ExternalPrintFeed, ActionFlags::None, jobResult);
    if (!fed) return OwnDisc::JobEnds;
    // No blank to feed: the failed pick is ended, and the print stays for its discard.
    if (*fed == RobotResult::InputEmpty)
        return e.Act(ActionByte::Clear, ActionFlags::None, jobResult) ? OwnDisc::NoBlank : OwnDisc::JobEnds;
    const std::uint64_t deadline =
        e.Clock().NowMs() + static_cast<std::uint64_t>(MaintenanceJobs::kExternalPrintWait.count()) * 1000;
    for (;;) {
        const std::uint32_t status = e.Robot().GetStatus(e.ProgressRecord(), context);
        if (Negative(status)) {
            jobResult = e.Fail();
            return OwnDisc::JobEnds;
        }
        const bool printing = (status & kStatusBusy) != 0 ||
                              ((status & kStatusPrintHeld) != 0 && (status & kStatusDiscOnPrinterTray) != 0);
        if (!printing) return OwnDisc::Printed;
        const bool late = e.Clock().NowMs() >= deadline;
        if (late || e.SendRobot(RobotEventKind::ExternalPrintPrinting) == CallbackAnswer::No) {
            if (log)
                log(late ? "The outside print did not finish in " +
                               std::to_string(MaintenanceJobs::kExternalPrintWait.count()) +
                               " seconds and was stopped; the job ends."
                         : std::string("The outside print was cancelled while it printed; the job ends."));
            if (e.Act(ActionByte::DiscardPrint, ActionFlags::None, jobResult)) jobResult = e.Fail();
            return OwnDisc::JobEnds;
        }
        e.Clock().SleepFor(JobEngine::kTick);
    }
}

// "1 print" / "3 prints".
std::string Prints(int count) {
    return std::to_string(count) + (count == 1 ? " print" : " prints");
}

// What the daemon said as the job took the printer, for the event log.
std::string FoundLine(std::uint32_t holds) {
    namespace dr = brisquel::driver;
    std::string line =
        "As the job took the printer, its daemon said that something from elsewhere had reached the printer "
        "since it was last empty";
    if (holds & dr::kHoldsStoppedPrint)
        line += " (a print under way was stopped between its commands so that the job could have it)";
    else if (holds & dr::kHoldsWaitedForPrint)
        line += " (the job had the printer only once a print under way had ended)";
    return line + ": what the printer holds goes before the job's first label.";
}

}  // namespace

bool PrinterMayHoldOutside(const std::optional<std::uint32_t>& holds) {
    namespace dr = brisquel::driver;
    return holds && (*holds & dr::kHoldsTells) != 0 && (*holds & dr::kHoldsOutside) != 0;
}

bool ClearWhatThePrinterHolds(JobEngine& e, std::uintptr_t context, const LabelOutcomes::Hooks& labels,
                              const LabelOutcomes::Log& log, std::uint32_t& jobResult) {
    namespace dr = brisquel::driver;
    const std::optional<std::uint32_t> asTaken = labels.holdsAsTaken ? labels.holdsAsTaken() : std::nullopt;
    if (!PrinterMayHoldOutside(asTaken)) return true;
    const auto say = [&](const std::string& line) {
        if (log) log(line);
    };
    say(FoundLine(*asTaken));
    std::optional<bool> allowed;  // the question is asked once, for all the printer holds
    int dropped = 0;
    int printed = 0;
    std::optional<std::uint32_t> holds;
    std::optional<std::uint64_t> askedAt;
    constexpr std::uint64_t kAskEvery = 1000;
    const auto wait = static_cast<std::uint64_t>(kPrinterClearedWait.count()) * 1000;
    std::uint64_t deadline = e.Clock().NowMs() + wait;
    const auto finished = [&] {
        if (allowed && *allowed) e.SendRobot(RobotEventKind::ExternalPrintFinished);
    };
    const auto dealtWith = [&] {
        std::string line = "The printer held " +
                           (dropped + printed == 0 ? std::string("no print") : Prints(dropped + printed)) +
                           " from elsewhere when the job took it";
        if (dropped > 0)
            line += "; " + std::to_string(dropped) +
                    " discarded (outside prints refused by the site's setting or by the user)";
        if (printed > 0)
            line +=
                "; " + std::to_string(printed) +
                " printed on discs of their own, which went to the output basket and are no discs of the job";
        return line;
    };
    for (;;) {
        const std::uint32_t status = e.Robot().GetStatus(e.ProgressRecord(), context);
        if (Negative(status)) {
            finished();
            jobResult = e.Fail();
            return false;
        }
        // A print the printer holds is dealt with before the daemon is asked again.
        if (status & kStatusPrintHeld) {
            if (dropped + printed >= kMaxPrintsCleared) break;
            if (!allowed) allowed = OutsidePrintAllowed(e);
            if (*allowed) {
                switch (PrintOnItsOwnDisc(e, context, log, jobResult)) {
                    case OwnDisc::Printed:
                        ++printed;
                        break;
                    case OwnDisc::NoBlank:
                        say("An outside print the printer held when the job took it could not be printed: "
                            "the unit had no disc to feed it; it and the rest are discarded.");
                        finished();
                        allowed = false;
                        continue;
                    case OwnDisc::JobEnds:
                        finished();
                        return false;
                }
            } else {
                if (!e.Act(ActionByte::DiscardPrint, ActionFlags::None, jobResult)) return false;
                ++dropped;
            }
            deadline = e.Clock().NowMs() + wait;
            askedAt.reset();
            continue;
        }
        // The daemon is asked once the printer shows nothing, and again at most once a second
        // while the printer is read every tick.
        if (!askedAt || e.Clock().NowMs() >= *askedAt + kAskEvery) {
            askedAt = e.Clock().NowMs();
            holds = labels.holdsNow ? labels.holdsNow() : std::nullopt;
        }
        if (holds && (*holds & dr::kHoldsTells) && !(*holds & dr::kHoldsOutside)) {
            finished();
            say(dealtWith() + "; the printer is the job's, and its first label goes now.");
            return true;
        }
        if (e.Clock().NowMs() >= deadline) break;
        if (e.SendRobot(RobotEventKind::WaitLabelHeld) == CallbackAnswer::No) {
            finished();
            jobResult = e.Fail();
            return false;
        }
        e.Clock().SleepFor(JobEngine::kTick);
    }
    finished();
    const std::string why =
        dropped + printed >= kMaxPrintsCleared
            ? "the printer still held a print after " + Prints(dropped + printed) +
                  " from elsewhere were cleared"
        : !holds || !(*holds & dr::kHoldsTells)
            ? "the printer's daemon gave no answer whether something from elsewhere is still in the printer"
            : "the printer's daemon still said that something from elsewhere may be in the printer, " +
                  std::to_string(kPrinterClearedWait.count()) +
                  " seconds after the printer last showed a print";
    say(dealtWith() + ". The job stopped before its first label: " + why +
        "; no label was sent, so that no disc of the job carries a print that is not its label.");
    jobResult = e.Fail();
    return false;
}

bool CancelPrintsFromElsewhere(JobEngine& e, std::uintptr_t context, const LabelOutcomes::Hooks& labels,
                               const LabelOutcomes::Log& log, std::uint32_t& jobResult) {
    if (!CancelSpooledPrints(e, context, labels, log, jobResult)) return false;
    // The printer itself is the job's before its first label: what reached it from elsewhere
    // before the job took it goes first.
    if (!ClearWhatThePrinterHolds(e, context, labels, log, jobResult)) return false;
    return true;
}

}  // namespace rondelinectrl
