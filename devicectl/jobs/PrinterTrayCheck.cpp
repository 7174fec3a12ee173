#include "devicectl/jobs/PrinterTrayCheck.h"

#include "devicectl/jobs/MoveInDoubt.h"
#include "devicectl/jobs/PrintsFromElsewhere.h"

#include "devicectl/exports/CallbackProtocol.h"
#include "devicectl/printer/JobStatusWord.h"
#include "devicectl/robot/RobotStatus.h"

namespace rondelinectrl {

namespace {

constexpr int kUnattendedTrayAttempts = 10;

// The spooler has ended the job for good (it can no longer send it) or forgotten it.
bool LabelJobOver(std::int32_t job) {
    namespace bd = brisquel::devicectl;
    if (job == bd::kJobStatusUnknownJob) return true;
    if (job == bd::kJobStatusNoSpooler) return false;
    return (job & (bd::kJobStatusDeleted | bd::kJobStatusError | bd::kJobStatusPrinted)) != 0;
}

}  // namespace

HeldLabel WaitForHeldLabel(JobEngine& e, std::uint32_t moveResult, std::uintptr_t context,
                           const LabelOutcomes::Hooks& labels, const LabelOutcomes::Log& log,
                           std::int32_t disc, std::string& reason, std::uint32_t& jobResult) {
    namespace bd = brisquel::devicectl;
    const int jobId = labels.lastLabelJob ? labels.lastLabelJob() : 0;
    const bool watched = jobId >= 1 && labels.jobStatus;
    // What the daemon says of the label, asked once the printer said it holds a print (after
    // the spooler). While the run holds the printer its daemon feeds it nothing but the run's
    // labels, one after the other, so the print is the label exactly when the label's job went
    // to the printer. Otherwise the spooler tells: it passes one job at a time, so while the
    // label is still pending (or held) there, the print is another one.
    const auto daemonWord = [&]() -> std::optional<bd::LabelFeed> {
        return jobId >= 1 && labels.feed ? labels.feed(jobId) : std::nullopt;
    };
    const auto heldIsLabel = [&](std::int32_t job, const std::optional<bd::LabelFeed>& feed) {
        if (feed) return feed->fed;
        return !watched || !(job == 0 || job == bd::kJobStatusPaused);
    };
    const auto dropAhead = [&] {
        // Named while the spooler still passes it on.
        const std::string line = PrintAheadOfLabelLine(labels, jobId, disc);
        if (!e.Act(ActionByte::DiscardPrint, ActionFlags::None, jobResult)) return false;
        if (log) log(line);
        return true;
    };
    const std::string what = LabelFailedLine(disc, jobId);
    // The print held is the label's. The daemon may say the printer got no whole label alone
    // (cut short on its way, or another print between its start and its end): the disc then
    // gets none of it, and the label is withdrawn and what the printer holds dropped.
    const auto held = [&](const std::optional<bd::LabelFeed>& feed) {
        const std::string spoiled = feed ? SpoiledLabelWords(*feed) : std::string();
        if (spoiled.empty()) return HeldLabel::Held;
        reason = what + spoiled;
        if (!WithdrawLabel(e, context, labels, reason, jobResult)) return HeldLabel::JobEnds;
        return HeldLabel::Lost;
    };
    if (moveResult & kStatusPrintHeld) {
        const std::int32_t job = watched ? labels.jobStatus(jobId) : bd::kJobStatusNoSpooler;
        const std::optional<bd::LabelFeed> feed = daemonWord();
        if (heldIsLabel(job, feed)) return held(feed);
        if (!dropAhead()) return HeldLabel::JobEnds;
    }
    const std::uint64_t deadline =
        e.Clock().NowMs() + static_cast<std::uint64_t>(kHeldLabelWait.count()) * 1000;
    for (;;) {
        if (e.SendRobot(RobotEventKind::WaitLabelHeld) == CallbackAnswer::No) {
            // Stopped: this disc is not printed, and its label must not print later on another
            // disc: withdrawn like a lost one, and dropped should the printer hold it already.
            std::string stopped = "Stopped: disc " + std::to_string(disc) + " was not printed.";
            if (WithdrawLabel(e, context, labels, stopped, jobResult) && log) log(stopped);
            jobResult = e.Fail();
            return HeldLabel::JobEnds;
        }
        // The printer is read first; the spooler and the daemon are asked after, so that what
        // they say covers the print the printer reported.
        const std::uint32_t status = e.Robot().GetStatus(e.ProgressRecord(), context);
        if (Negative(status)) {
            jobResult = e.Fail();
            return HeldLabel::JobEnds;
        }
        const std::int32_t job = watched ? labels.jobStatus(jobId) : bd::kJobStatusNoSpooler;
        if (status & kStatusPrintHeld) {
            const std::optional<bd::LabelFeed> feed = daemonWord();
            if (heldIsLabel(job, feed)) return held(feed);
            // Dropped; the wait goes on, within its deadline.
            if (!dropAhead()) return HeldLabel::JobEnds;
            continue;
        }
        const bool known = job != bd::kJobStatusNoSpooler && job != bd::kJobStatusUnknownJob;
        const std::int32_t unprinted = bd::kJobStatusUserIntervention | bd::kJobStatusDeleted |
                                       bd::kJobStatusDeleting | bd::kJobStatusError;
        // Ended unprinted at the spooler: the daemon may say its filter's requests went unserved.
        if (known && (job & unprinted)) {
            if (const std::string unserved = UnservedLabelWords(daemonWord()); !unserved.empty()) {
                reason = what + unserved;
                break;
            }
        }
        // One the daemon let through had reached the printer, which did not put it on this disc:
        // said so, not that the printer never had it.
        const auto endedAtTheSpooler = [&](const std::string& how) {
            const std::optional<bd::LabelFeed> feed =
                known && (job & unprinted) ? daemonWord() : std::nullopt;
            return what + "was " + how + " at the spooler" +
                   (feed && feed->fed
                        ? " after it had gone to the printer, which did not print it on this disc."
                        : "; the printer did not hold it.");
        };
        if (known && (job & bd::kJobStatusUserIntervention)) {
            reason = endedAtTheSpooler("stopped");
            break;
        }
        if (known && (job & (bd::kJobStatusDeleted | bd::kJobStatusDeleting))) {
            reason = endedAtTheSpooler("cancelled");
            break;
        }
        if (known && (job & bd::kJobStatusError)) {
            reason = endedAtTheSpooler("aborted");
            break;
        }
        // Completed without its page: its filter was ended half-way, and what it wrote will
        // never be a whole label.
        if (known && (job & bd::kJobStatusPrinted) && labels.pagesDone) {
            if (const std::optional<int> pages = labels.pagesDone(jobId); pages && *pages < 1) {
                reason =
                    what + "was completed at the spooler with " + std::to_string(*pages) +
                    " pages done: its filter ended before the label's page was done; the printer did not "
                    "hold it.";
                break;
            }
        }
        if (e.Clock().NowMs() >= deadline) {
            reason = jobId >= 1
                         ? what + "was not taken by the printer within " +
                               std::to_string(kHeldLabelWait.count()) + " seconds." +
                               WhatHeldTheLabel(labels, jobId)
                         : "Disc " + std::to_string(disc) + " failed: no label reached the printer within " +
                               std::to_string(kHeldLabelWait.count()) + " seconds.";
            break;
        }
        e.Clock().SleepFor(JobEngine::kTick);
    }
    // The label must not print later on another disc.
    if (!WithdrawLabel(e, context, labels, reason, jobResult)) return HeldLabel::JobEnds;
    return HeldLabel::Lost;
}

bool WithdrawLabel(JobEngine& e, std::uintptr_t context, const LabelOutcomes::Hooks& labels,
                   std::string& reason, std::uint32_t& jobResult) {
    const int jobId = labels.lastLabelJob ? labels.lastLabelJob() : 0;
    // Its job goes at the spooler, and the daemon keeps it from the printer should it still
    // start there.
    bool gone = jobId < 1;
    if (!gone && labels.cancelJob) gone = labels.cancelJob(jobId);
    if (!gone && labels.jobStatus) gone = LabelJobOver(labels.jobStatus(jobId));
    const std::optional<bool> fed =
        jobId >= 1 && labels.withdraw ? labels.withdraw(jobId) : std::optional<bool>{};
    // A label that never went to the printer cannot be there, whatever the spooler did.
    if (fed && !*fed) gone = true;
    const std::uint32_t status = e.Robot().GetStatus(e.ProgressRecord(), context);
    if (Negative(status)) {
        jobResult = e.Fail();
        return false;
    }
    if (status & kStatusPrintHeld) {
        e.StartAction(ActionByte::DiscardPrint, ActionFlags::None);
        if (e.WaitProgress(context) & 0xC0000000u) {
            jobResult = e.Fail();
            return false;
        }
        reason += " The printer held a print after that, which it dropped.";
        gone = true;
    } else if (fed && *fed) {
        // Sent to the printer, which may still report it: it stays counted as sent, so that
        // what follows the job drops it there.
        reason += reason.find("after it had gone to the printer") != std::string::npos
                      ? " The printer drops it after the job."
                      : " It had gone to the printer, which drops it after the job.";
        return true;
    }
    // A label whose job the spooler would not cancel may still reach the printer: it stays
    // counted as sent, so that what follows the job drops it there.
    if (gone)
        e.AddPrintsSent(-1);
    else
        reason += " The spooler did not cancel its job, so it may still reach the printer.";
    return true;
}

std::function<bool()> HeldIsLastLabel(const LabelOutcomes::Hooks& labels) {
    return [&labels] {
        const int jobId = labels.lastLabelJob ? labels.lastLabelJob() : 0;
        if (jobId >= 1 && labels.feed)
            if (const std::optional<brisquel::devicectl::LabelFeed> feed = labels.feed(jobId))
                return feed->fed;
        return true;
    };
}

bool CheckPrinterTray(JobEngine& e, std::uint32_t& jobResult, std::optional<TrayLoad> loadedBy) {
    JobRobot& robot = e.Robot();
    std::uint32_t status = robot.TrayFinish();
    if (Negative(status)) {
        jobResult = e.Fail();
        return false;
    }
    if ((status & kStatusDiscOnPrinterTray) == 0 && loadedBy) {
        std::uint32_t moved = 0;
        if (SettleContradictedMove(e, loadedBy->move, loadedBy->flags,
                                   "the printer tray is empty after the disc was put on it", moved,
                                   jobResult) != Settled::GoOn)
            return false;
        // Sent again, the pick found its basket empty: the unit waits for a Clear before it
        // moves again, and the user is asked for a disc below.
        if (moved == RobotResult::InputEmpty && !e.Act(ActionByte::Clear, ActionFlags::None, jobResult))
            return false;
        status = robot.TrayFinish();
        if (Negative(status)) {
            jobResult = e.Fail();
            return false;
        }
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
        if (Negative(status)) {
            jobResult = e.Fail();
            return false;
        }
    }
    return true;
}

}  // namespace rondelinectrl
