/*
 * Exercises message sockets on Unix paths and connected pairs, with real kernel sockets in a
 * temporary folder. A listener owns its socket file; Accept and Connect give the two ends, which
 * exchange whole messages and may pass a file descriptor along. Calls that wait take a time-out
 * and return an empty result on failure, with the reason in an optional output. The later tests
 * fill the queue of connections to see how Connect and ConnectWaiting behave when the server is
 * slow or gone.
 */
#include "platform/ipc/SeqPacketSocket.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <thread>

#include "common/ManualClock.h"
#include "platform/ipc/ConnectWaiting.h"
#include "tests/support/TempRoot.h"

namespace brisquel::ipc {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;

// Each test gets its own temporary folder, so socket files do not meet between tests.
class SeqPacketSocketTest : public ::testing::Test {
protected:
    fs::path SocketPath() const { return root_.path() / "s.sock"; }

    test::TempRoot root_;
};

TEST_F(SeqPacketSocketTest, MessagesKeepTheirBoundariesAndCarryADescriptor) {
    auto listener = SeqPacketListener::Listen(SocketPath(), 0600);
    ASSERT_TRUE(listener);
    struct stat info {};
    ASSERT_EQ(::stat(SocketPath().c_str(), &info), 0);
    // The mask drops the file type bits that stat returns in the same field.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    const fs::path file = root_.path() / "payload";
    std::ofstream(file) << "passed file";
    // The client runs on its own thread since both sides block while they wait for each other. The
    // listener exists before the thread starts, so the connection cannot come too early.
    std::thread client([&] {
        auto socket = SeqPacketSocket::Connect(SocketPath());
        ASSERT_TRUE(socket);
        UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
        ASSERT_TRUE(socket->Send(Bytes{1, 2, 3}, fd.get()));
        ASSERT_TRUE(socket->Send(Bytes{4, 5}));
        auto reply = socket->Receive(16, 5s);
        ASSERT_TRUE(reply);
        EXPECT_EQ(*reply, (Bytes{9}));
    });
    auto server = listener->Accept(5s);
    ASSERT_TRUE(server);
    auto peer = server->Peer();
    ASSERT_TRUE(peer);
    // Client and server are threads of one process, so the peer's credentials are the test's own.
    EXPECT_EQ(peer->uid, ::geteuid());
    EXPECT_EQ(peer->pid, ::getpid());

    UniqueFd passed;
    auto first = server->Receive(16, 5s, &passed);
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, (Bytes{1, 2, 3}));
    ASSERT_TRUE(passed.valid());
    // Close-on-exec belongs to a descriptor and not to the open file, so the client's O_CLOEXEC
    // does not travel with it; the receiving side has to set it anew.
    EXPECT_NE(::fcntl(passed.get(), F_GETFD) & FD_CLOEXEC, 0);
    char text[32] = {};
    // "passed file" has 11 bytes, and the zeroed buffer supplies the terminator for the string
    // comparison.
    EXPECT_EQ(::read(passed.get(), text, sizeof text), 11);
    EXPECT_STREQ(text, "passed file");

    UniqueFd none;
    auto second = server->Receive(16, 5s, &none);
    ASSERT_TRUE(second);
    EXPECT_EQ(*second, (Bytes{4, 5}));
    // A descriptor belongs to the message it was sent with; the second message had none, so the
    // output stays invalid.
    EXPECT_FALSE(none.valid());
    ASSERT_TRUE(server->Send(Bytes{9}));
    client.join();
}

// Parts sent together arrive as one message, in order; an empty part adds nothing.
TEST_F(SeqPacketSocketTest, PartsSentTogetherAreOneMessage) {
    auto pair = SeqPacketSocket::Pair();
    ASSERT_TRUE(pair);
    const Bytes head{2, 0, 0, 0}, none, body(64 * 1024, 0x33);
    const std::span<const std::uint8_t> parts[] = {head, none, body};
    ASSERT_TRUE(pair->first.SendParts(parts));
    // A further message of one byte shows that the joined parts end where they should: it must not
    // be attached to the 65540 bytes before it.
    ASSERT_TRUE(pair->first.Send(Bytes{7}));
    Bytes joined = head;
    joined.insert(joined.end(), body.begin(), body.end());
    EXPECT_EQ(pair->second.Receive(128 * 1024, 5s), joined);
    EXPECT_EQ(pair->second.Receive(16, 5s), (Bytes{7}));
}

TEST_F(SeqPacketSocketTest, ReceiveCutsLongMessagesAndTimesOut) {
    auto pair = SeqPacketSocket::Pair();
    ASSERT_TRUE(pair);
    auto& [a, b] = *pair;
    ASSERT_TRUE(a.Send(Bytes(100, 7)));
    bool truncated = false;
    // Of the 100 bytes, 10 are returned, and the flag is the sole sign that something was cut. A
    // caller that needs whole messages has to ask for it.
    auto cut = b.Receive(10, 1s, nullptr, &truncated);
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->size(), 10u);
    EXPECT_TRUE(truncated);
    // The rest of a cut message is gone; nothing else is waiting.
    std::string error;
    EXPECT_FALSE(b.Receive(10, 20ms, nullptr, nullptr, &error));
    EXPECT_THAT(error, ::testing::HasSubstr("no message"));
}

TEST_F(SeqPacketSocketTest, APeerThatClosesWithoutSendingIsNoMessage) {
    auto pair = SeqPacketSocket::Pair();
    ASSERT_TRUE(pair);
    { SeqPacketSocket gone = std::move(pair->first); }
    std::string error;
    // The sending end was moved into the block above and closed when that block ended. The reason
    // must say "closed", which sets this apart from a time-out, and no empty message may be
    // returned.
    EXPECT_FALSE(pair->second.Receive(10, 1s, nullptr, nullptr, &error));
    EXPECT_THAT(error, ::testing::HasSubstr("closed"));
}

TEST_F(SeqPacketSocketTest, ConnectReportsWhyItFailed) {
    int number = 0;
    EXPECT_FALSE(SeqPacketSocket::Connect(SocketPath(), &number));
    EXPECT_EQ(number, ENOENT);
    // A Unix socket address holds a path of about a hundred bytes, so a name of 200 must be
    // refused with its own error and not cut to a different path.
    EXPECT_FALSE(SeqPacketSocket::Connect(root_.path() / std::string(200, 'x'), &number));
    EXPECT_EQ(number, ENAMETOOLONG);
}

TEST_F(SeqPacketSocketTest, ListenReplacesOnlyADeadSocket) {
    {
        auto first = SeqPacketListener::Listen(SocketPath());
        ASSERT_TRUE(first);
        std::string error;
        EXPECT_FALSE(SeqPacketListener::Listen(SocketPath(), 0600, &error));  // still served
        EXPECT_FALSE(error.empty());
    }
    EXPECT_FALSE(fs::exists(SocketPath()));  // removed with its listener

    // A socket file left by a server that died is taken over.
    {
        // Binding without listening and then closing the descriptor leaves a socket file that
        // nobody serves, as after a crash.
        UniqueFd dead(::socket(AF_UNIX, SOCK_SEQPACKET, 0));
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, SocketPath().c_str());
        ASSERT_EQ(::bind(dead.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    }
    ASSERT_TRUE(fs::exists(SocketPath()));
    // The listener returned here is a temporary, so it is gone again at the end of the statement.
    EXPECT_TRUE(SeqPacketListener::Listen(SocketPath()));

    // Any other file is never removed.
    std::ofstream(root_.path() / "plain") << "x";
    EXPECT_FALSE(SeqPacketListener::Listen(root_.path() / "plain"));
    EXPECT_TRUE(fs::exists(root_.path() / "plain"));
}

TEST_F(SeqPacketSocketTest, AFullQueueOfConnectionsIsEagainAtOnce) {
    auto listener = SeqPacketListener::Listen(SocketPath());
    ASSERT_TRUE(listener);
    std::vector<SeqPacketSocket> waiting;
    int number = 0;
    // The bound of 1000 ends the loop even if the queue never fills; the check for EAGAIN below
    // then fails, because number is still 0.
    for (int i = 0; i < 1000; ++i) {
        auto socket = SeqPacketSocket::Connect(SocketPath(), &number);
        if (!socket) break;
        waiting.push_back(std::move(*socket));
    }
    EXPECT_EQ(number, EAGAIN);
    EXPECT_FALSE(waiting.empty());
    // A busy server is not a dead one: its socket file stays.
    EXPECT_FALSE(SeqPacketListener::Listen(SocketPath()));
    EXPECT_TRUE(fs::exists(SocketPath()));
    // Once one is taken off the queue, the next client gets in, and its socket blocks again.
    ASSERT_TRUE(listener->Accept(1s));
    auto next = SeqPacketSocket::Connect(SocketPath(), &number);
    ASSERT_TRUE(next);
    // Connect must not block on a full queue, yet the socket it returns has to be in blocking mode
    // for the sends and receives that follow.
    EXPECT_EQ(::fcntl(next->fd(), F_GETFL) & O_NONBLOCK, 0);
}

// A client that waits for room in a full queue of connections hears EAGAIN once its wait on the
// clock is spent, and otherwise gets in as soon as the server takes a connection off the queue.
TEST_F(SeqPacketSocketTest, AFullQueueIsWaitedForOnTheClockAndEnteredAsTheServerAccepts) {
    auto listener = SeqPacketListener::Listen(SocketPath());
    ASSERT_TRUE(listener);
    std::vector<SeqPacketSocket> waiting;
    while (auto socket = SeqPacketSocket::Connect(SocketPath())) waiting.push_back(std::move(*socket));
    // The queue must have taken at least the backlog the listener asks for; the kernel may let in
    // a few more.
    ASSERT_GE(waiting.size(), static_cast<std::size_t>(SeqPacketListener::kBacklog));

    ManualClock clock;
    const std::uint64_t start = clock.NowMs();
    int number = 0;
    EXPECT_FALSE(ConnectWaiting(SocketPath(), 1000ms, clock, nullptr, &number));
    EXPECT_EQ(number, EAGAIN);
    EXPECT_GE(clock.NowMs() - start, 1000u);
    // The wait is spent in slices, so it may run past the 1000 ms it was given, but by less than
    // one slice.
    EXPECT_LT(clock.NowMs() - start, 1000u + kRoomSlice.count());

    // The delay lets ConnectWaiting meet the full queue first. One Accept frees one place, which
    // is all the client needs.
    std::thread server([&] {
        std::this_thread::sleep_for(300ms);
        EXPECT_TRUE(listener->Accept(10s));
    });
    auto socket = ConnectWaiting(SocketPath(), 60s);
    server.join();
    ASSERT_TRUE(socket);
    // Connected, it blocks and has no send time-out left.
    timeval timeout{1, 1};
    socklen_t size = sizeof timeout;
    ASSERT_EQ(::getsockopt(socket->fd(), SOL_SOCKET, SO_SNDTIMEO, &timeout, &size), 0);
    EXPECT_EQ(timeout.tv_sec, 0);
    EXPECT_EQ(timeout.tv_usec, 0);
    EXPECT_EQ(::fcntl(socket->fd(), F_GETFL) & O_NONBLOCK, 0);
    // Nobody serving is told at once.
    listener.reset();
    waiting.clear();
    // With the listener gone its socket file is gone too, and a missing file is not worth waiting
    // for: the answer is ENOENT despite the 60 s allowed.
    EXPECT_FALSE(ConnectWaiting(SocketPath(), 60s, clock, nullptr, &number));
    EXPECT_EQ(number, ENOENT);
}

TEST_F(SeqPacketSocketTest, AcceptTimesOut) {
    auto listener = SeqPacketListener::Listen(SocketPath());
    ASSERT_TRUE(listener);
    // No client connects, so Accept has to come back empty after its 10 ms instead of blocking.
    EXPECT_FALSE(listener->Accept(10ms));
}

}  // namespace
}  // namespace brisquel::ipc
