// A run's claim of a port: which jobs it lets reach the printer, which it sends back, and what
// the claim socket does with its connections.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "FakePorts.h"
#include "driver/plugins/common/PortClaimMessage.h"
#include "driver/plugins/monitor/ClaimServer.h"
#include "driver/plugins/monitor/JobStartWatch.h"
#include "driver/plugins/monitor/PortClaim.h"
#include "tests/support/TempRoot.h"

namespace brisquel::monitor::claimtest {
namespace {

using namespace std::chrono_literals;
using driver::ClaimCode;
using testing::Eventually;

constexpr const char* kPort = "qovas:/tmp/claimed-printer.sock";

TEST(PortClaim, WhileAClaimStandsOnlyItsLabelsAreFedAndTheRestWaitForItsEnd) {
    PortClaim claim(50ms);
    const std::atomic<bool> stop{false};
    EXPECT_EQ(claim.Admit(1, stop), PortClaim::Admission::Feed);  // no claim: every job goes
    ASSERT_TRUE(claim.Take(7));
    EXPECT_FALSE(claim.Take(8));  // one run at a time
    EXPECT_TRUE(claim.AddLabel(7, 2) == false);
    EXPECT_FALSE(claim.AddLabel(8, 3));  // not the owner: nothing kept
    EXPECT_EQ(claim.Admit(2, stop), PortClaim::Admission::Feed);
    EXPECT_EQ(claim.Admit(3, stop), PortClaim::Admission::SendBack);
    EXPECT_EQ(claim.Admit(4, stop), PortClaim::Admission::SendBack);
    EXPECT_TRUE(claim.Fed(1));
    EXPECT_TRUE(claim.Fed(2));
    EXPECT_FALSE(claim.Fed(3));
    EXPECT_EQ(claim.End(8), std::vector<std::uint32_t>{});  // not the owner's
    EXPECT_EQ(claim.End(7), (std::vector<std::uint32_t>{3, 4}));
    EXPECT_FALSE(claim.Standing());
    EXPECT_EQ(claim.Admit(3, stop), PortClaim::Admission::Feed);
}

TEST(PortClaim, AJobNamedWhileItWaitsIsFedAndOneNamedAfterItWasSentBackIsGivenBack) {
    PortClaim claim(10s);
    const std::atomic<bool> stop{false};
    ASSERT_TRUE(claim.Take(1));
    std::thread name([&] {
        std::this_thread::sleep_for(50ms);
        claim.AddLabel(1, 5);
    });
    EXPECT_EQ(claim.Admit(5, stop), PortClaim::Admission::Feed);
    name.join();

    PortClaim quick(20ms);
    ASSERT_TRUE(quick.Take(1));
    EXPECT_EQ(quick.Admit(6, stop), PortClaim::Admission::SendBack);
    EXPECT_TRUE(quick.AddLabel(1, 6));  // the caller lets it go at the spooler now
    EXPECT_EQ(quick.End(1), std::vector<std::uint32_t>{});
}

TEST(PortClaim, AWithdrawnLabelIsSentBackAndTheAnswerSaysWhetherItWasFed) {
    PortClaim claim(10s);
    const std::atomic<bool> stop{false};
    ASSERT_TRUE(claim.Take(1));
    claim.AddLabel(1, 2);
    claim.AddLabel(1, 3);
    EXPECT_EQ(claim.Admit(2, stop), PortClaim::Admission::Feed);
    EXPECT_TRUE(claim.Withdraw(1, 2));
    EXPECT_FALSE(claim.Withdraw(1, 3));
    // Sent back at once, without waiting for a name.
    EXPECT_EQ(claim.Admit(3, stop), PortClaim::Admission::SendBack);
}

// The run names its labels in the order the spooler numbers them: a job older than a label
// named already is none of the run's, and goes back without keeping that label waiting.
TEST(PortClaim, AJobOlderThanANamedLabelIsSentBackWithoutWaitingOutItsName) {
    PortClaim claim(std::chrono::hours(1));
    std::atomic<bool> stop{false};
    ASSERT_TRUE(claim.Take(1));
    std::atomic<bool> decided{false};
    PortClaim::Admission admission = PortClaim::Admission::Feed;
    std::thread start([&] {
        admission = claim.Admit(4, stop);
        decided = true;
    });
    claim.AddLabel(1, 5);
    EXPECT_TRUE(Eventually([&] { return decided.load(); }, 30s));
    stop = true;  // ends a wait that went on regardless
    start.join();
    EXPECT_EQ(admission, PortClaim::Admission::SendBack);
    EXPECT_EQ(claim.Admit(5, stop), PortClaim::Admission::Feed);
    EXPECT_EQ(claim.End(1), std::vector<std::uint32_t>{4});
}

// The run sends its labels as its own user: another user's job is none of them, and goes back
// at once, without the wait for a name (the spooler gives a queue one job at a time, so that
// wait would keep the run's next label behind it). A job of the run's own user, or one whose
// owner is not told, still waits for its name.
TEST(PortClaim, AnotherUsersJobIsSentBackAtOnceWhileTheRunsOwnWaitsForItsName) {
    PortClaim claim(std::chrono::hours(1));
    std::atomic<bool> stop{false};
    ASSERT_TRUE(claim.Take(1, {::getpid(), 0}));  // the run is root's
    EXPECT_EQ(claim.Admit(4, stop, nullptr, "nobody"), PortClaim::Admission::SendBack);
    EXPECT_EQ(claim.AdmitNow(5, std::chrono::steady_clock::now(), "nobody"), PortClaim::Admission::SendBack);
    EXPECT_EQ(claim.AdmitNow(6, std::chrono::steady_clock::now(), "root"), std::nullopt);
    EXPECT_EQ(claim.AdmitNow(7, std::chrono::steady_clock::now(), ""), std::nullopt);
    claim.AddLabel(1, 6);
    EXPECT_EQ(claim.Admit(6, stop, nullptr, "root"), PortClaim::Admission::Feed);
    EXPECT_EQ(claim.End(1), (std::vector<std::uint32_t>{4, 5}));
    // No claim: every user's job goes.
    EXPECT_EQ(claim.Admit(8, stop, nullptr, "nobody"), PortClaim::Admission::Feed);
}

// The filter of a job sent back asks the printer before its backend heard: the question
// waits for the job's start only until the job is known never to start.
TEST(PortClaim, AQuestionOfAJobSentBackStopsWaitingForItsStart) {
    JobStartWatch starts;
    const std::atomic<bool> stop{false};
    std::atomic<bool> waited{false};
    bool started = true;
    std::thread question([&] {
        started = starts.WaitFor(4, std::chrono::hours(1), stop);
        waited = true;
    });
    starts.NeverStarts(3);  // another job's
    starts.NeverStarts(4);
    EXPECT_TRUE(Eventually([&] { return waited.load(); }, 30s));
    if (!waited) starts.Note(4);  // ends a wait that went on regardless
    question.join();
    EXPECT_FALSE(started);
    EXPECT_FALSE(starts.WaitFor(4, 0ms, stop));
}

TEST(PortClaim, AStopEndsTheWaitForAName) {
    PortClaim claim(60s);
    std::atomic<bool> stop{false};
    ASSERT_TRUE(claim.Take(1));
    std::thread stopper([&] {
        std::this_thread::sleep_for(50ms);
        stop = true;
    });
    EXPECT_EQ(claim.Admit(9, stop), PortClaim::Admission::SendBack);
    stopper.join();
}

class ClaimServerTest : public ::testing::Test {
protected:
    void Start(ClaimServer::Options options) {
        options.letGo = [this](std::uint32_t job) {
            std::lock_guard lock(mutex_);
            letGo_.push_back(job);
        };
        server_ = std::make_unique<ClaimServer>(claim_, kPort, std::move(options));
        std::string error;
        ASSERT_TRUE(server_->Start(&error)) << error;
    }
    std::vector<std::uint32_t> LetGo() {
        std::lock_guard lock(mutex_);
        return letGo_;
    }
    static ipc::SeqPacketSocket Connect() {
        auto socket = ipc::SeqPacketSocket::Connect(driver::ClaimSocketPath(kPort));
        EXPECT_TRUE(socket);
        return std::move(*socket);
    }
    // One question and its reply, which must carry the question's id.
    std::optional<driver::ClaimMessage> Ask(ipc::SeqPacketSocket& socket, ClaimCode code,
                                            std::uint32_t value = 0) {
        const std::uint32_t id = ++lastId_;
        socket.Send(driver::EncodeClaimMessage({static_cast<std::uint32_t>(code), value, id}));
        const auto reply = socket.Receive(16, 5s);
        if (!reply) return std::nullopt;
        const auto message = driver::ParseClaimMessage(*reply);
        EXPECT_TRUE(message && message->id == id);
        return message;
    }

    test::TempRoot root_;
    PortClaim claim_{20ms};
    std::unique_ptr<ClaimServer> server_;
    std::mutex mutex_;
    std::vector<std::uint32_t> letGo_;
    std::uint32_t lastId_ = 0;
};

TEST_F(ClaimServerTest, TheClaimEndsWhenItsConnectionClosesAndWhatWasSentBackIsLetGo) {
    Start({});
    const std::atomic<bool> stop{false};
    {
        auto run = Connect();
        ::testing::internal::CaptureStderr();
        ASSERT_EQ(Ask(run, ClaimCode::Claim)->code, driver::kClaimTaken);
        auto other = Connect();
        EXPECT_EQ(Ask(other, ClaimCode::Claim)->code, driver::kClaimHeldByAnother);
        EXPECT_EQ(Ask(other, ClaimCode::Label, 4)->code, driver::kClaimFailed);  // not its claim
        ASSERT_TRUE(Eventually([&] { return claim_.Standing(); }));
        EXPECT_EQ(claim_.Admit(4, stop), PortClaim::Admission::SendBack);
        EXPECT_EQ(claim_.Admit(5, stop), PortClaim::Admission::SendBack);
        // Named after it was sent back: let go at once.
        EXPECT_EQ(Ask(run, ClaimCode::Label, 5)->value, 1u);
        EXPECT_EQ(LetGo(), std::vector<std::uint32_t>{5});
        EXPECT_EQ(Ask(run, ClaimCode::Fed, 4)->value, 0u);
    }  // the run's process dies: its connection closes
    ASSERT_TRUE(Eventually([&] { return !claim_.Standing(); }));
    EXPECT_TRUE(Eventually([&] { return LetGo() == std::vector<std::uint32_t>{5, 4}; }));
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("uid " + std::to_string(::geteuid()) + " took the printer for a run"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("let the printer go (its connection closed)"), std::string::npos) << log;
    EXPECT_EQ(claim_.Admit(6, stop), PortClaim::Admission::Feed);
}

// Only the holder may name, withdraw, ask after or release a claim; another connection is told
// who holds it.
TEST_F(ClaimServerTest, TheReleaseEndsTheClaimAndAnotherRunMayTakeIt) {
    Start({});
    auto first = Connect();
    auto second = Connect();
    ASSERT_EQ(Ask(first, ClaimCode::Claim)->code, driver::kClaimTaken);
    const auto held = Ask(second, ClaimCode::Claim);
    ASSERT_EQ(held->code, driver::kClaimHeldByAnother);
    EXPECT_EQ(held->value, ::geteuid());
    ASSERT_TRUE(Eventually([&] { return claim_.Standing(); }));
    const std::atomic<bool> stop{false};
    ASSERT_EQ(claim_.Admit(3, stop), PortClaim::Admission::SendBack);
    for (const ClaimCode code : {ClaimCode::Fed, ClaimCode::Release, ClaimCode::Withdraw, ClaimCode::Label})
        EXPECT_EQ(Ask(second, code, 3)->code, driver::kClaimFailed) << static_cast<int>(code);
    EXPECT_TRUE(claim_.Standing());
    EXPECT_TRUE(LetGo().empty());
    ASSERT_EQ(Ask(first, ClaimCode::Release)->code, driver::kClaimOk);
    EXPECT_FALSE(claim_.Standing());
    EXPECT_EQ(Ask(second, ClaimCode::Claim)->code, driver::kClaimTaken);
}

}  // namespace
}  // namespace brisquel::monitor::claimtest
