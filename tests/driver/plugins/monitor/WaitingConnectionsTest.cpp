// The daemon's sockets under exhaustion: a connection that cannot be accepted for want of
// descriptors is logged and waits in the socket's queue, and is taken once descriptors are
// free again; the serving thread goes on. A user's many connections close only his silent
// ones: what any of them sent is read.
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

// One user's connections past his bound, some of them silent and some with their message sent
// (as the filters' account floods beside a label's filter of the same account): the silent
// ones beyond the bound are closed, oldest first; every one that spoke is given to be read.
TEST(WaitingConnectionsTest, OnlyAUsersSilentConnectionsAreClosedForHisBound) {
    test::TempRoot root;
    auto listener = ipc::SeqPacketListener::Listen(root / "pipe.sock");
    ASSERT_TRUE(listener);
    constexpr std::size_t kPerUser = 2;
    std::vector<ipc::SeqPacketSocket> spoke, silent;
    for (int i = 0; i < 6; ++i) {
        auto client = ipc::SeqPacketSocket::Connect(root / "pipe.sock");
        ASSERT_TRUE(client);
        if (i % 2 == 0) {
            ASSERT_TRUE(client->Send(std::vector<std::uint8_t>{static_cast<std::uint8_t>(i)}));
            spoke.push_back(std::move(*client));
        } else {
            silent.push_back(std::move(*client));
        }
    }
    // More silent ones than the bound, after those that spoke.
    for (int i = 0; i < 3; ++i) {
        auto client = ipc::SeqPacketSocket::Connect(root / "pipe.sock");
        ASSERT_TRUE(client);
        silent.push_back(std::move(*client));
    }
    WaitingConnections waiting(64, kPerUser, 2s);
    waiting.AcceptFrom(*listener, "pipe socket");
    std::vector<pollfd> fds;
    waiting.AppendPollFds(fds);
    ASSERT_GE(::poll(fds.data(), fds.size(), 5000), 1);
    std::vector<std::uint8_t> read;
    for (auto& connection : waiting.TakeReady(fds)) {
        const auto message = connection.Receive(16, 0s);
        if (message && message->size() == 1) read.push_back(message->front());
    }
    EXPECT_THAT(read, ::testing::ElementsAre(0, 2, 4));
    // The silent ones kept are his newest; the older ones were closed.
    EXPECT_EQ(waiting.size(), kPerUser);
    for (std::size_t i = 0; i < silent.size(); ++i) {
        pollfd p{silent[i].fd(), POLLIN, 0};
        const bool closed = ::poll(&p, 1, 0) == 1 && (p.revents & (POLLHUP | POLLIN)) != 0;
        EXPECT_EQ(closed, i + kPerUser < silent.size()) << "silent connection " << i;
    }
}

}  // namespace
}  // namespace brisquel::monitor
