// A timed wait for a settings lock: the caller's own thread waits in the writers' queue, takes
// nothing of the process for it, gives up on a holder that stays, and what it gives up on
// costs nothing afterwards; a lock let go during the wait is taken at once, in turn.
#include "platform/settings/TimedLock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/settings/Key.h"
#include "platform/settings/LockedFolder.h"
#include "tests/platform/settings/LockHolderProcess.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempRoot.h"

namespace brisquel::settings {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using test::LockHolderProcess;

constexpr const char* kKeyPath = "Software\\Locked";

std::size_t Entries(const fs::path& folder) {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder)) ++count;
    return count;
}

std::size_t Lines(const char* file) {
    std::ifstream in(file);
    std::size_t count = 0;
    for (std::string line; std::getline(in, line);) ++count;
    return count;
}

// Whether the thread `tid` of this process sleeps between two tries of the lock (it holds its
// place in the queue by then).
bool AsleepInTheWait(pid_t tid) {
    std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/syscall");
    long number = -1;
    in >> number;
    return number == SYS_clock_nanosleep || number == SYS_nanosleep;
}

class TimedLockTest : public ::testing::Test {
protected:
    // Locks the test key's folder as a writer does, waiting `wait` at most.
    static LockedFolder::OpenResult Take(LockedFolder& folder, std::chrono::milliseconds wait) {
        return folder.Open(Key(Hive::Machine, "").folder(), std::vector<std::string>{"Software", "Locked"},
                           true, nullptr, wait);
    }

    void SetUp() override { ASSERT_TRUE(Key(Hive::Machine, kKeyPath).SetDword("x", 1)); }

    test::TempRoot root_;
};

TEST_F(TimedLockTest, TimedOutWaitsLeaveNothingBehind) {
    LockHolderProcess holder(Hive::Machine, kKeyPath, LockHolderProcess::As::ThisVersion);
    ASSERT_TRUE(holder.held());
    const fs::path folder = Key(Hive::Machine, kKeyPath).folder();
    const std::size_t threads = Entries("/proc/self/task");
    const std::size_t descriptors = Entries("/proc/self/fd");
    const std::size_t mappings = Lines("/proc/self/maps");
    const std::size_t files = Entries(folder);
    for (int i = 0; i < 200; ++i) {
        LockedFolder waiter;
        ASSERT_EQ(Take(waiter, 2ms), LockedFolder::OpenResult::Busy) << i;
    }
    EXPECT_EQ(Entries("/proc/self/task"), threads);
    EXPECT_EQ(Entries("/proc/self/fd"), descriptors);
    EXPECT_EQ(Lines("/proc/self/maps"), mappings);
    EXPECT_EQ(Entries(folder), files);
    // The holder still holds it alone; once it is gone the next writer takes it at once.
    holder.Kill();
    LockedFolder next;
    EXPECT_EQ(Take(next, 0ms), LockedFolder::OpenResult::Locked);
}

TEST_F(TimedLockTest, ALockLetGoDuringTheWaitIsTakenAtOnce) {
    struct Case {
        const char* name;
        bool otherProcess;
    };
    for (const Case& c : {Case{"a thread of this process", false}, Case{"another process", true}}) {
        SCOPED_TRACE(c.name);
        int ready[2];
        ASSERT_EQ(::pipe2(ready, O_CLOEXEC), 0);
        const auto hold = [&] {
            {
                LockedFolder held;
                const bool locked = Take(held, 0ms) == LockedFolder::OpenResult::Locked;
                if (::write(ready[1], locked ? "y" : "n", 1) != 1) return;
                std::this_thread::sleep_for(300ms);
            }
        };
        pid_t child = -1;
        std::thread holder;
        if (c.otherProcess) {
            child = ::fork();
            if (child == 0) {
                hold();
                ::_exit(0);
            }
        } else {
            holder = std::thread(hold);
        }
        char byte = 0;
        ASSERT_EQ(::read(ready[0], &byte, 1), 1);
        EXPECT_EQ(byte, 'y');
        LockedFolder waiter;
        const auto start = Clock::now();
        EXPECT_EQ(Take(waiter, 20s), LockedFolder::OpenResult::Locked);
        const auto waited = Clock::now() - start;
        EXPECT_GE(waited, 200ms);
        EXPECT_LT(waited, 10s);  // far from the bound: it was let go, not given up on
        if (holder.joinable()) holder.join();
        if (child > 0) ::waitpid(child, nullptr, 0);
        ::close(ready[0]);
        ::close(ready[1]);
    }
}

// A writer that locks again as soon as it let go does not keep a waiter out: it queues behind
// the writer that waited longer.
TEST_F(TimedLockTest, AWriterThatLocksAgainAtOnceDoesNotStarveAWaiter) {
    std::atomic<bool> stop{false};
    std::atomic<int> rounds{0};
    std::thread writer([&] {
        while (!stop) {
            LockedFolder held;
            if (Take(held, 3s) == LockedFolder::OpenResult::Locked)
                std::this_thread::sleep_for(2ms);  // replacing one small file
            ++rounds;
        }
    });
    while (rounds < 3) std::this_thread::yield();
    int taken = 0;
    for (int i = 0; i < 20; ++i) {
        LockedFolder waiter;
        if (Take(waiter, 3s) == LockedFolder::OpenResult::Locked) ++taken;
    }
    stop = true;
    writer.join();
    EXPECT_EQ(taken, 20);
}

// Writers queued ahead that together hold the lock longer than the bound, each passing it on
// within it, do not make a waiter give up: it gets its turn after them.
TEST_F(TimedLockTest, AWaiterBehindWritersThatTogetherOutlastTheBoundGetsItsTurn) {
    constexpr int kAhead = 4;
    std::atomic<bool> letGo{false};
    std::atomic<pid_t> holderTid{0};
    std::thread holder([&] {
        LockedFolder held;
        if (Take(held, 0ms) != LockedFolder::OpenResult::Locked) return;
        holderTid = ::gettid();
        while (!letGo) std::this_thread::sleep_for(1ms);
    });
    while (holderTid == 0) std::this_thread::yield();
    std::atomic<int> aheadTaken{0};
    std::vector<std::atomic<pid_t>> aheadTids(kAhead);
    std::vector<std::thread> ahead;
    for (int i = 0; i < kAhead; ++i) {
        ahead.emplace_back([&, i] {
            aheadTids[i] = ::gettid();
            LockedFolder held;
            if (Take(held, 20s) != LockedFolder::OpenResult::Locked) return;
            std::this_thread::sleep_for(400ms);
            ++aheadTaken;
        });
        // Queued one after the other.
        while (aheadTids[i] == 0 || !AsleepInTheWait(aheadTids[i])) std::this_thread::sleep_for(1ms);
    }
    const pid_t self = ::gettid();
    std::thread release([&] {
        while (!AsleepInTheWait(self)) std::this_thread::sleep_for(1ms);
        letGo = true;
    });
    LockedFolder waiter;
    const auto start = Clock::now();
    EXPECT_EQ(Take(waiter, 1s), LockedFolder::OpenResult::Locked);
    EXPECT_EQ(aheadTaken, kAhead);
    EXPECT_GE(Clock::now() - start, kAhead * 400ms);
    release.join();
    holder.join();
    for (std::thread& thread : ahead) thread.join();
}

// A program that takes its real-time signals through signalfd (they stay blocked, with their
// default disposition) gets every one sent while its writes wait, and finds every signal's
// disposition and its mask as they were. Run in a new process, whose threads all block them.
TEST_F(TimedLockTest, AProgramReadingSignalsThroughSignalfdLosesNoneDuringWaits) {
    constexpr int kSignals = 10;
    LockHolderProcess holder(Hive::Machine, kKeyPath, LockHolderProcess::As::ThisVersion);
    ASSERT_TRUE(holder.held());
    const test::ChildRun run = test::RunInChild([] {
        sigset_t realTime;
        sigemptyset(&realTime);
        for (int number = SIGRTMIN; number <= SIGRTMAX; ++number) sigaddset(&realTime, number);
        ::pthread_sigmask(SIG_BLOCK, &realTime, nullptr);
        const int reader = ::signalfd(-1, &realTime, SFD_NONBLOCK | SFD_CLOEXEC);
        if (reader < 0) return std::string("no signalfd");
        std::vector<struct sigaction> before(SIGRTMAX + 1);
        for (int number = 1; number <= SIGRTMAX; ++number) ::sigaction(number, nullptr, &before[number]);
        sigset_t maskBefore;
        ::pthread_sigmask(SIG_SETMASK, nullptr, &maskBefore);

        // Sent while the writer waits behind the holder, as it does nearly all the time.
        std::atomic<bool> sent{false};
        std::thread sender([&] {
            for (int i = 0; i < kSignals; ++i) {
                std::this_thread::sleep_for(30ms);
                ::sigqueue(::getpid(), SIGRTMAX, sigval{.sival_int = i});
            }
            sent = true;
        });
        int busy = 0;
        while (!sent) {
            LockedFolder waiter;
            if (Take(waiter, 100ms) == LockedFolder::OpenResult::Busy) ++busy;
        }
        sender.join();

        int received = 0;
        signalfd_siginfo info{};
        while (::read(reader, &info, sizeof info) == static_cast<ssize_t>(sizeof info))
            if (static_cast<int>(info.ssi_signo) == SIGRTMAX) ++received;
        std::string changed;
        for (int number = 1; number <= SIGRTMAX; ++number) {
            struct sigaction now {};
            ::sigaction(number, nullptr, &now);
            if (now.sa_handler != before[number].sa_handler || now.sa_flags != before[number].sa_flags)
                changed += " " + std::to_string(number);
        }
        sigset_t maskAfter;
        ::pthread_sigmask(SIG_SETMASK, nullptr, &maskAfter);
        for (int number = 1; number <= SIGRTMAX; ++number)
            if (sigismember(&maskBefore, number) != sigismember(&maskAfter, number))
                changed += " mask" + std::to_string(number);
        return "received " + std::to_string(received) + (busy > 0 ? "" : " never waited") + changed;
    });
    ASSERT_TRUE(run.ended);
    EXPECT_EQ(run.text, "received " + std::to_string(kSignals));
}

}  // namespace
}  // namespace brisquel::settings
