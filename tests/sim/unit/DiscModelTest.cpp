// The disc model beside the robot: every action moves the discs and their files as the
// robot's own counts say, and the burner tray takes discs only while it is open.
#include "platform/burnkit/StdioTray.h"
#include "tests/sim/unit/UnitFixture.h"

namespace brisquel::sim::test {
namespace {

using DiscModelTest = UnitFixture;

void OpenTray(VirtualUnit& unit, bool open) {
    ASSERT_TRUE(burnkit::WriteStdioTray(unit.BurnerFolder(0), open));
}

TEST_F(DiscModelTest, ABlankPickedIntoTheOpenTrayBecomesTheBurnersMedium) {
    ASSERT_TRUE(Unit().LoadBlanks(Place::LeftBasket, 2));
    EXPECT_EQ(Robot().LeftBasket(), 2);
    OpenTray(Unit(), true);
    EXPECT_EQ(Act(9) & RobotController::kStatusError, 0);
    const auto disc = Discs().Top(Place::BurnerTray);
    ASSERT_TRUE(disc);
    EXPECT_EQ(disc->id, 2);  // the disc loaded last lies on top of the basket
    EXPECT_EQ(disc->medium, Unit().BurnerMedium(0));
    EXPECT_TRUE(std::filesystem::exists(Unit().BurnerMedium(0)));
    EXPECT_EQ(std::filesystem::file_size(Unit().BurnerMedium(0)), 0u);
    EXPECT_FALSE(std::filesystem::exists(root_ / "unit/discs/disc-2.img"));
    EXPECT_EQ(Discs().At(Place::LeftBasket), std::vector<int>{1});
    EXPECT_TRUE(Robot().BurnerTrayHolds());
    EXPECT_TRUE(Unit().Errors().empty());
}

TEST_F(DiscModelTest, APutIntoTheClosedTrayRaisesTheUnitErrorAndMovesNothing) {
    ASSERT_TRUE(Unit().LoadBlanks(Place::LeftBasket, 3));
    // Into the tray from the basket, and from the arm.
    EXPECT_NE(Act(11) & RobotController::kStatusError, 0);
    EXPECT_EQ(Robot().LeftBasket(), 3);
    EXPECT_EQ(Discs().Count(Place::LeftBasket), 3);
    EXPECT_FALSE(Robot().BurnerTrayHolds());
    EXPECT_FALSE(std::filesystem::exists(Unit().BurnerMedium(0)));
    ASSERT_EQ(Unit().Errors().size(), 1u);
    EXPECT_NE(Unit().Errors()[0].find("closed burner tray"), std::string::npos) << Unit().Errors()[0];

    const std::uint8_t clear[1] = {0xDF};
    Robot().Receive(clear);
    EXPECT_EQ(Act(6) & RobotController::kStatusError, 0);
    EXPECT_NE(Act(8) & RobotController::kStatusError, 0);
    EXPECT_TRUE(Robot().ArmHolds());
    EXPECT_EQ(Discs().Count(Place::Arm), 1);
    EXPECT_EQ(Discs().Count(Place::BurnerTray), 0);
    EXPECT_EQ(Unit().Errors().size(), 2u);
    EXPECT_NE(Unit().StateJson().find("closed burner tray"), std::string::npos);
}

// The arm reaches into the tray as its move starts and as it ends: a tray that opens only
// during the move, or closes during it, fails the move as a closed one does.
TEST_F(DiscModelTest, ATrayClosedAtEitherEndOfTheMoveFailsIt) {
    for (const bool openAtStart : {false, true}) {
        SCOPED_TRACE(openAtStart ? "closed during the move" : "opened during the move");
        ASSERT_TRUE(Unit().LoadBlanks(Place::LeftBasket, 1));
        OpenTray(Unit(), openAtStart);
        const std::uint8_t pick[1] = {9};
        Robot().Receive(pick);
        OpenTray(Unit(), !openAtStart);
        clock_.Advance(std::chrono::milliseconds(kActionMs + 1));
        EXPECT_NE(Robot().Status() & RobotController::kStatusError, 0);
        EXPECT_FALSE(Robot().BurnerTrayHolds());
        ASSERT_FALSE(Unit().Errors().empty());
        EXPECT_NE(Unit().Errors().back().find(openAtStart ? "closed burner tray as it ends"
                                                          : "closed burner tray as it starts"),
                  std::string::npos)
            << Unit().Errors().back();
        const std::uint8_t clear[1] = {0xDF};
        Robot().Receive(clear);
    }
}

// A move ends on the robot's clock, seen at the next thing that looks at the robot. With no
// tick after the move's time (its port's server held up), the PC's next status poll ends the
// move, and so judges the tray, before it is answered, whichever way the robot shows that it
// moves. The PC learns that a move is over only after the tray was judged: a tray it closes
// once told is never taken as closed under the arm, one it closed before is.
struct LatePollCase {
    const char* name;
    RobotController::BusyManner manner;
    bool closedBeforeThePoll;
};

class LatePollTest : public UnitFixture, public ::testing::WithParamInterface<LatePollCase> {};

TEST_P(LatePollTest, TheTrayIsJudgedBeforeThePollIsAnswered) {
    const auto& c = GetParam();
    ASSERT_TRUE(Unit().LoadBlanks(Place::LeftBasket, 2));
    Robot().SetBusyManner(c.manner);
    OpenTray(Unit(), true);
    const std::uint8_t swap[1] = {36};
    ASSERT_EQ(Robot().Receive(swap), std::vector<std::uint8_t>{0xA5});
    const std::uint8_t poll[1] = {0xEF};
    const auto moving = Robot().Receive(poll);
    if (c.manner == RobotController::BusyManner::Answer) {
        ASSERT_EQ(moving.size(), 3u);
        EXPECT_NE(moving[1] & RobotController::kStatusBusy, 0);
    } else {
        EXPECT_TRUE(moving.empty());
    }

    clock_.Advance(std::chrono::milliseconds(kActionMs + 1));
    if (c.closedBeforeThePoll) OpenTray(Unit(), false);
    const auto over = Robot().Receive(poll);
    ASSERT_EQ(over.size(), 3u);
    const std::uint16_t status = static_cast<std::uint16_t>(over[1] | over[2] << 8);
    EXPECT_EQ(status & RobotController::kStatusBusy, 0);
    if (!c.closedBeforeThePoll) OpenTray(Unit(), false);

    EXPECT_EQ((status & RobotController::kStatusError) != 0, c.closedBeforeThePoll);
    EXPECT_EQ(Robot().BurnerTrayHolds(), !c.closedBeforeThePoll);
    if (c.closedBeforeThePoll) {
        ASSERT_EQ(Unit().Errors().size(), 1u);
        EXPECT_NE(Unit().Errors()[0].find("action 0x24 reaches into the closed burner tray as it ends"),
                  std::string::npos)
            << Unit().Errors()[0];
    } else {
        EXPECT_EQ(Unit().Errors(), std::vector<std::string>{});
    }
}

INSTANTIATE_TEST_SUITE_P(
    DiscModel, LatePollTest,
    ::testing::Values(
        LatePollCase{"busy_closed_after_the_answer", RobotController::BusyManner::Answer, false},
        LatePollCase{"busy_closed_before_the_poll", RobotController::BusyManner::Answer, true},
        LatePollCase{"silent_closed_after_the_answer", RobotController::BusyManner::Silent, false},
        LatePollCase{"silent_closed_before_the_poll", RobotController::BusyManner::Silent, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DiscModelTest, ASwapCarriesTheBurnedMediumToThePrinterAndABlankIntoTheBurner) {
    ASSERT_TRUE(Unit().LoadBlanks(Place::LeftBasket, 2));
    OpenTray(Unit(), true);
    Act(9);
    std::ofstream(Unit().BurnerMedium(0), std::ios::binary) << "burned";
    Act(36);
    const auto printed = Discs().Top(Place::PrinterTray);
    ASSERT_TRUE(printed);
    EXPECT_EQ(printed->id, 2);
    EXPECT_EQ(ReadText(printed->medium), "burned");
    EXPECT_NE(printed->medium, Unit().BurnerMedium(0));
    const auto blank = Discs().Top(Place::BurnerTray);
    ASSERT_TRUE(blank);
    EXPECT_EQ(blank->id, 1);
    EXPECT_EQ(std::filesystem::file_size(Unit().BurnerMedium(0)), 0u);
    EXPECT_TRUE(Robot().PrinterTrayHolds());
    EXPECT_TRUE(Robot().BurnerTrayHolds());
}

// An audio disc is a CD image: its cue sheet goes with it and names the medium it lies in now.
TEST_F(DiscModelTest, AnAudioDiscsCueSheetTravelsWithItsMedium) {
    ASSERT_TRUE(Unit().LoadBlanks(Place::LeftBasket, 2));
    OpenTray(Unit(), true);
    Act(9);
    const auto inTray = Unit().BurnerMedium(0);
    std::ofstream(inTray, std::ios::binary) << std::string(2352, 'a');
    std::ofstream(inTray.string() + ".cue") << "TITLE \"Album\"\nFILE \"disc\" BINARY\n  TRACK 01 AUDIO\n";
    Act(36);
    const auto printed = Discs().Top(Place::PrinterTray);
    ASSERT_TRUE(printed);
    EXPECT_EQ(
        ReadText(printed->medium.string() + ".cue"),
        "TITLE \"Album\"\nFILE \"" + printed->medium.filename().string() + "\" BINARY\n  TRACK 01 AUDIO\n");
    // The blank that took its place has no sheet of its own.
    EXPECT_FALSE(std::filesystem::exists(inTray.string() + ".cue"));
    EXPECT_EQ(std::filesystem::file_size(inTray), 0u);
}

// A counted run of ten discs as a pipelined job drives it, with the other ends of a disc's
// way (eject ramp, arm) and a swap that finds its basket empty.
TEST_F(DiscModelTest, TheRobotsCountsAndTheDiscModelAgreeThroughTenDiscs) {
    ASSERT_TRUE(Unit().LoadBlanks(Place::LeftBasket, 6));
    ASSERT_TRUE(Unit().LoadBlanks(Place::RightBasket, 4));
    OpenTray(Unit(), true);
    std::vector<std::uint8_t> script{9};
    for (int i = 0; i < 5; ++i) script.insert(script.end(), {36, 41});
    script.insert(script.end(), {13, 1, 20});               // the left basket's last disc
    script.insert(script.end(), {12, 37, 41, 29, 35, 10});  // one to the arm and out by the ramp
    script.insert(script.end(), {15, 7, 8, 13, 40});
    for (std::uint8_t action : script) {
        SCOPED_TRACE("action " + std::to_string(action));
        Act(action);
        EXPECT_EQ(Robot().LeftBasket(), Discs().Count(Place::LeftBasket));
        EXPECT_EQ(Robot().RightBasket(), Discs().Count(Place::RightBasket));
        EXPECT_EQ(Robot().OutputBasket(), Discs().Count(Place::OutputBasket));
        EXPECT_EQ(Robot().Ejected(), Discs().Count(Place::EjectRamp));
        EXPECT_EQ(Robot().BurnerTrayHolds(), Discs().Count(Place::BurnerTray) == 1);
        EXPECT_EQ(Robot().PrinterTrayHolds(), Discs().Count(Place::PrinterTray) == 1);
        EXPECT_EQ(Robot().ArmHolds(), Discs().Count(Place::Arm) == 1);
        EXPECT_EQ(std::filesystem::exists(Unit().BurnerMedium(0)), Robot().BurnerTrayHolds());
    }
    EXPECT_EQ(Discs().Count(Place::OutputBasket), 8);
    EXPECT_EQ(Discs().Count(Place::EjectRamp), 2);
    // Every disc kept its own medium file where the model says it is.
    for (const auto& disc : Discs().Discs()) EXPECT_TRUE(std::filesystem::exists(disc.medium)) << disc.id;
    // No print job was sent: each print action is reported, nothing else is.
    for (const auto& error : Unit().Errors())
        EXPECT_NE(error.find("with no job held"), std::string::npos) << error;
}

// A swap whose basket has run empty: the burned disc reaches the printer tray, the pick fails
// at the empty place and waits; once the basket is loaded, Continue picks the blank into the
// burner. The model follows the robot all the way.
TEST_F(DiscModelTest, ASwapThatFindsItsBasketEmptyPicksAgainOnContinue) {
    ASSERT_TRUE(Unit().LoadBlanks(Place::LeftBasket, 1));
    OpenTray(Unit(), true);
    Act(9);
    EXPECT_EQ(Act(36), RobotController::kEmptyPick);
    EXPECT_EQ(Discs().At(Place::PrinterTray), std::vector<int>{1});
    EXPECT_EQ(Discs().Count(Place::BurnerTray), 0);
    EXPECT_FALSE(Robot().BurnerTrayHolds());

    ASSERT_EQ(Unit().Request("load left 2"), "{\"ok\":true}");
    const std::uint8_t proceed[1] = {0xDD};
    EXPECT_EQ(Robot().Receive(proceed), std::vector<std::uint8_t>{0xA5});
    clock_.Advance(std::chrono::milliseconds(kActionMs + 1));
    EXPECT_EQ(Robot().Status(), 0);
    EXPECT_EQ(Discs().At(Place::PrinterTray), std::vector<int>{1});
    EXPECT_EQ(Discs().At(Place::BurnerTray), std::vector<int>{3});
    EXPECT_EQ(Robot().LeftBasket(), Discs().Count(Place::LeftBasket));
    EXPECT_TRUE(Unit().Errors().empty());
}

TEST_F(DiscModelTest, ADroppedAcknowledgementStillRunsTheAction) {
    ASSERT_TRUE(Unit().LoadBlanks(Place::LeftBasket, 1));
    ASSERT_EQ(Unit().Request("fault drop-ack 3"), "{\"ok\":true}");
    EXPECT_NE(Unit().StateJson().find("{\"fault\":\"drop-ack\",\"value\":3,\"fired\":false}"),
              std::string::npos);
    const std::uint8_t pick[1] = {3};
    EXPECT_TRUE(Robot().Receive(pick).empty());
    clock_.Advance(std::chrono::milliseconds(kActionMs + 1));
    Robot().Status();
    EXPECT_EQ(Discs().Count(Place::PrinterTray), 1);
    EXPECT_NE(Unit().StateJson().find("{\"fault\":\"drop-ack\",\"value\":3,\"fired\":true}"),
              std::string::npos);
}

// The link goes down just as the pick is sent: the robot never takes it (no acknowledgement,
// no disc moves), answers nothing for the fault's seconds, and then answers again, idle.
TEST_F(DiscModelTest, ALinkDownAtAnActionLosesItsByte) {
    ASSERT_TRUE(Unit().LoadBlanks(Place::LeftBasket, 2));
    ASSERT_EQ(Unit().Request("fault link-down-at 3 2"), "{\"ok\":true}");
    EXPECT_NE(Unit().StateJson().find("{\"fault\":\"link-down-at\",\"value\":3,\"fired\":false}"),
              std::string::npos);
    const std::uint8_t status[1] = {0xEF};
    const std::uint8_t eject[1] = {0x2C};
    const std::uint8_t pick[1] = {3};
    EXPECT_EQ(Robot().Receive(eject), std::vector<std::uint8_t>{0xA5});  // another command passes
    EXPECT_TRUE(Robot().Receive(pick).empty());
    EXPECT_NE(Unit().StateJson().find("{\"fault\":\"link-down-at\",\"value\":3,\"fired\":true}"),
              std::string::npos);
    clock_.Advance(std::chrono::milliseconds(1999));
    EXPECT_TRUE(Robot().Receive(status).empty());
    clock_.Advance(std::chrono::milliseconds(1));
    EXPECT_EQ(Robot().Receive(status), (std::vector<std::uint8_t>{0xA5, 0, 0}));
    EXPECT_EQ(Discs().Count(Place::LeftBasket), 2);
    EXPECT_EQ(Robot().Receive(pick), std::vector<std::uint8_t>{0xA5});  // the next one is taken
    clock_.Advance(std::chrono::milliseconds(kActionMs + 1));
    Robot().Status();
    EXPECT_EQ(Discs().Count(Place::PrinterTray), 1);
}

// A held action runs past its own time, busy and moving nothing, until it is released or its
// seconds are up; only the next action of its kind is held.
TEST_F(DiscModelTest, AHeldActionRunsUntilReleasedOrItsSecondsAreUp) {
    ASSERT_TRUE(Unit().LoadBlanks(Place::LeftBasket, 3));
    ASSERT_EQ(Unit().Request("fault hold 3 5"), "{\"ok\":true}");
    EXPECT_NE(Unit().StateJson().find("{\"fault\":\"hold\",\"value\":3,\"fired\":false}"), std::string::npos);
    EXPECT_EQ(Act(20), 0) << "another action is not held";
    EXPECT_EQ(Act(3), RobotController::kStatusBusy);
    clock_.Advance(std::chrono::seconds(4));
    EXPECT_EQ(Robot().Status(), RobotController::kStatusBusy);
    EXPECT_EQ(Discs().Count(Place::PrinterTray), 0);
    EXPECT_NE(Unit().StateJson().find("{\"fault\":\"hold\",\"value\":3,\"fired\":true}"), std::string::npos);
    ASSERT_EQ(Unit().Request("release"), "{\"ok\":true}");
    EXPECT_EQ(Robot().Status(), 0);
    EXPECT_EQ(Discs().At(Place::PrinterTray), std::vector<int>{3});
    EXPECT_EQ(Act(20), 0);
    EXPECT_EQ(Act(3), 0) << "the hold was for one action";

    // Released before its action came: nothing is held.
    ASSERT_EQ(Unit().Request("fault hold 20 5"), "{\"ok\":true}");
    ASSERT_EQ(Unit().Request("release"), "{\"ok\":true}");
    EXPECT_EQ(Act(20), 0);
    // Never released: it ends when its seconds are up.
    ASSERT_EQ(Unit().Request("fault hold 3 2"), "{\"ok\":true}");
    EXPECT_EQ(Act(3), RobotController::kStatusBusy);
    clock_.Advance(std::chrono::milliseconds(2000 - kActionMs - 2));
    EXPECT_EQ(Robot().Status(), RobotController::kStatusBusy);
    clock_.Advance(std::chrono::milliseconds(1));
    EXPECT_EQ(Robot().Status(), 0);
    EXPECT_EQ(Discs().At(Place::PrinterTray), std::vector<int>{1});
    EXPECT_TRUE(Unit().Errors().empty());
}

TEST_F(DiscModelTest, AUnitErrorFaultFailsTheNextActionUntilThePcContinues) {
    ASSERT_EQ(Unit().Request("fault unit-error"), "{\"ok\":true}");
    EXPECT_EQ(Robot().Status() & RobotController::kStatusError, 0);
    EXPECT_NE(Unit().StateJson().find("{\"fault\":\"unit-error\",\"value\":0,\"fired\":false}"),
              std::string::npos);
    const std::uint8_t endOfRun[1] = {0x16};
    Robot().Receive(endOfRun);
    clock_.Advance(std::chrono::milliseconds(kActionMs + 1));
    EXPECT_NE(Robot().Status() & RobotController::kStatusError, 0);
    EXPECT_NE(Robot().Status() & RobotController::kStatusError, 0) << "a status read clears nothing";
    const std::uint8_t proceed[1] = {0xDD};
    Robot().Receive(proceed);
    EXPECT_EQ(Robot().Status() & RobotController::kStatusError, 0);
    EXPECT_NE(Unit().StateJson().find("{\"fault\":\"unit-error\",\"value\":0,\"fired\":true}"),
              std::string::npos);
}

// Moves that half happen, for any action a test names: a unit error before anything moved,
// the whole move and then a unit error, or "done" with nothing done. Each fault takes one
// action of its kind and leaves other actions alone.
TEST_F(DiscModelTest, AnActionFaultMakesItsMoveHalfHappen) {
    struct Move {
        std::uint8_t action;
        Place to;
        bool fromBurner;  // a disc is put into the open burner tray first
    };
    const Move moves[] = {
        {3, Place::PrinterTray, false}, {6, Place::Arm, false}, {15, Place::OutputBasket, true}};
    struct Fault {
        const char* name;
        bool moves, error;
    };
    const Fault faults[] = {
        {"unit-error", false, true}, {"error-after", true, true}, {"false-done", false, false}};
    OpenTray(Unit(), true);
    for (const Move& m : moves) {
        for (const Fault& f : faults) {
            SCOPED_TRACE(std::string(f.name) + " " + std::to_string(m.action));
            ASSERT_TRUE(Unit().LoadBlanks(Place::LeftBasket, 1));
            if (m.fromBurner) {
                ASSERT_EQ(Act(9), 0);
            }
            const int disc =
                m.fromBurner ? Discs().Top(Place::BurnerTray)->id : Discs().Top(Place::LeftBasket)->id;
            const std::string request = std::string("fault ") + f.name + " " + std::to_string(m.action);
            ASSERT_EQ(Unit().Request(request), "{\"ok\":true}");
            const std::string fault =
                std::string("{\"fault\":\"") + f.name + "\",\"value\":" + std::to_string(m.action);
            EXPECT_NE(Unit().StateJson().find(fault + ",\"fired\":false}"), std::string::npos);
            // Another action first: the fault waits for its own.
            if (!m.fromBurner) {
                EXPECT_EQ(Act(0x16), 0);
                EXPECT_NE(Unit().StateJson().find(fault + ",\"fired\":false}"), std::string::npos);
            }
            const std::uint16_t status = Act(m.action);
            EXPECT_EQ((status & RobotController::kStatusError) != 0, f.error);
            const auto at = Discs().Find(disc);
            ASSERT_TRUE(at);
            EXPECT_EQ(at->place == m.to, f.moves);
            EXPECT_NE(Unit().StateJson().find(fault + ",\"fired\":true}"), std::string::npos);
            const std::uint8_t proceed[1] = {0xDD};
            Robot().Receive(proceed);
            EXPECT_EQ(Robot().Status(), m.action == 6 && f.moves ? RobotController::kStatusArmDisc : 0);
            // The next one of its kind runs as it should.
            if (!f.moves) {
                EXPECT_EQ(Act(m.action) & RobotController::kStatusError, 0);
            }
            EXPECT_EQ(Discs().Find(disc)->place, m.to);
            // The unit is cleared for the next case.
            if (m.to == Place::PrinterTray) Act(20);
            if (m.to == Place::Arm) Act(35);
        }
    }
    EXPECT_TRUE(Unit().Errors().empty()) << Unit().Errors()[0];
}

// A new connection's reset pulse (which a pseudo-terminal cannot carry) clears a unit error
// that a program left standing when it died; the version query after the pulse marks it.
TEST_F(DiscModelTest, TheVersionQueryOfANewConnectionClearsAStandingUnitError) {
    Robot().RaiseUnitError(0x0001);
    ASSERT_NE(Robot().Status() & RobotController::kStatusError, 0);
    const std::uint8_t version[2] = {0x33, 0xCC};
    EXPECT_EQ(Robot().Receive(version).size(), 3u);
    EXPECT_EQ(Robot().Status(), 0);
}

TEST_F(DiscModelTest, RequestsOutsideTheirFormAreRefusedWithTheReason) {
    const struct {
        const char* request;
        const char* reason;
    } cases[] = {
        {"", "requests: "},
        {"state now", "requests: "},
        {"load middle 3", "load left|right N"},
        {"load left -1", "load left|right N"},
        {"load left 1001", "load left|right N"},
        {"action-ms soon", "action-ms N"},
        {"fault drop-ack 0x100", "fault drop-ack ACTION"},
        {"fault drop-ack 0xDF 0", "fault drop-ack ACTION"},
        {"fault link-down-at 0x24", "fault link-down-at ACTION"},
        {"fault link-down-at 0x100 5", "fault link-down-at ACTION"},
        {"fault link-down-at 0x24 0", "fault link-down-at ACTION"},
        {"fault hold 0x18", "fault hold ACTION"},
        {"fault hold 0x18 0", "fault hold ACTION"},
        {"fault hold 0x100 5", "fault hold ACTION"},
        {"fault error-after", "requests: "},
        {"fault error-after 0x100", "fault error-after ACTION"},
        {"fault false-done 0x77", "fault false-done ACTION"},
        {"fault false-done 3 3", "fault false-done ACTION"},
        {"fault unit-error 0xEF", "fault unit-error ACTION"},
        {"fault unit-error three", "fault unit-error ACTION"},
        {"release now", "requests: "},
        {"fault jam 0", "requests: "},
        {"fault melt 1", "requests: "},
        {"reset bridge", "the unit serves no ports"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.request);
        const std::string reply = Unit().Request(c.request);
        EXPECT_TRUE(reply.starts_with("{\"ok\":false,\"error\":\"")) << reply;
        EXPECT_NE(reply.find(c.reason), std::string::npos) << reply;
    }
    EXPECT_EQ(Robot().LeftBasket(), 0);
    EXPECT_EQ(Unit().Request("fault drop-ack 0xDF 2"), "{\"ok\":true}");
    EXPECT_EQ(Robot().AckDropsLeft(0xDF), 2);
}

TEST_F(DiscModelTest, UnknownRobotBytesAreReportedNotIgnored) {
    const std::uint8_t unknown[1] = {0x77};
    Robot().Receive(unknown);
    ASSERT_EQ(Unit().Errors().size(), 1u);
    EXPECT_NE(Unit().Errors()[0].find("unknown command byte 0x77"), std::string::npos);
}

}  // namespace
}  // namespace brisquel::sim::test
