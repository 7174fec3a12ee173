/*
 * Feeds scripted reads, errors and locks to a BidiSession and checks what its reader makes of
 * them. Bytes go from a ScriptedPort into the reader, which finds packet starts, joins fragments
 * and either returns whole packets from ReadPacket or, on its own thread, sorts them into the
 * session's status and data queues. Nothing is read until SetActive(true), so each test fills the
 * port and sets its session state first. Waits run on a ManualClock, which lets tests measure them
 * without spending that time. The last tests cover the parallel port's lock and a port that has
 * gone.
 */
#include "common/ManualClock.h"
#include "driver/plugins/monitor/PortReader.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "FakePorts.h"
#include "driver/plugins/common/StatusPackets.h"
#include "driver/plugins/monitor/BidiSession.h"
#include "sim/printer/status/StatusReports.h"

namespace brisquel::monitor {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;
using testing::ScriptedPort;

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Takes the half-open range [from, to) and checks no bounds, so `to` must not pass the end of `b`.
Bytes Slice(const Bytes& b, std::size_t from, std::size_t to) {
    return Bytes(b.begin() + static_cast<std::ptrdiff_t>(from), b.begin() + static_cast<std::ptrdiff_t>(to));
}

// A get-one-item reply carrying a 4-byte item.
const Bytes kItemReply = {0xA5, 0x00, 0x0C, 0x00, 0xE0, 0x81, 0x00, 0x02,
                          0x00, 0x13, 0x04, 0x11, 0x22, 0x33, 0x44};

// The two fragments a printer sends for `whole`: the first flagged 0x20, the second with a
// header of its own and the rest of the body.
std::pair<Bytes, Bytes> Fragments(const Bytes& whole, std::size_t cut) {
    // The length field counts the bytes after the first three. For the 15-byte kItemReply cut at
    // 9, the first fragment has 9 bytes and declares 6; the second has 5 header bytes plus the
    // remaining 6, 11 in all, and declares 8. Only the low length byte is set, so this suits short
    // packets, and `cut` must be at least 4 for the flag byte to exist.
    Bytes first = Slice(whole, 0, cut);
    first[3] |= 0x20;
    first[2] = static_cast<std::uint8_t>(first.size() - 3);
    Bytes second = Concat({Bytes{0xA5, 0x00, 0x00, whole[3], whole[4]}, Slice(whole, cut, whole.size())});
    second[2] = static_cast<std::uint8_t>(second.size() - 3);
    return {first, second};
}

struct ReaderCase {
    std::string name;
    std::vector<Bytes> reads;  // what each port read returns (at most 16 bytes)
    std::vector<Bytes> packets;
};

std::vector<ReaderCase> Cases() {
    const Bytes active = sim::JobActiveReply();
    const Bytes done = sim::JobDoneReply();
    const Bytes stop = sim::StopReportPacket();
    const auto [first, second] = Fragments(kItemReply, 9);
    // A complete fragment, 7 bytes declaring 4, that announces more to come but is followed by a
    // packet of another kind. The reader must forget it and not put its body in front of the next
    // packet.
    const Bytes otherKindFragment = {0xA5, 0x00, 0x04, 0x20, 0xF0, 0x73, 0x01};
    Bytes huge = {0xA5, 0x13, 0x88, 0x00, 0xE0, 0x81, 0x00, 0x02};  // declares 5000 bytes

    std::vector<ReaderCase> cases;
    const Bytes sessionReply = {0xA5, 0x00, 0x03, 0x00, 0x03, 0x04};
    // 9 + 6 bytes and the start of a third packet in one read; the rest in the next.
    cases.push_back({"TwoPacketsInOneRead",
                     {Concat({active, sessionReply, Bytes{0xA5}}), Slice(stop, 1, 8)},
                     {active, sessionReply, stop}});
    // The pieces are 3, 5, 6, 4 and 8 bytes, 26 together. The first ends right after the length
    // field, so the reader must keep a half-read header between reads.
    cases.push_back(
        {"PacketSplitOverFiveReads",
         {Slice(done, 0, 3), Slice(done, 3, 8), Slice(done, 8, 14), Slice(done, 14, 18), Slice(done, 18, 26)},
         {done}});
    cases.push_back({"FragmentsJoined", {first, second}, {kItemReply}});
    cases.push_back({"FragmentOfAnotherKindReplaces", {otherKindFragment, active}, {active}});
    cases.push_back({"GarbageBeforeStartByte", {Bytes{0x00, 0x13, 0x77}, active}, {active}});
    // Only 11 bytes of the declared packet ever come. The reader must not wait for the rest, or it
    // would swallow the good reply as body.
    cases.push_back({"DeclaredLength5000Dropped", {huge, Bytes{0x01, 0x02, 0x03}, active}, {active}});
    // A declared length of 1 would end the packet after 4 bytes, before the fifth header byte, so
    // it cannot be a packet.
    cases.push_back({"LengthBelowHeaderDropped", {Bytes{0xA5, 0x00, 0x01, 0x00}, stop}, {stop}});
    return cases;
}

class ReaderTable : public ::testing::TestWithParam<ReaderCase> {};

TEST_P(ReaderTable, DeliversWholePackets) {
    ScriptedPort port(0ms);
    ManualClock clock;
    BidiSession session(port, testing::TestOptions(clock));
    for (const Bytes& read : GetParam().reads) port.Add(read);
    session.Reader().SetActive(true);

    std::vector<Bytes> got;
    // An empty result here may only mean that a packet is still incomplete, so the loop goes on
    // until the port has no reads left. The bound of 50 turns a reader that stops reading into a
    // failed comparison instead of a hang. The second loop then collects packets that were already
    // read but not yet returned.
    for (int i = 0; i < 50 && !port.Exhausted(); ++i) {
        if (auto packet = session.Reader().ReadPacket()) got.push_back(*packet);
    }
    while (auto packet = session.Reader().ReadPacket()) got.push_back(*packet);
    EXPECT_EQ(got, GetParam().packets);
}

INSTANTIATE_TEST_SUITE_P(Reads, ReaderTable, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<ReaderCase>& info) { return info.param.name; });

// Joined without the second header the fragments would make 1500 + 1495 = 2995 bytes. Their bodies
// are zeros, so no 0xA5 inside them can pass for the start of a new packet.
TEST(PortReader, FragmentJoinPastTheLimitIsDroppedAndReadingGoesOn) {
    ScriptedPort port(0ms);
    ManualClock clock;
    BidiSession session(port, testing::TestOptions(clock));
    // Two 1500-byte fragments of one packet: joined they would pass 2048 bytes.
    Bytes fragment(1500, 0x00);
    fragment[0] = 0xA5;
    fragment[1] = static_cast<std::uint8_t>((1500 - 3) >> 8);
    fragment[2] = static_cast<std::uint8_t>((1500 - 3) & 0xFF);
    fragment[3] = 0x20;
    fragment[4] = 0xE0;
    const std::size_t sixteen[] = {16};
    port.AddChunked(fragment, sixteen);
    // With the flag cleared this is the last fragment, the one that would complete the packet.
    fragment[3] = 0x00;
    port.AddChunked(fragment, sixteen);
    port.Add(sim::JobActiveReply());
    session.Reader().SetActive(true);

    std::vector<Bytes> got;
    // At 16 bytes a read each fragment takes 94 reads, and the reply one more: 189 in all, so 400
    // calls are enough even at a single read per call.
    for (int i = 0; i < 400 && !port.Exhausted(); ++i) {
        if (auto packet = session.Reader().ReadPacket()) got.push_back(*packet);
    }
    EXPECT_EQ(got, std::vector<Bytes>{sim::JobActiveReply()});
}

TEST(PortReader, ThreadSortsPacketsIntoTheQueuesOnlyWhileActive) {
    ScriptedPort port;
    ManualClock clock;
    BidiSession session(port, testing::TestOptions(clock));
    const Bytes report = sim::StatusReportPacket(sim::StatusReport::PaperOut);
    const std::size_t sixteen[] = {16};
    port.AddChunked(report, sixteen);
    port.Add(sim::JobActiveReply());
    session.StartReader();
    ASSERT_TRUE(session.Reader().Started());
    std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(port.Exhausted());  // inactive: nothing read

    session.Reader().SetActive(true);
    // The data reply stands behind the status report in the port. Once it is counted, the report
    // must already be in its queue, so the status count needs no wait of its own.
    ASSERT_TRUE(testing::Eventually([&] { return session.Queues().DataCount() == 1; }));
    EXPECT_EQ(session.Queues().StatusCount(), 1u);
    std::array<std::uint8_t, 64> buffer{};
    ASSERT_EQ(session.PopStatus(buffer), 24u);
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 24), report);
}

// The first two flags are the session's state; waitMs is how far the clock must move before the
// read. An open dialog outranks flowing job data: with both set the wait is 250, not 2000.
struct ParallelCase {
    std::string name;
    bool jobData;
    bool dialogOpen;
    std::uint64_t waitMs;
};

class ParallelPort : public ::testing::TestWithParam<ParallelCase> {};

TEST_P(ParallelPort, WaitsBeforeEachReadAndReadsUnderThePortLock) {
    const ParallelCase& c = GetParam();
    ScriptedPort port(0ms);
    ManualClock clock;
    SessionOptions options = testing::TestOptions(clock);
    options.parallel = true;
    BidiSession session(port, std::move(options));
    session.SetJobDataFlowing(c.jobData);
    if (c.dialogOpen) session.ShowPaperOutDialog();
    port.Add(sim::JobActiveReply());
    session.Reader().SetActive(true);

    // The lock must be taken before the thread starts, or the reader could finish its read before
    // the test looks.
    std::unique_lock held(session.PortIoLock());
    std::optional<Bytes> packet;
    std::thread reader([&] { packet = session.Reader().ReadPacket(); });
    std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(port.Exhausted());  // the read waits for the lock
    // Taken while the lock is still held, so a wait made only after getting the lock would not be
    // counted. The check below relies on the clock starting at 1000: with job data it reads 3000
    // here.
    const std::uint64_t before = clock.NowMs();
    held.unlock();
    reader.join();
    EXPECT_EQ(packet, sim::JobActiveReply());
    // The wait came before the lock was free: the clock moved by it before the unlock.
    EXPECT_EQ(before - 1000, c.waitMs);
}

INSTANTIATE_TEST_SUITE_P(Waits, ParallelPort,
                         ::testing::Values(ParallelCase{"Idle", false, false, 100},
                                           ParallelCase{"JobData", true, false, 2000},
                                           ParallelCase{"DialogOpen", true, true, 250}),
                         [](const ::testing::TestParamInfo<ParallelCase>& info) { return info.param.name; });

// `deleted` is the expected outcome; the other two flags set the scene. The job is given up only
// when a flush was requested and no dialog is open.
struct GoneCase {
    std::string name;
    bool flushRequested;
    bool dialogOpen;
    bool deleted;
};

class PortGone : public ::testing::TestWithParam<GoneCase> {};

TEST_P(PortGone, EndsThePrinterSessionAndFailsTheFlushingJob) {
    const GoneCase& c = GetParam();
    ScriptedPort port(0ms);
    ManualClock clock;
    testing::RecordingPresenter presenter;
    std::vector<std::uint32_t> deleted;
    SessionOptions options = testing::TestOptions(clock, &presenter);
    // Collects every id passed to the hook, so a job deleted twice would show as {42, 42} and
    // fail.
    options.hooks.deleteJob = [&](std::uint32_t id) { deleted.push_back(id); };
    BidiSession session(port, std::move(options));
    ASSERT_TRUE(session.StartStatusThread("Disc Printer", 42));
    session.End();  // only the record is wanted here
    session.Reader().SetActive(true);
    if (c.flushRequested) session.RequestFlush();
    if (c.dialogOpen) session.ShowPaperOutDialog();
    port.AddError(PortError::Gone);

    EXPECT_FALSE(session.Reader().ReadPacket().has_value());
    EXPECT_TRUE(session.PortGone());
    const auto writes = port.Writes();
    ASSERT_FALSE(writes.empty());
    const driver::BidiPacket end = driver::SessionEndPacket();
    EXPECT_EQ(writes.back(), Bytes(end.bytes().begin(), end.bytes().end()));
    EXPECT_EQ(deleted, c.deleted ? std::vector<std::uint32_t>{42} : std::vector<std::uint32_t>{});
    // A failed flush brings up the failure dialog. Otherwise the gone port leaves the dialog as it
    // was: paper-out stays open, and none appears where none was.
    EXPECT_EQ(session.DialogId(), c.deleted      ? kPrintingFailureDialog
                                  : c.dialogOpen ? kPaperOutDialog
                                                 : kNoDialog);
    if (c.deleted) {
        EXPECT_TRUE(session.JobCancelled(42));
        EXPECT_FALSE(session.FlushRequested());
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, PortGone,
                         ::testing::Values(GoneCase{"Flushing", true, false, true},
                                           GoneCase{"NotFlushing", false, false, false},
                                           GoneCase{"FlushingWithDialogOpen", true, true, false}),
                         [](const ::testing::TestParamInfo<GoneCase>& info) { return info.param.name; });

}  // namespace
}  // namespace brisquel::monitor
