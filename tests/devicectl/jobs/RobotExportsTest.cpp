// The robot and unit exports called in process on a unit installed on the simulated
// controller: every command must reach the controller with its arguments, and every result
// must come back from it.

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "devicectl/exports/ExportCatalogue.h"
#include "tests/devicectl/jobs/ExportUnit.h"

namespace exporttest {
namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr std::int32_t kDevice = ExportUnit::kDevice;
// The park and action tests compare this number with the context of every event they collect, so
// an event carrying another context, or none, fails them.
constexpr std::uintptr_t kContext = 0x1F3;  // 499

TEST(RobotExports, CommandsReachTheControllerAndResultsComeBack) {
    ExportUnit unit;
    unit.robot.SetVersion(0x0B0D);
    unit.robot.SetCounters(0x11, 0x1300, 0x170000);
    unit.robot.SetDiscSensor(0x29);
    unit.robot.SetInkByte(31);
    struct Case {
        const char* name;
        std::function<std::int64_t()> call;
        std::int64_t result;
        Bytes commands;
    };
    // The status is read once, before the rows run. The two rows that expect it therefore also
    // require that the commands sent before them leave the status as it was.
    const std::int64_t status = unit.robot.Status();
    // Each row lists the exact bytes the controller must receive, in order. An empty list means
    // that the call is answered without sending a command. The result column is 64 bits wide so
    // that exports with different integer results can share it.
    const Case cases[] = {
        {"dllReConnect", [] { return dllReConnect(kDevice); }, 0x0B0D, {0x33, 0xCC}},
        {"dllLoadStart", [] { return dllLoadStart(kDevice); }, 1, {0x2D}},
        {"dllEjectStart", [] { return dllEjectStart(kDevice); }, 1, {0x2C}},
        {"dllTrayFinish", [] { return dllTrayFinish(kDevice); }, status, {0x2E}},
        {"dllEnableBuzzer", [] { return dllEnableBuzzer(kDevice, 3); }, 3, {0x2F}},
        {"dllTestCDDetect", [] { return dllTestCDDetect(kDevice); }, 0x29, {0x69}},
        {"dllCheckInk", [] { return dllCheckInk(kDevice); }, 31, {0x37}},
        {"dllClearInk", [] { return dllClearInk(kDevice); }, 1, {0x38}},
        {"dllOpenInk", [] { return dllOpenInk(kDevice); }, 1, {0x2A}},
        {"dllGetStatus", [&] { return dllGetStatus(kDevice, kContext, unit.caller.Robot()); }, status, {}},
        {"dllGetDriveCount", [] { return dllGetDriveCount(kDevice); }, ExportUnit::kBurners, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this the bytes of the previous row would still be in the list and the exact
        // comparison below would fail.
        unit.robot.ClearReceived();
        EXPECT_EQ(c.call(), c.result);
        EXPECT_EQ(unit.Commands(), c.commands);
    }
    // The dllOpenInk row has put the unit here, and none of the rows after it may move it away
    // again.
    EXPECT_TRUE(unit.robot.InkChangePosition());
}

TEST(RobotExports, DeviceInfoGivesTheThreeCountersWithinTheBuffer) {
    ExportUnit unit;
    unit.robot.SetCounters(0x11, 0x1300, 0x170000);
    char text[40];
    std::memset(text, 'x', sizeof text);
    // Three numbers of eight hexadecimal digits and two spaces make 8 + 1 + 8 + 1 + 8 = 26. The
    // terminating zero is not counted.
    EXPECT_EQ(dllGetDeviceInfo(kDevice, text, sizeof text), 26u);
    EXPECT_STREQ(text, "00000011 00001300 00170000");
    EXPECT_EQ(unit.Commands(), (Bytes{0x31, 0x32, 0x33}));

    // A short buffer gets what fits with its terminating zero; the result still tells the
    // whole length.
    std::memset(text, 'x', sizeof text);
    EXPECT_EQ(dllGetDeviceInfo(kDevice, text, 10), 26u);
    // Of the 10 bytes offered, nine hold text (the eight digits and the first space) and the tenth
    // the zero. The 'x' at index 10 shows that nothing was written past the given size.
    EXPECT_STREQ(text, "00000011 ");
    EXPECT_EQ(text[10], 'x');
    // A null buffer of size 0 asks for the length alone.
    EXPECT_EQ(dllGetDeviceInfo(kDevice, nullptr, 0), 26u);
}

TEST(RobotExports, SettingsRoundTripThroughTheController) {
    ExportUnit unit;
    // All values differ, so two arguments swapped on the way to the controller would show in the
    // comparison below. Both bytes of the last value are non-zero and differ as well, which
    // exposes a lost or exchanged half.
    EXPECT_EQ(dllSetSettings(kDevice, 2, 3, 5, 7, 11, 13, 17, 0x1D1F), 1);
    EXPECT_EQ(unit.robot.GetSettings().bytes, (std::array<std::uint8_t, 7>{2, 3, 5, 7, 11, 13, 17}));
    EXPECT_EQ(unit.robot.GetSettings().value16, 0x1D1F);

    std::uint8_t bytes[7] = {};
    std::uint32_t value16 = 0;
    EXPECT_EQ(dllGetSettings(kDevice, &bytes[0], &bytes[1], &bytes[2], &bytes[3], &bytes[4], &bytes[5],
                             &bytes[6], &value16),
              1);
    EXPECT_EQ(std::vector<std::uint8_t>(std::begin(bytes), std::end(bytes)),
              (std::vector<std::uint8_t>{2, 3, 5, 7, 11, 13, 17}));
    EXPECT_EQ(value16, 0x1D1Fu);
    // Null outputs are skipped.
    std::uint8_t pick = 0;
    EXPECT_EQ(dllGetSettings(kDevice, nullptr, nullptr, nullptr, nullptr, nullptr, &pick, nullptr, nullptr),
              1);
    // 13 is the sixth byte that was set, and the sixth output is the only one given here: skipped
    // outputs before it must not shift the positions.
    EXPECT_EQ(pick, 13);

    // A controller that keeps only the low byte of the 16-bit value does not read back equal.
    unit.robot.SetTruncatesValue16(true);
    // 0x1D1F is kept as 0x1F, so the value read back differs from the one sent and the result is
    // 0, where the same call gave 1 above.
    EXPECT_EQ(dllSetSettings(kDevice, 2, 3, 5, 7, 11, 13, 17, 0x1D1F), 0);
}

TEST(RobotExports, ParkAsksThroughTheInstalledRecord) {
    ExportUnit unit;
    EXPECT_EQ(dllPark(kDevice, kContext, unit.caller.Robot()), 1);
    EXPECT_TRUE(unit.robot.Parked());
    const auto events = unit.caller.Events();
    ASSERT_EQ(unit.caller.Count(RobotEventKind::AboutToPark), 1u);
    for (const Event& e : events) {
        EXPECT_EQ(e.device, kDevice);
        EXPECT_EQ(e.context, kContext);
    }

    // Without a record nobody agrees to park.
    ExportUnit other;
    EXPECT_EQ(dllPark(kDevice, kContext, RobotCallbackRecord{}), 0);
    EXPECT_FALSE(other.robot.Parked());
}

TEST(RobotExports, ActionRunsOnTheWorkerAndReportsItsEnd) {
    ExportUnit unit;
    unit.robot.SetBaskets(1, 0);
    // Only the low part of the word is the robot's command: the controller must receive the single
    // byte 9, without the bits above it.
    const std::uint32_t word = 0x3000000 | 9;  // left basket to burner, counted
    dllAction(kDevice, kContext, word, unit.caller.Robot());
    // The action runs on a worker after dllAction has been called, so the basket, the commands and
    // the last result are only settled once that worker has ended.
    ExportUnit::Unit().Frames().Robot().WaitForWorker();
    EXPECT_EQ(unit.Commands(), Bytes{9});
    EXPECT_EQ(unit.caller.Count(RobotEventKind::WorkerStarting), 1u);
    EXPECT_EQ(unit.caller.Count(RobotEventKind::WorkerFinished), 1u);
    EXPECT_EQ(unit.robot.LeftBasket(), 0);
    EXPECT_EQ(dllGetLastRetVal(kDevice), unit.robot.Status());
    for (const Event& e : unit.caller.Events()) {
        EXPECT_EQ(e.device, kDevice);
        EXPECT_EQ(e.context, kContext);
    }
}

TEST(RobotExports, WaitAnsweredNoStartsNothing) {
    ExportUnit unit;
    // Zero refuses. Only the start question gets it here, so the missing worker below is due to
    // that answer alone.
    unit.caller.answer = [](const Event& e) { return e.kind == RobotEventKind::WorkerStarting ? 0u : 1u; };
    dllWait(kDevice, kContext, unit.caller.Robot());
    EXPECT_FALSE(ExportUnit::Unit().Frames().Robot().IsRunning());
    // Waiting must also return when no worker was started.
    ExportUnit::Unit().Frames().Robot().WaitForWorker();
    EXPECT_EQ(unit.caller.Count(RobotEventKind::WorkerStarting), 1u);
    EXPECT_EQ(unit.caller.Count(RobotEventKind::WorkerFinished), 0u);
    EXPECT_TRUE(unit.Commands().empty());

    // Answered yes, the wait runs until the caller ends it at a tick, with the unit's status.
    unit.caller.answer = [](const Event& e) { return e.kind == RobotEventKind::Tick ? 0u : 1u; };
    dllWait(kDevice, kContext, unit.caller.Robot());
    ExportUnit::Unit().Frames().Robot().WaitForWorker();
    // The count covers both waits. The refused one reported no end, so this single event belongs
    // to the second.
    EXPECT_EQ(unit.caller.Count(RobotEventKind::WorkerFinished), 1u);
    EXPECT_EQ(dllGetLastRetVal(kDevice), unit.robot.Status());
}

TEST(RobotExports, ErrorStateIsClearedByAWorkerStartAndASecondActionWaits) {
    ExportUnit unit;
    auto& frame = ExportUnit::Unit().Frames().Robot();
    const std::string longText(2000, 'e');
    frame.SetError(0x507, longText);
    char text[2048];
    EXPECT_EQ(dllGetLastError(kDevice, text, sizeof text), 0x507u);
    // The buffer has room for all 2000 characters, so the cut to 1023 is a limit of the error text
    // itself and not of the caller's buffer.
    EXPECT_EQ(std::strlen(text), 1023u);
    char shortText[8];
    EXPECT_EQ(dllGetLastError(kDevice, shortText, sizeof shortText), 0x507u);
    EXPECT_STREQ(shortText, "eeeeeee");

    // The first action fails at the unit and waits for the caller's answer; meanwhile a
    // second action is asked for.
    unit.robot.SetBaskets(2, 0);
    unit.robot.FailNextAction(0x0001);
    // The callback runs on the worker while the test thread reads one flag and sets the other,
    // hence atomics.
    std::atomic<bool> failed{false}, release{false};
    // The callback holds the worker inside the failure event until the test sets release. The unit
    // error that is reported is answered with Abort, which gives the Cancelled result checked at
    // the end.
    unit.caller.answer = [&](const Event& e) -> std::uint32_t {
        if (e.kind == RobotEventKind::ActionFailed) {
            failed = true;
            WaitUntil([&] { return release.load(); });
            return 1;
        }
        if (e.kind >= RobotEventKind::UnitErrorBit0 && e.kind <= RobotEventKind::UnitErrorOther) {
            return CallbackAnswer::Abort;
        }
        return 1;
    };
    dllAction(kDevice, kContext, 9, unit.caller.Robot());
    // The buffer is filled first so that the empty string below proves that the export wrote it.
    std::strcpy(text, "x");
    EXPECT_EQ(dllGetLastError(kDevice, text, sizeof text), 0u);
    EXPECT_STREQ(text, "");
    // The second request must come while the first worker is held in its callback. If the failure
    // never arrives, the test stops here.
    ASSERT_TRUE(WaitUntil([&] { return failed.load(); }));
    dllAction(kDevice, kContext, 9, unit.caller.Robot());
    release = true;
    frame.WaitForWorker();
    const Bytes commands = unit.Commands();
    // Both requests raise a start event, but only one command 9 and one finish are seen: a single
    // action was carried out, although the basket held two discs.
    EXPECT_EQ(std::count(commands.begin(), commands.end(), 9), 1);
    EXPECT_EQ(unit.caller.Count(RobotEventKind::WorkerStarting), 2u);
    EXPECT_EQ(unit.caller.Count(RobotEventKind::WorkerFinished), 1u);
    EXPECT_EQ(dllGetLastRetVal(kDevice), RobotResult::Cancelled);
}

TEST(RobotExports, FirmwareRequestStartsWithTheStartEvent) {
    ExportUnit unit;
    // No program image to compare with: nothing to update.
    EXPECT_EQ(dllUpdateFirmware(kDevice, unit.caller.Robot()), 0u);
    const auto events = unit.caller.Events();
    ASSERT_FALSE(events.empty());
    // The start event comes first even when the result is 0 and nothing is updated.
    EXPECT_EQ(events.front().kind, RobotEventKind::Startup);
    EXPECT_EQ(events.front().code, StartupCode::STARTUP_START);
}

}  // namespace
}  // namespace exporttest
