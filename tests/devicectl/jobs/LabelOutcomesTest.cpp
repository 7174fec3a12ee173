// What a disc's label came to, judged after its print: a disc counts printed only on its own
// label's confirmed end (the spooler's end of its job, the page its filter reported done, and,
// while the run holds the printer, the daemon's word on its document).
#include "devicectl/jobs/LabelOutcomes.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "common/ManualClock.h"
#include "devicectl/printer/JobStatusWord.h"

namespace rondelinectrl {
namespace {

namespace bd = brisquel::devicectl;
namespace driver = brisquel::driver;

bd::LabelFeed Feed(std::uint32_t value) {
    return bd::LabelFeed::FromReply(value);
}

// What the run's hold on the printer gives when the daemon is asked about the label's job.
struct Daemon {
    bool holds = false;                    // the run holds its printer
    std::optional<std::uint32_t> reply{};  // the fed reply's value; nullopt: no answer
};
const Daemon kNoHold{};          // no daemon serves the port: the spooler alone is asked
const Daemon kSilent{true, {}};  // held, but the daemon gives no answer
Daemon Reply(std::uint32_t value) {
    return {true, value};
}

TEST(LabelOutcomes, ADiscCountsPrintedOnlyOnItsLabelsConfirmedEnd) {
    constexpr std::int32_t kCompleted = bd::kJobStatusPrinted, kForgotten = bd::kJobStatusUnknownJob;
    constexpr std::uint32_t kFed = driver::kFedToPrinter, kTells = driver::kFedTellsEnd,
                            kWhole = driver::kFedEndedWhole, kCut = driver::kFedCutShort,
                            kDisturbed = driver::kFedDisturbed, kUnserved = driver::kFedUnserved,
                            kPrintTold = driver::kFedTellsPrint, kPrinted = driver::kFedPrinted,
                            kNotPrinted = driver::kFedNotPrinted, kUnheard = driver::kFedPrintUnheard;
    const std::string disc = "Disc 1 failed: its label (print job 7) ";
    const std::string jammed = disc + UnprintedLabelWords(Feed(kFed | kPrintTold | kNotPrinted));
    const std::string unheard = disc + UnprintedLabelWords(Feed(kFed | kPrintTold | kUnheard));
    const std::string cut =
        disc +
        "was cut short on its way to the printer: the printer's daemon ended its document before the "
        "label's end.";
    const std::string notAlone =
        disc +
        "did not go to the printer alone: the printer's daemon saw another print or write reach the printer "
        "between the last time it was empty and the label's end.";
    const std::string unserved =
        disc +
        "was not printed: the printer's daemon could not serve its filter's requests while the run held the "
        "printer (they were answered busy, or expired unserved), and the spooler ended it unprinted.";
    const std::string silent =
        disc +
        "had not printed when the job ended: the spooler had ended it, but the printer's daemon gave no "
        "answer about its document.";
    struct Case {
        const char* name;
        std::int32_t status;
        Daemon daemon;
        std::optional<int> pages;  // nullopt: not told (a raw label)
        std::string line;          // empty: printed
        bool cancelled = false;    // given up at the end: its job is cancelled
    };
    const Case cases[] = {
        {"completed with its page done", kCompleted, kNoHold, 1, ""},
        {"a raw label completed (no page count)", kCompleted, kNoHold, std::nullopt, ""},
        {"forgotten by the spooler, no hold", kForgotten, kNoHold, std::nullopt, ""},
        {"fed, from a daemon that tells no ends", kCompleted, Reply(kFed), 1, ""},
        {"forgotten, fed, from a daemon that tells no ends", kForgotten, Reply(kFed), std::nullopt, ""},
        {"fed and ended whole", kCompleted, Reply(kFed | kTells | kWhole), 1, ""},
        {"its filter killed before the page was done", kCompleted, Reply(kFed), 0,
         disc +
             "was completed at the spooler with 0 pages done: its filter ended before the label's page was "
             "done, so the printer had a part of it at most."},
        {"cut short on its way", kCompleted, Reply(kFed | kTells | kCut), 1, cut},
        {"forgotten, cut short on its way", kForgotten, Reply(kFed | kTells | kCut), std::nullopt, cut},
        // Cut and whole at once is not whole.
        {"said cut and whole", kCompleted, Reply(kFed | kTells | kCut | kWhole), 1, cut},
        {"whole, but another write came between", kCompleted, Reply(kFed | kTells | kWhole | kDisturbed), 1,
         notAlone},
        {"forgotten, another write came between", kForgotten, Reply(kFed | kTells | kWhole | kDisturbed),
         std::nullopt, notAlone},
        {"cut short and another write came between", kCompleted, Reply(kFed | kTells | kCut | kDisturbed), 1,
         notAlone},
        {"another write came between, from a daemon that tells no ends", kCompleted, Reply(kFed | kDisturbed),
         1, notAlone},
        {"never went to the printer", kCompleted, Reply(kTells), 1,
         disc + "never went to the printer: the printer's daemon fed no document of it."},
        {"no answer while the run holds the printer", kCompleted, kSilent, 1, silent, true},
        {"forgotten, no answer while the run holds the printer", kForgotten, kSilent, std::nullopt, silent,
         true},
        {"stopped at the spooler", bd::kJobStatusUserIntervention, kSilent, 0,
         disc + "was stopped at the spooler (its filter or backend failed) when its disc was printed."},
        {"aborted at the spooler", bd::kJobStatusError, kNoHold, 0, disc + "ended in a printer error."},
        // The daemon answered the label's filter busy (another user crowded the port): that is
        // the reason, not the spooler's end.
        {"stopped at the spooler, its filter's requests unserved", bd::kJobStatusUserIntervention,
         Reply(kUnserved), 0, unserved},
        {"aborted at the spooler, its filter's requests unserved", bd::kJobStatusError, Reply(kUnserved), 0,
         unserved},
        {"cancelled at the spooler, its filter's requests unserved", bd::kJobStatusDeleted,
         Reply(kTells | kUnserved), 0, unserved},
        {"a request once unserved, then fed whole", kCompleted, Reply(kFed | kTells | kWhole | kUnserved), 1,
         ""},
        {"cancelled at the spooler, though said whole", bd::kJobStatusDeleted, Reply(kFed | kTells | kWhole),
         1, disc + "was cancelled at the printer before it printed (a paper jam or a cancelled print)."},
        {"its end never told", kCompleted, Reply(kFed | kTells), 1,
         disc +
             "had not printed when the job ended: the spooler had ended it, but the printer's daemon did not "
             "say that its document ended whole.",
         true},
        // The printer's word on the print, from a daemon that tells it.
        {"printed, as the printer said", kCompleted, Reply(kFed | kTells | kWhole | kPrintTold | kPrinted), 1,
         ""},
        {"not printed, as the printer said", kCompleted,
         Reply(kFed | kTells | kWhole | kPrintTold | kNotPrinted), 1, jammed},
        {"forgotten, not printed, as the printer said", kForgotten,
         Reply(kFed | kTells | kWhole | kPrintTold | kNotPrinted), std::nullopt, jammed},
        {"said printed and not printed", kCompleted,
         Reply(kFed | kTells | kWhole | kPrintTold | kPrinted | kNotPrinted), 1, jammed},
        {"no word from the printer", kCompleted, Reply(kFed | kTells | kWhole | kPrintTold | kUnheard), 1,
         unheard},
        {"the printer's word never told", kCompleted, Reply(kFed | kTells | kWhole | kPrintTold), 1,
         disc +
             "had not printed when the job ended: the spooler had ended it, but the printer's daemon did not "
             "say that the printer printed it.",
         true},
        {"still waiting at the spooler", 0, kNoHold, std::nullopt,
         disc + "had not printed when the job ended: it was still waiting to print at the spooler.", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int> cancelled;
        LabelOutcomes::Hooks hooks;
        hooks.lastLabelJob = [] { return 7; };
        hooks.jobStatus = [&c](int jobId) { return jobId == 7 ? c.status : kForgotten; };
        hooks.cancelJob = [&cancelled](int jobId) {
            cancelled.push_back(jobId);
            return true;
        };
        hooks.feed = [&c](int) -> std::optional<bd::LabelFeed> {
            if (!c.daemon.reply) return std::nullopt;
            return Feed(*c.daemon.reply);
        };
        hooks.holdsPrinter = [&c] { return c.daemon.holds; };
        hooks.pagesDone = [&c](int) { return c.pages; };
        LabelOutcomes outcomes(hooks);
        outcomes.Printing(1);
        std::vector<std::string> logged;
        const auto log = [&logged](std::string_view line) { logged.emplace_back(line); };
        brisquel::ManualClock clock;
        // During the run nothing is waited for: a label not yet decided stays pending.
        const std::uint32_t during = outcomes.CountFailed(log);
        const std::uint32_t failed = during + outcomes.CountFailedAtEnd(clock, log);
        EXPECT_EQ(failed, c.line.empty() ? 0u : 1u);
        EXPECT_EQ(logged, c.line.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.line});
        EXPECT_EQ(cancelled, c.cancelled ? std::vector<int>{7} : std::vector<int>{});
        EXPECT_EQ(during == 0, c.cancelled || c.line.empty());
    }
}

// A label's outcome comes from two places, the spooler's end of its job and the daemon's word
// on its print, which the library reads as they come, over several looks. Whatever order they
// come in (the printer's jam before or after the job's end, the next disc's fault between, the
// spooler told before or after the daemon), a label the printer did not print fails its disc,
// once, and one it printed does not.
TEST(LabelOutcomes, AJammedLabelFailsItsDiscWhateverTheOrderOfItsWords) {
    constexpr std::int32_t kProcessing = bd::kJobStatusPrinting, kCompleted = bd::kJobStatusPrinted,
                           kCancelled = bd::kJobStatusDeleted, kForgotten = bd::kJobStatusUnknownJob;
    constexpr std::uint32_t kOnItsWay = driver::kFedToPrinter | driver::kFedTellsEnd | driver::kFedTellsPrint,
                            kHeld = kOnItsWay | driver::kFedEndedWhole,
                            kPrinted = kHeld | driver::kFedPrinted, kJammed = kHeld | driver::kFedNotPrinted,
                            kUnheard = kHeld | driver::kFedPrintUnheard;
    const std::string disc = "Disc 1 failed: its label (print job 7) ";
    const std::string atThePrinter =
        disc + "was cancelled at the printer before it printed (a paper jam or a cancelled print).";
    const std::string jammed = disc + UnprintedLabelWords(Feed(kJammed));
    const std::string unheard = disc + UnprintedLabelWords(Feed(kUnheard));
    // One look of the library: what the spooler and the daemon say then.
    struct Look {
        std::int32_t status;
        std::uint32_t reply;
    };
    struct Case {
        const char* name;
        std::vector<Look> looks;  // in order; the last also stands at the run's end
        std::string line;         // empty: printed
    };
    const Case cases[] = {
        {"jam while its data goes, before the job's end",
         {{kProcessing, kOnItsWay}, {kProcessing, kOnItsWay | driver::kFedNotPrinted}, {kCancelled, kJammed}},
         atThePrinter},
        {"jam after the job's end, the label held a long while",
         {{kProcessing, kHeld}, {kProcessing, kHeld}, {kProcessing, kHeld}, {kCancelled, kJammed}},
         atThePrinter},
        {"jam after the job's end, the spooler told before the daemon is asked",
         {{kProcessing, kHeld}, {kCancelled, kHeld}, {kCancelled, kJammed}},
         atThePrinter},
        {"jam heard with the printer's done, the spooler's end completed",
         {{kProcessing, kHeld}, {kCompleted, kJammed}},
         jammed},
        {"jam, then the next disc's fault: the printer offline, the job forgotten",
         {{kProcessing, kHeld}, {kProcessing, kHeld}, {kForgotten, kJammed}},
         jammed},
        {"the printer offline until the daemon's wait ended: no word",
         {{kProcessing, kHeld}, {kProcessing, kHeld}, {kCompleted, kUnheard}},
         unheard},
        {"printed, the printer's done after the job's end",
         {{kProcessing, kHeld}, {kProcessing, kHeld}, {kCompleted, kPrinted}},
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::size_t at = 0;
        LabelOutcomes::Hooks hooks;
        hooks.lastLabelJob = [] { return 7; };
        hooks.jobStatus = [&](int) { return c.looks[at].status; };
        hooks.cancelJob = [](int) { return true; };
        hooks.feed = [&](int) -> std::optional<bd::LabelFeed> { return Feed(c.looks[at].reply); };
        hooks.holdsPrinter = [] { return true; };
        hooks.pagesDone = [](int) { return std::optional<int>(1); };
        LabelOutcomes outcomes(hooks);
        outcomes.Printing(1);
        std::vector<std::string> logged;
        const auto log = [&logged](std::string_view line) { logged.emplace_back(line); };
        std::uint32_t failed = 0;
        for (at = 0; at < c.looks.size(); ++at) failed += outcomes.CountFailed(log);
        at = c.looks.size() - 1;
        brisquel::ManualClock clock;
        failed += outcomes.CountFailedAtEnd(clock, log);
        // The row counts what the event log says: one failed disc, or none.
        EXPECT_EQ(failed, c.line.empty() ? 0u : 1u);
        EXPECT_EQ(logged, c.line.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.line});
    }
}

// A daemon that tells no ends says only whether a document went to the printer: its other
// bits mean nothing, so an old daemon's reply never reads as an end.
TEST(LabelOutcomes, TheDaemonsFedReplyIsReadCompatibly) {
    const bd::LabelFeed old = Feed(driver::kFedToPrinter | driver::kFedCutShort);
    EXPECT_TRUE(old.fed);
    EXPECT_FALSE(old.endTold);
    EXPECT_FALSE(old.cutShort);
    EXPECT_FALSE(old.Ended());
    const bd::LabelFeed onItsWay = Feed(driver::kFedToPrinter | driver::kFedTellsEnd);
    EXPECT_TRUE(onItsWay.endTold);
    EXPECT_FALSE(onItsWay.Ended());
    EXPECT_TRUE(Feed(driver::kFedToPrinter | driver::kFedTellsEnd | driver::kFedEndedWhole).whole);
    EXPECT_FALSE(Feed(driver::kFedTellsEnd | driver::kFedEndedWhole).Ended());  // nothing fed
    // Another write between a label's start and its end is told whatever else the reply says.
    EXPECT_TRUE(Feed(driver::kFedToPrinter | driver::kFedDisturbed).disturbed);
    EXPECT_FALSE(old.disturbed);
    // The printer's word is told only by a daemon that says it tells it, of a job it fed.
    const bd::LabelFeed noWord = Feed(driver::kFedToPrinter | driver::kFedPrinted | driver::kFedNotPrinted);
    EXPECT_FALSE(noWord.printTold || noWord.printed || noWord.notPrinted);
    EXPECT_FALSE(Feed(driver::kFedTellsPrint | driver::kFedPrinted).printed);  // nothing fed
    const bd::LabelFeed both =
        Feed(driver::kFedToPrinter | driver::kFedTellsPrint | driver::kFedPrinted | driver::kFedNotPrinted);
    EXPECT_TRUE(both.notPrinted);
    EXPECT_FALSE(both.printed);
}

}  // namespace
}  // namespace rondelinectrl
