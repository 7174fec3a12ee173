// A timed wait for a settings lock: the caller's own thread waits, and what it gives up on
// costs nothing afterwards; a lock let go during the wait is taken at once.
#include "platform/settings/TimedLock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/settings/UniqueFd.h"
#include "tests/support/TempRoot.h"

namespace brisquel::settings {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

std::size_t Entries(const char* folder) {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder)) ++count;
    return count;
}

class TimedLockTest : public ::testing::Test {
protected:
    // A new open file description of the lock file: its flock is its own, as another
    // writer's would be.
    UniqueFd Open() const { return UniqueFd(::open(file_.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0600)); }

    // How many waiters the kernel has queued for the lock file.
    int Queued() const {
        struct stat info {};
        if (::stat(file_.c_str(), &info) != 0) return -1;
        const std::string inode = ":" + std::to_string(info.st_ino) + " ";
        std::ifstream locks("/proc/locks");
        int queued = 0;
        for (std::string line; std::getline(locks, line);) {
            if (line.find("->") != std::string::npos && line.find(inode) != std::string::npos) ++queued;
        }
        return queued;
    }

    test::TempRoot root_;
    fs::path file_ = root_ / "lock";
};

TEST_F(TimedLockTest, TimedOutWaitsLeaveNoThreadAndNoDescriptorBehind) {
    UniqueFd holder = Open();
    ASSERT_EQ(::flock(holder.get(), LOCK_EX), 0);
    const std::size_t threads = Entries("/proc/self/task");
    const std::size_t descriptors = Entries("/proc/self/fd");
    for (int i = 0; i < 200; ++i) {
        UniqueFd waiter = Open();
        ASSERT_EQ(LockWithin(waiter.get(), 2ms), TimedLockResult::TimedOut) << i;
    }
    EXPECT_EQ(Entries("/proc/self/task"), threads);
    EXPECT_EQ(Entries("/proc/self/fd"), descriptors);
    // The holder still holds it alone; once it lets go the next waiter takes it.
    holder = UniqueFd();
    UniqueFd next = Open();
    EXPECT_EQ(LockWithin(next.get(), 0ms), TimedLockResult::Locked);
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
            UniqueFd held = Open();
            ::flock(held.get(), LOCK_EX);
            ::write(ready[1], "x", 1);
            std::this_thread::sleep_for(300ms);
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
        UniqueFd waiter = Open();
        const auto start = Clock::now();
        EXPECT_EQ(LockWithin(waiter.get(), 20s), TimedLockResult::Locked);
        const auto waited = Clock::now() - start;
        EXPECT_GE(waited, 200ms);
        EXPECT_LT(waited, 5s);
        if (holder.joinable()) holder.join();
        if (child > 0) ::waitpid(child, nullptr, 0);
        ::close(ready[0]);
        ::close(ready[1]);
    }
}

// A writer that locks again as soon as it let go does not keep a waiter out: the waiter tries
// as soon as the lock file is closed.
TEST_F(TimedLockTest, AWriterThatLocksAgainAtOnceDoesNotStarveAWaiter) {
    std::atomic<bool> stop{false};
    std::atomic<int> rounds{0};
    std::thread writer([&] {
        while (!stop) {
            UniqueFd held = Open();
            ::flock(held.get(), LOCK_EX);
            std::this_thread::sleep_for(2ms);  // replacing one small file
            ++rounds;
        }
    });
    while (rounds < 3) std::this_thread::yield();
    int taken = 0;
    for (int i = 0; i < 20; ++i) {
        UniqueFd waiter = Open();
        if (LockWithin(waiter.get(), 3s) == TimedLockResult::Locked) ++taken;
    }
    stop = true;
    writer.join();
    EXPECT_EQ(taken, 20);
}

// Writers queued ahead that together hold the lock longer than the bound, each passing it on
// within it, do not make a waiter give up: it gets its turn after them.
TEST_F(TimedLockTest, AWaiterBehindWritersThatTogetherOutlastTheBoundGetsItsTurn) {
    constexpr int kAhead = 4;
    UniqueFd holder = Open();
    ASSERT_EQ(::flock(holder.get(), LOCK_EX), 0);
    std::vector<std::thread> ahead;
    for (int i = 0; i < kAhead; ++i) {
        ahead.emplace_back([this] {
            UniqueFd held = Open();
            ::flock(held.get(), LOCK_EX);
            std::this_thread::sleep_for(400ms);
        });
    }
    while (Queued() < kAhead) std::this_thread::yield();
    std::thread letGo([&] {
        while (Queued() < kAhead + 1) std::this_thread::yield();
        holder = UniqueFd();
    });
    UniqueFd waiter = Open();
    const auto start = Clock::now();
    EXPECT_EQ(LockWithin(waiter.get(), 1s), TimedLockResult::Locked);
    EXPECT_GE(Clock::now() - start, kAhead * 400ms);
    letGo.join();
    for (std::thread& thread : ahead) thread.join();
}

// The wait ends through a signal of its own: one the program handles is never taken, and the
// caller's mask is as it was, even one that blocks every signal. Run in a new process, where no
// wait has claimed a signal yet.
TEST_F(TimedLockTest, TheWaitTakesNoSignalTheProgramHandlesAndKeepsTheCallersMask) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    UniqueFd holder = Open();
    ASSERT_EQ(::flock(holder.get(), LOCK_EX), 0);
    const auto wait = [this] {
        struct sigaction mine {};
        mine.sa_handler = [](int) {};
        sigemptyset(&mine.sa_mask);
        mine.sa_flags = SA_RESTART;
        ::sigaction(SIGRTMAX, &mine, nullptr);
        sigset_t all;
        sigfillset(&all);
        ::pthread_sigmask(SIG_SETMASK, &all, nullptr);
        sigset_t before;
        ::pthread_sigmask(SIG_SETMASK, nullptr, &before);
        UniqueFd waiter = Open();
        if (LockWithin(waiter.get(), 100ms) != TimedLockResult::TimedOut) ::_exit(1);
        sigset_t after;
        ::pthread_sigmask(SIG_SETMASK, nullptr, &after);
        for (int number = 1; number <= SIGRTMAX; ++number) {
            if (sigismember(&before, number) != sigismember(&after, number)) ::_exit(2);
        }
        struct sigaction now {};
        ::sigaction(SIGRTMAX, nullptr, &now);
        if (now.sa_handler != mine.sa_handler || (now.sa_flags & SA_RESTART) == 0) ::_exit(3);
        // Taken instead: the next one down, whose handler lets the blocked call return.
        ::sigaction(SIGRTMAX - 1, nullptr, &now);
        if (now.sa_handler == SIG_DFL || (now.sa_flags & SA_RESTART) != 0) ::_exit(4);
        ::_exit(0);
    };
    EXPECT_EXIT(wait(), ::testing::ExitedWithCode(0), "");
}

TEST_F(TimedLockTest, AnUnlockableDescriptorFailsWithTheReason) {
    errno = 0;
    EXPECT_EQ(LockWithin(-1, 10ms), TimedLockResult::Failed);
    EXPECT_EQ(errno, EBADF);
}

}  // namespace
}  // namespace brisquel::settings
