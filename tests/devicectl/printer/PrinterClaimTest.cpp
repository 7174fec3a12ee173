// A run's hold on the printer against a claim socket played by the test: what the library
// makes of the daemon's replies, and of one that comes after its question gave up.
#include "devicectl/printer/PrinterClaim.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "driver/plugins/common/PortClaimMessage.h"
#include "platform/ipc/SeqPacketSocket.h"
#include "tests/support/TempRoot.h"

namespace brisquel::devicectl {
namespace {

using namespace std::chrono_literals;
using driver::ClaimCode;
using driver::ClaimMessage;

constexpr const char* kPort = "qovas:/tmp/claimed-by-test.sock";

// The daemon's side of one connection: `reply` answers each message (nothing: no reply), after
// the delay it gives.
class FakeClaimSocket {
public:
    using Reply =
        std::function<std::optional<ClaimMessage>(const ClaimMessage&, std::chrono::milliseconds& delay)>;

    explicit FakeClaimSocket(Reply reply) : reply_(std::move(reply)) {
        std::filesystem::create_directories(driver::ClaimSocketPath(kPort).parent_path());
        listener_ = ipc::SeqPacketListener::Listen(driver::ClaimSocketPath(kPort), 0600);
        thread_ = std::thread([this] { Serve(); });
    }
    ~FakeClaimSocket() { thread_.join(); }

private:
    void Serve() {
        if (!listener_) return;
        auto client = listener_->Accept(10s);
        if (!client) return;
        for (;;) {
            const auto bytes = client->Receive(16, 20s);
            const auto message = bytes ? driver::ParseClaimMessage(*bytes) : std::nullopt;
            if (!message) return;
            std::chrono::milliseconds delay{0};
            const auto reply = reply_(*message, delay);
            std::this_thread::sleep_for(delay);
            if (reply) client->Send(driver::EncodeClaimMessage(*reply));
            if (message->code == static_cast<std::uint32_t>(ClaimCode::Release)) return;
        }
    }

    Reply reply_;
    std::optional<ipc::SeqPacketListener> listener_;
    std::thread thread_;
};

// The reply to "fed 1" comes 6 s late, after the question gave up: it is not taken as the
// answer to "fed 2", which gets its own.
TEST(PrinterClaim, AReplyThatComesLateIsNotTheAnswerToTheNextQuestion) {
    test::TempRoot root;
    FakeClaimSocket daemon([](const ClaimMessage& message, std::chrono::milliseconds& delay) {
        ClaimMessage reply{driver::kClaimOk, 0, message.id};
        if (message.code == static_cast<std::uint32_t>(ClaimCode::Fed)) {
            reply.value = message.value == 1 ? 1 : 0;
            if (message.value == 1) delay = 6s;
        }
        return reply;
    });
    PrinterClaim claim;
    const auto taking = claim.Take(kPort);
    ASSERT_TRUE(taking.Taken()) << taking.why;
    EXPECT_EQ(claim.Feed(1), std::nullopt);  // no answer within the wait
    for (const int job : {2, 3}) {
        const auto feed = claim.Feed(job);
        ASSERT_TRUE(feed) << job;
        EXPECT_FALSE(feed->fed) << job;
    }
    claim.Release();
}

// What the printer may hold: the claim's reply carries the daemon's word as the run takes the
// printer, and the holds question (code 6) its word now; a daemon that tells nothing (an older
// one: no kHoldsTells) is passed on as it is, for the run to judge; no answer is none.
TEST(PrinterClaim, TheClaimAndTheHoldsQuestionSayWhatThePrinterMayHold) {
    constexpr std::uint32_t kOutside = driver::kHoldsTells | driver::kHoldsOutside;
    struct Case {
        const char* name;
        std::uint32_t atClaim;                    // the claim reply's value
        std::optional<std::uint32_t> holdsReply;  // the holds reply's value (unset: no reply)
    } cases[] = {
        {"an older daemon", 0, 0},
        {"a print held from before", kOutside, driver::kHoldsTells},
        {"a print under way stopped", kOutside | driver::kHoldsStoppedPrint, kOutside},
        {"a print under way waited for", kOutside | driver::kHoldsWaitedForPrint, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempRoot root;
        std::vector<std::uint32_t> asked;  // read once the daemon's thread has ended
        {
            FakeClaimSocket daemon([&](const ClaimMessage& message, std::chrono::milliseconds&) {
                asked.push_back(message.code);
                std::optional<ClaimMessage> reply = ClaimMessage{driver::kClaimOk, 0, message.id};
                if (message.code == static_cast<std::uint32_t>(ClaimCode::Claim)) reply->value = c.atClaim;
                if (message.code == static_cast<std::uint32_t>(ClaimCode::Holds)) {
                    if (!c.holdsReply) return std::optional<ClaimMessage>{};
                    reply->value = *c.holdsReply;
                }
                return reply;
            });
            PrinterClaim claim;
            EXPECT_EQ(claim.Holds(), std::nullopt);  // no hold yet: nothing is asked
            const auto taking = claim.Take(kPort);
            ASSERT_TRUE(taking.Taken()) << taking.why;
            EXPECT_EQ(taking.holds, c.atClaim);
            EXPECT_EQ(claim.HoldsAsTaken(), c.atClaim);
            EXPECT_EQ(claim.Holds(), c.holdsReply);
            claim.Release();
            EXPECT_EQ(claim.HoldsAsTaken(), 0u);
        }
        const std::vector<std::uint32_t> expected = {static_cast<std::uint32_t>(ClaimCode::Claim),
                                                     static_cast<std::uint32_t>(ClaimCode::Holds),
                                                     static_cast<std::uint32_t>(ClaimCode::Release)};
        EXPECT_EQ(asked, expected);
    }
}

// What the daemon answers a claim becomes the run's reason not to start.
TEST(PrinterClaim, ARefusedClaimSaysWhy) {
    struct Case {
        const char* name;
        ClaimMessage reply;  // its id 1 is the claim's
        PrinterClaim::Outcome outcome;
        const char* why;
    } cases[] = {
        {"held by another run",
         {driver::kClaimHeldByAnother, 1000, 1},
         PrinterClaim::Outcome::HeldByAnother,
         "the printer is held by another run (uid 1000)"},
        {"not an operator",
         {driver::kClaimRefused, driver::kRefusedNotOperator, driver::kClaimConnectionId},
         PrinterClaim::Outcome::NotOperator,
         "this user is neither"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempRoot root;
        FakeClaimSocket daemon([&](const ClaimMessage&, std::chrono::milliseconds&) { return c.reply; });
        PrinterClaim claim;
        const auto taking = claim.Take(kPort);
        EXPECT_EQ(taking.outcome, c.outcome);
        EXPECT_NE(taking.why.find(c.why), std::string::npos) << taking.why;
        if (c.outcome == PrinterClaim::Outcome::HeldByAnother) {
            EXPECT_EQ(taking.holder, 1000u);
        }
        EXPECT_FALSE(claim.Holding());
    }
}

}  // namespace
}  // namespace brisquel::devicectl
