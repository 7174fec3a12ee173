#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <thread>

#include "platform/ui/GuiBridge.h"
#include "tests/support/QtApp.h"

namespace brisquel::ui {
namespace {

// Processes the GUI thread's events until `done` holds (at most a few seconds).
template <class Done>
bool PumpUntil(Done done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done() && std::chrono::steady_clock::now() < end) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
}

class GuiBridgeTest : public ::testing::Test {
protected:
    void SetUp() override { test::EnsureQtApp(); }
};

TEST_F(GuiBridgeTest, PostAndCallRunOnTheGuiThread) {
    GuiBridge bridge;
    QThread* const gui = QThread::currentThread();
    std::atomic<bool> posted{false};
    std::atomic<int> answer{0};
    std::thread worker([&] {
        bridge.Post([&] { posted = QThread::currentThread() == gui; });
        answer = bridge.Call<int>([gui] { return QThread::currentThread() == gui ? 42 : -1; }, 0);
    });
    ASSERT_TRUE(PumpUntil([&] { return answer.load() != 0; }));
    worker.join();
    EXPECT_EQ(answer.load(), 42);
    EXPECT_TRUE(posted.load());
    // On the GUI thread itself the function runs at once.
    EXPECT_EQ(bridge.Call<int>([] { return 7; }, 0), 7);
}

TEST_F(GuiBridgeTest, ShutdownReleasesAWaitingWorkerWithTheFallback) {
    GuiBridge bridge;
    std::atomic<bool> waiting{false};
    std::atomic<bool> ran{false};
    int answer = 0;
    std::thread worker([&] {
        waiting = true;
        answer = bridge.Call<int>(
            [&ran] {
                ran = true;
                return 1;
            },
            -5);
    });
    // The GUI thread never processes events here, as a closing window that joins its
    // workers would not: only the shutdown can release the worker.
    // The worker's question is queued: it waits for the GUI thread.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while ((!waiting.load() || bridge.Queued() == 0) && std::chrono::steady_clock::now() < limit)
        std::this_thread::yield();
    EXPECT_EQ(bridge.Queued(), 1u);
    bridge.Shutdown();
    worker.join();
    EXPECT_EQ(answer, -5);
    // The question that was still queued never runs after the shutdown.
    QCoreApplication::processEvents();
    EXPECT_FALSE(ran.load());
    // Later calls get the fallback at once, posts are dropped.
    std::thread late([&] { answer = bridge.Call<int>([] { return 1; }, -6); });
    late.join();
    EXPECT_EQ(answer, -6);
    bool postedAfter = false;
    bridge.Post([&] { postedAfter = true; });
    QCoreApplication::processEvents();
    EXPECT_FALSE(postedAfter);
}

// A function that runs a nested event loop (a message box) must not hold a caller queued
// behind it: the nested loop takes the caller's function, although the one wake-up for both
// was already taken when the first started.
TEST_F(GuiBridgeTest, ACallQueuedBehindANestedLoopIsAnsweredInsideIt) {
    GuiBridge bridge;
    QEventLoop* nested = nullptr;
    bool nestedEnded = false;
    bridge.Post([&] {
        QEventLoop loop;
        // A deadline only, so that a fault fails the test instead of hanging it.
        QTimer::singleShot(std::chrono::seconds(20), &loop, &QEventLoop::quit);
        nested = &loop;
        loop.exec();
        nested = nullptr;
        nestedEnded = true;
    });
    std::atomic<int> answer{0};
    std::thread worker([&] {
        answer = bridge.Call<int>(
            [&] {
                if (nested == nullptr) return 1;  // ran only after the nested loop ended
                nested->quit();
                return 2;
            },
            -1);
    });
    // Both wait before the GUI thread looks at its queue, so one wake-up stands for both.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (bridge.Queued() < 2 && std::chrono::steady_clock::now() < limit) std::this_thread::yield();
    ASSERT_EQ(bridge.Queued(), 2u);
    ASSERT_TRUE(PumpUntil([&] { return answer.load() != 0 && nestedEnded; }));
    worker.join();
    EXPECT_EQ(answer.load(), 2);
}

TEST_F(GuiBridgeTest, ManyWorkersGetTheirOwnAnswers) {
    GuiBridge bridge;
    constexpr int kWorkers = 8;
    std::atomic<int> finished{0};
    std::vector<int> answers(kWorkers, 0);
    std::vector<std::thread> workers;
    for (int i = 0; i < kWorkers; ++i) {
        workers.emplace_back([&, i] {
            for (int round = 0; round < 20; ++round) answers[i] += bridge.Call<int>([i] { return i; }, -1000);
            ++finished;
        });
    }
    ASSERT_TRUE(PumpUntil([&] { return finished.load() == kWorkers; }));
    for (auto& w : workers) w.join();
    for (int i = 0; i < kWorkers; ++i) EXPECT_EQ(answers[i], 20 * i);
}

}  // namespace
}  // namespace brisquel::ui
