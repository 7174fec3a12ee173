// The daemon's sockets under exhaustion: a connection that cannot be accepted for want of
// descriptors is logged and waits in the socket's queue, and is taken once descriptors are
// free again; the serving thread goes on.
#include "driver/plugins/monitor/WaitingConnections.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/support/TempRoot.h"

namespace brisquel::monitor {
namespace {

using namespace std::chrono_literals;

// Lowers this process's descriptor limit to the lowest free descriptor, so that the next one
// cannot be had, and puts the limit back when it goes.
class NoFreeDescriptor {
public:
    NoFreeDescriptor() {
        ::getrlimit(RLIMIT_NOFILE, &saved_);
        const int lowest = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        ::close(lowest);
        rlimit lowered = saved_;
        lowered.rlim_cur = static_cast<rlim_t>(lowest);
        lowered_ = ::setrlimit(RLIMIT_NOFILE, &lowered) == 0;
    }
    ~NoFreeDescriptor() { ::setrlimit(RLIMIT_NOFILE, &saved_); }
    NoFreeDescriptor(const NoFreeDescriptor&) = delete;
    NoFreeDescriptor& operator=(const NoFreeDescriptor&) = delete;
    bool lowered() const { return lowered_; }

private:
    rlimit saved_{};
    bool lowered_ = false;
};

TEST(WaitingConnectionsTest, AnAcceptWithoutDescriptorsIsLoggedAndTheClientTakenLater) {
    test::TempRoot root;
    auto listener = ipc::SeqPacketListener::Listen(root / "pipe.sock");
    ASSERT_TRUE(listener);
    auto client = ipc::SeqPacketSocket::Connect(root / "pipe.sock");
    ASSERT_TRUE(client);
    WaitingConnections waiting(64, 4, 2s);
    // The capture's own file is open before the limit comes down.
    ::testing::internal::CaptureStderr();
    bool lowered = false;
    {
        NoFreeDescriptor exhausted;
        lowered = exhausted.lowered();
        waiting.AcceptFrom(*listener, "pipe socket");
    }
    const std::string log = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(lowered);
    EXPECT_THAT(log, ::testing::HasSubstr("qovaslm: pipe socket: "));
    EXPECT_EQ(waiting.size(), 0u);
    waiting.AcceptFrom(*listener, "pipe socket");
    ASSERT_EQ(waiting.size(), 1u);
    ASSERT_TRUE(client->Send(std::vector<std::uint8_t>{1}));
    std::vector<pollfd> fds;
    waiting.AppendPollFds(fds);
    ASSERT_EQ(::poll(fds.data(), fds.size(), 5000), 1);
    EXPECT_EQ(waiting.TakeReady(fds).size(), 1u);
}

}  // namespace
}  // namespace brisquel::monitor
