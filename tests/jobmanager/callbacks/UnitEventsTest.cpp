#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "devicectl/exports/CallbackProtocol.h"
#include "jobmanager/jobs/JobRecord.h"
#include "tests/jobmanager/callbacks/CallbackFixture.h"

namespace brisquel::jobmanager::test {
namespace {

using fakedevicelib::FakeCall;
using ui::PromptAnswer;

const std::string kUnitError = "Unit Error!\r\n\r\nPlease clear error.";
const std::string kCoverText = "Unit Cover has Been Opened!\r\n\r\nPlease Close Unit Cover to Continue.";
const std::string kInkLow = "Ink levels are at or below user specified limit";

class UnitEventsTest : public CallbackFixture {
protected:
    // The ink levels dllGetInkLevels reports: cartridge names and the four percentages.
    void SetInk(const char* colour, const char* black, double c, double m, double y, double k) {
        fake->SetHandler("dllGetInkLevels", [=](const FakeCall& call) -> std::uint64_t {
            std::strcpy(static_cast<char*>(std::get<void*>(call.args[1])), colour);
            std::strcpy(static_cast<char*>(std::get<void*>(call.args[3])), black);
            *static_cast<double*>(std::get<void*>(call.args[5])) = c;
            *static_cast<double*>(std::get<void*>(call.args[6])) = m;
            *static_cast<double*>(std::get<void*>(call.args[7])) = y;
            *static_cast<double*>(std::get<void*>(call.args[8])) = k;
            return 1;
        });
    }
    std::uintptr_t Context(const JobRecord& job) { return reinterpret_cast<std::uintptr_t>(&job); }
};

TEST_F(UnitEventsTest, EveryKindAnswersWithTheCancelFlagClearAndSet) {
    constexpr std::uint32_t D = 0xD0;  // the default answer: 1, or 0 while cancelled
    // A standing question: 0 (nobody has answered yet), or abort while cancelled, so that a
    // question without buttons cannot hold a cancelled run or a quit.
    constexpr std::uint32_t Q = 0xD1;
    struct Case {
        std::uint32_t kind, code;
        std::uint32_t answer;  // D, or the answer whatever the flag
    };
    const std::vector<Case> cases = {
        {26, 0, D},
        {27, 1, D},
        {0x40000000, 0, D},
        {0x80000000, 0, D},
        {28, 1, 1},
        {28, 7, 1},
        {29, 0, D},
        {30, 0, D},
        {31, 0, 1},
        {32, 0, 1},
        {33, 0, 0},
        {34, 0, D},
        {35, 0, D},
        {36, 0, D},
        {37, 0, 0},
        {38, 0, D},
        {39, 0, D},
        {40, 0, D},
        {41, 0, 0},
        {42, 0, Q},
        {42, 0x2000000, 0x2000000},
        {43, 0, Q},
        {43, 0x1000000, 0x1000000},
        {44, 0, Q},
        {45, 0, D},
        {46, 0, 0x2000000},
        {47, 0, 0x1000000},
        {48, 0, Q},
        {49, 0, D},
        {50, 0, 0x2000000},
        {51, 0, 0x1000000},
        {52, 0, Q},
        {53, 0, D},
        {54, 0, 0x2000000},
        {55, 0, 0x1000000},
        {56, 0, Q},
        {57, 0, 1},
        {58, 0, D},
        {59, 0, D},
        {60, 0, 1},
        {61, 0, D},
        {62, 0, D},
        {63, 0, 0},
        {64, 0, D},
        {65, 0, D},
        {77, 0, D},
        {78, 0, 0},
        {79, 1, D},
        {80, 1, D},
        {81, 0, 0},
        {82, 0, D},
        {83, 0, 0},  // a label wait outside a go run: nothing waits for the label
        {84, 0, D},
        {93, 0, D},
        {94, 0, 0},
        {95, 0, D},
    };
    for (int cancelled = 0; cancelled <= 1; ++cancelled) {
        for (const Case& c : cases) {
            callbacks = std::make_unique<DeviceCallbacks>(*dll, ui, flags, settings, clock, Options());
            flags.cancel[1] = cancelled;
            flags.runState[1] = kRunWatch;
            const std::uint32_t expected = c.answer == D   ? (cancelled ? 0u : 1u)
                                           : c.answer == Q ? (cancelled ? 0x2000000u : 0u)
                                                           : c.answer;
            EXPECT_EQ(Robot(1, c.kind, c.code), expected)
                << "kind " << c.kind << " code " << c.code << (cancelled ? " cancelled" : "");
            ui.Take();
        }
    }
    flags.runState[1] = kRunGo;
    flags.cancel[1] = 0;
    EXPECT_EQ(Robot(1, 78), 1u) << "the go thread goes on after this disc";
    flags.cancel[1] = 1;
    EXPECT_EQ(Robot(1, 78), 0u);
    flags.cancel[1] = 0;
    EXPECT_EQ(Robot(1, 83), 1u) << "the go run waits for its label";
    flags.busy[1] = 1;
    flags.runState[1] = kRunIdle;
    EXPECT_EQ(Robot(1, 83), 1u) << "a Stop lets the label of a disc already burned print";
    flags.cancel[1] = 1;
    EXPECT_EQ(Robot(1, 83), 0u) << "the Stop prompt's Cancel ends the wait at once";
    flags.busy[1] = 0;
    flags.cancel[1] = 0;
    EXPECT_EQ(Robot(7, 41), 1u) << "a device without a unit has no state";
}

TEST_F(UnitEventsTest, QueueProgressGoesToTheEventsUnitCoalesced) {
    ui.active = 0;
    struct Case {
        std::uint32_t kind, code, value;
        std::string status;
    };
    const std::vector<Case> cases = {
        {80, 5, 4, "status 2 Disc 3 of 4 62"}, {80, 5, 0xFFFFFFFF, "status 2 Processing Disc 3"},
        {79, 3, 4, "status 2 Disc 3 of 4 75"}, {79, 7, 0xFFFFFFFF, "status 2 Processing Disc 7"},
        {79, 1, 0, "status 2 Disc 1 of 0 0"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Robot(2, c.kind, c.code, c.value), 1u);
        EXPECT_EQ(ui.Take(), std::vector<std::string>{c.status}) << c.kind << " " << c.code;
    }
    // A flood from five units reaches the GUI as one task with the newest of each.
    for (std::uint32_t disc = 1; disc <= 1000; ++disc) {
        for (int unit = 0; unit < 5; ++unit) Robot(unit, 79, disc, 1000);
    }
    EXPECT_EQ(ui.Pending(), 1u);
    const std::vector<std::string> expected = {
        "status 0 Disc 1000 of 1000 100", "status 1 Disc 1000 of 1000 100", "status 2 Disc 1000 of 1000 100",
        "status 3 Disc 1000 of 1000 100", "status 4 Disc 1000 of 1000 100"};
    EXPECT_EQ(ui.Take(), expected);
}

TEST_F(UnitEventsTest, LabelChoiceIsHandedToTheLibrary) {
    ui.printerNames[3] = "Corbelwind-3";
    JobRecord job;
    job.LabelFile = "/labels/job.qlb";
    job.FailedBurnPRN = "/labels/burn.prn";
    job.FailedOtherPRN = "/labels/other.prn";
    struct Case {
        std::uint32_t result;
        std::int32_t failedBurn, failedOther;
        std::string file;  // empty: nothing handed over
    };
    const std::vector<Case> cases = {
        {0, 3, 3, "/labels/job.qlb"},
        {0x30000, 3, 3, "/labels/job.qlb"},
        {0x40000000, 3, 3, "/labels/job.qlb"},
        {0x20000, 0, 3, "/labels/job.qlb"},
        {0x20000, 1, 3, "/usr/share/brisquel/reject.prn"},
        {0x20000, 2, 3, "/usr/share/brisquel/blank.prn"},
        {0x20000, 3, 0, "/labels/burn.prn"},
        {0x40000, 3, 3, "/labels/other.prn"},
        {0x40000, 3, 2, "/usr/share/brisquel/blank.prn"},
        {0x40000, 3, 1, "/usr/share/brisquel/reject.prn"},
        {0x40000, 0, 0, "/labels/job.qlb"},
        {0x40000, 0, 4, ""},
        {0x20000, -1, 0, ""},
    };
    for (const Case& c : cases) {
        fake->Reset();
        fake->SetResult("dllSendPrint", 1);
        job.FailedBurn = c.failedBurn;
        job.FailedOther = c.failedOther;
        EXPECT_EQ(Robot(3, 81, c.result, 0, Context(job)), 1u) << c.file;
        const auto sent = fake->CallsOf("dllSendPrint");
        if (c.file.empty()) {
            EXPECT_TRUE(sent.empty());
            continue;
        }
        ASSERT_EQ(sent.size(), 1u) << c.file;
        EXPECT_EQ(sent[0].args, (std::vector<fakedevicelib::FakeArg>{std::int64_t{3},
                                                                     std::string("Corbelwind-3"), c.file}));
    }
    fake->SetResult("dllSendPrint", 0);
    EXPECT_EQ(Robot(3, 81, 0, 0, Context(job)), 0u) << "a label not taken ends the job";
    fake->SetResult("dllSendPrint", 1);
    flags.cancel[3] = 1;
    EXPECT_EQ(Robot(3, 81, 0, 0, Context(job)), 0u);
}

TEST_F(UnitEventsTest, InkCheckAgainstTheLowestCartridge) {
    settings.WriteInt("InkErrorLevel", 4);
    struct Case {
        const char *colour, *black;
        double c, m, y, k;
        int lowest;
        std::uint32_t answer;
    };
    const std::vector<Case> cases = {
        {"Colour", "Black", 80, 70, 60, 20, 20, 0},   {"Colour", "Black", 80, 20.9, 60, 50, 20, 0},
        {"Colour", "Black", 80, 21.5, 60, 50, 21, 1}, {"", "Black", 5, 5, 5, 90, 90, 1},
        {"Colour", "", 30, 40, 50, 1, 30, 1},         {"", "", 1, 1, 1, 1, 100, 1},
    };
    for (const Case& c : cases) {
        SetInk(c.colour, c.black, c.c, c.m, c.y, c.k);
        EXPECT_EQ(callbacks->GetMinInk(2), c.lowest);
        EXPECT_EQ(Robot(2, 32), c.answer) << c.lowest;
    }
    settings.WriteInt("InkErrorEnable", 0);
    fake->Reset();
    EXPECT_EQ(Robot(2, 32), 1u);
    EXPECT_TRUE(fake->CallsOf("dllGetInkLevels").empty());
}

TEST_F(UnitEventsTest, ExternalPrintAndPowerButtonBySetting) {
    const std::string printAsk =
        "ask YesNo An external printjob has been sent to the unit!\r\nDo you want to allow this print?";
    const std::string powerAsk =
        "ask OkCancel The unit power button has been pressed!\r\nThe software will exit";
    struct Case {
        const char* setting;
        std::uint32_t kind;
        std::int32_t value;
        std::vector<PromptAnswer> answers;
        std::uint32_t answer;
        std::vector<std::string> shown;
    };
    const std::vector<Case> cases = {
        {"ExternalPrint", 37, 0, {}, 1, {}},
        {"ExternalPrint", 37, 1, {}, 0, {}},
        {"ExternalPrint", 37, 2, {PromptAnswer::Yes}, 0, {printAsk}},
        {"ExternalPrint", 37, 2, {PromptAnswer::No}, 1, {printAsk}},
        {"ExternalPower", 63, 0, {}, 1, {}},
        {"ExternalPower", 63, 1, {}, 0, {}},
        {"ExternalPower", 63, 2, {PromptAnswer::Ok}, 0, {powerAsk}},
        {"ExternalPower", 63, 2, {PromptAnswer::Cancel}, 1, {powerAsk}},
    };
    for (const Case& c : cases) {
        settings.WriteInt(c.setting, c.value);
        ui.answers.assign(c.answers.begin(), c.answers.end());
        EXPECT_EQ(Robot(0, c.kind), c.answer) << c.setting << " " << c.value;
        EXPECT_EQ(ui.Take(), c.shown) << c.setting << " " << c.value;
    }
    const std::string reset =
        "ask OkCancel The unit failed to reset!\r\nPress OK to retry or Cancel to cancel the JOB";
    ui.answers = {PromptAnswer::Ok, PromptAnswer::Cancel};
    EXPECT_EQ(Robot(0, 94), 0u);
    EXPECT_EQ(Robot(0, 94), 1u);
    EXPECT_EQ(ui.Take(), (std::vector<std::string>{reset, reset}));
}

TEST_F(UnitEventsTest, UnitErrorPromptFollowsItsButtons) {
    // Continue only: the prompt shows Continue alone, and kind 42 (cancel side) answers 0.
    const std::string leftPick =
        "Error: Unable to pick disc.\r\nCheck left basket and discs are correctly positioned.\r\nPress "
        "continue.";
    EXPECT_EQ(Robot(1, 41, 0x1000002, 0x1000), 0u);
    EXPECT_EQ(ui.Take(), std::vector<std::string>{"prompt.open 1/0 C- " + leftPick});
    EXPECT_EQ(Robot(1, 42, 0x1000002), 0u);
    EXPECT_EQ(Robot(1, 43, 0x1000002), 0x1000000u);
    EXPECT_EQ(ui.Take(), std::vector<std::string>{"prompt.close 1/0"});

    // Both buttons with no robot text: the default text; the user's presses are read by 44.
    EXPECT_EQ(Robot(1, 41, 0x3000000, 0), 0u);
    EXPECT_EQ(ui.Take(), std::vector<std::string>{"prompt.open 1/0 CX " + kUnitError});
    EXPECT_EQ(Robot(1, 44), 0u);
    ui.prompts.at({1, 0})->cancelPressed = true;
    EXPECT_EQ(Robot(1, 44), 0x2000000u);
    EXPECT_EQ(ui.Take(), std::vector<std::string>{"prompt.close 1/0"});
    EXPECT_EQ(Robot(1, 44), 0u) << "no prompt left";

    // A plain control move that names no answer (the reset's end of run, 22): both buttons,
    // since the library waits on the error until it is answered.
    EXPECT_EQ(Robot(1, 41, 22, 0), 0u);
    EXPECT_EQ(ui.Take(), std::vector<std::string>{"prompt.open 1/0 CX " + kUnitError});
    EXPECT_EQ(Robot(1, 44, 22), 0u);
    ui.prompts.at({1, 0})->continuePressed = true;
    EXPECT_EQ(Robot(1, 44, 22), 0x1000000u);
    EXPECT_EQ(ui.Take(), std::vector<std::string>{"prompt.close 1/0"});

    // The end of a run: the prompt goes and the run ends quietly.
    EXPECT_EQ(Robot(1, 41, 0x3000000, 0), 0u);
    EXPECT_EQ(Robot(1, 41, 0x8000000 | 13, 0x1800), 0x10000u);
    EXPECT_EQ(ui.Take(), (std::vector<std::string>{"prompt.open 1/0 CX " + kUnitError, "prompt.close 1/0"}));
    EXPECT_EQ(Robot(1, 44), 0u);
}

// A run that has waited without any progress asks, saying for what it waits; the presses are
// read as for any question, and a wait that ended by itself closes its own question only.
TEST_F(UnitEventsTest, AWaitWithoutProgressIsAQuestion) {
    const std::string robot =
        "The job has waited 10 minutes for the robot to finish its move, with no robot move and no burn or "
        "print "
        "progress.\r\n\r\nCheck the unit. Press Continue to wait on, or Cancel to stop the job.";
    EXPECT_EQ(Robot(2, 95, 600, 1), 1u);
    EXPECT_EQ(ui.Take(), std::vector<std::string>{"prompt.open 2/0 CX " + robot});
    EXPECT_EQ(Robot(2, 98, 600, 1), 0u);
    ui.prompts.at({2, 0})->cancelPressed = true;
    EXPECT_EQ(Robot(2, 98, 600, 1), 0x2000000u);
    EXPECT_EQ(ui.Take(), std::vector<std::string>{"prompt.close 2/0"});

    EXPECT_EQ(Robot(2, 95, 1260, 2), 1u);
    const std::vector<std::string> opened = ui.Take();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_NE(opened[0].find("waited 21 minutes for burner 1 to finish its step"), std::string::npos);
    EXPECT_EQ(Robot(2, 96, 1260, 2), 1u);
    EXPECT_EQ(ui.Take(), std::vector<std::string>{"prompt.close 2/0"});

    // The question names what the run waits for, and how long (a short wait in seconds).
    const struct {
        std::uint32_t seconds, what;
        const char* said;
    } named[] = {{600, 3, "waited 10 minutes for burner 1's tray to open or close"},
                 {900, 0x203, "waited 15 minutes for burner 3's tray to open or close"},
                 {660, 4, "waited 11 minutes for the printer to print the label"},
                 {45, 1, "waited 45 seconds for the robot to finish its move"}};
    for (const auto& n : named) {
        EXPECT_EQ(Robot(2, 95, n.seconds, n.what), 1u);
        const std::vector<std::string> shown = ui.Take();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_NE(shown[0].find(n.said), std::string::npos) << shown[0];
        EXPECT_EQ(Robot(2, 96, n.seconds, n.what), 1u);
        EXPECT_EQ(ui.Take(), std::vector<std::string>{"prompt.close 2/0"});
    }

    // A unit error asked meanwhile stands.
    EXPECT_EQ(Robot(2, 95, 600, 1), 1u);
    EXPECT_EQ(Robot(2, 41, 0x3000000, 0), 0u);
    ui.Take();
    EXPECT_EQ(Robot(2, 96, 600, 1), 1u);
    EXPECT_EQ(ui.Take(), std::vector<std::string>{});
}

TEST_F(UnitEventsTest, BothButtonsPressedMeansContinue) {
    EXPECT_EQ(Robot(4, 45), 1u);
    EXPECT_EQ(callbacks->InkPromptFlag(4), 0);
    EXPECT_EQ(Robot(4, 31), 0u) << "cover closed answers the ink prompt flag";
    ui.Pump();
    auto presses = ui.prompts.at({4, 0});
    presses->cancelPressed = true;
    presses->continuePressed = true;
    EXPECT_EQ(Robot(4, 48), 0x1000000u);
    EXPECT_EQ(callbacks->InkPromptFlag(4), 1);
    EXPECT_EQ(ui.Take(), (std::vector<std::string>{"prompt.open 4/0 CX " + kInkLow,
                                                   "balloon I Trundlebay 10 Unit cover has been closed.",
                                                   "prompt.close 4/0"}));
}

TEST_F(UnitEventsTest, HiddenWindowRaisesBalloonsAndWaits) {
    ui.visible = false;
    EXPECT_EQ(Robot(0, 49, 1), 1u);
    EXPECT_EQ(Robot(0, 52), 0u);
    EXPECT_EQ(Robot(0, 29), 1u);
    EXPECT_EQ(Robot(0, 30), 1u);
    EXPECT_EQ(Robot(0, 31), 1u);
    EXPECT_EQ(Robot(0, 38), 1u);
    EXPECT_EQ(Robot(0, 39), 1u);
    EXPECT_EQ(Robot(0, 40), 1u);
    EXPECT_EQ(Robot(0, 33), 0u);
    EXPECT_EQ(
        ui.Take(),
        (std::vector<std::string>{
            "balloon W Trundlebay 10 Drive tray is empty! Insert media to continue.",
            "balloon W Trundlebay 10 Unit cover has been opened!",
            "balloon I Trundlebay 10 Unit cover has been closed.",
            "balloon I Trundlebay 10 Processing external printjob.",
            "balloon I Trundlebay 10 External printjob finished.",
            "balloon I Trundlebay 10 Unit Ink button has been pressed!\r\nPlease insert new cartridges into "
            "the ink caddy",
        }));
    // Shown again: the next repeating event makes the waiting prompt's window.
    ui.visible = true;
    EXPECT_EQ(Robot(0, 52), 0u);
    EXPECT_EQ(ui.Take(),
              std::vector<std::string>{"prompt.open 0/0 CX Drive tray is empty! Insert media to continue."});
    ui.prompts.at({0, 0})->continuePressed = true;
    EXPECT_EQ(Robot(0, 52), 0x1000000u);
}

TEST_F(UnitEventsTest, CoverPropertiesAndExternalPrintPrompts) {
    const std::string ink =
        "Unit Ink button has been pressed!\r\nPlease insert new cartridges into the ink caddy";
    EXPECT_EQ(Robot(2, 29), 1u);
    EXPECT_EQ(Robot(2, 30), 1u);
    EXPECT_EQ(Robot(2, 33), 0u);
    EXPECT_EQ(Robot(2, 31), 1u);
    EXPECT_EQ(Robot(2, 30), 1u) << "still open with no prompt: a new one";
    EXPECT_EQ(Robot(2, 34), 1u);
    EXPECT_EQ(Robot(2, 35), 1u);
    EXPECT_EQ(Robot(2, 36), 1u);
    EXPECT_EQ(Robot(2, 39), 1u);
    EXPECT_EQ(ui.Take(), (std::vector<std::string>{
                             "prompt.open 2/1 -- " + kCoverText,
                             "prompt.text 2/1 " + ink,
                             "prompt.close 2/1",
                             "prompt.open 2/1 -- " + kCoverText,
                             "prompt.open 2/2 -- Printer properties window is open.",
                             "prompt.close 2/2",
                             "prompt.open 2/3 -X Processing external printjob.\r\n\r\nPlease wait...\r\n",
                         }));
    // A job manager that closes stops the print: its reports are answered 0.
    flags.cancel[2] = 1;
    EXPECT_EQ(Robot(2, 39), 0u);
    flags.cancel[2] = 0;
    // So does Cancel on the print's wait window, which stays until the print's end.
    EXPECT_EQ(Robot(2, 26), 1u);
    ui.prompts.at({2, 3})->cancelPressed = true;
    EXPECT_EQ(Robot(2, 39), 0u);
    EXPECT_EQ(Robot(2, 26), 0u) << "the feed's ticks see the Cancel too";
    EXPECT_EQ(Robot(2, 40), 1u);
    EXPECT_EQ(Robot(2, 53), 1u);
    EXPECT_EQ(Robot(2, 54), 0x2000000u);
    EXPECT_EQ(ui.Take(), (std::vector<std::string>{
                             "prompt.close 2/3",
                             "prompt.open 2/0 CX Unit is empty! Insert media to continue.",
                             "prompt.close 2/0",
                         }));
    EXPECT_FALSE(ui.offGuiThread);
}

TEST_F(UnitEventsTest, RobotWaitShowsOnlyAfterThirtySeconds) {
    EXPECT_EQ(Robot(1, 28, 1), 1u);
    EXPECT_EQ(Robot(1, 28, 2, 4), 1u);
    EXPECT_EQ(Robot(1, 28, 3, 30000), 1u);
    EXPECT_TRUE(ui.Take().empty());
    EXPECT_EQ(Robot(1, 28, 3, 30001), 1u);
    EXPECT_EQ(ui.Take(),
              std::vector<std::string>{"wait.open robot/1 Getting Unit Status...|No response from unit for"});
    EXPECT_EQ(Robot(1, 28, 3, 31999), 1u);
    EXPECT_EQ(ui.Take(), std::vector<std::string>{"wait.time robot/1 31"});
    *ui.waits.at({0, 1}) = true;  // Cancel in the window
    EXPECT_EQ(Robot(1, 28, 3, 33000), 0u);
    EXPECT_EQ(Robot(1, 28, 3, 34000), 0u) << "cancelled until the wait ends";
    EXPECT_EQ(Robot(1, 28, 4), 1u);
    EXPECT_EQ(ui.Take(), std::vector<std::string>{"wait.close robot/1"});
    EXPECT_EQ(Robot(1, 28, 3, 40000), 1u) << "no wait: nothing";
    EXPECT_TRUE(ui.Take().empty());
}

// A run told to end (Stop, the unit's Cancel, a quit) while its go thread runs: a wait of the
// unit that has stood five seconds (a move's tick carries its milliseconds, a silent unit's
// wait its own) is given up, the next ones at once, and after the unit's Cancel or a quit its
// questions are answered as their Cancel would. A Stop alone finishes the discs already
// started: its questions wait for the user, and its moves are given up only at a reset's move
// deadline. Before, a move of any length is waited for, so a reset still clears the unit.
TEST_F(UnitEventsTest, ARunThatEndsGivesUpItsStuckWaitsAndAnswersItsQuestions) {
    flags.busy[1] = 1;
    flags.runState[1] = kRunGo;
    EXPECT_EQ(Robot(1, 26, 0, 600000), 1u) << "a running job waits for its move";
    EXPECT_EQ(Robot(1, 44), 0u) << "and for the user's answer";
    for (const bool cancelled : {false, true}) {
        SCOPED_TRACE(cancelled ? "the unit's Cancel" : "Stop");
        flags.runState[1] = cancelled ? kRunGo : kRunIdle;
        flags.cancel[1] = cancelled ? 1 : 0;
        const std::uint32_t moveLimit =
            cancelled ? DeviceCallbacks::kGiveUpMs : DeviceCallbacks::kResetMoveGiveUpMs;
        EXPECT_EQ(Robot(1, 26, 0, moveLimit - 1), 1u);
        EXPECT_EQ(Robot(1, 26, 0, moveLimit), 0u);
        EXPECT_EQ(Robot(1, 26, 0, 1), 0u) << "once one wait was given up, the next go at once";
        EXPECT_EQ(Robot(1, 28, 1), 1u);
        EXPECT_EQ(Robot(1, 28, 3, 100), 0u);
        for (const std::uint32_t question : {42u, 43u, 44u, 48u, 52u, 56u})
            EXPECT_EQ(Robot(1, question), cancelled ? 0x2000000u : 0u) << "kind " << question;
        // The next run starts afresh.
        flags.runState[1] = kRunGo;
        flags.cancel[1] = 0;
        EXPECT_EQ(Robot(1, 26, 0, 100), 1u);
    }
    flags.runState[1] = kRunIdle;
    EXPECT_EQ(Robot(1, 28, 3, DeviceCallbacks::kGiveUpMs - 1), 1u);
    EXPECT_EQ(Robot(1, 28, 3, DeviceCallbacks::kGiveUpMs), 0u) << "a silent unit's wait too";
    EXPECT_EQ(Disc(1, 0, 28, 3, 1), 0u) << "and a drive's, once one was given up";
    ui.Take();
}

// The reset after a Stop clears the unit: its moves (ticks with code 1) are not given up
// because a wait of the run was, nor at the run's deadline, only at their own.
TEST_F(UnitEventsTest, AGiveUpEndsTheRunsWaitsButNotTheResetsMoves) {
    constexpr std::uint32_t kReset = rondelinectrl::RobotEventKind::ResetMoveTick;
    flags.busy[1] = 1;
    flags.runState[1] = kRunGo;
    EXPECT_EQ(Robot(1, 26, kReset, 600000), 1u) << "the reset before a run waits for its move";
    flags.runState[1] = kRunIdle;  // Stop
    EXPECT_EQ(Robot(1, 26, 0, DeviceCallbacks::kGiveUpMs), 1u) << "a Stop finishes the move under way";
    EXPECT_EQ(Robot(1, 26, 0, DeviceCallbacks::kResetMoveGiveUpMs), 0u) << "the run's move is given up";
    EXPECT_EQ(Robot(1, 26, 0, 1), 0u) << "and its next wait at once";
    for (const std::uint32_t moved :
         {1u, DeviceCallbacks::kGiveUpMs, DeviceCallbacks::kResetMoveGiveUpMs - 1})
        EXPECT_EQ(Robot(1, 26, kReset, moved), 1u) << "the reset's move after " << moved << " ms";
    EXPECT_EQ(Robot(1, 26, kReset, DeviceCallbacks::kResetMoveGiveUpMs), 0u)
        << "a reset's move that does not end is given up at its own deadline";
    EXPECT_EQ(Robot(1, 26, kReset, 1), 1u) << "without hastening the next";
    EXPECT_GT(DeviceCallbacks::kResetMoveGiveUpMs, 2 * DeviceCallbacks::kGiveUpMs);
}

// While the go thread resets the unit after a Stop, the reset's other waits (a tray it
// closes, a robot slow to answer) are not given up at once because a wait of the run was:
// on a busy machine a tray close stands a moment, and the reset must still clear the unit.
// They too end at the reset's own deadline; after the reset the run's rule holds again.
TEST_F(UnitEventsTest, AResetsTrayAndLinkWaitsHaveTheResetsDeadline) {
    flags.busy[1] = 1;
    flags.runState[1] = kRunIdle;  // Stop
    EXPECT_EQ(Robot(1, 28, 3, DeviceCallbacks::kGiveUpMs), 0u) << "a wait of the run is given up";
    flags.resetting[1] = 1;
    const struct {
        const char* wait;
        std::function<std::uint32_t(std::uint32_t)> step;
    } waits[] = {
        {"tray", [&](std::uint32_t ms) { return Disc(1, 0, 28, 3, ms); }},
        {"link", [&](std::uint32_t ms) { return Robot(1, 28, 3, ms); }},
    };
    for (const auto& w : waits) {
        SCOPED_TRACE(w.wait);
        for (const std::uint32_t waited :
             {1u, DeviceCallbacks::kGiveUpMs, DeviceCallbacks::kResetMoveGiveUpMs - 1})
            EXPECT_EQ(w.step(waited), 1u) << "after " << waited << " ms";
        EXPECT_EQ(w.step(DeviceCallbacks::kResetMoveGiveUpMs), 0u) << "its own deadline";
        EXPECT_EQ(w.step(1), 1u) << "without hastening the next";
    }
    flags.resetting[1] = 0;
    EXPECT_EQ(Disc(1, 0, 28, 3, 1), 0u) << "the run's waits after the reset go at once again";
    ui.Take();
}

// A unit error of the reset after a Stop (its pick from the burner) is put to the user: left
// unasked it would leave the disc in the burner. The Stop prompt's Cancel still ends it.
TEST_F(UnitEventsTest, AResetsUnitErrorAfterAStopIsAsked) {
    constexpr std::uint32_t kPickFromBurner = 0x3000000 | 29;
    flags.busy[1] = 1;
    flags.runState[1] = kRunIdle;  // Stop
    flags.resetting[1] = 1;
    EXPECT_EQ(Robot(1, 41, kPickFromBurner, 0), 0u);
    EXPECT_EQ(ui.Take(), std::vector<std::string>{"prompt.open 1/0 CX " + kUnitError});
    EXPECT_EQ(Robot(1, 44, kPickFromBurner), 0u) << "the question waits for the user";
    EXPECT_EQ(Robot(1, 44, kPickFromBurner), 0u);
    ui.prompts.at({1, 0})->continuePressed = true;
    EXPECT_EQ(Robot(1, 44, kPickFromBurner), 0x1000000u) << "the user's Continue";
    EXPECT_EQ(ui.Take(), std::vector<std::string>{"prompt.close 1/0"});

    EXPECT_EQ(Robot(1, 41, 22, 0), 0u) << "a reset's move that names no answer";
    EXPECT_EQ(Robot(1, 42, 22), 0u) << "waits too";
    flags.cancel[1] = 1;  // the Stop prompt's Cancel, or a quit
    EXPECT_EQ(Robot(1, 42, 22), 0x2000000u);
    EXPECT_EQ(Robot(1, 41, kPickFromBurner, 0), 0u);
    EXPECT_EQ(Robot(1, 44, kPickFromBurner), 0x2000000u);
    flags.resetting[1] = 0;
    flags.cancel[1] = 0;
    EXPECT_EQ(Robot(1, 41, kPickFromBurner, 0), 0u);
    EXPECT_EQ(Robot(1, 44, kPickFromBurner), 0u) << "a question of the stopped run itself is asked too";
    flags.cancel[1] = 1;
    EXPECT_EQ(Robot(1, 44, kPickFromBurner), 0x2000000u);
    ui.Take();
}

// A Stop alone lets the run finish the discs it started, so a question on its way is put to the
// user as in a running job, whether it stood as Stop came or comes after: "Unit is empty!" of a
// swap, a unit error, the library's empty-basket and printer-tray questions. The user's
// Continue and Cancel are read as ever (the library's gate takes no blank after the Continue);
// the Stop prompt's Cancel then answers a standing question as its Cancel.
TEST_F(UnitEventsTest, AStopAloneAsksTheRunsQuestions) {
    constexpr std::uint32_t kSwap = 0x3000000 | 36;
    constexpr std::uint32_t kEmptyPick = 0x1000 | 0x800;
    const std::string unitEmpty = "Unit is empty!  Insert media to continue.";
    flags.busy[1] = 1;
    flags.runState[1] = kRunGo;
    EXPECT_EQ(Robot(1, 41, kSwap, kEmptyPick), 0u);
    EXPECT_EQ(ui.Take(), std::vector<std::string>{"prompt.open 1/0 CX " + unitEmpty});
    flags.runState[1] = kRunIdle;  // Stop, while the question stands
    EXPECT_EQ(Robot(1, 44, kSwap), 0u) << "the question stands";
    EXPECT_TRUE(ui.Take().empty()) << "the prompt stays";
    ui.prompts.at({1, 0})->continuePressed = true;
    EXPECT_EQ(Robot(1, 44, kSwap), 0x1000000u) << "the user's Continue";
    EXPECT_EQ(ui.Take(), std::vector<std::string>{"prompt.close 1/0"});

    // Asked after the Stop: the user's Cancel is the question's own.
    EXPECT_EQ(Robot(1, 41, kSwap, kEmptyPick), 0u);
    EXPECT_EQ(ui.Take(), std::vector<std::string>{"prompt.open 1/0 CX " + unitEmpty});
    ui.prompts.at({1, 0})->cancelPressed = true;
    EXPECT_EQ(Robot(1, 44, kSwap), 0x2000000u);
    ui.Take();

    for (const std::uint32_t opening : {49u, 53u}) {
        SCOPED_TRACE(opening);
        EXPECT_EQ(Robot(1, opening), 1u) << "the library goes on to its dialogue";
        ui.Take();
        EXPECT_EQ(Robot(1, opening + 3), 0u);
        ui.prompts.at({1, 0})->continuePressed = true;
        EXPECT_EQ(Robot(1, opening + 3), 0x1000000u);
        ui.Take();
    }

    EXPECT_EQ(Robot(1, 41, kSwap, kEmptyPick), 0u);
    EXPECT_EQ(Robot(1, 44, kSwap), 0u);
    flags.cancel[1] = 1;  // the Stop prompt's Cancel
    EXPECT_EQ(Robot(1, 44, kSwap), 0x2000000u);
    EXPECT_EQ(Robot(1, 49), 0u) << "and a new question ends the run at once";
    ui.Take();
}

TEST_F(UnitEventsTest, PowerOffPrintCancelAndStop) {
    flags.runState[3] = kRunWatch;
    EXPECT_EQ(Robot(3, 64), 1u);
    EXPECT_EQ(flags.runState[3].load(), kRunIdle);
    EXPECT_EQ(ui.Take(), std::vector<std::string>{"close-main"});
    EXPECT_EQ(Robot(3, 82), 1u);
    const auto cancels = fake->CallsOf("dllCancelPrint");
    ASSERT_EQ(cancels.size(), 1u);
    EXPECT_EQ(std::get<std::int64_t>(cancels[0].args[0]), 3);
    EXPECT_EQ(std::get<std::uint64_t>(cancels[0].args[1]), 0u);
    EXPECT_EQ(std::get<RobotCallbackRecord>(cancels[0].args[2]), callbacks->RobotRecord());
}

// The program quits with a library worker that does not stop: its callbacks from then on
// answer 0 at once (no new worker, no waiting, nothing shown), as the windows go away.
TEST_F(UnitEventsTest, AbandonedCallbacksAnswerZeroAndTouchNothing) {
    ASSERT_EQ(Robot(0, 28, 1), 1u);
    ui.log.clear();
    callbacks->Abandon();
    for (std::uint32_t kind : {26u, 28u, 41u, 42u, 0x40000000u, 0x80000000u})
        for (std::uint32_t code : {1u, 3u}) EXPECT_EQ(Robot(0, kind, code), 0u) << kind;
    EXPECT_EQ(Disc(0, 0, 0x40000000), 0u);
    EXPECT_EQ(Startup(1), 0u);
    EXPECT_EQ(ui.log, std::vector<std::string>{});
}

}  // namespace
}  // namespace brisquel::jobmanager::test
