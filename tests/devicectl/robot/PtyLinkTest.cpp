// The robot link end to end over a real pseudo-terminal, with the real clock and the real
// 500 ms read time-out: the termios port, the handler and the simulator's pty server.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>

#include "devicectl/exports/CallbackProtocol.h"
#include "devicectl/robot/CHandler.h"
#include "platform/serial/CSerialException.h"
#include "platform/serial/CSerialPort.h"
#include "sim/robot/PtyRobotServer.h"
#include "sim/robot/RobotController.h"
#include "tools/mkrobotimage/MemoryFirmwareImages.h"
#include "tools/mkrobotimage/RobotImageWriter.h"

namespace {

using namespace rondelinectrl;

using MemoryImages = brisquel::tools::MemoryFirmwareImages;

TEST(PtyLink, HappyPathWithTheRealTimeout) {
    brisquel::sim::RobotController robot(brisquel::SystemClock());
    robot.SetActionTime(50);
    robot.SetVersion(0x0207);
    robot.SetCounters(1, 2, 3);
    brisquel::sim::PtyRobotServer server(robot);
    ASSERT_TRUE(server.Open());
    server.Start();

    const auto code = brisquel::tools::SyntheticCode(4 * 128, 5);
    const auto utility = brisquel::tools::SyntheticCode(1920, 6);
    MemoryImages images;
    images.images[16000] = brisquel::tools::WriteRobotImage({{".text", 0x400, code}});
    images.images[16001] = brisquel::tools::WriteRobotImage({{".util", 0xF780, utility}});

    std::recursive_mutex lock;
    RobotWorkerFrame frame(lock, 0);
    std::vector<std::string> log;
    HandlerServices services;
    services.trace = [](std::string_view) {};
    services.log = [&](std::string_view text) { log.emplace_back(text); };
    services.images = &images;
    CHandler handler(frame, std::make_unique<brisquel::serial::CSerialPort>(), std::move(services));
    handler.InitHandler(0);
    handler.SetDevicePath(server.SlavePath());

    std::uint32_t version = 0;
    ASSERT_EQ(handler.ConnectRondeline(&version), 0u);
    EXPECT_EQ(version, 0x0207u);
    EXPECT_EQ(handler.GetStatus(false, true, 30), 0u);
    EXPECT_EQ(handler.SetSettings({{1, 2, 3, 4, 5, 6, 7}, 0xBEEF}), 1);
    EXPECT_EQ(handler.GetDeviceInfo(), "00000001 00000002 00000003");
    EXPECT_EQ(handler.RunActionThread(3), 0u);
    EXPECT_TRUE(robot.PrinterTrayHolds());
    // A controller that stays silent while it moves: the poll waits it out.
    robot.SetBusyManner(brisquel::sim::RobotController::BusyManner::Silent);
    EXPECT_EQ(handler.RunActionThread(20), 0u);
    EXPECT_FALSE(robot.PrinterTrayHolds());
    EXPECT_EQ(handler.TrayFinish(), 0u);
    robot.SetBusyManner(brisquel::sim::RobotController::BusyManner::Answer);

    EXPECT_EQ(handler.UpdateFirmware(), 0u);
    const auto flash = robot.Flash();
    EXPECT_TRUE(std::equal(code.begin(), code.end(), flash.begin()));

    ASSERT_EQ(handler.ConnectRondeline(&version), 0u);
    EXPECT_EQ(version, 0x0207u);
    robot.SetSilent(true);
    const auto before = std::chrono::steady_clock::now();
    EXPECT_THROW(handler.Link().RXbyte(), brisquel::serial::CSerialException);
    EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(500));
    robot.SetSilent(false);
    EXPECT_TRUE(log.empty());
}

// The server ends a move when its time is up, with no byte on the line.
TEST(PtyLink, MoveEndsOnTimeWithoutAnotherByte) {
    brisquel::sim::RobotController robot(brisquel::SystemClock());
    robot.SetActionTime(50);
    robot.SetBaskets(1, 0);
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    robot.SetActionObserver([&](const brisquel::sim::RobotController::CompletedAction&) {
        std::lock_guard guard(mutex);
        done = true;
        ended.notify_all();
    });
    brisquel::sim::PtyRobotServer server(robot);
    ASSERT_TRUE(server.Open());
    server.Start();
    brisquel::serial::CSerialPort port;
    port.Open(server.SlavePath(), 9600, brisquel::serial::SerialParity::None, 8,
              brisquel::serial::SerialStopBits::One, brisquel::serial::SerialFlowControl::None);
    const std::uint8_t action[] = {3};
    port.Write(action);
    std::unique_lock lock(mutex);
    EXPECT_TRUE(ended.wait_for(lock, std::chrono::seconds(10), [&] { return done; }));
    lock.unlock();
    EXPECT_TRUE(robot.PrinterTrayHolds());
    server.Stop();
}

// The system clock that, at its first sleep once armed, lets a waiting child end: the first
// wait of the handler is the moment the child's copy of the port goes.
class ReleasingClock final : public brisquel::Clock {
public:
    ~ReleasingClock() override { Release(); }
    std::uint64_t NowMs() const override { return brisquel::SystemClock().NowMs(); }
    void SleepFor(std::chrono::milliseconds duration) override {
        Release();
        brisquel::SystemClock().SleepFor(duration);
    }
    void Arm(int gate) { gate_ = gate; }
    void Release() {
        if (gate_ >= 0) ::close(gate_);
        gate_ = -1;
    }

private:
    int gate_ = -1;
};

// A child holding copies of every descriptor of this process, the port's with its lock, until
// the returned pipe end is closed, as one that has not run its own program yet.
pid_t ForkHolder(int& gate) {
    int ends[2];
    if (::pipe(ends) != 0) return -1;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(ends[1]);
        char byte = 0;
        while (::read(ends[0], &byte, 1) < 0 && errno == EINTR) {
        }
        ::_exit(0);
    }
    ::close(ends[0]);
    gate = ends[1];
    return child;
}

// A child this process starts as the unit reconnects (the label designer of another unit)
// holds a copy of every descriptor, the port's with its lock, until it runs its own program:
// the reopen finds the port busy for that moment. The reconnect waits it out and the unit
// keeps its link, instead of losing it to a port left closed.
TEST(PtyLink, ReconnectWaitsOutAChildThatHoldsThePortForAMoment) {
    brisquel::sim::RobotController robot(brisquel::SystemClock());
    robot.SetVersion(0x0207);
    brisquel::sim::PtyRobotServer server(robot);
    ASSERT_TRUE(server.Open());
    server.Start();

    ReleasingClock clock;
    std::recursive_mutex lock;
    RobotWorkerFrame frame(lock, 0);
    std::vector<std::string> log;
    HandlerServices services;
    services.clock = &clock;
    services.trace = [](std::string_view) {};
    services.log = [&](std::string_view text) { log.emplace_back(text); };
    CHandler handler(frame, std::make_unique<brisquel::serial::CSerialPort>(), std::move(services));
    handler.InitHandler(0);
    handler.SetDevicePath(server.SlavePath());
    std::uint32_t version = 0;
    ASSERT_EQ(handler.ConnectRondeline(&version), 0u);

    int gate = -1;
    const pid_t child = ForkHolder(gate);
    ASSERT_GE(child, 0);
    clock.Arm(gate);

    version = 0;
    EXPECT_EQ(handler.ConnectRondeline(&version), 0u);
    EXPECT_EQ(version, 0x0207u);
    EXPECT_EQ(handler.GetStatus(false, true, 30), 0u);
    EXPECT_TRUE(log.empty()) << (log.empty() ? "" : log.front());

    clock.Release();
    ::waitpid(child, nullptr, 0);

    // A port that stays held past the reconnect's patience: the link is lost, and the event
    // log says why.
    const pid_t holder = ForkHolder(gate);
    ASSERT_GE(holder, 0);
    EXPECT_EQ(handler.ConnectRondeline(&version), RobotResult::LinkLost);
    EXPECT_EQ(log, std::vector<std::string>{"The robot's port " + server.SlavePath() +
                                            " could not be opened again: " + std::strerror(EBUSY) + "."});
    ::close(gate);
    ::waitpid(holder, nullptr, 0);
    server.Stop();
}

}  // namespace
