#include "devicectl/jobs/LabelOutcomes.h"

#include <algorithm>

#include "devicectl/printer/JobStatusWord.h"

namespace rondelinectrl {

namespace bd = brisquel::devicectl;

void LabelOutcomes::Printing(std::int32_t disc) {
    if (!hooks_.lastLabelJob || !hooks_.jobStatus) return;
    const int jobId = hooks_.lastLabelJob();
    if (jobId >= 1) pending_.push_back({disc, jobId});
}

std::string LabelFailedLine(std::int32_t disc, int jobId) {
    return "Disc " + std::to_string(disc) + " failed: its label (print job " + std::to_string(jobId) + ") ";
}

std::string SpoiledLabelWords(const bd::LabelFeed& feed) {
    if (feed.disturbed)
        return "did not go to the printer alone: the printer's daemon saw another print or write reach the "
               "printer between the last time it was empty and the label's end.";
    if (feed.cutShort)
        return "was cut short on its way to the printer: the printer's daemon ended its document before the "
               "label's end.";
    return {};
}

std::string UnprintedLabelWords(const bd::LabelFeed& feed) {
    if (feed.notPrinted)
        return "was not printed: the printer reported that it did not print it (a paper jam or a cancelled "
               "print).";
    if (feed.unheard)
        return "was not printed: the printer gave no word that it printed it before its daemon's wait for "
               "the print ended.";
    return {};
}

std::string UnservedLabelWords(const std::optional<bd::LabelFeed>& feed) {
    if (!feed || !feed->unserved) return {};
    return "was not printed: the printer's daemon could not serve its filter's requests while the run held "
           "the printer (they were answered busy, or expired unserved), and the spooler ended it unprinted.";
}

namespace {

// What the spooler says of a job that has not ended, for a reason that says what was seen.
std::string OpenState(std::int32_t status) {
    if (status & bd::kJobStatusUserIntervention) return "stopped";
    if (status & bd::kJobStatusPaused) return "held";
    if (status & bd::kJobStatusPrinting) return "printing";
    return "waiting to print";
}

}  // namespace

LabelOutcomes::Outcome LabelOutcomes::Judge(Pending& label, std::string* reason) const {
    const std::int32_t status = hooks_.jobStatus(label.jobId);
    if (status == bd::kJobStatusNoSpooler) return Outcome::Waiting;
    const std::string disc = LabelFailedLine(label.disc, label.jobId);
    const bool forgotten = status == bd::kJobStatusUnknownJob;
    if (!forgotten) {
        // Ended unprinted at the spooler: the daemon may know why.
        if (status & (bd::kJobStatusDeleted | bd::kJobStatusDeleting | bd::kJobStatusError |
                      bd::kJobStatusUserIntervention) &&
            hooks_.feed) {
            if (const std::string unserved = UnservedLabelWords(hooks_.feed(label.jobId));
                !unserved.empty()) {
                *reason = disc + unserved;
                return Outcome::Failed;
            }
        }
        if (status & (bd::kJobStatusDeleted | bd::kJobStatusDeleting)) {
            *reason =
                disc + "was cancelled at the printer before it printed (a paper jam or a cancelled print).";
            return Outcome::Failed;
        }
        if (status & bd::kJobStatusError) {
            *reason = disc + "ended in a printer error.";
            return Outcome::Failed;
        }
        // Its disc has been printed already: a job its filter or backend stopped at the
        // spooler gave the printer a part of the label at most.
        if (status & bd::kJobStatusUserIntervention) {
            *reason =
                disc + "was stopped at the spooler (its filter or backend failed) when its disc was printed.";
            return Outcome::Failed;
        }
        if (!(status & bd::kJobStatusPrinted)) return Outcome::Waiting;
    }
    // The spooler is done with it as a job. Whether the label itself went whole and alone to
    // the printer is known by the daemon that fed the printer, and by the page its filter
    // reported done.
    const std::optional<bd::LabelFeed> feed =
        hooks_.feed ? hooks_.feed(label.jobId) : std::optional<bd::LabelFeed>{};
    if (!feed && hooks_.holdsPrinter && hooks_.holdsPrinter()) {
        // The run holds the printer, so only the daemon knows what reached it: its silence
        // proves nothing.
        label.awaited = "the printer's daemon gave no answer about its document";
        return Outcome::Waiting;
    }
    if (feed) {
        if (const std::string spoiled = SpoiledLabelWords(*feed); !spoiled.empty()) {
            *reason = disc + spoiled;
            return Outcome::Failed;
        }
        if (!feed->fed) {
            *reason = disc + "never went to the printer: the printer's daemon fed no document of it.";
            return Outcome::Failed;
        }
        if (feed->endTold && !feed->whole) {
            label.awaited = "the printer's daemon did not say that its document ended whole";
            return Outcome::Waiting;
        }
        // A printer that holds a label answers the job's end only once it printed it or not:
        // a jam reported before, after or beside the job's end is the word on that print.
        if (feed->printTold && !feed->printed) {
            if (const std::string unprinted = UnprintedLabelWords(*feed); !unprinted.empty()) {
                *reason = disc + unprinted;
                return Outcome::Failed;
            }
            label.awaited = "the printer's daemon did not say that the printer printed it";
            return Outcome::Waiting;
        }
    }
    if (!forgotten && hooks_.pagesDone) {
        if (const std::optional<int> pages = hooks_.pagesDone(label.jobId); pages && *pages < 1) {
            *reason = disc + "was completed at the spooler with " + std::to_string(*pages) +
                      " pages done: its filter ended before the label's page was done, so the "
                      "printer had a part of it at most.";
            return Outcome::Failed;
        }
    }
    return Outcome::Printed;
}

std::vector<LabelOutcomes::Failure> LabelOutcomes::Collect(brisquel::Clock* clock,
                                                           std::chrono::milliseconds limit,
                                                           std::vector<std::string>* undecided) {
    std::vector<Failure> failures;
    const std::uint64_t deadline = clock ? clock->NowMs() + static_cast<std::uint64_t>(limit.count()) : 0;
    for (;;) {
        std::erase_if(pending_, [&](Pending& label) {
            std::string reason;
            switch (Judge(label, &reason)) {
                case Outcome::Waiting:
                    return false;
                case Outcome::Failed:
                    failures.push_back({label.disc, label.jobId, std::move(reason)});
                    break;
                case Outcome::Printed:
                    break;
            }
            return true;
        });
        if (!clock || pending_.empty()) break;
        if (clock->NowMs() >= deadline) {
            GiveUp(failures, undecided);
            break;
        }
        clock->SleepFor(std::chrono::milliseconds(100));
    }
    return failures;
}

// A label whose job the spooler still has after the wait did not print on its disc: the print
// action that carried the disc away has long ended, and a printed label's job ends with it.
// Its job is cancelled, so that it cannot print later on another disc.
void LabelOutcomes::GiveUp(std::vector<Failure>& failures, std::vector<std::string>* undecided) {
    for (const Pending& label : pending_) {
        const std::string job = "(print job " + std::to_string(label.jobId) + ")";
        const std::int32_t status = hooks_.jobStatus(label.jobId);
        if (status == bd::kJobStatusNoSpooler) {
            if (undecided)
                undecided->push_back(
                    "The label of disc " + std::to_string(label.disc) + " " + job +
                    " could not be checked: the spooler could not be reached when the job ended.");
            continue;
        }
        if (hooks_.cancelJob) hooks_.cancelJob(label.jobId);
        // The spooler had ended it, but the daemon's word on its document did not come within
        // the wait.
        const std::string seen =
            bd::LabelJobEnded(status) || status == bd::kJobStatusUnknownJob
                ? "the spooler had ended it, but " +
                      (label.awaited.empty()
                           ? std::string("the printer's daemon did not say that its document ended whole")
                           : label.awaited)
                : "it was still " + OpenState(status) + " at the spooler";
        failures.push_back(
            {label.disc, label.jobId,
             LabelFailedLine(label.disc, label.jobId) + "had not printed when the job ended: " + seen + "."});
    }
    pending_.clear();
}

std::uint32_t LabelOutcomes::Report(const std::vector<Failure>& failures, const Log& log) {
    if (log)
        for (const Failure& failure : failures) log(failure.reason);
    return static_cast<std::uint32_t>(failures.size());
}

std::uint32_t LabelOutcomes::CountFailed(const Log& log) {
    return Report(Collect(), log);
}

std::uint32_t LabelOutcomes::CountFailedAtEnd(brisquel::Clock& clock, const Log& log) {
    std::vector<std::string> undecided;
    const std::uint32_t failed = Report(Collect(&clock, kEndWait, &undecided), log);
    if (log)
        for (const std::string& line : undecided) log(line);
    return failed;
}

void LabelOutcomes::DropLabelOnItsWay(const std::function<bool(int jobId)>& cancelledAlready) const {
    const int jobId = hooks_.lastLabelJob ? hooks_.lastLabelJob() : 0;
    if (jobId < 1) return;
    if (hooks_.cancelJob && !(cancelledAlready && cancelledAlready(jobId))) hooks_.cancelJob(jobId);
    if (hooks_.withdraw) hooks_.withdraw(jobId);
}

}  // namespace rondelinectrl
