// The printer is the run's, whole, before its first label: what reached it from elsewhere
// before the run took it (the daemon says so as the claim is taken) is discarded or printed on
// discs of its own, as the idle step deals with an outside print, and the first label goes only
// once the daemon says nothing from elsewhere is in the printer. And a label that the spooler
// ended unprinted because the daemon could not serve its filter says so.

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <optional>

#include "devicectl/jobs/PrintOnlyJob.h"
#include "devicectl/jobs/PrinterTrayCheck.h"
#include "devicectl/jobs/PrintsFromElsewhere.h"
#include "driver/plugins/common/PortClaimMessage.h"
#include "driver/plugins/monitor/JobMessage.h"
#include "tests/devicectl/jobs/EngineScenario.h"

namespace jobtest {
namespace {

namespace dr = brisquel::driver;
namespace bd = brisquel::devicectl;

constexpr std::uint32_t kTells = dr::kHoldsTells;
constexpr std::uint32_t kOutside = dr::kHoldsTells | dr::kHoldsOutside;
constexpr std::uint32_t kAllow = 0, kRefuse = 1;  // answers to the outside print's question (kind 37)

// The printer holds `held` prints from elsewhere, shown (status bit 0x40) from its
// `showsAfterReads`-th status read on; each discard (0xDE) or feed of its own disc (0x34)
// takes one. Its daemon said `asTaken` as the run took the printer, and answers the holds
// question with kOutside while the printer still holds one, and for its first `lateAnswers`
// questions after that, then kTells (or `holdsOnceEmpty`).
struct OutsidePrinter {
    EngineScenario& run;
    int held = 0;
    int showsAfterReads = 0;
    std::optional<std::uint32_t> asTaken;
    int lateAnswers = 0;
    std::optional<std::uint32_t> holdsOnceEmpty = kTells;
    int reads = 0;
    int questions = 0;

    int Gone() const {
        return static_cast<int>(
            std::count_if(run.robot.actions.begin(), run.robot.actions.end(), [](auto word) {
                const auto byte = static_cast<ActionByte>(word & 0xFF);
                return byte == ActionByte::DiscardPrint || byte == ActionByte::ExternalPrintFeed;
            }));
    }
    bool Holds() const { return held - Gone() > 0; }

    void Install(LabelOutcomes::Hooks& labels) {
        run.robot.status = [this] { return ++reads > showsAfterReads && Holds() ? 0x40u : 0u; };
        labels.holdsAsTaken = [this] { return asTaken; };
        labels.holdsNow = [this]() -> std::optional<std::uint32_t> {
            ++questions;
            if (Holds()) return kOutside;
            if (lateAnswers > 0) {
                --lateAnswers;
                return kOutside;
            }
            return holdsOnceEmpty;
        };
    }
};

const std::string kFound =
    "As the job took the printer, its daemon said that something from elsewhere had reached the printer "
    "since it was last empty: what the printer holds goes before the job's first label.";
const std::string kCleared = "; the printer is the job's, and its first label goes now.";
const std::string kNoLabel =
    "; no label was sent, so that no disc of the job carries a print that is not its label.";

// For each setting and answer: refused (the site's setting, or No) discards every print the
// printer holds; allowed prints each on a disc of its own; nobody to ask discards. The daemon
// is asked again once the printer shows nothing, and the job goes on only when it says the
// printer is the job's: a late word is waited for with kind 83 ticks, a print the printer shows
// late is dealt with like the others, and a daemon that never says so (or falls silent) ends the
// job before its first label. An older daemon's claim (no kHoldsTells), or none, changes nothing.
TEST(PrinterCleared, WhatThePrinterHeldGoesBeforeTheFirstLabel) {
    struct Case {
        const char* name;
        std::optional<std::uint32_t> asTaken;
        int held;
        std::optional<std::uint32_t> answer;  // to kind 37; unset: no robot record
        int showsAfterReads;
        int lateAnswers;
        std::optional<std::uint32_t> holdsOnceEmpty;
        bool goesOn;
        const char* events;
        std::vector<std::string> lines;
    };
    const std::string found = kFound;
    const Case cases[] = {
        {"an older daemon tells nothing", 0u, 2, kRefuse, 0, 0, kTells, true, "", {}},
        {"no daemon", std::nullopt, 2, kRefuse, 0, 0, kTells, true, "", {}},
        {"nothing from elsewhere reached the printer", kTells, 2, kRefuse, 0, 0, kTells, true, "", {}},
        {"refused: each print discarded",
         kOutside,
         3,
         kRefuse,
         0,
         0,
         kTells,
         true,
         "37 DiscardPrint/- 26 DiscardPrint/- 26 DiscardPrint/- 26",
         {found,
          "The printer held 3 prints from elsewhere when the job took it; 3 discarded (outside prints "
          "refused "
          "by the site's setting or by the user)" +
              kCleared}},
        {"allowed: each printed on a disc of its own",
         kOutside,
         2,
         kAllow,
         0,
         0,
         kTells,
         true,
         "37 38 ExternalPrintFeed/- 26 ExternalPrintFeed/- 26 40",
         {found,
          "The printer held 2 prints from elsewhere when the job took it; 2 printed on discs of their own, "
          "which went to the output basket and are no discs of the job" +
              kCleared}},
        {"nobody to ask: discarded",
         kOutside,
         1,
         std::nullopt,
         0,
         0,
         kTells,
         true,
         "DiscardPrint/-",
         {found,
          "The printer held 1 print from elsewhere when the job took it; 1 discarded (outside prints refused "
          "by the site's setting or by the user)" +
              kCleared}},
        {"a print stopped under way, shown late",
         kOutside | dr::kHoldsStoppedPrint,
         1,
         kRefuse,
         2,
         0,
         kTells,
         true,
         "83 83 37 DiscardPrint/- 26",  // the printer is read every tick
         {"As the job took the printer, its daemon said that something from elsewhere had reached the "
          "printer "
          "since it was last empty (a print under way was stopped between its commands so that the job could "
          "have it): what the printer holds goes before the job's first label.",
          "The printer held 1 print from elsewhere when the job took it; 1 discarded (outside prints refused "
          "by the site's setting or by the user)" +
              kCleared}},
        {"the daemon's word that the printer is empty comes late",
         kOutside,
         1,
         kRefuse,
         0,
         2,
         kTells,
         true,
         "37 DiscardPrint/- 26 83*20",  // the daemon is asked once a second
         {found,
          "The printer held 1 print from elsewhere when the job took it; 1 discarded (outside prints refused "
          "by the site's setting or by the user)" +
              kCleared}},
        {"the printer held nothing after all",
         kOutside,
         0,
         kRefuse,
         0,
         0,
         kTells,
         true,
         "",
         {found, "The printer held no print from elsewhere when the job took it" + kCleared}},
        {"the daemon never says the printer is the job's",
         kOutside,
         1,
         kRefuse,
         0,
         0,
         kOutside,
         false,
         "37 DiscardPrint/- 26 83...",
         {found,
          "The printer held 1 print from elsewhere when the job took it; 1 discarded (outside prints refused "
          "by the site's setting or by the user). The job stopped before its first label: the printer's "
          "daemon still said that something from elsewhere may be in the printer, 60 seconds after the "
          "printer last showed a print" +
              kNoLabel}},
        {"the daemon falls silent",
         kOutside,
         0,
         kRefuse,
         0,
         0,
         std::nullopt,
         false,
         "83...",
         {found,
          "The printer held no print from elsewhere when the job took it. The job stopped before its first "
          "label: the printer's daemon gave no answer whether something from elsewhere is still in the "
          "printer" +
              kNoLabel}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EngineScenario run;
        run.withRobotRecord = c.answer.has_value();
        run.engine.StoreRecords(run.RobotRecord(), run.DiscRecord(), EngineScenario::kContext);
        run.caller.answer = AnswerByKind({{RobotEventKind::ExternalPrintHeld, c.answer.value_or(kRefuse)}});
        OutsidePrinter printer{run, c.held, c.showsAfterReads, c.asTaken, c.lateAnswers, c.holdsOnceEmpty};
        LabelOutcomes::Hooks labels;
        printer.Install(labels);
        std::vector<std::string> logged;
        std::uint32_t result = JobResult::Completed;
        const bool goesOn = ClearWhatThePrinterHolds(
            run.engine, EngineScenario::kContext, labels,
            [&](std::string_view line) { logged.emplace_back(line); }, result);
        EXPECT_EQ(goesOn, c.goesOn);
        EXPECT_EQ(result, c.goesOn ? JobResult::Completed : JobResult::Failed);
        auto events = run.Events();
        std::vector<std::string> expected;
        for (const std::string& word : Words(c.events)) {
            // "83*20": twenty ticks.
            const auto times = word.find('*');
            expected.insert(expected.end(),
                            times == std::string::npos ? 1 : std::stoul(word.substr(times + 1)),
                            word.substr(0, times));
        }
        if (!expected.empty() && expected.back() == "83...") {
            // The daemon is waited for 60 s of ticks, then the job ends.
            expected.pop_back();
            const std::size_t before = expected.size();
            ASSERT_GE(events.size(), before + 500);
            EXPECT_TRUE(std::all_of(events.begin() + static_cast<std::ptrdiff_t>(before), events.end(),
                                    [](const std::string& event) { return event == "83"; }));
            events.resize(before);
        }
        EXPECT_EQ(events, expected);
        EXPECT_EQ(logged, c.lines);
        // Without the daemon's word the printer is left as it is, as before.
        EXPECT_EQ(printer.Holds(), !PrinterMayHoldOutside(c.asTaken) && c.held > 0);
        // Nothing printed counts as a disc of the job, nor as a label sent.
        EXPECT_EQ(run.printsSent, 0);
        run.CheckQuiet();
    }
}

// In a run: the printer is cleared after the spooler's prints are dealt with and before the
// move that takes the first label; the run's discs are its own.
TEST(PrinterCleared, ThePrintOnlyRunClearsThePrinterBeforeItsFirstPick) {
    EngineScenario run;
    FakeLabelJobs jobs;
    LabelOutcomes::Hooks labels = jobs.Hooks(run.caller);
    OutsidePrinter printer{run, 2, 0, kOutside};
    printer.Install(labels);
    // Once the printer is cleared, it holds the run's label as the disc reaches its tray.
    run.robot.resultOf[ActionByte::PickLeftToPrinter] = 0x48;
    run.caller.answer = AnswerByKind({{RobotEventKind::ExternalPrintHeld, kRefuse}});
    PrintOnlyArguments args;
    args.context = EngineScenario::kContext;
    args.quantity = 1;
    args.robot = run.RobotRecord();
    args.disc = run.DiscRecord();
    std::vector<std::string> logged;
    EXPECT_EQ(RunPrintOnly(
                  run.engine, args, false, [&](std::string_view line) { logged.emplace_back(line); }, labels),
              JobResult::Completed);
    run.CheckQuiet();
    const auto events = run.Events();
    ASSERT_GE(events.size(), 10u);
    EXPECT_EQ(std::vector<std::string>(events.begin(), events.begin() + 10),
              Words("65 | 32 79:1:1 37 DiscardPrint/- 26 DiscardPrint/- 26 | 78 PickLeftToPrinter/3"));
    ASSERT_EQ(logged.size(), 2u);
    EXPECT_EQ(logged[0], kFound);
    EXPECT_EQ(printer.questions, 1);
}

// The label's job was stopped at the spooler while its disc waited on the printer tray: when
// the daemon says the filter's requests went unserved, the reason says that, not the spooler.
TEST(PrinterCleared, ALabelWhoseRequestsWentUnservedSaysSo) {
    struct Case {
        const char* name;
        std::optional<std::uint32_t> fed;  // the daemon's fed reply; unset: no hold
        const char* seen;
    };
    const Case cases[] = {
        {"unserved", dr::kFedUnserved,
         "was not printed: the printer's daemon could not serve its filter's requests while the run held the "
         "printer (they were answered busy, or expired unserved), and the spooler ended it unprinted."},
        {"the daemon says nothing of it", 0u, "was stopped at the spooler; the printer did not hold it."},
        {"no hold", std::nullopt, "was stopped at the spooler; the printer did not hold it."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EngineScenario run;
        run.engine.StoreRecords(run.RobotRecord(), run.DiscRecord(), EngineScenario::kContext);
        run.robot.status = [] { return 0x08u; };  // the disc on the tray, no print held
        LabelOutcomes::Hooks labels;
        labels.lastLabelJob = [] { return 4; };
        labels.jobStatus = [](int) { return bd::kJobStatusUserIntervention; };
        if (c.fed) labels.feed = [&c](int) { return std::optional(bd::LabelFeed::FromReply(*c.fed)); };
        std::string reason;
        std::uint32_t result = JobResult::Completed;
        EXPECT_EQ(WaitForHeldLabel(run.engine, 0x08, EngineScenario::kContext, labels, {}, 2, reason, result),
                  HeldLabel::Lost);
        EXPECT_EQ(reason.substr(0, reason.find('.') + 1),
                  std::string("Disc 2 failed: its label (print job 4) ") + c.seen);
    }
}

// The user this test runs as, which a run's labels go to the spooler as.
std::string RunUser() {
    const passwd* entry = ::getpwuid(::geteuid());
    return entry != nullptr ? entry->pw_name : "";
}

// Another user's prints that came while the run held the printer: each is named with its owner
// as the run ends (it waited at the spooler and goes to the printer after the run), and the one
// the spooler was passing on ahead of a label that never came is named in that disc's words.
TEST(PrintsOfOtherUsers, AreNamedWithTheirOwnerAsTheRunEndsAndAheadOfALabelThatNeverCame) {
    namespace sp = brisquel::spooler;
    const auto job = [](int id, sp::JobState state, const char* title) {
        sp::JobInfo info;
        info.id = id;
        info.state = state;
        info.title = title;
        return info;
    };
    // 2 came before the run and was handed back by the daemon; 3 is held by its owner.
    std::vector<sp::JobInfo> open = {
        job(2, sp::JobState::Held, "early.pdf"),      job(3, sp::JobState::Held, "before"),
        job(5, sp::JobState::Processing, "page.pdf"), job(6, sp::JobState::Pending, "label"),
        job(7, sp::JobState::Held, "page.pdf"),       job(8, sp::JobState::Held, "mine.pdf")};
    LabelOutcomes::Hooks labels;
    labels.openJobs = [&] { return open; };
    labels.jobDetails = [](int id) -> std::optional<sp::JobInfo> {
        sp::JobInfo info;
        // 6 is the run's label, 8 a print of the run's own user: neither is another user's.
        info.owner = id == 6 || id == 8 ? RunUser() : "nobody";
        if (id == 2) info.printerMessage = brisquel::monitor::kSentBackStatus;
        return info;
    };
    labels.labelOwner = [](int id) { return id == 6 ? LabelOwner::ThisRun : LabelOwner::None; };
    labels.highestJobBeforeHold = []() -> std::optional<int> { return 4; };

    EXPECT_EQ(
        WhatHeldTheLabel(labels, 6),
        " Print job 5 (\"page.pdf\") of user nobody was being passed on to the printer ahead of it: the "
        "spooler sends the queue one job at a time.");
    std::vector<std::string> logged;
    NamePrintsKeptForAfterTheRun(labels, [&](std::string_view line) { logged.emplace_back(line); });
    const std::string kept =
        " reached the spooler while the job held the printer: it waited there, and goes to the printer now "
        "that "
        "the job has ended, as a print from elsewhere.";
    EXPECT_EQ(logged, (std::vector<std::string>{"Print job 2 (\"early.pdf\") of user nobody" + kept,
                                                "Print job 5 (\"page.pdf\") of user nobody" + kept,
                                                "Print job 7 (\"page.pdf\") of user nobody" + kept}));

    // Nothing else on the queue, or no hold: nothing is said.
    open = {job(6, sp::JobState::Processing, "label")};
    EXPECT_EQ(WhatHeldTheLabel(labels, 6), "");
    labels.highestJobBeforeHold = [] { return std::optional<int>(); };
    logged.clear();
    NamePrintsKeptForAfterTheRun(labels, [&](std::string_view line) { logged.emplace_back(line); });
    EXPECT_TRUE(logged.empty());
}

}  // namespace
}  // namespace jobtest
