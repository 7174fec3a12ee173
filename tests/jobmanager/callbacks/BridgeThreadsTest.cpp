// The callbacks as the program runs them: library threads of several units at once, the
// widgets reached through a real GUI bridge on an offscreen application. Run under the
// thread sanitizer build too.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <atomic>
#include <map>
#include <thread>
#include <vector>
#include "common/ManualClock.h"
#include "tests/support/QtApp.h"

#include "devicectl/exports/CallbackProtocol.h"
#include "jobmanager/jobs/JobRecord.h"
#include "platform/ui/GuiBridge.h"
#include "tests/jobmanager/callbacks/CallbackFixture.h"

namespace brisquel::jobmanager::test {
namespace {

// The recorder, reached the way the program reaches its widgets.
class BridgedUi final : public RecordingUi {
public:
    explicit BridgedUi(ui::GuiBridge& bridge) : bridge_(bridge) {}
    void Post(std::function<void()> task) override { bridge_.Post(std::move(task)); }
    bool Invoke(std::function<void()> task) override {
        return bridge_.Call<bool>(
            [task = std::move(task)] {
                task();
                return true;
            },
            false);
    }

private:
    ui::GuiBridge& bridge_;
};

TEST(CallbackThreads, FourLibraryThreadsThroughTheBridge) {
    brisquel::test::EnsureQtApp();
    ui::GuiBridge bridge;
    BridgedUi ui(bridge);
    FakeControl fake;
    ASSERT_TRUE(fake);
    CRondelineDLL dll(FAKE_DEVICE_LIB);
    ASSERT_TRUE(dll.IsLoaded());
    fake->SetResult("dllSendPrint", 1);
    RunFlags flags;
    MapSettings settings;
    ManualClock clock;
    CallbackOptions options;
    options.unitModel = "Corbelwind 388K";
    DeviceCallbacks callbacks(dll, ui, flags, settings, clock, options);
    const RobotCallbackRecord robot = callbacks.RobotRecord();
    const DiscCallbackRecord disc = callbacks.DiscRecord();
    for (int unit = 0; unit < 3; ++unit) flags.runState[static_cast<std::size_t>(unit)] = kRunGo;
    ui.printerNames = {{0, "p0"}, {1, "p1"}, {2, "p2"}};

    constexpr std::uint32_t kDiscs = 300;
    JobRecord job;
    job.LabelFile = "/labels/job.qlb";
    const auto context = reinterpret_cast<std::uintptr_t>(&job);
    // Units 0 and 1 run a job each; unit 2 runs a job on one thread while its robot worker
    // raises conditions on another.
    auto jobThread = [&](int unit) {
        for (std::uint32_t n = 1; n <= kDiscs; ++n) {
            robot.Call(unit, 80, n, kDiscs, context);
            disc.Call(unit, 0, 6, 10, n % 10, context);
            disc.Call(unit, 0, 2, n % 101, 1200, context);
            disc.Call(unit, 1, 28, 1 + n % 4, 30001, context);
            robot.Call(unit, 81, 0, 0, context);
            robot.Call(unit, 78, 0, 0, context);
            if (n % 100 == 0) robot.Call(unit, 94, 0, 0, context);
        }
        robot.Call(unit, 80, kDiscs * 2 - 2, kDiscs, context);
    };
    auto robotWorker = [&](int unit) {
        for (std::uint32_t n = 1; n <= kDiscs; ++n) {
            robot.Call(unit, 28, 1 + n % 4, 30000 + n, 0);
            robot.Call(unit, 29, 0, 0, 0);
            robot.Call(unit, 41, 0x3000000 | (n % 42), 0x1000, 0);
            robot.Call(unit, 44, 0, 0, 0);
            robot.Call(unit, 31, 0, 0, 0);
            robot.Call(unit, 42, 0x2000000, 0, 0);
        }
        robot.Call(unit, 28, 4, 0, 0);
    };
    std::atomic<int> running{4};
    std::vector<std::thread> threads;
    threads.emplace_back([&] {
        jobThread(0);
        --running;
    });
    threads.emplace_back([&] {
        jobThread(1);
        --running;
    });
    threads.emplace_back([&] {
        jobThread(2);
        --running;
    });
    threads.emplace_back([&] {
        robotWorker(2);
        --running;
    });
    QElapsedTimer timer;
    timer.start();
    while (running.load() > 0 && timer.elapsed() < 120000)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    for (auto& thread : threads) thread.join();
    for (int i = 0; i < 20; ++i) QApplication::processEvents(QEventLoop::AllEvents, 10);

    EXPECT_FALSE(ui.offGuiThread);
    // One unit's prompt operations arrive in the order they were decided: a window is
    // closed only while it is open, and none is left open.
    std::map<std::string, bool> open;
    for (const std::string& line : ui.log) {
        if (line.rfind("prompt.", 0) != 0) continue;
        const std::string where = line.substr(line.find(' ') + 1, 3);
        if (line.rfind("prompt.open", 0) == 0) open[where] = true;
        if (line.rfind("prompt.close", 0) == 0) {
            EXPECT_TRUE(open[where]) << line;
            open[where] = false;
        }
    }
    for (const auto& [where, isOpen] : open) EXPECT_FALSE(isOpen) << where;
    std::map<int, std::string> lastStatus;
    for (const std::string& line : ui.log) {
        if (line.rfind("status ", 0) == 0) lastStatus[line[7] - '0'] = line;
    }
    for (int unit = 0; unit < 3; ++unit) {
        EXPECT_EQ(lastStatus[unit], "status " + std::to_string(unit) + " Disc 300 of 300 99") << unit;
    }
    EXPECT_EQ(fake->CallsOf("dllSendPrint").size(), 3u * kDiscs);
    bridge.Shutdown();
}

}  // namespace
}  // namespace brisquel::jobmanager::test
