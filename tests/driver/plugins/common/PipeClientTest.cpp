/*
 * Runs the pipe client and the printer channel against a small server on a real local socket.
 * TestServer listens where PipeClient::SocketPath() points for the port, records each request it
 * can parse, and replies with what the test's callback returns. The tests go from the socket's
 * name through result codes and packet checks to passed file descriptors, waiting, giving up and
 * the check of the server's user. Two layers of outcome are kept apart throughout: the pipe result
 * says how the exchange went, and the answered flag says whether the printer's packet was usable.
 * Callbacks run on the server's thread, so values they share with a test are atomic or guarded by
 * a mutex.
 */
#include "common/ManualClock.h"
#include "driver/plugins/common/PipeClient.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>

#include "common/Paths.h"
#include "driver/plugins/common/MonitorPipeMessage.h"
#include "driver/plugins/common/PrinterChannel.h"
#include "driver/plugins/common/StatusPackets.h"
#include "platform/ipc/SeqPacketSocket.h"
#include "tests/support/HostilePaths.h"
#include "tests/support/TempRoot.h"

namespace brisquel::driver {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;

// Server and client both derive the socket path from this name, which is how they meet.
constexpr const char* kPort = "qovas:/dev/usb/lp0";

// A stand-in for the monitor: serves one connection at a time on the port's socket and
// answers each request with whatever `answer` returns (nothing: close without a reply).
class TestServer {
public:
    using Answer = std::function<std::optional<Bytes>(const PipeRequest&, ipc::UniqueFd passed)>;

    explicit TestServer(Answer answer) : answer_(std::move(answer)) {
        const fs::path path = PipeClient::SocketPath(kPort);
        fs::create_directories(path.parent_path());
        // The socket listens before the constructor returns, so a test can connect at once without
        // waiting for the thread.
        listener_.emplace(std::move(*ipc::SeqPacketListener::Listen(path)));
        // Started in the constructor's body, when all members, including those declared after the
        // thread, have been initialised.
        thread_ = std::thread([this] { Serve(); });
    }
    ~TestServer() {
        // The order matters: joining without the flag would wait forever, and the listener must
        // outlive the loop that uses it.
        stop_ = true;
        thread_.join();
    }

    std::vector<PipeRequest> requests() {
        // Returns a copy, so the caller can look at it while the server thread goes on adding
        // requests.
        std::lock_guard lock(mutex_);
        return requests_;
    }

private:
    void Serve() {
        while (!stop_) {
            // The short timeout lets the loop look at stop_ again about every 20 ms while nobody
            // connects.
            auto client = listener_->Accept(20ms);
            if (!client) continue;
            ipc::UniqueFd passed;
            auto bytes = client->Receive(kMaxPipeMessageBytes, 2s, &passed);
            if (!bytes) continue;
            auto request = ParsePipeRequest(*bytes);
            if (!request) continue;
            {
                // The request is recorded before the reply goes out, so a test that has its answer
                // will find the request in the list. The lock is released before the callback
                // runs, which may take a mutex of its own.
                std::lock_guard lock(mutex_);
                requests_.push_back(*request);
            }
            // Without a reply, the socket is closed when this pass of the loop ends, and the
            // client sees the connection go away.
            if (auto reply = answer_(*request, std::move(passed))) client->Send(*reply);
        }
    }

    Answer answer_;
    std::optional<ipc::SeqPacketListener> listener_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::vector<PipeRequest> requests_;
};

Bytes Reply(std::uint32_t result, std::uint32_t value = 0) {
    return EncodePipeReply({result, value, {}});
}
Bytes DataReply(Bytes packet) {
    return EncodePipeReply({kPipeReplyData, 0, std::move(packet)});
}

class PipeClientTest : public ::testing::Test {
protected:
    test::TempRoot root_;
};

TEST_F(PipeClientTest, SocketPathIsUpperCasedAndEncodedBelowTheRuntimeFolder) {
    // Letters are raised to upper case and each slash becomes %2F, so that the port name stays a
    // single file name; the colon is kept.
    EXPECT_EQ(PipeClient::SocketPath("qovas:/dev/usb/lp0"),
              paths::RuntimeFolder() / "qova" / "QOVAS:%2FDEV%2FUSB%2FLP0");
    EXPECT_EQ(PipeClient::SocketPath("usb001"), PipeClient::SocketPath("USB001"));
    // Encoding the first dot prevents the name from meaning the parent folder.
    EXPECT_EQ(PipeClient::SocketPath(".."), paths::RuntimeFolder() / "qova" / "%2E.");
}

TEST_F(PipeClientTest, EveryResultCodeReachesTheCaller) {
    std::atomic<std::uint32_t> next{0};
    TestServer server([&next](const PipeRequest&, ipc::UniqueFd) { return Reply(next.load()); });
    PrinterChannel channel("Disc Printer", kPort);
    for (std::uint32_t code = kPipeReplyData; code <= kPipeNoSession; ++code) {
        // Set before the call that makes the server read it; Transact() returns only once the
        // exchange is over, so the codes cannot overlap.
        next = code;
        const PrinterChannel::Reply reply = channel.Transact(GetItemPacket(0x0013));
        EXPECT_EQ(reply.pipeResult, code);
        EXPECT_FALSE(reply.answered) << code;  // 1006 with no packet answers nothing
    }
    const auto requests = server.requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests[0].code, kPipeTransaction);
    // The extra 4 leaves room for the result code that precedes the packet in a reply.
    EXPECT_EQ(requests[0].size, PrinterChannel::kReplyCapacity + 4);
    EXPECT_EQ(requests[0].printerName, "Disc Printer");
    // Inside the packet numbers are stored high byte first, unlike in the message around it. The
    // length 0x0007 counts the seven bytes that follow it, and the last two are the item 0x0013.
    EXPECT_EQ(requests[0].data, (Bytes{0xA5, 0x00, 0x07, 0x50, 0xE0, 0x81, 0x00, 0x02, 0x00, 0x13}));
}

TEST_F(PipeClientTest, NoServerIs1013AndAClosedConnectionIsZero) {
    std::vector<Bytes> reply;
    PipeClient client(kPort);
    Bytes data;
    // No server exists yet. The same call below reaches one that hangs up, and 0 instead of
    // kPipeUnavailable tells the two situations apart.
    EXPECT_EQ(client.Transact("p", Bytes{0xA5}, data, 16), kPipeUnavailable);

    TestServer server([](const PipeRequest&, ipc::UniqueFd) { return std::nullopt; });
    EXPECT_EQ(client.Transact("p", Bytes{0xA5}, data, 16), 0u);
}

TEST_F(PipeClientTest, TransactionAcceptsOnlyACompleteAnsweringReply) {
    struct Case {
        const char* name;
        Bytes packet;
        bool answered;
        int items;
    };
    // A usable packet starts at 0xA5, and bytes before that are skipped. Its length must fit the
    // reply: the exact answer claims 0x0C and has 12 bytes, while the one claiming 0x20 has only
    // 9. The byte after the length matters too: 0x20 there marks a fragment and spoils a good
    // packet, and 0x80 makes an answer count although its selector is 0x00FF and not the 0x0002
    // that was asked for.
    const std::vector<Case> cases = {
        {"exact answer",
         {0xA5, 0x00, 0x0C, 0x00, 0xE0, 0x81, 0x00, 0x02, 0x00, 0x13, 0x04, 0x51, 0x56, 0x41, 0x31},
         true,
         1},
        {"noise before the packet",
         {0x00, 0x17, 0xA5, 0x00, 0x0C, 0x00, 0xE0, 0x81, 0x00, 0x02, 0x00, 0x13, 0x04, 1, 2, 3, 4},
         true,
         1},
        {"fragment",
         {0xA5, 0x00, 0x0C, 0x20, 0xE0, 0x81, 0x00, 0x02, 0x00, 0x13, 0x04, 0x51, 0x56, 0x41, 0x31},
         false,
         0},
        {"other selector",
         {0xA5, 0x00, 0x0B, 0x00, 0xE0, 0x81, 0x00, 0xFF, 0x00, 0x01, 0x00, 0x11, 0x01, 0x03},
         false,
         0},
        {"other selector, answer flag",
         {0xA5, 0x00, 0x0B, 0x80, 0xE0, 0x81, 0x00, 0xFF, 0x00, 0x01, 0x00, 0x11, 0x01, 0x03},
         true,
         1},
        {"other kind", {0xA5, 0x00, 0x06, 0x80, 0x05, 0x02, 0x00, 0x00, 0x01}, false, 0},
        {"length past the reply",
         {0xA5, 0x00, 0x20, 0x00, 0xE0, 0x81, 0x00, 0x02, 0x00, 0x13, 0x01, 0x03},
         false,
         0},
        {"no start byte", {0x00, 0x01, 0x02, 0x03}, false, 0},
    };
    std::mutex mutex;
    Bytes current;
    TestServer server([&](const PipeRequest&, ipc::UniqueFd) {
        std::lock_guard lock(mutex);
        return DataReply(current);
    });
    PrinterChannel channel("Disc Printer", kPort);
    for (const auto& c : cases) {
        {
            std::lock_guard lock(mutex);
            // The lock is released before Transact(), since the server's callback takes the same
            // mutex and could not answer otherwise.
            current = c.packet;
        }
        const PrinterChannel::Reply reply = channel.Transact(GetItemPacket(0x0013));
        // The pipe did its part in every row, so this stays the same even where the packet is
        // rejected.
        EXPECT_EQ(reply.pipeResult, kPipeReplyData) << c.name;
        EXPECT_EQ(reply.answered, c.answered) << c.name;
        EXPECT_EQ(reply.itemCount, c.items) << c.name;
    }
}

TEST_F(PipeClientTest, GetItemKeepsTheValueApartFromTheOutcome) {
    TestServer server([](const PipeRequest& request, ipc::UniqueFd) -> std::optional<Bytes> {
        // Byte 9 is the low byte of the item number in a ten-byte request, hence the check that
        // the size is above 9.
        if (request.data.size() > 9 && request.data[9] == 0x13) {
            return DataReply(
                {0xA5, 0x00, 0x0C, 0x00, 0xE0, 0x81, 0x00, 0x02, 0x00, 0x13, 0x04, 0xFF, 0xFF, 0xFF, 0xFF});
        }
        return Reply(kPipeNoReply);
    });
    PrinterChannel channel("Disc Printer", kPort);
    // All bits set is a real value here. Success has to be read from ok, because no value is left
    // over to stand for failure.
    const ItemResult all = GetItem(channel, 0x0013);
    EXPECT_TRUE(all.ok);
    EXPECT_EQ(all.value, 0xFFFFFFFFu);
    EXPECT_EQ(all.itemCount, 1);
    const ItemResult none = GetItem(channel, 0x0011);
    EXPECT_FALSE(none.ok);
    EXPECT_EQ(none.pipeResult, kPipeNoReply);
}

TEST_F(PipeClientTest, SendFilePassesTheOpenFileAndShowsMessagesOnBusyAndFailure) {
    const fs::path file = root_.path() / "cln1.out";
    // The stream is a temporary, closed at the end of this statement, so the text is in the file
    // before it is sent.
    std::ofstream(file) << "maintenance";
    std::atomic<std::uint32_t> next{kPipeAccepted};
    std::string received;
    std::mutex mutex;
    TestServer server([&](const PipeRequest&, ipc::UniqueFd passed) {
        char buffer[64] = {};
        // Reading through the passed descriptor proves that the open file itself arrived and not
        // just its path. Without a descriptor n is -1 and the received text stays empty.
        const ssize_t n = passed.valid() ? ::read(passed.get(), buffer, sizeof buffer) : -1;
        std::lock_guard lock(mutex);
        received.assign(buffer, n > 0 ? static_cast<std::size_t>(n) : 0);
        return Reply(next.load());
    });
    std::vector<std::string> shown;
    auto show = [&shown](std::string_view caption, std::string_view text) {
        shown.push_back(std::string(caption) + ": " + std::string(text));
    };
    PrinterChannel channel("Disc Printer", kPort);
    EXPECT_TRUE(channel.SendFile(file, show));
    {
        std::lock_guard lock(mutex);
        EXPECT_EQ(received, "maintenance");
    }
    EXPECT_EQ(server.requests().at(0).path, file.string());
    next = kPipeBusy;
    EXPECT_FALSE(channel.SendFile(file, show));
    next = kPipeFailed;
    EXPECT_FALSE(channel.SendFile(file, show));
    next = kPipeNoSession;
    EXPECT_FALSE(channel.SendFile(file, show));
    // Three sends were refused but only two messages appear, so one refusal is reported by the
    // return value alone. The successful send shows nothing.
    EXPECT_THAT(shown, ::testing::ElementsAre(
                           "Disc Printer: This functionality is not available while printer is busy.",
                           "Disc Printer: Communication Not Available"));
    // A file the client cannot open never reaches the server.
    const auto before = server.requests().size();
    // The count of requests stays the same, so the failure comes from the client and not from a
    // server's reply.
    EXPECT_EQ(channel.client().SendFile("Disc Printer", root_.path() / "missing.out"), kPipeFailed);
    EXPECT_EQ(server.requests().size(), before);
}

TEST_F(PipeClientTest, ABusySocketIsWaitedForFiveSecondsThenUnavailable) {
    const fs::path path = PipeClient::SocketPath(kPort);
    fs::create_directories(path.parent_path());
    auto listener = ipc::SeqPacketListener::Listen(path);
    ASSERT_TRUE(listener);
    // Connections that nobody accepts pile up until the next one is refused. They are kept in the
    // vector because closing them could free places in the listener's queue.
    std::vector<ipc::SeqPacketSocket> queue;
    while (auto socket = ipc::SeqPacketSocket::Connect(path)) queue.push_back(std::move(*socket));

    // The client measures its wait on this clock, so the five seconds are counted here and not on
    // the wall clock.
    ManualClock clock;
    PipeClient client(kPort, clock);
    const std::uint64_t start = clock.NowMs();
    Bytes data;
    EXPECT_EQ(client.Transact("p", GetItemPacket(0x0013).bytes(), data, 16), kPipeUnavailable);
    EXPECT_GE(clock.NowMs() - start, 5000u);
    // The margin of 200 ms allows for a last waiting step that runs past the five seconds.
    EXPECT_LT(clock.NowMs() - start, 5200u);
}

// The user stops waiting for a file print: the client hangs up at once rather than at the
// reply's deadline, and the monitor's end sees the connection gone.
TEST_F(PipeClientTest, AnAbandonedFilePrintHangsUpAtOnce) {
    const fs::path path = PipeClient::SocketPath(kPort);
    fs::create_directories(path.parent_path());
    auto listener = ipc::SeqPacketListener::Listen(path);
    ASSERT_TRUE(listener);
    const auto file = root_.path() / "cln4.out";
    std::ofstream(file) << "page";

    std::atomic<bool> abandon{false};
    // Starts at a value other than the expected 0, so an assignment that never happens is noticed.
    std::uint32_t result = 1;
    // SendFile() blocks until a reply comes, so it runs on its own thread while the test plays the
    // server and never answers.
    std::thread asker([&] { result = PipeClient(kPort).SendFile("p", file, &abandon); });
    auto server = listener->Accept(5s);
    ASSERT_TRUE(server);
    ipc::UniqueFd passed;
    // Once the request has arrived the client has connected and sent it, so the flag interrupts
    // the wait for the reply and not an earlier step.
    ASSERT_TRUE(server->Receive(kMaxPipeMessageBytes, 5s, &passed));
    const auto start = std::chrono::steady_clock::now();
    abandon = true;
    // The join also makes it valid to read result, which is a plain variable written by the other
    // thread.
    asker.join();
    EXPECT_EQ(result, 0u);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    // No events are requested because poll reports a hang-up regardless; the wait of up to 5000 ms
    // gives the closing time to show.
    pollfd p{server->fd(), 0, 0};
    ASSERT_EQ(::poll(&p, 1, 5000), 1);
    EXPECT_NE(p.revents & POLLHUP, 0);
}

TEST_F(PipeClientTest, AFileToPrintThatIsNotARegularFileIsRefusedAtOnce) {
    PipeClient client(kPort);
    for (const auto& hostile : test::MakeHostilePaths(root_.path())) {
        if (hostile.what == "2 GiB sparse file") continue;  // large print files are fine
        SCOPED_TRACE(hostile.what);
        const auto start = std::chrono::steady_clock::now();
        // No server is running, yet the result is kPipeFailed and not kPipeUnavailable: the file
        // is examined before any connection is tried.
        EXPECT_EQ(client.SendFile("p", hostile.path), kPipeFailed);
        // An open that blocks on such a path would exceed this limit instead of being refused.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    }
}

TEST(PipeClientTrust, OnlyRootOrTheSameUserIsTrusted) {
    using Peer = std::optional<ipc::PeerCredentials>;
    // The user id alone decides: it must be 0 or equal to the client's own, and a different group
    // changes nothing. Unreadable credentials count as a refusal. A client running as root
    // therefore accepts only root, since its own id is 0 as well.
    const struct {
        const char* name;
        Peer peer;
        uid_t self;
        bool trusted;
    } cases[] = {
        {"credentials unreadable", std::nullopt, 1000, false},
        {"server as root", ipc::PeerCredentials{42, 0, 0}, 1000, true},
        {"server as this user", ipc::PeerCredentials{42, 1000, 1000}, 1000, true},
        {"server as this user in another group", ipc::PeerCredentials{42, 1000, 0}, 1000, true},
        {"server as another user", ipc::PeerCredentials{42, 1001, 1000}, 1000, false},
        {"server as nobody", ipc::PeerCredentials{42, 65534, 65534}, 1000, false},
        {"root client, server as another user", ipc::PeerCredentials{42, 1000, 1000}, 0, false},
        {"root client, server as root", ipc::PeerCredentials{42, 0, 0}, 0, true},
    };
    for (const auto& c : cases) EXPECT_EQ(PipeClient::TrustsPeer(c.peer, c.self), c.trusted) << c.name;
}

// End to end: the check is made on the connected socket's SO_PEERCRED.
TEST_F(PipeClientTest, AServerOfAnotherUserIsNotTrusted) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to start a server as another user";
    const fs::path path = PipeClient::SocketPath(kPort);
    fs::create_directories(path.parent_path());
    // The child gives up root before it creates the socket, so other users need write access to
    // this folder.
    fs::permissions(path.parent_path(), fs::perms::all);
    for (fs::path p = path.parent_path().parent_path(); p != root_.path().parent_path();
         p = p.parent_path()) {
        // Every folder from here up to the test root also needs the search bit, or the child could
        // not reach the socket's path.
        fs::permissions(p, fs::perms::others_exec, fs::perm_options::add);
    }
    // The child writes a byte once it is listening. Without that signal the client could run
    // before the socket exists and get the same kPipeUnavailable for the wrong reason.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The group has to change first, because after setuid the process no longer has the right
        // to do so. Leaving with _exit keeps the forked copy from running the test program's own
        // exit handlers.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
        auto listener = ipc::SeqPacketListener::Listen(path, 0666);
        if (!listener) ::_exit(3);
        (void)!::write(ready[1], "r", 1);
        auto client = listener->Accept(5s);
        if (client) {
            client->Receive(kMaxPipeMessageBytes, 2s);
            // The child would accept the request if it got one, so a client that skipped the check
            // would return kPipeAccepted and fail the test.
            client->Send(Reply(kPipeAccepted));
        }
        ::_exit(0);
    }
    char c = 0;
    // Blocks until the child's signal arrives.
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    PipeClient client(kPort);
    Bytes data;
    EXPECT_EQ(client.Transact("p", GetItemPacket(0x0013).bytes(), data, 16), kPipeUnavailable);
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(ready[0]);
    ::close(ready[1]);
}

}  // namespace
}  // namespace brisquel::driver
