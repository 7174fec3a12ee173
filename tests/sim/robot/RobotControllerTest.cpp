#include "sim/robot/RobotController.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "common/ManualClock.h"
#include "platform/serial/CSerialPort.h"
#include "tests/support/TempRoot.h"

extern char** environ;

namespace {

using brisquel::sim::RobotController;
using Bytes = std::vector<std::uint8_t>;

struct Sim {
    brisquel::ManualClock clock;
    RobotController robot{clock};
    Bytes Say(Bytes bytes) { return robot.Receive(bytes); }
};

TEST(RobotController, StatusVersionAndCounters) {
    Sim s;
    s.robot.SetVersion(0x0A0B);
    s.robot.SetCounters(0x01020304, 0, 0x000000FF);
    EXPECT_EQ(s.Say({0xEF}), (Bytes{0xA5, 0x00, 0x00}));
    EXPECT_TRUE(s.Say({0x33}).empty());  // could still become the version query
    EXPECT_EQ(s.Say({0xCC}), (Bytes{0xA5, 0x0B, 0x0A}));
    EXPECT_EQ(s.Say({0x31}), (Bytes{0xA5, 1, 2, 3, 4, 10}));
    EXPECT_TRUE(s.Say({0x33}).empty());
    EXPECT_EQ(s.robot.Idle(), (Bytes{0xA5, 0, 0, 0, 0xFF, 0xFF}));
    s.robot.SetBadChecksum(true);
    EXPECT_EQ(s.Say({0x31}), (Bytes{0xA5, 1, 2, 3, 4, 11}));
}

TEST(RobotController, ActionsMoveDiscsOnTheClock) {
    Sim s;
    s.robot.SetBaskets(1, 0);
    s.robot.SetActionTime(300);
    EXPECT_EQ(s.Say({3}), (Bytes{0xA5}));
    EXPECT_EQ(s.robot.Status(), RobotController::kStatusBusy);
    s.clock.Advance(std::chrono::milliseconds(300));
    EXPECT_EQ(s.robot.Status(), 0);
    EXPECT_TRUE(s.robot.PrinterTrayHolds());
    EXPECT_EQ(s.robot.LeftBasket(), 0);
    // TRAYFINISH latches the tray sensor into the status.
    EXPECT_EQ(s.Say({0x2E}), (Bytes{0xA5}));
    EXPECT_EQ(s.robot.Status(), RobotController::kStatusTrayDisc);
}

// An empty basket ends the pick with the unit error at an empty pick place and neither
// attention selector (those are the unit's buttons, which nobody pressed). Continue picks
// again: from the refilled basket it succeeds; from a basket still empty it fails the same
// way. The end of the action (0xDF) picks nothing.
TEST(RobotController, EmptyBasketWaitsForContinueAndPicksAgain) {
    Sim s;
    s.robot.SetBaskets(0, 0);
    s.robot.SetActionTime(300);
    const std::uint16_t emptyPick = RobotController::kEmptyPick;
    s.Say({3});
    s.clock.Advance(std::chrono::milliseconds(300));
    EXPECT_EQ(s.robot.Status(), emptyPick);
    EXPECT_FALSE(s.robot.PrinterTrayHolds());
    s.Say({0xDC});  // the caller shows the question: nothing changes
    EXPECT_EQ(s.robot.Status(), emptyPick);

    s.Say({0xDD});  // continued with the basket still empty
    EXPECT_EQ(s.robot.Status(), RobotController::kStatusBusy);
    s.clock.Advance(std::chrono::milliseconds(300));
    EXPECT_EQ(s.robot.Status(), emptyPick);

    s.robot.SetBaskets(2, 0);
    EXPECT_EQ(s.Say({0xDD}), (Bytes{0xA5}));
    EXPECT_EQ(s.robot.Status(), RobotController::kStatusBusy);
    s.clock.Advance(std::chrono::milliseconds(300));
    EXPECT_EQ(s.robot.Status(), 0);
    EXPECT_TRUE(s.robot.PrinterTrayHolds());
    EXPECT_EQ(s.robot.LeftBasket(), 1);
    s.Say({0xDD});  // a continue with no failed pick behind it moves nothing
    EXPECT_EQ(s.robot.Status(), 0);

    s.robot.SetBaskets(0, 0);
    s.Say({5});
    s.clock.Advance(std::chrono::milliseconds(300));
    EXPECT_EQ(s.robot.Status(), emptyPick);
    s.robot.SetBaskets(0, 3);
    s.Say({0xDF});
    s.Say({0xDD});
    EXPECT_EQ(s.robot.Status(), 0);
    EXPECT_EQ(s.robot.RightBasket(), 3);
}

TEST(RobotController, PickFromTheEmptyBurnerTrayEndsWithTheEmptyInputError) {
    Sim s;
    s.robot.SetActionTime(0);
    s.Say({29});
    // A failed pick at an empty place: what the caller's error text turns into "input empty".
    EXPECT_EQ(s.robot.Status(), RobotController::kEmptyPick);
    EXPECT_FALSE(s.robot.ArmHolds());
    s.Say({0xDF});
    s.robot.SetBaskets(1, 0);
    s.Say({9});
    s.Say({29});
    EXPECT_EQ(s.robot.Status(), RobotController::kStatusArmDisc);
    EXPECT_FALSE(s.robot.BurnerTrayHolds());
}

TEST(RobotController, FaultsOfTheCommandProtocol) {
    Sim s;
    s.robot.DropAckOf(0x2D);
    EXPECT_TRUE(s.Say({0x2D}).empty());
    EXPECT_EQ(s.Say({0x2D}), (Bytes{0xA5}));
    s.robot.AlterAckOf(0x2D);
    EXPECT_EQ(s.Say({0x2D}), (Bytes{0x00}));
    s.robot.AddGarbageAfterNextReply({1, 2});
    EXPECT_EQ(s.Say({0xEF}), (Bytes{0xA5, 0, 0, 1, 2}));
    s.robot.SetCoverOpen(true);
    EXPECT_EQ(s.robot.Status(), 0x8100);
    s.robot.SetCoverOpen(false);
    EXPECT_EQ(s.robot.Status(), 0x0100);
    s.robot.SetSilent(true);
    EXPECT_TRUE(s.Say({0xEF}).empty());
}

TEST(RobotController, BootLoaderHandshakeWithAndWithoutEcho) {
    Sim s;
    s.robot.SetLineSpeed(115200);
    s.robot.SetLoaderIdentity(6, true);
    EXPECT_TRUE(s.Say({0xAA}).empty());
    Bytes expected{0xAA, 0x55, 'Q', 'U', 'B', 'R', 'I', 'X', 'P', 0xAA};
    EXPECT_EQ(s.Say({0x55}), expected);
    // Echo mode: every byte comes back before the answer.
    EXPECT_EQ(s.Say({0x02}), (Bytes{0x02, 0xEE, 0x55}));

    Sim plain;
    plain.robot.SetLineSpeed(115200);
    plain.robot.SetLoaderIdentity(4, false);
    EXPECT_EQ(plain.Say({0xAA, 0x55}), (Bytes{'Q', 'U', 'B', 'R', 'I', 'X', ' ', 0xAA}));
    // Back at 9600 the command protocol answers again.
    plain.robot.SetLineSpeed(9600);
    EXPECT_EQ(plain.Say({0xEF}), (Bytes{0xA5, 0, 0}));
}

TEST(RobotController, WritesAndReadsBackAFlashBlock) {
    Sim s;
    s.robot.SetLineSpeed(115200);
    s.robot.SetLoaderIdentity(4, false);
    s.Say({0xAA, 0x55});
    s.Say({0x03});  // start the utility without a download
    EXPECT_EQ(s.Say({0x17}), (Bytes{0x55, 0x55, 0x55, 0x55, 0x55, 0xAA}));
    EXPECT_EQ(s.Say({0x3C}), (Bytes{0xCC}));
    EXPECT_EQ(s.Say({0x80}), (Bytes{0x80}));
    EXPECT_EQ(s.Say({0x00}), (Bytes{0x00, 0x55}));
    for (int i = 0; i < 127; ++i) EXPECT_EQ(s.Say({static_cast<std::uint8_t>(i)}), (Bytes{0x55}));
    EXPECT_EQ(s.Say({127}), (Bytes{0xAA}));
    EXPECT_EQ(s.robot.Flash()[0x80 + 100], 100);
    const auto first = s.Say({0x52});
    ASSERT_EQ(first.size(), 128u);
    EXPECT_EQ(first[0], 0xFF);
    const auto second = s.robot.Idle();
    ASSERT_EQ(second.size(), 128u);
    EXPECT_EQ(second[5], 5);
}

// The program: it prints the path of its pseudo-terminal and answers on it.
TEST(SimRobotProgram, ServesTheCommandProtocolOnItsPseudoTerminal) {
    const auto program = brisquel::test::BuildDir() / "bin" / "sim-robot";
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const std::string path = program.string();
    char* argv[] = {const_cast<char*>(path.c_str()), const_cast<char*>("--version"),
                    const_cast<char*>("0x0304"), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(::posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    std::string line;
    char c;
    pollfd p{out[0], POLLIN, 0};
    while (::poll(&p, 1, 5000) > 0 && ::read(out[0], &c, 1) == 1 && c != '\n') line += c;
    ::close(out[0]);
    ASSERT_FALSE(line.empty());

    brisquel::serial::CSerialPort port;
    port.Open(line, 9600, brisquel::serial::SerialParity::None, 8, brisquel::serial::SerialStopBits::One,
              brisquel::serial::SerialFlowControl::None);
    port.SetTimeouts({0, 0, 2000, 0, 0});
    const std::uint8_t query[] = {0x33, 0xCC, 0xEF};
    port.Write(query);
    std::uint8_t reply[6] = {};
    EXPECT_EQ(port.Read(reply), 6u);
    EXPECT_EQ(Bytes(reply, reply + 6), (Bytes{0xA5, 0x04, 0x03, 0xA5, 0, 0}));
    port.Close();
    ::kill(pid, SIGTERM);
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
