/*
 * Drives the virtual printer's status side directly, without socket or thread: request bytes go in
 * through Write, and answers and reports wait inside until Read takes them. Requests come from the
 * driver's own packet builders and most answers are parsed by its packet class, so the two sides
 * are checked against each other. Fixed byte strings pin down a few layouts. Much of the state
 * lies in the numbered item table, which both host packets and calls on the printer change.
 */
#include "sim/printer/status/StatusPrinter.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "driver/plugins/common/ModelProfile.h"
#include "driver/plugins/common/StatusPackets.h"

namespace brisquel::sim {
namespace {

using driver::BidiItem;
using driver::BidiPacket;
using Bytes = std::vector<std::uint8_t>;

// Writes one packet and gives back what the printer sent.
Bytes Exchange(StatusPrinter& printer, const BidiPacket& request) {
    // The answer is ready when Write returns, so Read needs no waiting. An empty result means the
    // printer sent nothing.
    printer.Write(request.bytes());
    return printer.Read();
}

// Works on its own copy and adds the reply bit to the flags already there.
BidiPacket WithReply(BidiPacket p) {
    p.SetFlags(p.flags() | BidiPacket::kFlagReplyWanted);
    return p;
}

TEST(StatusPrinterTest, AnswersEveryPacketThatWantsAReply) {
    const std::uint32_t alignment[] = {5, 5, 10, 10};
    // The bool of the wake, job start and job end builders asks for a reply. That of
    // StatusReportingPacket switches reporting instead: its "on" form wants a reply by itself,
    // while "off" needs WithReply.
    const std::vector<std::pair<const char*, BidiPacket>> requests = {
        {"wake", driver::WakePacket(true)},
        {"status on", driver::StatusReportingPacket(true)},
        {"status off", WithReply(driver::StatusReportingPacket(false))},
        {"job start", driver::JobStartPacket(true)},
        {"job end", driver::JobEndPacket(true)},
        {"job status", driver::JobStatusQueryPacket()},
        {"get one", driver::GetItemPacket(0x0013)},
        {"get all", driver::GetAllItemsPacket()},
        {"set cartridges", WithReply(driver::SetCartridgesPacket(7, 6))},
        {"set counters", WithReply(driver::ZeroInkCountersPacket(1))},
        {"set alignment", WithReply(driver::AlignmentPacket(2, alignment))},
        {"session end", driver::SessionEndPacket()},
    };
    // One printer takes all requests in turn, so each also runs on the state the earlier ones
    // left.
    StatusPrinter printer;
    for (const auto& [name, request] : requests) {
        const Bytes reply = Exchange(printer, request);
        const BidiPacket parsed = BidiPacket::Parse(reply);
        ASSERT_FALSE(parsed.Empty()) << name;
        // Parse stops at the end of the first packet; a longer reply would mean that something
        // follows it.
        EXPECT_EQ(reply.size(), parsed.bytes().size()) << name << ": exactly one packet";
        EXPECT_TRUE(parsed.Answers(request)) << name;
        // Zero flags mean that the answer neither asks for a reply itself nor announces more
        // fragments.
        EXPECT_EQ(parsed.flags(), 0x00) << name;
    }
    // The same packets in a job stream (no reply wanted) get no answer.
    for (const BidiPacket& p :
         {driver::WakePacket(false), driver::JobStartPacket(false), driver::JobEndPacket(false),
          driver::StatusReportingPacket(false), driver::SetCartridgesPacket(3, 1)}) {
        EXPECT_TRUE(Exchange(printer, p).empty());
    }
}

TEST(StatusPrinterTest, ItemTableIsReadAndSetByTheHost) {
    StatusPrinter printer;
    BidiPacket reply = BidiPacket::Parse(Exchange(printer, driver::GetItemPacket(0x0013)));
    EXPECT_EQ(reply.ItemValue(0x0013), driver::kDeviceIdentifier);

    printer.Write(driver::SetCartridgesPacket(3, 1).bytes());
    EXPECT_EQ(printer.ItemValue(0x0100), 0x50u);
    EXPECT_EQ(printer.ItemValue(0x0200), 0x30u);

    // The largest 32-bit number is an ordinary item value and has to survive the trip unchanged.
    printer.SetItem(BidiItem::Number(0x0013, 4, 0xFFFFFFFF));
    reply = BidiPacket::Parse(Exchange(printer, driver::GetItemPacket(0x0013)));
    EXPECT_EQ(reply.ItemValue(0x0013), 0xFFFFFFFFu);

    // An unknown key is answered with no item.
    reply = BidiPacket::Parse(Exchange(printer, driver::GetItemPacket(0x7777)));
    // The answer still matches its request; the empty item list is what tells the host that the
    // key is unknown.
    EXPECT_TRUE(reply.Answers(driver::GetItemPacket(0x7777)));
    EXPECT_TRUE(reply.items().empty());

    const BidiPacket all = BidiPacket::Parse(Exchange(printer, driver::GetAllItemsPacket()));
    EXPECT_GT(all.items().size(), 30u);
    // Still the value set by the cartridge packet above, so the full list shows the live table and
    // not the defaults.
    EXPECT_EQ(all.ItemValue(0x0100), 0x50u);
    ASSERT_NE(all.FindItem(0x0500), nullptr);
    EXPECT_EQ(all.FindItem(0x0500)->bytes, (Bytes{'Q', 'O', 'V', 'A', '-', 'S', 'I', 'M'}));
}

TEST(StatusPrinterTest, SleepsUntilWoken) {
    StatusPrinter printer;
    printer.Sleep();
    // Item 0x0011 mirrors the printer's state: 3 asleep here, 0 once woken, and 4 with the cover
    // open in a later test.
    EXPECT_EQ(printer.ItemValue(0x0011), 3u);
    EXPECT_TRUE(Exchange(printer, driver::GetItemPacket(0x0013)).empty());
    // Asleep, the printer ignores the item request above but answers a wake packet. Length 5 makes
    // 3 + 5 = 8 bytes, and the flags byte after the length is 0.
    EXPECT_EQ(Exchange(printer, driver::WakePacket(true)),
              (Bytes{0xA5, 0x00, 0x05, 0x00, 0xE0, 0x83, 0x00, 0x01}));
    EXPECT_FALSE(printer.Asleep());
    EXPECT_EQ(printer.ItemValue(0x0011), 0u);
    EXPECT_FALSE(Exchange(printer, driver::GetItemPacket(0x0013)).empty());
}

TEST(StatusPrinterTest, StatusReportsFollowTheScriptWhileReportingIsOn) {
    StatusPrinter printer;
    // With reporting off a report is refused and dropped, not kept for later.
    EXPECT_FALSE(printer.EmitStatus(StatusReport::PaperOut));
    EXPECT_EQ(printer.Pending(), 0u);
    // Exchange also takes the reply out of the printer, so the first Read in the loop below
    // returns a report alone.
    Exchange(printer, driver::StatusReportingPacket(true));
    ASSERT_TRUE(printer.StatusReporting());

    // `at` is the index of the two bytes that tell the reports apart: the last two of 24 in all
    // cases but Abort, which has them at 8.
    struct Case {
        StatusReport report;
        std::size_t at;
        Bytes bytes;
    };
    const Case cases[] = {
        {StatusReport::Ready, 22, {0x00, 0x00}},    {StatusReport::PaperOut, 22, {0x80, 0x01}},
        {StatusReport::PaperJam, 22, {0x80, 0x02}}, {StatusReport::Cancel, 22, {0x80, 0x05}},
        {StatusReport::Failure, 22, {0x20, 0x00}},  {StatusReport::Abort, 8, {0x08, 0x01}},
        {StatusReport::CoverOpen, 22, {0x80, 0x03}}};
    for (const auto& c : cases) {
        ASSERT_TRUE(printer.EmitStatus(c.report, 3));
        const Bytes report = printer.Read();
        // The length field 0x15 is 21, and 3 + 21 = 24.
        ASSERT_EQ(report.size(), 24u);
        EXPECT_EQ(Bytes(report.begin(), report.begin() + 7),
                  (Bytes{0xA5, 0x00, 0x15, 0x00, 0xF0, 0x73, 0x01}));
        // The second argument of EmitStatus comes back at this place.
        EXPECT_EQ(report[18], 3);
        EXPECT_EQ(Bytes(report.begin() + static_cast<std::ptrdiff_t>(c.at),
                        report.begin() + static_cast<std::ptrdiff_t>(c.at) + 2),
                  c.bytes);
    }
    // Holds because CoverOpen is the last case; a new case after it may leave another value here.
    EXPECT_EQ(printer.ItemValue(0x0011), 4u);  // cover open
    printer.EmitStop();
    EXPECT_EQ(printer.Read(), (Bytes{0xA5, 0x00, 0x05, 0x00, 0xFF, 0x01, 0x00, 0x00}));
}

TEST(StatusPrinterTest, JobStatusAnswersActiveThenDone) {
    StatusPrinter printer;
    // Two queries are answered as active, and the third finds the job done.
    printer.SetJobActiveAnswers(2);
    EXPECT_TRUE(driver::IsJobActiveReply(Exchange(printer, driver::JobStatusQueryPacket())));
    EXPECT_TRUE(driver::IsJobActiveReply(Exchange(printer, driver::JobStatusQueryPacket())));
    EXPECT_TRUE(driver::IsJobDoneReply(Exchange(printer, driver::JobStatusQueryPacket())));
}

TEST(StatusPrinterTest, FragmentedRepliesJoinToTheWholeReply) {
    StatusPrinter printer;
    const Bytes whole = Exchange(printer, driver::GetAllItemsPacket());
    printer.SetFragmentReplies(true);
    const Bytes pieces = Exchange(printer, driver::GetAllItemsPacket());
    // Both fragments come out of one Read. Parse takes the first, and its size tells where the
    // second begins.
    const BidiPacket first = BidiPacket::Parse(pieces);
    ASSERT_FALSE(first.Empty());
    EXPECT_NE(first.flags() & BidiPacket::kFlagMoreFragments, 0);
    const Bytes second(pieces.begin() + static_cast<std::ptrdiff_t>(first.bytes().size()), pieces.end());
    // Makes sure the header bytes read below exist and that some payload follows them.
    ASSERT_GT(second.size(), 5u);
    EXPECT_EQ(second[3] & BidiPacket::kFlagMoreFragments, 0);
    EXPECT_EQ(second[4], first.kind());
    // Joined as the monitor's reader does: the second's bytes after its 5-byte header are
    // appended and the length becomes old + new - 2.
    Bytes joined(first.bytes().begin(), first.bytes().end());
    joined.insert(joined.end(), second.begin() + 5, second.end());
    // Each length counts the flags and kind bytes, but the second fragment's pair isn't appended,
    // hence the 2. Lengths 10 and 8 give 16: 13 bytes plus the 6 after the second header are 19 =
    // 3 + 16.
    const std::size_t length = first.length() + ((second[1] << 8) | second[2]) - 2;
    joined[1] = static_cast<std::uint8_t>(length >> 8);
    joined[2] = static_cast<std::uint8_t>(length & 0xFF);
    // The last fragment's flags have the more-fragments bit clear, as the whole reply has.
    joined[3] = second[3];
    EXPECT_EQ(joined, whole);
}

TEST(StatusPrinterTest, SilenceAndNoiseAndSplitWrites) {
    StatusPrinter printer;
    const BidiPacket request = driver::GetItemPacket(0x0011);
    Bytes noisy = {0x1B, 0x2A, 0x00};
    noisy.insert(noisy.end(), request.bytes().begin(), request.bytes().end());
    // Six bytes are three of noise and the first three of the request, so the printer has to skip
    // the noise and keep the broken-off start until the next Write.
    printer.Write(std::span<const std::uint8_t>(noisy).first(6));
    EXPECT_EQ(printer.Pending(), 0u);
    printer.Write(std::span<const std::uint8_t>(noisy).subspan(6));
    EXPECT_EQ(BidiPacket::Parse(printer.Read()).ItemValue(0x0011), 0u);
    EXPECT_EQ(printer.Received().size(), 1u);

    // A session end with a payload the printer does not expect is not answered.
    const BidiPacket end = driver::SessionEndPacket();
    Bytes wrongEnd(end.bytes().begin(), end.bytes().end());
    // Changes the payload's last byte alone; header and length stay right, so the packet is still
    // recognised as whole.
    wrongEnd.back() ^= 0x5A;
    printer.Write(wrongEnd);
    EXPECT_EQ(printer.Pending(), 0u);
    // The refused packet is recorded all the same: Received counts what arrived, not what was
    // answered.
    EXPECT_EQ(printer.Received().size(), 2u);

    printer.SetSilent(true);
    EXPECT_TRUE(Exchange(printer, request).empty());
    printer.SetSilent(false);
    EXPECT_FALSE(printer.Disconnected());
    printer.Disconnect();
    EXPECT_TRUE(printer.Disconnected());
}

TEST(StatusPrinterTest, CountsInkAndReportsNewCartridges) {
    StatusPrinter printer;
    // Amounts add up per counter: 100 + 50 = 150 from the first arguments, 1 + 1 = 2 from the
    // second, 3 + 1 = 4 from the fourth.
    printer.ConsumeInk(100, 1, 2, 3);
    printer.ConsumeInk(50, 1, 1, 1);
    EXPECT_EQ(printer.ItemValue(0x0400), 150u);
    EXPECT_EQ(printer.ItemValue(0x0401), 2u);
    EXPECT_EQ(printer.ItemValue(0x0403), 4u);
    printer.Write(driver::SetCartridgesPacket(2, 1).bytes());  // photo on the left
    // With this cartridge pair the same call counts on 0x0404, a counter the earlier calls weren't
    // checked against.
    printer.ConsumeInk(0, 7, 7, 7);
    EXPECT_EQ(printer.ItemValue(0x0404), 7u);

    printer.InsertCartridge(1, 1);
    EXPECT_EQ(printer.ItemValue(0x0201), 0x30u);
    // The flag stays at 1 until the host writes its cartridge packet, which sets it back to 0.
    EXPECT_EQ(printer.ItemValue(0x0202), 1u);
    printer.Write(driver::SetCartridgesPacket(7, 1).bytes());  // the host clears the flags
    EXPECT_EQ(printer.ItemValue(0x0202), 0u);
}

}  // namespace
}  // namespace brisquel::sim
