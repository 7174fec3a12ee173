#include "devicectl/robot/CHandler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>

#include "devicectl/exports/CallbackProtocol.h"
#include "devicectl/robot/RobotStatus.h"
#include "tests/devicectl/robot/RobotFixture.h"

namespace {

using namespace rondelinectrl;
using robottest::Event;
using robottest::SimUnit;
using Bytes = std::vector<std::uint8_t>;

bool Contains(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TEST(CHandler, ConnectReadsTheVersion) {
    SimUnit unit;
    unit.robot.SetVersion(0x0305);
    std::uint32_t version = 0;
    EXPECT_EQ(unit.handler->ConnectRondeline(&version), 0u);
    EXPECT_EQ(version, 0x0305u);
    EXPECT_EQ(unit.robot.ReceivedCommands(), (Bytes{0x33, 0xCC}));
    EXPECT_EQ(unit.port->BaudRate(), 9600u);
    EXPECT_EQ(unit.port->Name(), "/dev/ttyUSB-sim");
    EXPECT_EQ(unit.handler->GetStatus(false, true, 30), 0u);
}

TEST(CHandler, ConnectWithoutAPortIsALostLinkAndAMissingVersionIsLogged) {
    SimUnit unit;
    unit.port->SetUnplugged(true);
    std::uint32_t version = 9;
    EXPECT_EQ(unit.handler->ConnectRondeline(&version), RobotResult::LinkLost);
    EXPECT_EQ(version, 0u);

    SimUnit quiet;
    quiet.robot.SetSilent(true);
    EXPECT_EQ(quiet.handler->ConnectRondeline(&version), 0u);
    EXPECT_EQ(version, 0u);
}

TEST(CHandler, SettingsRoundTrip) {
    SimUnit unit;
    unit.Connect();
    const RobotSettings sent{{1, 2, 3, 4, 5, 6, 7}, 0x1234};
    EXPECT_EQ(unit.handler->SetSettings(sent), 1);
    RobotSettings read;
    EXPECT_EQ(unit.handler->GetSettings(&read), 1);
    EXPECT_EQ(read, sent);
    EXPECT_EQ(unit.Commands(), (Bytes{0x60, 0x61, 0x62, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x68}));
}

TEST(CHandler, SetSettingsComparesWhatTheControllerKept) {
    SimUnit unit;
    unit.Connect();
    // Only 16 bits of the eighth value travel; they come back equal.
    EXPECT_EQ(unit.handler->SetSettings({{9, 9, 9, 9, 9, 9, 9}, 0x12345}), 1);
    EXPECT_EQ(unit.robot.GetSettings().value16, 0x2345);
    // A controller that stores the value differently: every command acknowledged, still 0.
    unit.robot.SetTruncatesValue16(true);
    EXPECT_EQ(unit.handler->SetSettings({{9, 9, 9, 9, 9, 9, 9}, 0x1234}), 0);
}

TEST(CHandler, DeviceInfoKeepsValuesWithABadCheckByteAndLogsIt) {
    SimUnit unit;
    unit.Connect();
    unit.robot.SetCounters(0x01020304, 0x0A0B0C0D, 0xDEADBEEF);
    EXPECT_EQ(unit.handler->GetDeviceInfo(), "01020304 0a0b0c0d deadbeef");
    EXPECT_TRUE(unit.Log().empty());
    unit.robot.SetBadChecksum(true);
    EXPECT_EQ(unit.handler->GetDeviceInfo(), "01020304 0a0b0c0d deadbeef");
    const auto log = unit.Log();
    EXPECT_TRUE(Contains(log, "Checksum failure on PrintCount!"));
    EXPECT_TRUE(Contains(log, "Checksum failure on TotalY!"));
    EXPECT_TRUE(Contains(log, "Checksum failure on TotalZ!"));
}

TEST(CHandler, CoverOpenStillOpenAndClosed) {
    SimUnit unit;
    unit.Connect();
    int stillOpen = 0;
    unit.recorder.SetAnswer([&](const Event& e) -> std::uint32_t {
        if (e.kind == RobotEventKind::CoverStillOpen && ++stillOpen == 3) unit.robot.SetCoverOpen(false);
        return 1;
    });
    unit.robot.SetCoverOpen(true);
    EXPECT_EQ(unit.handler->GetStatus(false, true, 30), 0u);
    EXPECT_EQ(unit.recorder.Kinds(), (std::vector<std::uint32_t>{29, 30, 30, 30, 31}));
    EXPECT_EQ(unit.Commands(), (Bytes{0xDD}));
}

TEST(CHandler, CoverClosedAnsweredZeroReturnsWithoutContinuing) {
    SimUnit unit;
    unit.Connect();
    unit.recorder.SetAnswer([&](const Event& e) -> std::uint32_t {
        if (e.kind == RobotEventKind::CoverStillOpen) unit.robot.SetCoverOpen(false);
        return e.kind == RobotEventKind::CoverClosed ? 0 : 1;
    });
    unit.robot.SetCoverOpen(true);
    EXPECT_EQ(unit.handler->GetStatus(false, true, 30), kStatusError);
    EXPECT_TRUE(unit.Commands().empty());
}

TEST(CHandler, CoverWithoutNotifyAndStatusWithoutErrorBitComeBackPlain) {
    SimUnit unit;
    unit.Connect();
    unit.robot.SetCoverOpen(true);
    EXPECT_EQ(unit.handler->GetStatus(false, false, 30), 0x8100u);
    EXPECT_TRUE(unit.recorder.Events().empty());
    SimUnit other;
    other.Connect();
    other.robot.SetPrintHeld(true);
    EXPECT_EQ(other.handler->GetStatus(false, true, 30), 0x40u);
}

TEST(CHandler, WithoutACallbackAnOpenCoverIsWaitedForUntilTheDeadline) {
    SimUnit unit;
    unit.Connect();
    unit.handler->SetCallback({}, 0);
    unit.robot.SetCoverOpen(true);
    const auto before = unit.clock.NowMs();
    EXPECT_EQ(unit.handler->GetStatus(false, true, 30), 0x8100u);
    EXPECT_GE(unit.clock.NowMs() - before, 30000u);
}

TEST(CHandler, CoverBitWithoutTheErrorBitIsAPlainStatus) {
    SimUnit unit;
    unit.Connect();
    unit.robot.ForceStatus(0x8000);
    EXPECT_EQ(unit.handler->GetStatus(false, true, 30), 0x8000u);
    EXPECT_TRUE(unit.recorder.Events().empty());
}

TEST(CHandler, AfterAFailedPollStrayBytesMakeThePollRepeat) {
    SimUnit unit;
    unit.Connect();
    unit.robot.SpoilStatusAck(1);
    unit.robot.AddGarbageAfterNextReply({1, 2, 3}, 1);
    EXPECT_EQ(unit.handler->GetStatus(false, true, 30), 0u);
    const auto received = unit.robot.ReceivedCommands();
    // Spoiled, then good but followed by stray bytes, then good.
    EXPECT_EQ(std::count(received.begin(), received.end(), 0xEF), 3);
}

TEST(CHandler, InkButtonDeclinedMovesTheCarriage) {
    SimUnit unit;
    unit.Connect();
    unit.recorder.SetAnswer([&](const Event& e) -> std::uint32_t {
        if (e.kind == RobotEventKind::InkButton) return 0;
        if (e.kind == RobotEventKind::CoverStillOpen) unit.robot.SetCoverOpen(false);
        return 1;
    });
    unit.robot.SetCoverOpen(true);
    unit.robot.RaiseUnitError(0x0002);
    EXPECT_EQ(unit.handler->GetStatus(false, true, 30), 0u);
    EXPECT_EQ(unit.recorder.Kinds(), (std::vector<std::uint32_t>{29, 33, 30, 31}));
    EXPECT_EQ(unit.Commands(), (Bytes{0x2A, 0xDD}));
    EXPECT_TRUE(unit.handler->IsChangeInk());
}

TEST(CHandler, SilentControllerRunsTheTimeoutSequenceUntilTheCallerGivesUp) {
    SimUnit unit;
    unit.Connect();
    int ticks = 0;
    unit.recorder.SetAnswer([&](const Event& e) -> std::uint32_t {
        return e.kind == RobotEventKind::LinkTimeout && e.code == 3 && ++ticks == 4 ? 0 : 1;
    });
    unit.robot.SetSilent(true);
    EXPECT_EQ(unit.handler->GetStatus(false, true, 30), RobotResult::LinkLost);
    const auto events = unit.recorder.OfKind(RobotEventKind::LinkTimeout);
    ASSERT_EQ(events.size(), 7u);
    EXPECT_EQ(events[0], (Event{28, 1, 0}));
    EXPECT_EQ(events[1], (Event{28, 2, 4}));
    for (int i = 2; i < 6; ++i) EXPECT_EQ(events[i].code, 3u);
    for (int i = 3; i < 6; ++i) EXPECT_GT(events[i].value, events[i - 1].value);
    EXPECT_EQ(events[6], (Event{28, 4, 0}));
}

TEST(CHandler, ControllerAnsweringAgainEndsTheSequenceBeforeThePollReturns) {
    SimUnit unit;
    unit.Connect();
    unit.recorder.SetAnswer([&](const Event& e) -> std::uint32_t {
        if (e.kind == RobotEventKind::LinkTimeout && e.code == 3) unit.robot.SetSilent(false);
        return 1;
    });
    unit.robot.SetSilent(true);
    EXPECT_EQ(unit.handler->GetStatus(false, true, 30), 0u);
    const auto events = unit.recorder.OfKind(RobotEventKind::LinkTimeout);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back(), (Event{28, 4, 0}));
}

TEST(CHandler, WrongFirstStatusByteIsAFailedPollNotAnEndlessRepoll) {
    SimUnit unit;
    unit.Connect();
    unit.robot.SpoilStatusAck(1000000);
    int ticks = 0;
    unit.recorder.SetAnswer([&](const Event& e) -> std::uint32_t {
        return e.kind == RobotEventKind::LinkTimeout && e.code == 3 && ++ticks == 2 ? 0 : 1;
    });
    EXPECT_EQ(unit.handler->GetStatus(false, true, 30), RobotResult::LinkLost);
    EXPECT_EQ(unit.recorder.OfKind(RobotEventKind::LinkTimeout).front(), (Event{28, 1, 0}));

    SimUnit brief;
    brief.Connect();
    brief.robot.SpoilStatusAck(2);
    EXPECT_EQ(brief.handler->GetStatus(false, true, 30), 0u);
    // Polls answered before a time-out sequence began tell the caller nothing; one that began
    // is told to its end.
    const auto events = brief.recorder.OfKind(RobotEventKind::LinkTimeout);
    const auto count = [&](std::uint32_t code) {
        return std::count_if(events.begin(), events.end(), [&](const Event& e) { return e.code == code; });
    };
    EXPECT_EQ(count(1), count(4));
    if (!events.empty()) {
        EXPECT_EQ(events.back(), (Event{28, 4, 0}));
    }
}

// A poll that fails once and is answered at once after, again and again (a loaded machine):
// every time-out sequence the caller is told of begins (codes 1 and 2) and ends (code 4), and
// no end is told without its beginning.
TEST(CHandler, EveryTimeoutSequenceToldEndsAndNoneEndsUntold) {
    for (int round = 0; round < 20; ++round) {
        SimUnit unit;
        unit.Connect();
        unit.robot.SpoilStatusAck(1);
        EXPECT_EQ(unit.handler->GetStatus(false, true, 30), 0u);
        const auto events = unit.recorder.OfKind(RobotEventKind::LinkTimeout);
        int begun = 0, ended = 0;
        for (const Event& e : events) {
            if (e.code == 1) ++begun;
            if (e.code == 4) {
                ++ended;
                EXPECT_EQ(ended, begun) << round;
            }
        }
        EXPECT_EQ(begun, ended) << round;
    }
}

TEST(CHandler, WithoutACallbackTheTimeoutEndsAtItsDeadline) {
    SimUnit unit;
    unit.Connect();
    unit.handler->SetCallback({}, 0);
    unit.robot.SetSilent(true);
    const auto before = unit.clock.NowMs();
    EXPECT_EQ(unit.handler->GetStatus(false, true, 30), RobotResult::LinkLost);
    EXPECT_GE(unit.clock.NowMs() - before, 30000u);
}

class FakeRestarter final : public DeviceRestarter {
public:
    explicit FakeRestarter(brisquel::sim::SimulatedRobotPort*& port) : port_(port) {}
    std::string FindDevicePath(const std::string& id) override {
        lookups.push_back(id);
        return vanished ? std::string() : std::string("/dev/ttyUSB-sim");
    }
    void RestartDevice(const std::string& id) override {
        restarts.push_back(id);
        vanished = false;
        port_->SetUnplugged(false);
        port_->SetBroken(false);
    }
    bool vanished = true;
    std::vector<std::string> lookups;
    std::vector<std::string> restarts;

private:
    brisquel::sim::SimulatedRobotPort*& port_;
};

TEST(CHandler, VanishedPortIsRestartedAndThePollRecovers) {
    brisquel::sim::SimulatedRobotPort* port = nullptr;
    FakeRestarter restarter(port);
    HandlerServices services;
    services.restarter = &restarter;
    SimUnit unit(services);
    port = unit.port;
    unit.handler->SetDeviceIds("USB\\BRIDGE", "USB\\HUB");
    unit.Connect();
    unit.port->SetBroken(true);
    unit.port->SetUnplugged(true);
    EXPECT_EQ(unit.handler->GetStatus(false, true, 30), 0u);
    EXPECT_EQ(restarter.restarts, (std::vector<std::string>{"USB\\HUB"}));
    EXPECT_EQ(restarter.lookups.front(), "USB\\BRIDGE");
    EXPECT_GT(unit.port->OpenCount(), 1);
}

TEST(CHandler, ClosedPortFailsEveryCommandDistinctly) {
    SimUnit unit;  // never connected
    EXPECT_EQ(unit.handler->GetStatus(false, true, 30), RobotResult::LinkLost);
    EXPECT_EQ(unit.handler->LoadStart(), 0);
    EXPECT_EQ(unit.handler->TrayFinish(), RobotResult::LinkLost);
    EXPECT_EQ(unit.handler->GetDeviceInfo(), "");
    EXPECT_EQ(unit.handler->CheckInk(), -1);
    EXPECT_EQ(unit.handler->TestCDDetect(), 0);
    EXPECT_EQ(unit.handler->RunActionThread(3), RobotResult::LinkLost);
    EXPECT_EQ(unit.handler->RunWaitThread(), RobotResult::LinkLost);
    EXPECT_EQ(unit.handler->EnableBuzzer(1), 0u);
}

TEST(CHandler, IdleCommandsAndTheirBytes) {
    SimUnit unit;
    unit.Connect();
    unit.robot.SetInkByte(127);
    unit.robot.SetDiscSensor(0x0345);
    EXPECT_EQ(unit.handler->LoadStart(), 1);
    EXPECT_EQ(unit.handler->EjectStart(), 1);
    EXPECT_EQ(unit.handler->TrayFinish(), 0u);
    EXPECT_EQ(unit.handler->EnableBuzzer(1), 1u);
    EXPECT_EQ(unit.handler->CheckInk(), 127);
    EXPECT_EQ(unit.handler->ClearInk(), 1);
    EXPECT_EQ(unit.handler->TestCDDetect(), 0x0345);
    EXPECT_EQ(unit.Commands(), (Bytes{0x2D, 0x2C, 0x2E, 0x2F, 0x37, 0x38, 0x69}));
    EXPECT_TRUE(unit.Log().empty());
}

TEST(CHandler, BusyUnitRefusesIdleCommands) {
    SimUnit unit;
    unit.Connect();
    unit.robot.SetActionTime(60000);
    const Bytes action{3};
    unit.robot.Receive(action);
    unit.robot.ClearReceived();
    EXPECT_EQ(unit.handler->LoadStart(), 0);
    EXPECT_EQ(unit.handler->TrayFinish(), RobotResult::LinkLost);
    EXPECT_EQ(unit.handler->CheckInk(), -1);
    EXPECT_EQ(unit.handler->TestCDDetect(), -1);
    EXPECT_EQ(unit.handler->Park(), 0);
    EXPECT_TRUE(unit.Commands().empty());
}

TEST(CHandler, MissingAcknowledgementIsLoggedAndTheCommandGoesOn) {
    SimUnit unit;
    unit.Connect();
    unit.robot.AlterAckOf(0x2D);
    EXPECT_EQ(unit.handler->LoadStart(), 1);
    EXPECT_EQ(unit.Log(), (std::vector<std::string>{"Unit did not acknowledge ROBO_LOADSTART!"}));
}

TEST(CHandler, ParkNeedsTheCallersConsent) {
    SimUnit unit;
    unit.Connect();
    unit.recorder.SetAnswer([](const Event&) -> std::uint32_t { return 0; });
    EXPECT_EQ(unit.handler->Park(), 0);
    EXPECT_EQ(unit.Commands(), (Bytes{0x6A}));
    unit.robot.ClearReceived();
    unit.recorder.SetAnswer({});
    EXPECT_EQ(unit.handler->Park(), 1);
    EXPECT_TRUE(unit.robot.Parked());
    EXPECT_EQ(unit.recorder.OfKind(RobotEventKind::AboutToPark).size(), 2u);
}

TEST(CHandler, CalibrationSucceedsOrEndsTheFailedRun) {
    SimUnit unit;
    unit.Connect();
    EXPECT_EQ(unit.handler->StartCalibrate(), 1);
    EXPECT_EQ(unit.Commands(), (Bytes{0xDA}));
    unit.robot.ClearReceived();
    unit.robot.FailNextAction(0);
    EXPECT_EQ(unit.handler->StartCalibrateMedia(), 0);
    EXPECT_EQ(unit.Commands(), (Bytes{0xDB, 0xDF}));
}

struct AttentionCase {
    const char* name;
    std::uint32_t action;
    std::uint16_t selector;
    std::vector<std::uint32_t> answers;  // to 41, then to each wait event
    std::vector<std::uint32_t> kinds;
    Bytes bytes;
    std::uint32_t result;  // ~0u: a plain status word
};

void PrintTo(const AttentionCase& c, std::ostream* os) {
    *os << c.name;
}

class CHandlerAttention : public ::testing::TestWithParam<AttentionCase> {};

TEST_P(CHandlerAttention, AnswersSendTheirBytes) {
    const auto& c = GetParam();
    SimUnit unit;
    unit.Connect();
    unit.robot.SetActionTime(0);  // the move fails at once
    std::size_t next = 0;
    unit.recorder.SetAnswer(
        [&](const Event&) -> std::uint32_t { return next < c.answers.size() ? c.answers[next++] : 1; });
    unit.robot.FailNextAction(c.selector);
    const std::uint32_t result = unit.handler->RunActionThread(c.action);
    if (c.result == ~0u)
        EXPECT_EQ(result & 0xFFFF0000u, 0u);
    else
        EXPECT_EQ(result, c.result);
    EXPECT_EQ(unit.recorder.Kinds(), c.kinds);
    EXPECT_EQ(unit.Commands(), c.bytes);
    for (const auto& e : unit.recorder.Events()) EXPECT_EQ(e.code, c.action);
    // Whether the robot finishes the action after a continue, its status does not tell.
    const bool continued = std::find(c.answers.begin(), c.answers.end(), 0x1000000u) != c.answers.end();
    EXPECT_EQ(unit.handler->LastActionInDoubt(), continued);
}

INSTANTIATE_TEST_SUITE_P(
    Dialogue, CHandlerAttention,
    ::testing::Values(
        AttentionCase{"decline_then_continue", 3, 0x1, {0, 0x1000000}, {41, 42}, {0x03, 0xDC, 0xDD}, ~0u},
        AttentionCase{
            "wait_then_continue", 3, 0x1, {1, 0, 0, 0x1000000}, {41, 42, 42, 42}, {0x03, 0xDD}, ~0u},
        AttentionCase{"continue_with_end_flag",
                      0x4000003,
                      0x2,
                      {1, 0x1000000},
                      {41, 43},
                      {0x03, 0xDF, 0x19, 0x1A},
                      ~0u},
        AttentionCase{"abort", 3, 0x0, {1, 0x2000000}, {41, 44}, {0x03, 0xDF, 0x19, 0x1A, 0x16}, 0x40000000},
        AttentionCase{"input_empty", 0x3000003, 0x1, {0x10000}, {41}, {0x03}, 0x10000}),
    [](const auto& info) { return std::string(info.param.name); });

// An action whose byte the robot acknowledged wrongly, or not at all, may never have been
// taken: it goes on, and the action is in doubt until the next one. Only a link that then
// stays silent until the user gives up its wait is lost. An action acknowledged and done is
// in no doubt.
TEST(CHandler, ActionWithoutItsAcknowledgementIsInDoubt) {
    SimUnit unit;
    unit.Connect();
    unit.robot.SetBaskets(3, 0);
    unit.robot.AlterAckOf(3);
    EXPECT_EQ(unit.handler->RunActionThread(3) & 0xFFFF0000u, 0u);
    EXPECT_TRUE(unit.handler->LastActionInDoubt());
    EXPECT_EQ(unit.Log(), (std::vector<std::string>{"Unit did not acknowledge action!"}));
    unit.robot.SetPrintHeld(true);
    EXPECT_EQ(unit.handler->RunActionThread(41) & 0xFFFF0000u, 0u);
    EXPECT_FALSE(unit.handler->LastActionInDoubt());
    unit.robot.LoseCommand(3, 1000);
    unit.recorder.SetAnswer(
        [](const Event& e) -> std::uint32_t { return e.kind == 28 && e.code == 3 ? 0 : 1; });
    EXPECT_EQ(unit.handler->RunActionThread(3) & 0xFFFF0000u, 0u);
    EXPECT_TRUE(unit.handler->LastActionInDoubt());
    EXPECT_EQ(unit.robot.LeftBasket(), 2);  // the lost pick moved nothing
    unit.robot.LoseCommand(3, std::nullopt);
    EXPECT_EQ(unit.handler->RunActionThread(3), RobotResult::LinkLost);
    EXPECT_EQ(unit.robot.LeftBasket(), 2);
}

// A controller, or a PC, under heavy load answers late: an acknowledgement that comes a few
// read time-outs late is the action's own, neither a lost link nor a doubt, and it is not
// left on the line for the next status poll to misread.
TEST(CHandler, ALateAcknowledgementIsWaitedFor) {
    for (const std::uint32_t lateMs : {600u, 2000u, 4000u}) {
        SCOPED_TRACE(lateMs);
        SimUnit unit;
        unit.Connect();
        unit.robot.SetBaskets(3, 0);
        unit.robot.DelayAckOf(3, lateMs);
        const std::uint32_t result = unit.handler->RunActionThread(3);
        EXPECT_EQ(result & 0xFFFF0000u, 0u);
        EXPECT_EQ(result & kStatusError, 0u);
        EXPECT_FALSE(unit.handler->LastActionInDoubt());
        EXPECT_EQ(unit.robot.LeftBasket(), 2);
        EXPECT_EQ(unit.Log(), std::vector<std::string>{});
    }
}

// A pick that found its basket empty picks again once the robot is told to go on after the
// caller's Continue: the gate given with the action is asked first, after the question however
// long it stood. Refused, the robot is told to abort instead and takes no blank (the action
// ends as an empty pick, in doubt); let go, the pick takes a blank the user put in meanwhile.
TEST(CHandler, ThePickAfterContinueGoesOnlyPastTheActionsGate) {
    for (const bool letGo : {true, false}) {
        SCOPED_TRACE(letGo ? "let go" : "refused");
        SimUnit unit;
        unit.Connect();
        unit.robot.SetBaskets(0, 0);
        unit.recorder.SetAnswer([](const Event& e) -> std::uint32_t { return e.kind == 41 ? 0 : 0x1000000; });
        int asked = 0;
        const std::uint32_t result = unit.handler->RunActionThread(3, [&] {
            ++asked;
            unit.robot.SetBaskets(2, 0);
            return letGo;
        });
        EXPECT_EQ(asked, 1);
        EXPECT_TRUE(unit.handler->LastActionInDoubt());
        if (letGo) {
            EXPECT_EQ(result & (0xFFFF0000u | kStatusError), 0u);
            EXPECT_EQ(unit.Commands(), (Bytes{0x03, 0xDC, 0xDD}));
            EXPECT_EQ(unit.robot.LeftBasket(), 1);
        } else {
            EXPECT_EQ(result, RobotResult::InputEmpty);
            EXPECT_EQ(unit.Commands(), (Bytes{0x03, 0xDC, 0xDF, 0x19, 0x1A, 0x16}));
            EXPECT_EQ(unit.robot.LeftBasket(), 2);
        }
    }
}

TEST(CHandler, WithoutACallbackTheErrorWaitAborts) {
    SimUnit unit;
    unit.Connect();
    unit.handler->SetCallback({}, 0);
    unit.robot.SetActionTime(0);
    unit.robot.FailNextAction(1);
    EXPECT_EQ(unit.handler->RunActionThread(3), RobotResult::Cancelled);
    EXPECT_EQ(unit.Commands(), (Bytes{0x03, 0xDF, 0x19, 0x1A, 0x16}));
}

TEST(CHandler, PrintActionTicksAndIsCancelledWithDE) {
    SimUnit unit;
    unit.Connect();
    unit.recorder.SetAnswer(
        [](const Event& e) -> std::uint32_t { return e.kind == RobotEventKind::Tick ? 0 : 1; });
    EXPECT_EQ(unit.handler->RunActionThread(41), 0u);
    EXPECT_EQ(unit.recorder.Kinds(), (std::vector<std::uint32_t>{26}));
    EXPECT_EQ(unit.Commands(), (Bytes{41, 0xDE}));
}

TEST(CHandler, PrintActionRunsToItsEndWhileTheCallerAgrees) {
    SimUnit unit;
    unit.Connect();
    unit.robot.SetBaskets(2, 0);
    EXPECT_EQ(unit.handler->RunActionThread(3), 0u);
    EXPECT_TRUE(unit.robot.PrinterTrayHolds());
    unit.recorder.Clear();
    EXPECT_EQ(unit.handler->RunActionThread(40), 0u);
    EXPECT_GT(unit.recorder.OfKind(RobotEventKind::Tick).size(), 1u);
    EXPECT_EQ(unit.robot.OutputBasket(), 1);
    EXPECT_EQ(unit.robot.LeftBasket(), 1);
}

TEST(CHandler, ActionWorkerReportsStartAndEndAndKeepsItsResult) {
    SimUnit unit;
    unit.Connect();
    EXPECT_EQ(unit.handler->Action(unit.recorder.Record(), 7, 3), WorkerStart::Started);
    unit.frame.WaitForWorker();
    const auto kinds = unit.recorder.Kinds();
    ASSERT_GE(kinds.size(), 2u);
    EXPECT_EQ(kinds.front(), RobotEventKind::WorkerStarting);
    EXPECT_EQ(kinds.back(), RobotEventKind::WorkerFinished);
    EXPECT_EQ(unit.handler->GetLastRetVal(), 0u);
}

// A move takes time, and the controller shows it either way: busy in its status, or silent
// until the move ends. The action ends only when the robot has stopped, so the disc has landed
// and the next command that needs an idle robot is taken.
struct MoveCase {
    const char* name;
    brisquel::sim::RobotController::BusyManner manner;
    std::uint32_t actionMs;
};

class CHandlerMove : public ::testing::TestWithParam<MoveCase> {
protected:
    // A connected unit with two blanks whose robot moves as the case says.
    static void Prepare(SimUnit& unit) {
        const auto& c = GetParam();
        unit.Connect();
        unit.robot.SetBaskets(2, 0);
        unit.robot.SetActionTime(c.actionMs);
        unit.robot.SetBusyManner(c.manner);
    }
};

TEST_P(CHandlerMove, ActionEndsWhenTheRobotHasStopped) {
    const auto& c = GetParam();
    SimUnit unit;
    Prepare(unit);
    const auto before = unit.clock.NowMs();
    EXPECT_EQ(unit.handler->RunActionThread(3), 0u);
    EXPECT_GE(unit.clock.NowMs() - before, c.actionMs);
    EXPECT_TRUE(unit.robot.PrinterTrayHolds());
    EXPECT_EQ(unit.handler->TrayFinish() & RobotResult::LinkLost, 0u);
    EXPECT_EQ(unit.Commands(), (Bytes{0x03, 0x2E}));
    const auto ticks = unit.recorder.OfKind(RobotEventKind::Tick).size();
    const auto linkWaits = unit.recorder.OfKind(RobotEventKind::LinkTimeout).size();
    if (c.actionMs == 0) {
        EXPECT_EQ(ticks + linkWaits, 0u);
    } else if (c.manner == brisquel::sim::RobotController::BusyManner::Answer) {
        // A poll every 100 ms, each with its tick.
        EXPECT_GE(ticks, c.actionMs / CHandler::kPollPauseMs - 1);
        EXPECT_LE(ticks, c.actionMs / CHandler::kPollPauseMs + 1);
    } else {
        // The poll's own time-out sequence waits for the silent controller until it answers;
        // one that began is told to its end (on the manual clock the controller may answer
        // before the sequence began, and then nothing is told).
        const auto waits = unit.recorder.OfKind(RobotEventKind::LinkTimeout);
        const auto count = [&](std::uint32_t code) {
            return std::count_if(waits.begin(), waits.end(), [&](const Event& e) { return e.code == code; });
        };
        EXPECT_EQ(count(1), count(4));
        if (linkWaits > 0) {
            EXPECT_EQ(waits.back().code, 4u);
        }
    }
}

// A run closes burner 0's tray as soon as the move into it has ended (the burn starts, or the
// last disc's tray closes). By then the robot has judged the tray at the move's end, however
// it shows the move: the simulated line has no tick of its own, so only the handler's polls
// end the move.
TEST_P(CHandlerMove, ATrayClosedOnceTheSwapHasEndedIsNeverUnderTheArm) {
    const auto& c = GetParam();
    SimUnit unit;
    Prepare(unit);
    std::atomic<bool> trayOpen{true};
    unit.robot.SetBurnerTrayGate([&] { return trayOpen.load(); });
    std::vector<std::string> refused;
    unit.robot.SetProtocolObserver([&](const std::string& text) { refused.push_back(text); });
    EXPECT_EQ(unit.handler->RunActionThread(36), 0u);
    trayOpen = false;
    unit.clock.Advance(std::chrono::milliseconds(c.actionMs + 1));
    EXPECT_EQ(unit.robot.Status() & kStatusError, 0u);
    EXPECT_TRUE(unit.robot.BurnerTrayHolds());
    EXPECT_EQ(refused, std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    RobotLink, CHandlerMove,
    ::testing::Values(MoveCase{"instant", brisquel::sim::RobotController::BusyManner::Answer, 0},
                      MoveCase{"busy_answered", brisquel::sim::RobotController::BusyManner::Answer, 2000},
                      MoveCase{"silent_while_moving", brisquel::sim::RobotController::BusyManner::Silent,
                               2000}),
    [](const auto& info) { return std::string(info.param.name); });

// Nobody decides about a unit error for a while: the question is asked again at a steady
// pace, and given up as an abort once it has waited kAttentionSeconds.
TEST(CHandler, UnansweredUnitErrorIsAskedAtAPaceUntilItsDeadline) {
    SimUnit unit;
    unit.Connect();
    unit.robot.SetActionTime(0);
    unit.recorder.SetAnswer([](const Event& e) -> std::uint32_t { return e.kind == 41 ? 1 : 0; });
    unit.robot.FailNextAction(1);
    const auto before = unit.clock.NowMs();
    EXPECT_EQ(unit.handler->RunActionThread(3), RobotResult::Cancelled);
    const auto waited = unit.clock.NowMs() - before;
    EXPECT_GE(waited, CHandler::kAttentionSeconds * 1000ull);
    EXPECT_LE(waited, (CHandler::kAttentionSeconds + 2) * 1000ull);
    // No poll without its pause: at most one question per 100 ms.
    EXPECT_LE(unit.recorder.OfKind(RobotEventKind::UnitErrorBit0).size(),
              CHandler::kAttentionSeconds * 1000 / CHandler::kPollPauseMs + 1);
    EXPECT_TRUE(Contains(unit.Log(), "Unit error was not answered; the action is aborted."));
    EXPECT_EQ(unit.Commands(), (Bytes{0x03, 0xDF, 0x19, 0x1A, 0x16}));
}

TEST(CHandler, WaitWorkerEndsWhenThePrinterHoldsAJobOrTheStatusChanges) {
    SimUnit unit;
    unit.Connect();
    int ticks = 0;
    unit.recorder.SetAnswer([&](const Event& e) -> std::uint32_t {
        if (e.kind == RobotEventKind::Tick && ++ticks == 5) unit.robot.SetPrintHeld(true);
        return 1;
    });
    unit.handler->GetStatus(false, true, 30);
    EXPECT_EQ(unit.handler->RunWaitThread(), 0x40u);
    EXPECT_EQ(ticks, 5);

    unit.recorder.SetAnswer({});
    unit.robot.SetPrintHeld(false);
    unit.handler->GetStatus(false, true, 30);
    const Bytes action{3};
    unit.robot.Receive(action);  // the robot starts moving: the status changes
    EXPECT_EQ(unit.handler->RunWaitThread(), kStatusBusy);
}

class FakeBurner final : public HeldBurner {
public:
    explicit FakeBurner(int busyChecks) : busyChecks_(busyChecks) {}
    void AddHold() override { journal.push_back("hold"); }
    bool IsBusy() const override { return checks_++ < busyChecks_; }
    void DestroyDrive() override { journal.push_back("destroy"); }
    void RecreateDrive() override { journal.push_back("recreate"); }
    void RemoveHold() override { journal.push_back("release"); }
    std::vector<std::string> journal;

private:
    int busyChecks_;
    mutable int checks_ = 0;
};

TEST(CHandler, ConnectHoldsTheDrivesWaitingForBusyBurnersWithPauses) {
    SimUnit unit;
    FakeBurner idle(0), busy(3);
    unit.handler->SetBurners({&idle, &busy});
    const auto before = unit.clock.NowMs();
    std::uint32_t version = 0;
    unit.handler->ConnectRondeline(&version);
    // Three busy checks, a 100 ms pause after each; the rest is the reset and its 700 ms.
    EXPECT_GE(unit.clock.NowMs() - before, 300u + 700u);
    const std::vector<std::string> expected{"hold", "destroy", "recreate", "release"};
    EXPECT_EQ(idle.journal, expected);
    EXPECT_EQ(busy.journal, expected);
}

// Waits that only the unit's progress ends: a controller that answers "busy" for ever, or
// one that goes silent, ends each of them within its deadline on the clock.
struct DeadlineCase {
    const char* name;
    bool silent;            // the controller stops answering; else it stays busy
    bool withCallback;      // the recorder answers every event with 1
    std::uint32_t seconds;  // the operation's deadline
    std::function<std::uint32_t(CHandler&)> run;
    std::uint32_t result;
    Bytes ending;  // the last bytes the handler sent besides status polls
};

void PrintTo(const DeadlineCase& c, std::ostream* os) {
    *os << c.name;
}

class CHandlerDeadline : public ::testing::TestWithParam<DeadlineCase> {};

TEST_P(CHandlerDeadline, EndsWithinItsDeadline) {
    const auto& c = GetParam();
    SimUnit unit;
    unit.Connect();
    if (!c.withCallback) unit.handler->SetCallback({}, 0);
    unit.recorder.SetAnswer([](const Event&) -> std::uint32_t { return 1; });
    unit.robot.SetActionTime(24u * 3600 * 1000);  // an action that never ends
    if (c.silent) unit.robot.SetSilent(true);
    const auto before = unit.clock.NowMs();
    EXPECT_EQ(c.run(*unit.handler), c.result);
    // The deadline, a last status time-out sequence and the bytes of the ending. While the
    // controller is silent the reader and the time-out thread both move the manual clock, so
    // its reading says nothing there: a silent case shows that the operation returns.
    if (!c.silent) {
        EXPECT_LE(unit.clock.NowMs() - before, (c.seconds + 2 * CHandler::kStatusSeconds) * 1000ull);
    }
    const Bytes sent = unit.Commands();
    ASSERT_GE(sent.size(), c.ending.size());
    EXPECT_EQ(Bytes(sent.end() - static_cast<std::ptrdiff_t>(c.ending.size()), sent.end()), c.ending);
}

std::uint32_t RunCalibrate(CHandler& h) {
    return static_cast<std::uint32_t>(h.StartCalibrate());
}

INSTANTIATE_TEST_SUITE_P(
    RobotLink, CHandlerDeadline,
    ::testing::Values(DeadlineCase{"calibration_of_a_unit_busy_for_ever",
                                   false,
                                   true,
                                   CHandler::kCalibrateSeconds,
                                   RunCalibrate,
                                   0,
                                   {0xDF}},
                      DeadlineCase{"calibration_with_a_silent_controller",
                                   true,
                                   false,
                                   CHandler::kStatusSeconds,
                                   RunCalibrate,
                                   0,
                                   {}},
                      DeadlineCase{"print_without_a_callback_busy_for_ever",
                                   false,
                                   false,
                                   CHandler::kPrintSeconds,
                                   [](CHandler& h) { return h.RunActionThread(41) & 0xFFFF0000u; },
                                   0,
                                   {0xDE}},
                      // The move's deadline, then the abort's ending waits out the robot too.
                      DeadlineCase{"move_without_a_callback_busy_for_ever",
                                   false,
                                   false,
                                   2 * CHandler::kMoveSeconds,
                                   [](CHandler& h) { return h.RunActionThread(3); },
                                   RobotResult::Cancelled,
                                   {0xDF, 0x19, 0x1A, 0x16}},
                      DeadlineCase{"print_with_a_silent_controller",
                                   true,
                                   false,
                                   CHandler::kStatusSeconds,
                                   [](CHandler& h) { return h.RunActionThread(41); },
                                   RobotResult::LinkLost,
                                   {}},
                      DeadlineCase{"wait_without_a_callback_busy_for_ever",
                                   false,
                                   false,
                                   CHandler::kStatusSeconds,
                                   [](CHandler& h) {
                                       h.GetStatus(false, true, 30);
                                       return h.RunWaitThread() & 0xFFFF0000u;
                                   },
                                   0,
                                   {}}),
    [](const auto& info) { return std::string(info.param.name); });

// A move still going after kMoveSeconds is a slow move, not a unit error the robot never
// reported: the event log says so once, the ticks go on (each with the time moved), and the
// move ends when the robot stops, or when the caller gives its wait up. No unit error is asked.
TEST(CHandler, ASlowMoveIsStillBusyAndNeverAUnitError) {
    for (const bool givenUp : {false, true}) {
        SCOPED_TRACE(givenUp ? "the caller gives the wait up" : "the move ends by itself");
        SimUnit unit;
        unit.Connect();
        const std::uint32_t moveMs = 3 * CHandler::kMoveSeconds * 1000;
        unit.robot.SetActionTime(givenUp ? 24u * 3600 * 1000 : moveMs);
        unit.recorder.SetAnswer([&](const Event& e) -> std::uint32_t {
            if (e.kind != RobotEventKind::Tick) return 0x2000000;
            return givenUp && e.value >= moveMs ? 0 : 1;
        });
        const std::uint32_t result = unit.handler->RunActionThread(3);
        if (givenUp) {
            EXPECT_EQ(result, RobotResult::Cancelled);
        } else {
            EXPECT_EQ(result & 0xFFFF0000u, 0u);
            EXPECT_EQ(result & (kStatusError | kStatusBusy), 0u);
        }
        EXPECT_TRUE(unit.recorder.OfKind(RobotEventKind::ActionFailed).empty());
        const auto ticks = unit.recorder.OfKind(RobotEventKind::Tick);
        ASSERT_FALSE(ticks.empty());
        EXPECT_GE(ticks.back().value + 1000, givenUp ? moveMs : moveMs - 1000);
        const auto log = unit.Log();
        EXPECT_EQ(std::count(log.begin(), log.end(), "Unit is still busy after its action!"), 1);
        EXPECT_EQ(unit.Commands(), Bytes{0x03});
    }
}

// The caller may stop waiting for a move (a Stop, a quit): the action ends at once with
// 0x40000000 while the robot moves on, and each tick says how long the robot has moved. The
// next action waits for the robot to stop before its byte goes, so the robot is never sent an
// action while it moves.
TEST(CHandler, AMoveWhoseWaitIsGivenUpEndsAtOnceAndTheNextActionWaitsForTheRobot) {
    SimUnit unit;
    unit.Connect();
    std::vector<std::string> refused;
    unit.robot.SetProtocolObserver([&](const std::string& text) { refused.push_back(text); });
    unit.robot.SetBaskets(1, 0);
    unit.robot.SetActionTime(10000);
    unit.recorder.SetAnswer([](const Event& e) -> std::uint32_t {
        return e.kind == RobotEventKind::Tick && e.value >= 2000 ? 0 : 1;
    });
    const auto before = unit.clock.NowMs();
    EXPECT_EQ(unit.handler->RunActionThread(3), RobotResult::Cancelled);
    EXPECT_LT(unit.clock.NowMs() - before, 3000u);
    const auto ticks = unit.recorder.OfKind(RobotEventKind::Tick);
    ASSERT_GE(ticks.size(), 10u);
    EXPECT_GE(ticks.back().value, 2000u);
    EXPECT_LT(ticks.front().value, ticks.back().value);
    EXPECT_EQ(unit.Commands(), Bytes{0x03});

    unit.recorder.SetAnswer({});
    EXPECT_EQ(unit.handler->RunActionThread(20), 0u);
    EXPECT_GE(unit.clock.NowMs() - before, 10000u);
    EXPECT_EQ(unit.Commands(), (Bytes{0x03, 0x14}));
    EXPECT_EQ(unit.robot.Ejected(), 1);
    EXPECT_EQ(refused, std::vector<std::string>{});
}

TEST(CHandler, CalibrationWaitsForTheIdleUnitOnlyUntilItsDeadline) {
    SimUnit unit;
    unit.Connect();
    unit.robot.ForceStatus(kStatusBusy);
    const auto before = unit.clock.NowMs();
    EXPECT_EQ(unit.handler->StartCalibrate(), 0);
    EXPECT_GE(unit.clock.NowMs() - before, CHandler::kCalibrateSeconds * 1000ull);
    EXPECT_LE(unit.clock.NowMs() - before, (CHandler::kCalibrateSeconds + 1) * 1000ull);
    EXPECT_EQ(unit.Commands(), Bytes{});
}

TEST(CHandler, BurnersThatStayBusyAreALostLinkAndGetTheirHoldsBack) {
    SimUnit unit;
    FakeBurner idle(0), stuck(1 << 30);
    unit.handler->SetBurners({&idle, &stuck});
    const auto before = unit.clock.NowMs();
    std::uint32_t version = 0;
    EXPECT_EQ(unit.handler->ConnectRondeline(&version), RobotResult::LinkLost);
    EXPECT_GE(unit.clock.NowMs() - before, CHandler::kHoldSeconds * 1000ull);
    EXPECT_LE(unit.clock.NowMs() - before, (CHandler::kHoldSeconds + 1) * 1000ull);
    const std::vector<std::string> expected{"hold", "release"};
    EXPECT_EQ(idle.journal, expected);
    EXPECT_EQ(stuck.journal, expected);
    EXPECT_TRUE(Contains(unit.Log(), "Burners stayed busy; the port is not opened."));
}

}  // namespace
