// The printer's socket port: a host connects as it opens a printer node, status packets reach
// the status side and are answered on the same connection, the rest is the command stream.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "driver/plugins/common/StatusPackets.h"
#include "sim/printer/socket/SocketPrinter.h"
#include "tests/sim/printer/socket/HostConnection.h"
#include "tests/support/TempRoot.h"

namespace brisquel::sim {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(SocketPrinterTest, AnswersStatusPacketsAndPassesTheCommandStream) {
    brisquel::test::TempRoot root;
    StatusPrinter status;
    // Guards `command` and `jobEnds`, which the callbacks change while the test's own thread reads
    // them.
    std::mutex mutex;
    Bytes command;
    int jobEnds = 0;
    // Declared after all that its callbacks capture, so it is destroyed first and can't call into
    // dead locals.
    SocketPrinter printer(status, {.command =
                                       [&](std::span<const std::uint8_t> b) {
                                           std::lock_guard lock(mutex);
                                           command.insert(command.end(), b.begin(), b.end());
                                       },
                                   .jobEnd =
                                       [&] {
                                           std::lock_guard lock(mutex);
                                           ++jobEnds;
                                       }});
    std::string error;
    ASSERT_TRUE(printer.Listen(root / "printer.sock", &error)) << error;
    printer.Start();

    test::HostConnection host(root / "printer.sock");
    ASSERT_TRUE(host.Connected());
    const Bytes jobEnd{0x1B, 0x2A, 0x82, 0x00, 0x00, 0x00, 0x00, 0xAC};
    Bytes input;
    // One write carries two status packets, the job's end and a status query, so the printer has
    // to separate the two kinds within a single run of bytes.
    for (const auto& packet : {driver::WakePacket(true), driver::StatusReportingPacket(true)})
        input.insert(input.end(), packet.bytes().begin(), packet.bytes().end());
    input.insert(input.end(), jobEnd.begin(), jobEnd.end());
    const driver::BidiPacket query = driver::JobStatusQueryPacket();
    input.insert(input.end(), query.bytes().begin(), query.bytes().end());
    ASSERT_TRUE(host.Write(input));

    // Three replies for four packets: the job's end belongs to the command stream and isn't
    // answered here.
    const auto replies = host.ReadPackets(3);
    ASSERT_TRUE(replies);
    ASSERT_EQ(replies->size(), 3u);
    EXPECT_TRUE(driver::WakePacket(true).Answers(driver::BidiPacket::Parse((*replies)[0])));
    EXPECT_TRUE(driver::StatusReportingPacket(true).Answers(driver::BidiPacket::Parse((*replies)[1])));
    EXPECT_TRUE(driver::IsJobDoneReply((*replies)[2]));
    // Replies don't prove that the command bytes have been handed over, so this waits for all 8 of
    // them, at most 200 x 10 ms = 2 s, before looking at what the callbacks stored.
    for (int i = 0; i < 200 && printer.CommandBytes() < jobEnd.size(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    {
        std::lock_guard lock(mutex);
        EXPECT_EQ(command, jobEnd);
        EXPECT_EQ(jobEnds, 1);
    }
    EXPECT_EQ(status.Received().size(), 3u);

    // A report sent from another thread reaches the host; a printer that goes away closes
    // the connection.
    ASSERT_TRUE(status.EmitStatus(StatusReport::PaperJam));
    // This report answers no request; it shows that the connection is still open for the printer's
    // own messages after the exchange.
    const auto report = host.ReadPackets(1);
    ASSERT_TRUE(report);
    ASSERT_EQ(report->size(), 1u);
    EXPECT_EQ(report->front(), StatusReportPacket(StatusReport::PaperJam));
    status.Disconnect();
    // ReadPackets gives nullopt for a closed connection but an empty list, which counts as true,
    // for mere silence. The check therefore fails if the printer just stops talking.
    EXPECT_FALSE(host.ReadPackets(1));
}

}  // namespace
}  // namespace brisquel::sim
