/*
 * Checks that starts sharing a name and a runtime folder end up with one running instance. A start
 * takes the startup lock, asks whether another instance is running, and then either registers its
 * main window or hands its command line to the other one; both paths give the lock back. The
 * registered handler decides whether a message is accepted, and the sender learns the outcome.
 * Most tests play both roles in one process; those about killed, simultaneous or foreign processes
 * fork children that report through exit codes or a pipe.
 */
#include "platform/ipc/SingleInstance.h"

#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "common/ManualClock.h"
#include "tests/support/TempRoot.h"

namespace brisquel::ipc {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kName = "Brisquel Pallimore";

// Holds what the first instance receives. The handler appends while the test may be reading, so
// both sides take mutex_, and Received() returns a copy.
class SingleInstanceTest : public ::testing::Test {
protected:
    fs::path Folder() const { return root_.path() / "runtime"; }
    std::unique_ptr<SingleInstance> Make(Clock& clock = SystemClock()) {
        return std::make_unique<SingleInstance>(kName, Folder(), clock);
    }
    // Registers `first` and records what it receives.
    void RegisterFirst(SingleInstance& first) {
        ASSERT_TRUE(first.LockStartup(1s));
        ASSERT_FALSE(first.IsAnotherInstanceRunning());
        // Registration comes last: it needs the startup lock, and it releases the lock once later
        // starts can reach this instance.
        ASSERT_TRUE(first.RegisterMainWindow([this](const HandoverMessage& m, const PeerCredentials& peer) {
            std::lock_guard lock(mutex_);
            received_.push_back(m);
            senders_.push_back(peer.pid);
            return true;
        }));
        EXPECT_FALSE(first.HoldsStartupLock());
    }
    std::vector<HandoverMessage> Received() {
        std::lock_guard lock(mutex_);
        return received_;
    }

    test::TempRoot root_;
    std::mutex mutex_;
    std::vector<HandoverMessage> received_;
    std::vector<pid_t> senders_;
};

TEST_F(SingleInstanceTest, RuntimeFolderStaysBelowTheTestRoot) {
    EXPECT_EQ(SingleInstance::RuntimeFolder(), Folder());
    // The variable points outside the test root, yet the answer has to stay below the root and end
    // in the process's own user number instead of 4242.
    setenv("XDG_RUNTIME_DIR", "/run/user/4242", 1);
    EXPECT_EQ(SingleInstance::RuntimeFolder(), root_.path() / "run" / "user" / std::to_string(::geteuid()));
}

TEST_F(SingleInstanceTest, SecondStartHandsItsCommandLineToTheFirst) {
    auto first = Make();
    RegisterFirst(*first);
    EXPECT_TRUE(fs::exists(first->SocketPath()));

    // The empty line stands for a start without a file; it must reach the first instance as a
    // message of its own.
    for (const std::string line : {"/home/u/Jobs/Week 12.VKQ", ""}) {
        auto second = Make();
        ASSERT_TRUE(second->LockStartup(1s));
        ASSERT_TRUE(second->IsAnotherInstanceRunning());
        std::string error;
        // The return value is the process id of the instance that took the text. Both live in this
        // process, so it equals getpid(); 0 means failure.
        EXPECT_EQ(second->ActivateOtherInstance(line, 0, 5s, &error), ::getpid()) << error;
        EXPECT_FALSE(second->HoldsStartupLock());
        // After the hand-over the lock is gone, and without it an instance may not register.
        EXPECT_FALSE(second->RegisterMainWindow({}));
    }
    // The handler has run before the sender got its answer.
    EXPECT_EQ(Received(), (std::vector<HandoverMessage>{{0, "/home/u/Jobs/Week 12.VKQ"}, {0, ""}}));

    first.reset();
    EXPECT_FALSE(fs::exists(Folder() / "Brisquel Pallimore.socket"));
    // Once the first instance is destroyed, a new start finds the way free and may become the
    // first itself.
    auto next = Make();
    ASSERT_TRUE(next->LockStartup(1s));
    EXPECT_FALSE(next->IsAnotherInstanceRunning());
}

TEST_F(SingleInstanceTest, AHandOverTheFirstDidNotTakeIsReportedAsRefused) {
    // A first instance whose window is going away does not take the text: the later start
    // must not end well as if its file had been opened.
    auto first = Make();
    ASSERT_TRUE(first->LockStartup(1s));
    // Returning false is how a handler declines a message. The sender then gets 0 and a reason,
    // and still loses its lock, so the next start is not held up.
    ASSERT_TRUE(
        first->RegisterMainWindow([](const HandoverMessage&, const PeerCredentials&) { return false; }));
    auto second = Make();
    ASSERT_TRUE(second->LockStartup(1s));
    std::string error;
    EXPECT_EQ(second->ActivateOtherInstance("/home/u/Jobs/Week 12.VKQ", 0, 5s, &error), 0);
    EXPECT_EQ(error, "the running instance refused the command line");
    EXPECT_FALSE(second->HoldsStartupLock());
}

TEST_F(SingleInstanceTest, AStartWaitsForTheFirstToRegister) {
    auto first = Make();
    ASSERT_TRUE(first->LockStartup(1s));
    auto second = Make();
    // The wait runs on another thread because the lock is held by first, which this thread has to
    // register before the wait can end.
    auto waiting = std::async(std::launch::async, [&] { return second->LockStartup(10s); });
    // Still waiting after 200 ms shows that second is blocked by the lock and has not simply
    // failed.
    EXPECT_EQ(waiting.wait_for(200ms), std::future_status::timeout);
    ASSERT_TRUE(first->RegisterMainWindow({}));
    ASSERT_TRUE(waiting.get());
    EXPECT_TRUE(second->IsAnotherInstanceRunning());
}

TEST_F(SingleInstanceTest, AStartGivesUpAfterItsTimeOut) {
    auto first = Make();
    ASSERT_TRUE(first->LockStartup(1s));
    // The 30 s pass on the manual clock, so the test does not spend them in real time.
    ManualClock clock;
    auto second = Make(clock);
    std::string error;
    EXPECT_FALSE(second->LockStartup(30s, &error));
    EXPECT_EQ(error, "another start of Brisquel Pallimore did not finish within 30 s");
    // The clock must have reached at least 31000 ms: giving up early would also produce the
    // message above.
    EXPECT_GE(clock.NowMs(), 1000u + 30000u);
}

TEST_F(SingleInstanceTest, AKilledFirstInstanceLeavesTheWayFree) {
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child has its own SingleInstance and shares just the folder and name with the
        // parent, as two separate starts would.
        SingleInstance first(kName, Folder(), SystemClock());
        const bool ok = first.LockStartup(1s) && first.RegisterMainWindow({});
        const char byte = ok ? 'y' : 'n';
        (void)!::write(ready[1], &byte, 1);
        ::pause();
        ::_exit(0);
    }
    char byte = 0;
    // The read blocks until the child has reported, so the probe cannot run before the
    // registration is finished.
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ASSERT_EQ(byte, 'y');
    ::close(ready[0]);
    ::close(ready[1]);
    {
        // The probe lives in its own block so that its startup lock is released before the next
        // start asks for it.
        auto probe = Make();
        ASSERT_TRUE(probe->LockStartup(1s));
        EXPECT_TRUE(probe->IsAnotherInstanceRunning());
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    // SIGKILL lets no destructor run, so the socket file outlives the child. Its mere presence
    // must not count as a running instance.
    ASSERT_TRUE(fs::exists(Folder() / "Brisquel Pallimore.socket"));  // left behind

    auto next = Make();
    RegisterFirst(*next);
    auto second = Make();
    ASSERT_TRUE(second->LockStartup(1s));
    // The parent's own process id shows that the new instance answered, not something left over
    // from the child.
    EXPECT_EQ(second->ActivateOtherInstance("/a.vkj", 0, 5s), ::getpid());
    EXPECT_EQ(Received().size(), 1u);
}

TEST_F(SingleInstanceTest, FiveStartsAtOnceMakeOneFirstInstanceAndFourHandOvers) {
    constexpr int kStarts = 5;
    std::vector<pid_t> children;
    for (int i = 0; i < kStarts; ++i) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // Children leave through _exit, so they never return into the test framework. The codes
        // tell the outcomes apart: 20 is the first instance with all messages, 10 a hand-over that
        // worked, 3 no lock, 4 a failed hand-over, 5 a failed registration and 6 missing messages.
        if (child == 0) {
            SingleInstance self(kName, Folder(), SystemClock());
            if (!self.LockStartup(20s)) ::_exit(3);
            if (self.IsAnotherInstanceRunning())
                ::_exit(self.ActivateOtherInstance("/q" + std::to_string(i) + ".vkq", 0, 20s) > 0 ? 10 : 4);
            std::atomic<int> count{0};
            if (!self.RegisterMainWindow([&](const HandoverMessage&, const PeerCredentials&) {
                    ++count;
                    return true;
                }))
                ::_exit(5);
            // The first instance has to stay alive until the other four have reached it; 2000
            // waits of 10 ms bound this at about 20 s.
            for (int waited = 0; count < kStarts - 1 && waited < 2000; ++waited) ::usleep(10000);
            ::_exit(count == kStarts - 1 ? 20 : 6);
        }
        children.push_back(child);
    }
    std::vector<int> codes;
    for (pid_t child : children) {
        int status = 0;
        ::waitpid(child, &status, 0);
        codes.push_back(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    }
    // Which child becomes the first is left to chance, so the codes are sorted before they are
    // compared. A child ended by a signal counts as -1.
    std::sort(codes.begin(), codes.end());
    EXPECT_EQ(codes, (std::vector<int>{10, 10, 10, 10, 20}));
}

// A peer of another user is refused even when the folder lets it reach the socket.
TEST_F(SingleInstanceTest, APeerOfAnotherUserIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a peer under another uid";
    auto first = Make();
    RegisterFirst(*first);
    // Opening the folders and the socket file makes sure the connection itself succeeds, so the
    // refusal must come from the check of the peer's user.
    fs::permissions(root_.path(), fs::perms::all);
    fs::permissions(Folder(), fs::perms::all);
    fs::permissions(first->SocketPath(), fs::perms::all);

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The group is changed first, because after setuid the process no longer has the right to
        // change it.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The address was zeroed and one byte less than its size is copied, so the path stays
        // terminated.
        std::strncpy(address.sun_path, first->SocketPath().c_str(), sizeof address.sun_path - 1);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) ::_exit(3);
        const auto bytes = EncodeHandover({0, "/tmp/evil.vkq"});
        // The server may close before the message is out; either way no answer comes.
        if (::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(bytes.size()))
            ::_exit(0);
        // A closed connection or an error counts as no answer and gives 0; a single byte received
        // would mean the peer was served and gives 5.
        char answer = 0;
        ::_exit(::recv(fd, &answer, 1, 0) <= 0 ? 0 : 5);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // The refusal is counted, and the handler has not run, so nothing of the message reached the
    // application.
    EXPECT_EQ(first->RefusedPeers(), 1);
    EXPECT_TRUE(Received().empty());
}

}  // namespace
}  // namespace brisquel::ipc
