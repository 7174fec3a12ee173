// The backend ends its job at the scheduler's SIGTERM whatever it waits for: the daemon's
// answer to its start, or to a data message the daemon holds (a printer that takes nothing,
// a dialog), or to its end, so that a cancelled job leaves the queue free at once. A daemon
// that never answers stands in for each wait.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

#include "driver/plugins/monitor/JobFeeder.h"
#include "driver/plugins/monitor/JobServer.h"
#include "tests/support/TempRoot.h"

namespace brisquel::monitor {
namespace {

using namespace std::chrono_literals;

constexpr const char* kPort = "qovas:/tmp/silent-printer.sock";

enum class Silent { AtStart, AtData, AtEnd };

// A job socket whose daemon answers until the wait the case names, then never again.
class SilentDaemon {
public:
    explicit SilentDaemon(Silent at) : at_(at) {
        const auto path = JobServer::SocketPath(kPort);
        std::filesystem::create_directories(path.parent_path());
        listener_.emplace(std::move(*ipc::SeqPacketListener::Listen(path)));
        thread_ = std::thread([this] { Serve(); });
    }
    ~SilentDaemon() {
        stop_ = true;
        thread_.join();
    }
    bool Waiting() const { return waiting_; }

private:
    void Serve() {
        std::optional<ipc::SeqPacketSocket> client;
        while (!stop_ && !client) client = listener_->Accept(50ms);
        while (!stop_) {
            const auto bytes = client ? client->Receive(kMaxJobMessageBytes, 50ms) : std::nullopt;
            if (!bytes) continue;
            const auto request = ParseJobRequest(*bytes);
            if (!request) continue;
            const bool silent = (at_ == Silent::AtStart && request->kind == JobMessageKind::Start) ||
                                (at_ == Silent::AtData && request->kind == JobMessageKind::Data) ||
                                (at_ == Silent::AtEnd && request->kind == JobMessageKind::End);
            if (silent) {
                waiting_ = true;
                continue;
            }
            const std::uint32_t taken =
                request->kind == JobMessageKind::Data ? static_cast<std::uint32_t>(request->data.size()) : 0u;
            client->Send(EncodeJobReply(JobReply{JobResult::Ok, taken, 0}));
        }
    }

    const Silent at_;
    std::optional<ipc::SeqPacketListener> listener_;
    std::thread thread_;
    std::atomic<bool> stop_{false}, waiting_{false};
};

TEST(BackendCancel, EveryWaitForTheDaemonEndsAtTheSchedulersTerminate) {
    for (const Silent at : {Silent::AtStart, Silent::AtData, Silent::AtEnd}) {
        SCOPED_TRACE(static_cast<int>(at));
        test::TempRoot root;
        std::optional<SilentDaemon> daemon(std::in_place, at);
        int pipeFds[2];
        ASSERT_EQ(::pipe(pipeFds), 0);
        const std::uint8_t page[] = {0x1B, 0x40, 1, 2, 3};
        ASSERT_EQ(::write(pipeFds[1], page, sizeof page), static_cast<ssize_t>(sizeof page));
        ::close(pipeFds[1]);
        std::atomic<bool> abort{false};
        JobFeeder feeder([](const std::string&) {}, abort);
        JobFeed feed;
        feed.portName = kPort;
        feed.printer = "disc1";
        feed.jobId = 5;
        std::atomic<int> result{-1};
        std::thread backend([&] { result = feeder.Run(feed, pipeFds[0], false); });
        const auto until = std::chrono::steady_clock::now() + 30s;
        while (!daemon->Waiting() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(5ms);
        EXPECT_TRUE(daemon->Waiting());
        abort = true;
        // The backend looks at the flag in slices of a fifth of a second; a loaded machine is
        // given far more than that, far less than any of the waits (30 s and more) it ends.
        const auto cancelled = std::chrono::steady_clock::now();
        while (result == -1 && std::chrono::steady_clock::now() - cancelled < 5s)
            std::this_thread::sleep_for(5ms);
        EXPECT_EQ(result, kBackendCancel);
        daemon.reset();  // a backend still waiting hears the daemon go
        backend.join();
        ::close(pipeFds[0]);
    }
}

}  // namespace
}  // namespace brisquel::monitor
