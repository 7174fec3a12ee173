// The idle step and the discard of pending labels on the scripted unit: each scenario's
// whole timeline (caller events, robot actions, robot link commands).

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/devicectl/jobs/MaintenanceScenario.h"

namespace jobtest {
namespace {

constexpr std::uint32_t kContinue = CallbackAnswer::Continue;
constexpr std::uint32_t kAbort = CallbackAnswer::Abort;

// The idle unit: burner 0's closed tray holds no disc.
struct IdleScenario : MaintenanceScenario {
    IdleScenario() { robot.burnerTrayHasDisc = {false}; }
};

TEST(IdleStep, ScenariosByStatusWordAndAnswers) {
    struct Case {
        const char* name;
        std::deque<std::uint32_t> statuses;  // the idle step's read first
        std::map<std::uint32_t, std::uint32_t> answers;
        bool withRecord;
        bool inkButton;
        std::uint32_t result;
        const char* expected;
        int printsSent;  // after the step
        bool inkButtonAfter;
    };
    const Case cases[] = {
        {"robot busy: the status read only", {0x80}, {}, true, false, 1, "", 0, false},
        {"nothing to do", {0x00}, {}, true, false, 1, "", 0, false},
        {"status cannot be read", {0x80000000}, {}, true, true, 0, "", 0, true},
        {"external print without a record is discarded",
         {0x40, 0x40, 0x00},
         {},
         false,
         false,
         1,
         "DiscardPrint/-",
         0,
         false},
        {"external print declined",
         {0x40, 0x40, 0x00},
         {{37, 1}},
         true,
         false,
         1,
         "tf 32 37 DiscardPrint/- 26",
         0,
         false},
        {"external print fed, ticks while busy or printing on its disc",
         {0x40, 0xC0, 0x48, 0x00},
         {{37, 0}},
         true,
         false,
         1,
         "tf 32 37 38 39 ExternalPrintFeed/- 26 | 39 39 39 | 40",
         0,
         false},
        // Once a print is over (the robot idle, no disc on the printer tray), a print still
        // held is the next one: the one answer feeds it a disc too.
        {"two prints held: one question, a disc each",
         {0x40, 0xC0, 0x40, 0xC0, 0x00},
         {{37, 0}},
         true,
         false,
         1,
         "tf 32 37 38 39 ExternalPrintFeed/- 26 39 39 | 39 ExternalPrintFeed/- 26 39 39 | 40",
         0,
         false},
        {"two prints held, declined: both discarded",
         {0x40, 0x40, 0x40, 0x00},
         {{37, 1}},
         true,
         false,
         1,
         "tf 32 37 DiscardPrint/- 26 DiscardPrint/-",
         0,
         false},
        {"low ink, the user goes on",
         {0x40, 0x40, 0x00},
         {{32, 0}, {48, kContinue}, {37, 0}},
         true,
         false,
         1,
         "tf 32 45 48 37 38 39 ExternalPrintFeed/- 26 39 40",
         0,
         false},
        {"low ink, the user aborts",
         {0x40, 0x40, 0x40, 0x00},
         {{32, 0}, {48, kAbort}},
         true,
         false,
         1,
         "tf 32 45 48 DiscardPrint/- 26",
         0,
         false},
        {"low ink, the unit is lost in the dialogue",
         {0x40, 0x80000000},
         {{32, 0}},
         true,
         false,
         0,
         "tf 32 45",
         1,
         false},
        {"unit lost while the print runs",
         {0x40, 0x80000000},
         {{37, 0}},
         true,
         false,
         0,
         "tf 32 37 38 39 ExternalPrintFeed/- 26 40",
         1,
         false},
        {"power button, user says yes", {0x01}, {{63, 0}}, true, false, 1, "63 PowerOff/- 26 64", 0, false},
        {"power button, user says no", {0x01}, {}, true, false, 1, "63", 0, false},
        {"power button without a record", {0x01}, {}, false, false, 1, "", 0, false},
        {"a unit error standing with bit 0: no power button",
         {0x0101},
         {{63, 0}},
         true,
         false,
         1,
         "",
         0,
         false},
        {"power button with a print held: the print only",
         {0x41, 0x00},
         {{37, 0}, {63, 0}},
         true,
         false,
         1,
         "tf 32 37 38 39 ExternalPrintFeed/- 26 39 40",
         0,
         false},
        {"ink button while the ink bit is set: nothing", {0x20}, {}, true, true, 1, "", 0, true},
        {"ink button", {0x00}, {}, true, true, 1, "34 35 ROBO_RESET 35 35 36 ClearInk", 0, false},
        {"ink button while the robot is busy",
         {0x80},
         {},
         true,
         true,
         1,
         "34 35 ROBO_RESET 35 35 36 ClearInk",
         0,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        IdleScenario run;
        run.robot.trayFinishes = {0x00};
        run.Statuses(c.statuses);
        run.Answers(c.answers);
        run.link.changeInk = c.inkButton;
        const RobotCallbackRecord record = c.withRecord ? run.Robot() : RobotCallbackRecord{};
        EXPECT_EQ(run.jobs.Idle(MaintenanceScenario::kContext, record), c.result);
        EXPECT_EQ(run.Events(), Steps(c.expected));
        EXPECT_EQ(run.printsSent, c.printsSent);
        EXPECT_EQ(run.link.changeInk, c.inkButtonAfter);
        EXPECT_EQ(run.caller.misaddressed, 0);
        EXPECT_FALSE(run.frames.RobotBusy().load());
    }
}

// The external print's way out: the caller's 0 to a report of the print (the user's Cancel on
// the wait window, or a caller that closes) stops it, and so does its deadline; the printer
// drops the job (0xDE) and the wait window closes (40). A feed cancelled under way is stopped
// by the robot's worker; a disc it left on the printer tray goes to the eject ramp, and the
// log says what became of the print.
TEST(IdleStep, ExternalPrintStopsOnCancelOrAtItsDeadline) {
    const std::string fedCancelled = "The external print was cancelled while its disc was fed: ";
    struct Case {
        const char* name;
        std::uint32_t cancelKind;  // answered 0 from its `cancelAt`-th report on (0: never)
        int cancelAt;
        std::deque<std::uint32_t> trays;  // tray finishes: before the feed, after a cancelled one
        std::deque<std::uint32_t> statuses;
        std::uint32_t result;
        const char* expected;
        std::string logged;
    };
    const Case cases[] = {
        {"cancelled before the feed",
         39,
         0,
         {0x00},
         {0x40, 0x00},
         1,
         "tf 32 37 38 39 DiscardPrint/- 40",
         "The external print was cancelled before a disc was fed."},
        {"the feed's wait cancelled before the print",
         26,
         0,
         {0x00},
         {0x40, 0xC0, 0x00},
         1,
         "tf 32 37 38 39 ExternalPrintFeed/- 26 DiscardPrint/- tf 40",
         fedCancelled + "the print was discarded before it printed; no disc was left on the printer tray."},
        {"the feed cancelled with its disc on the printer tray",
         26,
         0,
         {0x00, 0x08},
         {0x40, 0x40, 0x00},
         1,
         "tf 32 37 38 39 ExternalPrintFeed/- 26 DiscardPrint/- tf PrinterToEject/- 40",
         fedCancelled + "the print was discarded before it printed; the disc on the printer tray went to the "
                        "eject ramp."},
        {"the feed cancelled too late",
         26,
         0,
         {0x00},
         {0x40, 0x00},
         1,
         "tf 32 37 38 39 ExternalPrintFeed/- 26 DiscardPrint/- tf 40",
         fedCancelled +
             "the printer was told to stop the print; no disc was left on the printer tray (had it "
             "printed before the stop, it went to the output basket)."},
        {"cancelled while it prints",
         39,
         2,
         {0x00},
         {0x40, 0xC0, 0x40, 0x00},
         1,
         "tf 32 37 38 39 ExternalPrintFeed/- 26 39 39 DiscardPrint/- 40",
         "The external print was cancelled while it printed."},
        {"never ends",
         0,
         0,
         {0x00},
         {0x40, 0xC0, 0x48},
         0,
         nullptr,
         "The external print did not finish in 600 seconds and was stopped."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        IdleScenario run;
        run.robot.trayFinishes = c.trays;
        run.Statuses(c.statuses);
        run.caller.answer = [&c](std::uint32_t kind, std::uint32_t, int seen) {
            if (kind == 37) return 0u;
            return kind == c.cancelKind && seen >= c.cancelAt ? 0u : 1u;
        };
        const std::uint64_t began = run.clock.NowMs();
        if (!c.expected) {
            // The print that never ends is dropped at its deadline; the printer then holds none.
            run.robot.status = [&run, script = run.robot.status]() mutable {
                const std::uint32_t word = script();
                const auto events = run.Events();
                return std::find(events.begin(), events.end(), "DiscardPrint/-") != events.end() ? 0x00u
                                                                                                 : word;
            };
        }
        EXPECT_EQ(run.jobs.Idle(MaintenanceScenario::kContext, run.Robot()), c.result);
        const auto events = run.Events();
        if (c.expected) {
            EXPECT_EQ(events, Steps(c.expected));
        } else {
            ASSERT_GE(events.size(), 2u);
            EXPECT_EQ(events[events.size() - 2], "DiscardPrint/-");
            const std::uint64_t waited = run.clock.NowMs() - began;
            EXPECT_GE(waited, 600'000u);
            EXPECT_LT(waited, 600'500u);
        }
        EXPECT_EQ(events.back(), "40");
        EXPECT_EQ(run.log, std::vector<std::string>{c.logged});
        EXPECT_EQ(run.printsSent, 0);
        EXPECT_FALSE(run.frames.RobotBusy().load());
    }
}

// A disc already on the printer tray, the arm or in burner 0's closed tray (left by a job
// that did not end, its label still on its way): the print waiting is not taken for an
// outside one, no blank is fed to carry it, the print goes. An open tray shows nothing.
TEST(IdleStep, HeldPrintWithADiscLeftInTheUnitIsDiscardedUnfed) {
    struct Case {
        std::uint32_t tray;
        bool inBurner;
        const char* place;
    };
    for (const Case& c : {Case{0x08, false, "printer tray"}, Case{0x200, false, "robot arm"},
                          Case{0x00, true, "burner tray"}}) {
        SCOPED_TRACE(c.place);
        IdleScenario run;
        run.robot.burnerTrayHasDisc = {c.inBurner};
        run.robot.trayFinishes = {c.tray};
        run.Statuses({0x40, 0x40, 0x00});
        run.Answers({{37, 0}});
        EXPECT_EQ(run.jobs.Idle(MaintenanceScenario::kContext, run.Robot()), 1u);
        EXPECT_EQ(run.Events(), Steps("tf DiscardPrint/- 26"));
        EXPECT_EQ(run.log,
                  std::vector<std::string>{
                      std::string("A print waited in the printer while a disc lay on the ") + c.place +
                      " (left by a job that did not end): the print was discarded "
                      "and no disc was fed."});
        EXPECT_EQ(run.printsSent, 0);
    }
    for (const std::uint32_t tray : {1u, 3u, 255u}) {
        SCOPED_TRACE("burner tray reads " + std::to_string(tray));
        IdleScenario run;
        run.burner.trayStatuses = {tray};
        run.robot.trayFinishes = {0x00};
        run.Statuses({0x40, 0x40, 0x00});
        run.Answers({{37, 1}});
        EXPECT_EQ(run.jobs.Idle(MaintenanceScenario::kContext, run.Robot()), 1u);
        EXPECT_EQ(run.Events(), Steps("tf 32 37 DiscardPrint/- 26"));
        EXPECT_TRUE(run.log.empty());
    }
}

// Nothing to feed: the failed pick is ended (0xDF) and the print dropped, not offered again.
TEST(IdleStep, ExternalPrintWithNoDiscToFeedIsDropped) {
    IdleScenario run;
    run.robot.trayFinishes = {0x00};
    run.Statuses({0x40, 0x00});
    run.robot.resultOf[ActionByte::ExternalPrintFeed] = RobotResult::InputEmpty;
    run.Answers({{37, 0}});
    EXPECT_EQ(run.jobs.Idle(MaintenanceScenario::kContext, run.Robot()), 1u);
    EXPECT_EQ(run.Events(), Steps("tf 32 37 38 39 ExternalPrintFeed/- 26 Clear/- DiscardPrint/- 40"));
    EXPECT_EQ(run.log,
              std::vector<std::string>{"The external print was stopped: the unit had no disc to feed."});
    EXPECT_EQ(run.printsSent, 0);
}

TEST(IdleStep, BusyRobotIsOnlyAskedForItsStatus) {
    IdleScenario run;
    run.Statuses({0x80 | 0x40 | 0x01});
    EXPECT_EQ(run.jobs.Idle(MaintenanceScenario::kContext, run.Robot()), 1u);
    EXPECT_EQ(run.statusReads, 1);
    EXPECT_TRUE(run.robot.actions.empty());
}

TEST(CancelPrint, DiscardsEachPendingLabelAsItReachesThePrinter) {
    struct Case {
        const char* name;
        int pending;
        std::deque<std::uint32_t> statuses;
        bool labelPending;
        const char* expected;
        int printsSent;
    };
    const Case cases[] = {
        {"two labels held", 2, {0x40}, true, "DiscardPrint/- 26 DiscardPrint/- 26", 0},
        {"label arrives after a while", 1, {0x00, 0x00, 0x00, 0x40}, true, "DiscardPrint/- 26", 0},
        {"label left the spooler", 2, {0x00}, false, "", 1},
        {"status cannot be read", 2, {0x80000000}, true, "", 2},
        {"nothing pending", 0, {0x40}, true, "", 0},
        {"a count gone negative is left alone", -2, {0x40}, true, "", -2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MaintenanceScenario run;
        run.printsSent = c.pending;
        run.labelPending = c.labelPending;
        run.Statuses(c.statuses);
        run.jobs.CancelPrint(MaintenanceScenario::kContext, run.Robot());
        EXPECT_EQ(run.Events(), Steps(c.expected));
        EXPECT_EQ(run.printsSent, c.printsSent);
    }
}

TEST(CancelPrint, GivesUpALabelThatNeverReachesThePrinter) {
    MaintenanceScenario run;
    run.printsSent = 1;
    run.Statuses({0x00});
    const std::uint64_t began = run.clock.NowMs();
    run.jobs.CancelPrint(MaintenanceScenario::kContext, run.Robot());
    const std::uint64_t waited = run.clock.NowMs() - began;
    EXPECT_GE(waited, 60'000u);
    EXPECT_LT(waited, 60'200u);
    EXPECT_TRUE(run.Events().empty());
    EXPECT_EQ(run.printsSent, 0);
}

}  // namespace
}  // namespace jobtest
