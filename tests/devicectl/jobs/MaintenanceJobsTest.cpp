// Calibration, the manual ink change and the reset of the unit on the scripted unit: each
// scenario's whole timeline (caller events, robot actions, burner-0 steps, tray commands,
// robot link commands).

#include <gtest/gtest.h>

#include "tests/devicectl/jobs/MaintenanceScenario.h"

namespace jobtest {
namespace {

// Each test scripts a MaintenanceScenario (caller's answers, status words, action results, what
// the burner tray holds), runs one job on it and compares the result, the timeline and often the
// event log. Calibration and the ink change are short paths: ask the caller, read the unit's
// status, send a command, report. The reset ends the last run, sends a held disc to the eject
// ramp, then goes in rounds through printer tray and burner tray until a round finds nothing or
// the rounds run out. Bars in the expected strings only set those rounds apart; they are not
// events.
constexpr std::uintptr_t kContext = MaintenanceScenario::kContext;

// Answer 0 to question 57 goes on and 1 skips. With a drive, burner 0's tray opens before the
// question and closes at the end on each path, also after a skip or a refused start. The result is
// 1 in all rows, so it does not tell whether the unit calibrated: 59 against 58 does.
TEST(Calibrate, WithAndWithoutADrive) {
    struct Case {
        const char* name;
        bool drive;
        std::uint32_t answer57;
        std::int32_t accepted;
        const char* expected;
    };
    const Case cases[] = {
        {"drive, calibrated", true, 0, 1, "b:Eject 57 StartCal 59 b:Load"},
        {"drive, start refused", true, 0, 0, "b:Eject 57 StartCal 58 b:Load"},
        {"drive, user skips", true, 1, 1, "b:Eject 57 b:Load"},
        {"no drive, calibrated", false, 0, 1, "57 StartCal 59"},
        {"no drive, user skips", false, 1, 1, "57"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MaintenanceScenario run;
        run.hasDrive = c.drive;
        run.link.calibrateAnswer = c.accepted;
        run.Answers({{57, c.answer57}});
        run.Statuses({0x00});
        EXPECT_EQ(run.jobs.Calibrate(kContext, run.Robot(), run.Disc()), 1);
        EXPECT_EQ(run.Events(), Steps(c.expected));
        EXPECT_EQ(run.burner.createdWith, 0u);  // burner 0 is gone again
        // This holds in the skipped rows too, so the link has the caller's record and context even
        // when no StartCal follows.
        EXPECT_EQ(run.link.installedContext, kContext);
        EXPECT_FALSE(run.link.installed.IsEmpty());
        EXPECT_EQ(run.caller.misaddressed, 0);
    }
}

TEST(Calibrate, FailsWhenBurnerZeroOrTheStatusIsMissing) {
    {
        MaintenanceScenario run;
        // Burner 0 comes first: when it cannot be created, question 57 is not asked and the tray
        // is not moved. The only event is d76.
        run.burner.createResult = false;
        EXPECT_EQ(run.jobs.Calibrate(kContext, run.Robot(), run.Disc()), 0);
        EXPECT_EQ(run.Events(), Steps("d76"));
        // The failed attempt leaves its 1 here, where a calibration that ran to its end leaves 0.
        EXPECT_EQ(run.burner.createdWith, 1u);
    }
    {
        MaintenanceScenario run;
        run.hasDrive = false;
        run.Answers({{57, 0}});
        // The top bit marks a status that could not be read. It is read after the user agreed and
        // before the command, so the timeline stops at 57 with neither StartCal nor 58 or 59.
        run.Statuses({0x80000000});
        EXPECT_EQ(run.jobs.Calibrate(kContext, run.Robot(), run.Disc()), 0);
        EXPECT_EQ(run.Events(), Steps("57"));
    }
    {
        MaintenanceScenario run;  // no records: nobody is asked, burner 0's tray opens and closes
        // With nobody to answer question 57 the calibration is not started, yet the job gives 1,
        // as it does when a user skips.
        EXPECT_EQ(run.jobs.Calibrate(kContext, {}, {}), 1);
        EXPECT_EQ(run.Events(), Steps("b:Eject b:Load"));
    }
}

// The scenario has a drive unless told otherwise, and still no b: step is expected: the media
// calibration leaves burner 0's tray alone. Only an unreadable status gives 0; a refusal is told
// by event 61 in place of 62 and still gives 1.
TEST(CalibrateMedia, AsksThenStartsTheRun) {
    struct Case {
        const char* name;
        bool withRecord;
        std::uint32_t answer60;
        std::int32_t accepted;
        std::uint32_t status;
        std::int32_t result;
        const char* expected;
    };
    const Case cases[] = {
        {"accepted", true, 0, 1, 0, 1, "60 StartCalMedia 62"},
        {"refused", true, 0, 0, 0, 1, "60 StartCalMedia 61"},
        {"user skips", true, 1, 1, 0, 1, "60"},
        {"status cannot be read", true, 0, 1, 0x80000000, 0, "60"},
        {"no record: nothing happens", false, 0, 1, 0, 1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MaintenanceScenario run;
        run.link.calibrateMediaAnswer = c.accepted;
        run.Answers({{60, c.answer60}});
        run.Statuses({c.status});
        EXPECT_EQ(run.jobs.CalibrateMedia(kContext, c.withRecord ? run.Robot() : RobotCallbackRecord{}),
                  c.result);
        EXPECT_EQ(run.Events(), Steps(c.expected));
        if (!c.withRecord) {
            // The job must return before it touches the unit, not merely keep quiet about it; the
            // timeline alone would not show a status read.
            EXPECT_EQ(run.statusReads, 0);
        }
    }
}

TEST(ChangeInkManual, WindowForTheUserAndTheResetByte) {
    struct Case {
        const char* name;
        // How many looks find the window open; -1 means it cannot be opened at all. With 3, the
        // three looks after the reset byte each send a 35, the fourth finds the window closed and
        // 36 ends the job.
        int windowChecks;
        std::uint32_t status;
        // No reply stops the job: all three kinds lead to result 1 and event 36. Only
        // NotAcknowledged is logged; a failed link on this byte passes without a line.
        MaintenanceRobot::ResetReply reply;
        std::uint32_t result;
        const char* expected;
        bool logged;
    };
    using R = MaintenanceRobot::ResetReply;
    const Case cases[] = {
        {"user changes the cartridges", 3, 0, R::Acknowledged, 1, "34 35 ROBO_RESET 35 35 35 36", false},
        {"reset not acknowledged: logged, goes on", 1, 0, R::NotAcknowledged, 1, "34 35 ROBO_RESET 35 36",
         true},
        {"link failed on the reset byte: goes on", 1, 0, R::LinkFailed, 1, "34 35 ROBO_RESET 35 36", false},
        {"window cannot be opened", -1, 0, R::Acknowledged, 0, "34 35", false},
        {"status cannot be read", 5, 0x80000000, R::Acknowledged, 0, "34 35", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MaintenanceScenario run;
        run.windowChecks = c.windowChecks;
        run.link.resetReply = c.reply;
        // The status is read before the reset byte goes out, so an unreadable one ends the job
        // without ROBO_RESET, although its window was already open.
        run.Statuses({c.status});
        EXPECT_EQ(run.jobs.ChangeInkManual(kContext, run.Robot()), c.result);
        EXPECT_EQ(run.Events(), Steps(c.expected));
        EXPECT_EQ(run.log, c.logged ? std::vector<std::string>{"Unit did not acknowledge ROBO_RESET!"}
                                    : std::vector<std::string>{});
        // A window that was opened is closed again, also when the unit is gone.
        EXPECT_EQ(run.windowClosed, c.windowChecks >= 0);
    }
}

// In a round the burner tray is closed first, and the closed tray shows whether a disc lies in it.
// Only then is it opened for the pick and closed again before the drop, so an empty tray costs one
// b:Load and no pick. The tray is left open at the end only when closeTray is 0.
TEST(ResetMachine, ClearsTheDiscsItFindsInOrder) {
    struct Case {
        const char* name;
        bool drive;
        std::int32_t closeTray;
        // 0x200 here says that the arm still holds a disc. That disc goes to the ramp before the
        // trays are looked at.
        std::uint32_t endOfRun;              // the first action 22's status word
        std::deque<std::uint32_t> statuses;  // printer-tray reads, then the label discard's
        std::deque<bool> burnerTray;         // picks from the burner tray that find a disc
        // Labels sent but not yet discarded. In the row with 1, the first status 0x08 shows a disc
        // on the printer tray and the next, 0x40, a print to discard, which gives DiscardPrint and
        // event 26.
        int pending;
        std::uint32_t result;
        const char* expected;
    };
    const Case cases[] = {
        {"all empty, tray closed", true, 1, 0, {0x00}, {false}, 0, 1, "EndOfRun/- ls tf | b:Load"},
        {"all empty, tray left open", true, 0, 0, {0x00}, {false}, 0, 1, "EndOfRun/- ls tf | b:Load b:Eject"},
        {"arm holds a disc",
         true,
         1,
         0x200,
         {0x00},
         {false},
         0,
         1,
         "EndOfRun/- ls b:Load tf HeldToEject/3 | b:Load"},
        {"arm holds a disc, no drive", false, 1, 0x200, {0x00}, {}, 0, 1, "EndOfRun/- ls tf HeldToEject/3"},
        {"disc on the printer tray",
         true,
         1,
         0,
         {0x08},
         {false},
         0,
         1,
         "EndOfRun/- ls tf | b:Load es tf PrinterToEject/3 tf"
         " | b:Load"},
        {"disc in burner 0",
         true,
         0,
         0,
         {0x00},
         {true, false},
         0,
         1,
         "EndOfRun/- ls tf | b:Load b:Eject PickFromBurner/B b:Load HeldToEject/3"
         " | b:Load b:Eject"},
        {"no drive: done after the printer tray and the labels",
         false,
         1,
         0,
         {0x08, 0x40},
         {},
         1,
         1,
         "EndOfRun/- ls tf | es tf PrinterToEject/3 tf | DiscardPrint/- 26"},
        {"status cannot be read", true, 1, 0, {0x80000000}, {}, 0, 0, "EndOfRun/- ls tf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MaintenanceScenario run;
        run.hasDrive = c.drive;
        run.printsSent = c.pending;
        run.robot.resultOf[ActionByte::EndOfRun] = c.endOfRun;
        run.robot.trayFinishes = {0x00};
        run.robot.burnerTrayHasDisc = c.burnerTray;
        run.Statuses(c.statuses);
        run.Answers({{41, CallbackAnswer::InputEmpty}});
        EXPECT_EQ(run.jobs.ResetMachine(kContext, c.closeTray, run.Robot(), run.Disc()), c.result);
        EXPECT_EQ(run.Events(), Steps(c.expected));
        // Unlike Calibrate, the reset leaves burner 0 created when it is done, so 1 is expected
        // here and not 0.
        EXPECT_EQ(run.burner.createdWith, c.drive ? 1u : 0u);
        EXPECT_EQ(run.printsSent, 0);
        EXPECT_EQ(run.caller.misaddressed, 0);
    }
}

// What the reset found goes to the event log in one line, whatever it found; nothing found,
// nothing said; a reset that could not clear what it found says so.
TEST(ResetMachine, SaysInOneLineWhatItFound) {
    struct Case {
        const char* name;
        std::uint32_t endOfRun;
        std::deque<std::uint32_t> statuses;
        std::deque<bool> burnerTray;
        // 0 says the tray is empty after the eject; 0x08 says the disc is still there, so the
        // rounds run out and the line ends with "could not clear them all".
        std::uint32_t ejected;  // the printer tray's status after its disc went to the ramp
        std::vector<std::string> logged;
        // A cancelled pick logs its cause first and then the line on the discs; a lost link at
        // this point logs only the line on the discs.
        std::uint32_t burnerPick = 0;  // the pick from the burner's result, when not done
    };
    const Case cases[] = {
        {"nothing", 0, {0x00}, {false}, 0, {}},
        {"the burner tray only",
         0,
         {0x00},
         {true, false},
         0,
         {"The reset found discs left in the unit: one in the burner tray; they went to the eject ramp."}},
        {"arm, printer tray and burner tray",
         0x200,
         {0x08},
         {true, false},
         0,
         {"The reset found discs left in the unit: one on the robot arm, one on the printer tray and one in "
          "the "
          "burner tray; they went to the eject ramp."}},
        {"a printer tray that stays full",
         0,
         {0x08},
         {},
         0x08,
         {"The reset found discs left in the unit: one on the printer tray; it could not clear them all."}},
        {"a pick from the burner whose unit error was cancelled",
         0,
         {0x08},
         {true},
         0,
         {"The reset ended before the robot had done its action: the wait for it was given up or the "
          "action aborted.",
          "The reset found discs left in the unit: one on the printer tray and one in the burner tray; it "
          "could not clear them all."},
         RobotResult::Cancelled},
        {"a pick from the burner that lost the link",
         0,
         {0x00},
         {true},
         0,
         {"The reset found discs left in the unit: one in the burner tray; it could not clear them all."},
         RobotResult::LinkLost},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MaintenanceScenario run;
        run.robot.resultOf[ActionByte::EndOfRun] = c.endOfRun;
        run.robot.resultOf[ActionByte::PrinterToEject] = c.ejected;
        // A 0 in the table keeps the scenario's own result for the pick. It cannot stand for a
        // status word of 0, which would mean that the pick ended with the arm empty.
        if (c.burnerPick != 0) run.robot.resultOf[ActionByte::PickFromBurner] = c.burnerPick;
        run.robot.trayFinishes = {0x00};
        run.robot.burnerTrayHasDisc = c.burnerTray;
        run.Statuses(c.statuses);
        run.Answers({{41, CallbackAnswer::InputEmpty}});
        run.jobs.ResetMachine(kContext, 1, run.Robot(), run.Disc());
        // The line names what was found, not what was cleared. In the cancelled row the printer
        // tray's disc did go to the ramp, but it is still listed beside the burner's disc that did
        // not.
        EXPECT_EQ(run.log, c.logged);
    }
}

// The reset's pick from the burner is continued after its unit error without taking the disc
// (the arm shown empty): no empty arm is sent to the eject ramp; the next round reads the tray
// again and picks the disc, and the unit ends clear.
TEST(ResetMachine, APickFromTheBurnerThatLeftTheDiscIsPickedAgain) {
    MaintenanceScenario run;
    run.Statuses({0x00});
    run.robot.trayFinishes = {0x00};
    run.robot.burnerTrayHasDisc = {true, true, false};
    run.robot.resultOf[ActionByte::PickFromBurner] = 0x00;  // done, the arm empty
    // The second pick takes the disc.
    run.robot.burnerTrayOpen = [&run, picks = 0]() mutable {
        // The counter lives in the lambda and lasts from pick to pick, hence mutable. The first
        // pick keeps the scripted 0x00 and so ends with an empty arm; at the second the entry is
        // erased, so the pick ends with the disc on the arm and HeldToEject follows.
        if (++picks == 2) run.robot.resultOf.erase(ActionByte::PickFromBurner);
        return true;
    };
    run.Answers({{41, CallbackAnswer::InputEmpty}});
    EXPECT_EQ(run.jobs.ResetMachine(kContext, 1, run.Robot(), run.Disc()), 1u);
    EXPECT_EQ(run.Events(), Steps("EndOfRun/- ls tf | b:Load b:Eject PickFromBurner/B"
                                  " | b:Load b:Eject PickFromBurner/B b:Load HeldToEject/3 | b:Load"));
    // The same disc was seen in two rounds but is named once.
    EXPECT_EQ(run.log,
              std::vector<std::string>{"The reset found discs left in the unit: one in the burner tray; "
                                       "they went to the eject ramp."});
}

// A drop onto the eject ramp that the robot reports done while its arm still shows the disc
// (the disc held at the start, or the one picked from the burner) is sent again; a disc still
// held after the last drop ends the reset, which says it could not clear everything.
TEST(ResetMachine, ADropOntoTheEjectRampThatLeftTheDiscOnTheArmIsSentAgain) {
    // The status word for an arm that holds a disc, used both for the end of run and for a drop
    // that did not let go.
    constexpr std::uint32_t kArm = 0x200;
    struct Case {
        const char* name;
        bool heldAtStart;
        // The status words of successive drops. {kArm, 0} means the first drop leaves the disc on
        // the arm and the second clears it, so two HeldToEject are expected; three times kArm uses
        // up the tries and the reset gives 0.
        std::deque<std::uint32_t> drops;
        std::uint32_t result;
        const char* events;
        std::vector<std::string> log;
    };
    const std::string found = "The reset found discs left in the unit: ";
    // Logged before the line on the discs found, so the cause stands ahead of the summary.
    const std::string stillHeld =
        "The robot reported the disc on its arm put onto the eject ramp, but its arm still holds it.";
    const Case cases[] = {
        {"held at the start, the first drop not made",
         true,
         {kArm, 0},
         1,
         "EndOfRun/- ls b:Load tf HeldToEject/3 HeldToEject/3 | b:Load",
         {found + "one on the robot arm; they went to the eject ramp."}},
        {"held at the start, no drop made",
         true,
         {kArm, kArm, kArm},
         0,
         "EndOfRun/- ls b:Load tf HeldToEject/3 HeldToEject/3 HeldToEject/3",
         {stillHeld, found + "one on the robot arm; it could not clear them all."}},
        {"picked from the burner, the first drop not made",
         false,
         {kArm, 0},
         1,
         "EndOfRun/- ls tf | b:Load b:Eject PickFromBurner/B b:Load HeldToEject/3 HeldToEject/3 | b:Load",
         {found + "one in the burner tray; they went to the eject ramp."}},
        {"picked from the burner, no drop made",
         false,
         {kArm, kArm, kArm},
         0,
         "EndOfRun/- ls tf | b:Load b:Eject PickFromBurner/B b:Load HeldToEject/3 HeldToEject/3 "
         "HeldToEject/3",
         {stillHeld, found + "one in the burner tray; it could not clear them all."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MaintenanceScenario run;
        run.Statuses({0x00});
        run.robot.trayFinishes = {0x00};
        // The disc is in one place only: on the arm at the start, with the burner tray empty, or
        // in the burner tray for the first pick and gone after it.
        run.robot.burnerTrayHasDisc = {!c.heldAtStart, false};
        if (c.heldAtStart) run.robot.resultOf[ActionByte::EndOfRun] = kArm;
        run.robot.nextResultsOf[ActionByte::HeldToEject] = c.drops;
        run.Answers({{41, CallbackAnswer::InputEmpty}});
        EXPECT_EQ(run.jobs.ResetMachine(kContext, 1, run.Robot(), run.Disc()), c.result);
        EXPECT_EQ(run.Events(), Steps(c.events));
        EXPECT_EQ(run.log, c.log);
    }
}

TEST(ResetMachine, StopsOnASensorThatKeepsReportingADisc) {
    {
        SCOPED_TRACE("printer tray");
        MaintenanceScenario run;
        run.Statuses({0x08});
        run.robot.trayFinishes = {0x08};
        // The eject counts as done, but its status still shows the disc, so each round finds the
        // printer tray full again. Without the limit on rounds the reset would not end.
        run.robot.resultOf[ActionByte::PrinterToEject] = 0x08;
        EXPECT_EQ(run.jobs.ResetMachine(kContext, 1, run.Robot(), run.Disc()), 0u);
        EXPECT_EQ(std::count(run.robot.actions.begin(), run.robot.actions.end(),
                             ActionWord(ActionByte::PrinterToEject, ActionFlags::Counted)),
                  MaintenanceJobs::kResetRounds);
        // The last action is still the printer tray's eject: the burner tray's turn does not come
        // while the printer tray reads full.
        EXPECT_EQ(run.robot.actions.back(), ActionWord(ActionByte::PrinterToEject, ActionFlags::Counted));
    }
    {
        SCOPED_TRACE("burner tray");
        MaintenanceScenario run;
        run.Statuses({0x00});
        // More discs than there are rounds, so that the limit and not an empty tray ends the
        // reset. Of seven entries two are left at the end, which means five picks.
        run.robot.burnerTrayHasDisc = {true, true, true, true, true, true, true};
        EXPECT_EQ(run.jobs.ResetMachine(kContext, 1, run.Robot(), run.Disc()), 0u);
        EXPECT_EQ(std::count(run.robot.actions.begin(), run.robot.actions.end(),
                             ActionWord(ActionByte::HeldToEject, ActionFlags::Counted)),
                  MaintenanceJobs::kResetRounds);
        EXPECT_EQ(run.robot.burnerTrayHasDisc.size(), 2u);  // no sixth pick
    }
}

// A unit with nothing left in it: its status, printer tray and burner tray empty, and the
// pick from the burner finding no disc.
void ArrangeAnEmptyUnit(MaintenanceScenario& run) {
    // The rows of the failure tests start from this state and change only what they are about, so
    // the failure seen is the one the row arranged.
    run.Statuses({0x00});
    run.robot.trayFinishes = {0x00};
    run.robot.burnerTrayHasDisc = {false};
    run.Answers({{41, CallbackAnswer::InputEmpty}});
}

// What follows the failure matters as much as the 0: no further disc move is sent. With burner 0
// missing the timeline is empty, because the drive is set up before the first robot action.
TEST(ResetMachine, FailuresEndItWithZero) {
    struct Case {
        const char* name;
        std::function<void(MaintenanceScenario&)> arrange;
        const char* expected;
    };
    const Case cases[] = {
        {"burner 0 cannot be created", [](MaintenanceScenario& r) { r.burner.createResult = false; }, ""},
        {"end of run fails",
         [](MaintenanceScenario& r) { r.robot.resultOf[ActionByte::EndOfRun] = RobotResult::LinkLost; },
         "EndOfRun/-"},
        {"tray finish fails", [](MaintenanceScenario& r) { r.robot.trayFinishes = {0x80000000}; },
         "EndOfRun/- ls tf"},
        {"printer tray eject cancelled",
         [](MaintenanceScenario& r) {
             r.Statuses({0x08});
             // The closing tf that follows a good eject is missing from this row's steps: the
             // reset ends at the cancelled action.
             r.robot.resultOf[ActionByte::PrinterToEject] = RobotResult::Cancelled;
         },
         "EndOfRun/- ls tf b:Load es tf PrinterToEject/3"},
        {"burner tray pick cancelled: the caller's answer to 41 passes",
         [](MaintenanceScenario& r) {
             // Replaces the InputEmpty of the empty unit. Answer 0 to question 41 cancels the
             // pick, which sends Clear and EndOfRun and ends the reset with 0.
             r.Answers({{41, 0}});
             // The closed tray showed a disc that the arm then did not find.
             r.burner.holdsDisc = [] { return true; };
         },
         "EndOfRun/- ls tf b:Load b:Eject PickFromBurner/B 41 Clear/- EndOfRun/-"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MaintenanceScenario run;
        // The empty unit must be set up first: the row's own changes overwrite parts of it and
        // would be lost the other way round.
        ArrangeAnEmptyUnit(run);
        c.arrange(run);
        EXPECT_EQ(run.jobs.ResetMachine(kContext, 1, run.Robot(), run.Disc()), 0u);
        EXPECT_EQ(run.Events(), Steps(c.expected));
    }
}

// A reset that ends before the robot has moved (or before its next move) says why in the
// event log, so a unit left as it was names its cause. An action whose worker did not start
// ends the reset: the robot's last result is an earlier action's, not this one's.
TEST(ResetMachine, SaysWhyItEndedBeforeTheRobotMoved) {
    const std::string found = "The reset found discs left in the unit: ";
    struct Case {
        const char* name;
        std::function<void(MaintenanceScenario&)> arrange;
        const char* events;
        std::vector<std::string> log;
    };
    // The log counts burners from one, so burner 0 of the scenario is "burner 1" in these lines.
    // An action whose start is refused leaves no step in the timeline, as it never ran; only the
    // log names it, by its number 22.
    const Case cases[] = {
        {"burner 1's drive cannot be set up",
         [](MaintenanceScenario& r) { r.burner.createResult = false; },
         "",
         {"The reset ended before any robot move: burner 1's drive could not be set up."}},
        {"the robot link is lost at the first action",
         [](MaintenanceScenario& r) { r.robot.resultOf[ActionByte::EndOfRun] = RobotResult::LinkLost; },
         "EndOfRun/-",
         {"The reset ended before any robot move: the robot link was lost (its port is closed, or the unit "
          "does not answer)."}},
        {"the first action's start is refused",
         [](MaintenanceScenario& r) { r.robot.starts = {WorkerStart::Refused}; },
         "",
         {"The reset ended: its robot action 22 was not started (its start was refused)."}},
        {"the robot's worker still runs",
         [](MaintenanceScenario& r) { r.robot.starts = {WorkerStart::AlreadyRunning}; },
         "",
         {"The reset ended: its robot action 22 was not started (the robot still ran its last operation)."}},
        {"the printer tray's command fails",
         [](MaintenanceScenario& r) { r.robot.trayFinishes = {0x80000000}; },
         "EndOfRun/- ls tf",
         {"The reset ended: the printer tray's command failed (the robot link was lost, or the robot was "
          "busy)."}},
        {"the status cannot be read",
         [](MaintenanceScenario& r) { r.Statuses({0x80000000}); },
         "EndOfRun/- ls tf",
         {"The reset ended: the unit's status could not be read."}},
        {"the burner tray does not close under the held disc",
         [](MaintenanceScenario& r) {
             r.robot.resultOf[ActionByte::EndOfRun] = 0x200;
             // This is the first tray command, the b:Load that must succeed before the held disc
             // may go to the ramp, so no HeldToEject follows. Cancelled adds the words on the wait
             // that was given up; KitCallFailed in the next row does not.
             r.burner.trayResults = {BurnerResult::Cancelled};
         },
         "EndOfRun/- ls b:Load",
         {"The reset ended: burner 1's tray did not close (the wait for it was given up).",
          found + "one on the robot arm; it could not clear them all."}},
        {"the burner tray does not close before the printer tray's disc goes",
         [](MaintenanceScenario& r) {
             r.Statuses({0x08});
             // The load's failure shows only after es and tf: those two still go out, and the
             // reset stops before PrinterToEject.
             r.burner.trayResults = {BurnerResult::KitCallFailed};
         },
         "EndOfRun/- ls tf b:Load es tf",
         {"The reset ended: burner 1's tray did not close.",
          found + "one on the printer tray; it could not clear them all."}},
        {"the burner tray does not open for the pick",
         [](MaintenanceScenario& r) {
             r.robot.burnerTrayHasDisc = {true};
             // Results are taken in the order of the tray commands: 0 lets b:Load pass and the
             // failure meets b:Eject. The log has no line on found discs here, because the
             // burner's disc is not yet counted when its tray fails to open.
             r.burner.trayResults = {0, BurnerResult::KitCallFailed};
         },
         "EndOfRun/- ls tf b:Load b:Eject",
         {"The reset ended: burner 1's tray did not open."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MaintenanceScenario run;
        ArrangeAnEmptyUnit(run);
        c.arrange(run);
        EXPECT_EQ(run.jobs.ResetMachine(kContext, 1, run.Robot(), run.Disc()), 0u);
        EXPECT_EQ(run.Events(), Steps(c.events));
        EXPECT_EQ(run.log, c.log);
    }
}

// Questions are the caller's to answer; progress is not: a caller that answers 0 to every
// event still gets a clear unit.
TEST(ResetMachine, CallerCannotCancelItThroughProgressEvents) {
    MaintenanceScenario run;
    run.Statuses({0x08});
    run.robot.trayFinishes = {0x00};
    run.robot.resultOf[ActionByte::EndOfRun] = 0x200;
    run.robot.burnerTrayHasDisc = {true, false};
    run.caller.answer = [](std::uint32_t kind, std::uint32_t, int) {
        // Question 41 keeps its own answer because a 0 there would end the reset, as the cancelled
        // pick in the failure rows shows.
        return kind == 41 ? CallbackAnswer::InputEmpty : 0u;
    };
    EXPECT_EQ(run.jobs.ResetMachine(kContext, 1, run.Robot(), run.Disc()), 1u);
    // All three places hold a disc, and they are cleared in the order arm, printer tray, burner
    // tray. The last b:Load belongs to a round that finds nothing, which is what lets the reset
    // give 1.
    EXPECT_EQ(run.Events(), Steps("EndOfRun/- ls b:Load tf HeldToEject/3 | b:Load es tf PrinterToEject/3 tf"
                                  " | b:Load b:Eject PickFromBurner/B b:Load HeldToEject/3"
                                  " | b:Load"));
}

}  // namespace
}  // namespace jobtest
