/*
 * Tests how BidiSession::Exchange sends a request and decides whether it was answered: which
 * packets count as the answer, how long it waits, and what ends the wait early. In the table tests
 * a ScriptedPort queues its replies from inside the write of the request, the session's reader
 * picks them up, and Exchange returns the answer and drops the rest. Those waits are measured on a
 * ManualClock, while the cut tests use real time and a second thread. The last tests put a
 * simulated printer behind the port, which produces the answers itself.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "FakePorts.h"
#include "common/ManualClock.h"
#include "driver/plugins/common/StatusPackets.h"
#include "driver/plugins/monitor/BidiSession.h"
#include "sim/printer/status/StatusPrinter.h"
#include "sim/printer/status/StatusReports.h"

namespace brisquel::monitor {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;
using driver::BidiPacket;
using testing::ScriptedPort;

Bytes ToBytes(std::span<const std::uint8_t> s) {
    return Bytes(s.begin(), s.end());
}

struct ExchangeCase {
    std::string name;
    std::vector<Bytes> replies;  // what the printer sends after the request
    bool ok;
    // Expected content of the reply packet. It is empty in the failing cases, where Exchange must
    // leave the caller's packet without bytes.
    Bytes reply;
};

const Bytes kAnswer = {0xA5, 0x00, 0x09, 0x00, 0xE0, 0x81, 0x00, 0x02, 0x00, 0x13, 0x01, 0x07};
// Differs from kOtherSelector only in the fourth byte, 0x80 against 0x00. That byte alone decides
// the outcome in the table: this packet is accepted as the answer, the other is dropped and the
// exchange times out.
const Bytes kOtherSelectorFlagged = {0xA5, 0x00, 0x07, 0x80, 0xE0, 0x81, 0x00, 0xFF, 0x00, 0x00};
const Bytes kOtherSelector = {0xA5, 0x00, 0x07, 0x00, 0xE0, 0x81, 0x00, 0xFF, 0x00, 0x00};

class ExchangeTable : public ::testing::TestWithParam<ExchangeCase> {};

TEST_P(ExchangeTable, WaitsForTheAnswer) {
    const ExchangeCase& c = GetParam();
    ScriptedPort port;
    ManualClock clock;
    BidiSession session(port, testing::TestOptions(clock));
    const BidiPacket request = driver::GetItemPacket(0x0013);
    // Replies are queued only once the request itself is written, so none can be read before
    // Exchange is waiting for it. Any other write gets no reply.
    port.SetOnWrite([&](std::span<const std::uint8_t> written) {
        if (ToBytes(written) != ToBytes(request.bytes())) return;
        // Cuts replies into reads of at most 16 bytes, so the 12 bytes of kAnswer arrive in one
        // piece.
        const std::size_t sixteen[] = {16};
        for (const Bytes& reply : c.replies) port.AddChunked(reply, sixteen);
    });
    // The reader has to be running and active before the exchange, since it is what takes the
    // replies off the port.
    session.StartReader();
    session.Reader().SetActive(true);

    const std::uint64_t start = clock.NowMs();
    BidiPacket reply;
    EXPECT_EQ(session.Exchange(request, &reply), c.ok);
    EXPECT_EQ(ToBytes(reply.bytes()), c.reply);
    const std::uint64_t waited = clock.NowMs() - start;
    if (c.ok) {
        EXPECT_LT(waited, 9999u);
    } else {
        // A failed exchange must use up its whole wait but end soon after, between 9999 and 10198
        // ms on the session's clock. A shorter wait would mean it gave up while an answer could
        // still come.
        EXPECT_GE(waited, 9999u);
        EXPECT_LT(waited, 9999u + 200u);
    }
    EXPECT_EQ(session.Queues().DataCount(), 0u);  // non-answers were dropped
}

// NonAnswersDropped places two packets ahead of kAnswer. Exchange must pass over both and still
// succeed, and the empty data queue checked at the end shows that neither is left behind for a
// later exchange.
INSTANTIATE_TEST_SUITE_P(
    Replies, ExchangeTable,
    ::testing::Values(
        ExchangeCase{"SameSelector", {kAnswer}, true, kAnswer},
        ExchangeCase{"OtherSelectorWithAnswerFlag", {kOtherSelectorFlagged}, true, kOtherSelectorFlagged},
        ExchangeCase{"OtherSelectorWithoutFlag", {kOtherSelector}, false, {}},
        ExchangeCase{"NonAnswersDropped", {sim::JobActiveReply(), kOtherSelector, kAnswer}, true, kAnswer},
        ExchangeCase{"NoReply", {}, false, {}}),
    [](const ::testing::TestParamInfo<ExchangeCase>& info) { return info.param.name; });

TEST(Exchange, FailsAtOnceWhenTheRequestDidNotGoOut) {
    ScriptedPort port;
    ManualClock clock;
    BidiSession session(port, testing::TestOptions(clock));
    port.SetWriteError(PortError::Gone);
    const std::uint64_t start = clock.NowMs();
    EXPECT_FALSE(session.Exchange(driver::WakePacket(true), nullptr));
    // The clock has not moved, so a failed write is reported without entering the wait for an
    // answer.
    EXPECT_EQ(clock.NowMs(), start);
}

TEST(Exchange, PacketWithoutReplyWantedNeedsNoAnswer) {
    ScriptedPort port;
    ManualClock clock;
    BidiSession session(port, testing::TestOptions(clock));
    // No reader is started, so no answer could arrive. Success therefore shows that Exchange
    // returned on the strength of the write alone.
    EXPECT_TRUE(session.Exchange(driver::StatusReportingPacket(false), nullptr));
    EXPECT_EQ(port.Writes().size(), 1u);
}

struct CutCase {
    std::string name;
    bool cancelBefore;  // the job was cancelled before the exchange
};

class ExchangeCut : public ::testing::TestWithParam<CutCase> {};

// Whole polling steps in real time (no real-time slice): only a cancel or the teardown can end
// the wait early.
TEST_P(ExchangeCut, CancelOrTeardownDuringTheWaitEndsIt) {
    ScriptedPort port;
    ManualClock clock;
    BidiSession session(port, testing::TestOptions(clock, nullptr, 0ms));
    ASSERT_TRUE(session.StartStatusThread("Disc Printer", 7));
    session.End();
    if (GetParam().cancelBefore) session.MarkJobCancelled(7);
    const auto begin = std::chrono::steady_clock::now();
    // Starts as true so that the final EXPECT_FALSE can pass only if Exchange really returned
    // false.
    std::atomic<bool> answered{true};
    std::atomic<bool> finished{false};
    std::thread exchange([&] {
        answered = session.Exchange(driver::JobEndPacket(true), nullptr);
        finished = true;
    });
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(finished);  // still waiting
    // A cancel ends the wait only when it comes during the exchange. With the job already
    // cancelled, the thread is still waiting after 50 ms, and it takes Teardown to release it.
    if (GetParam().cancelBefore) {
        session.Teardown();  // a job cancelled before still waits for its answer
    } else {
        session.MarkJobCancelled(7);
    }
    // Joining before the checks makes the result final, and the thread must not outlive the locals
    // it captured by reference.
    exchange.join();
    EXPECT_FALSE(answered);
    EXPECT_LT(std::chrono::steady_clock::now() - begin, 2s);
    EXPECT_EQ(port.Writes().size(), 1u);  // the packet went out
}

INSTANTIATE_TEST_SUITE_P(Cases, ExchangeCut,
                         ::testing::Values(CutCase{"CancelDuringTheWait", false},
                                           CutCase{"TeardownAfterCancel", true}),
                         [](const ::testing::TestParamInfo<CutCase>& info) { return info.param.name; });

TEST(Exchange, CancelledJobStillGetsItsAnswer) {
    sim::StatusPrinter printer;
    testing::PrinterPort port(printer);
    ManualClock clock;
    BidiSession session(port, testing::TestOptions(clock));
    ASSERT_TRUE(session.StartStatusThread("Disc Printer", 7));
    session.End();
    session.StartReader();
    session.Reader().SetActive(true);
    // Marked before the exchange starts, so the cancel must not cut it short: the printer's answer
    // is still awaited and the call succeeds.
    session.MarkJobCancelled(7);
    EXPECT_TRUE(session.Exchange(driver::JobEndPacket(true), nullptr));
}

TEST(Exchange, VirtualPrinterAcceptsTheSessionEnd) {
    sim::StatusPrinter printer;
    testing::PrinterPort port(printer);
    ManualClock clock;
    BidiSession session(port, testing::TestOptions(clock));
    session.StartReader();
    session.Reader().SetActive(true);
    BidiPacket reply;
    EXPECT_TRUE(session.Exchange(driver::SessionEndPacket(), &reply));
    EXPECT_EQ(reply.kind(), BidiPacket::kKindSession);

    // End ends the printer's session, its answer read before the reader goes inactive.
    const std::uint64_t start = clock.NowMs();
    session.End();
    EXPECT_LT(clock.NowMs() - start, 9999u);
    EXPECT_EQ(session.Queues().DataCount(), 0u);
    EXPECT_FALSE(session.Reader().Active());
    const auto received = printer.Received();
    // One session end came from the explicit Exchange and one from End(), so End() sends its own
    // even though the printer has already accepted one.
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(ToBytes(received.back().bytes()), ToBytes(driver::SessionEndPacket().bytes()));
}

}  // namespace
}  // namespace brisquel::monitor
