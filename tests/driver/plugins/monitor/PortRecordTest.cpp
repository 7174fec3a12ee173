// The port's record of raw writes: a stream of them stopped inside a command or a job keeps the
// printer from counting empty, and is closed as a job cut short.
#include <gtest/gtest.h>

#include <vector>

#include "JobStreams.h"
#include "driver/formatter/Packets.h"
#include "driver/plugins/common/StatusPackets.h"
#include "driver/plugins/monitor/PortRecord.h"

namespace brisquel::monitor {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Closing(std::size_t zeros, Bytes head = {}) {
    Bytes out = std::move(head);
    out.resize(out.size() + zeros, 0);
    for (const auto& packet : {formatter::EndOfOutputPacket(), formatter::JobEndPacket()})
        out.insert(out.end(), packet.begin(), packet.end());
    return out;
}

TEST(PortRecordTest, RawWritesLeftInsideAJobAreClosedAsAJobCutShort) {
    // Two swaths of 60,000 bytes, then the job end.
    const Bytes job = testing::CommandStream(130000, 3);
    struct Row {
        const char* name;
        std::size_t sent;  // the stream's first bytes that went
        Bytes closing;     // what closes it
    };
    const Row rows[] = {
        {"the whole job", job.size(), {}},
        {"inside a swath's data", 100000, Closing(120016 - 100000)},
        {"inside a packet's head", 60011, Closing(0, {0, 0, 0, 0, 0x46})},
        {"between commands, before the job end", 120016, Closing(0)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PortRecord record;
        ASSERT_TRUE(record.SeenEmpty(record.Mark()));
        for (std::size_t at = 0; at < row.sent; at += 4000)
            record.NoteRaw(std::span(job).subspan(at, std::min<std::size_t>(4000, row.sent - at)),
                           PortRecord::Whose::Outside);
        // The printer's "done" speaks of whole jobs only.
        EXPECT_EQ(record.SeenEmpty(record.Mark()), row.closing.empty());
        EXPECT_EQ(record.RawOpen(), !row.closing.empty());
        EXPECT_EQ(record.CloseRaw(), row.closing);
        EXPECT_FALSE(record.RawOpen());
        EXPECT_TRUE(record.CloseRaw().empty());
        EXPECT_TRUE(record.SeenEmpty(record.Mark()));
    }
}

// Until the printer is seen empty the record says it may hold something; it knows nothing
// only until then or until a write of the outside's is noted: the run's own writes tell
// nothing of what the printer held before.
TEST(PortRecordTest, KnowsNothingUntilTheOutsideWritesOrThePrinterIsSeenEmpty) {
    using Whose = PortRecord::Whose;
    enum class Step { Run, Outside, Empty };
    struct Row {
        const char* name;
        std::vector<Step> steps;
        bool outside, unknown;
    };
    const Row rows[] = {
        {"nothing yet", {}, true, true},
        {"the run's write", {Step::Run}, true, true},
        {"a write of the outside's", {Step::Outside}, true, false},
        {"seen empty", {Step::Empty}, false, false},
        {"seen empty, then a write of the outside's", {Step::Empty, Step::Outside}, true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PortRecord record;
        for (const Step step : row.steps) {
            if (step == Step::Empty)
                record.SeenEmpty(record.Mark());
            else
                record.Note(step == Step::Run ? Whose::Run : Whose::Outside);
        }
        EXPECT_EQ(record.Outside(), row.outside);
        EXPECT_EQ(record.Unknown(), row.unknown);
    }
}

// A packet of the daemon's written while the raw writes stand inside a command is read by the
// printer as more of that command's data: the closing ends the command where the printer ends
// it. Between commands the printer reads it as the status packet it is, and nothing changes.
TEST(PortRecordTest, WhatReachesThePrinterInsideARawCommandIsPartOfIt) {
    const Bytes job = testing::CommandStream(130000, 3);
    const driver::BidiPacket wake = driver::WakePacket(true);
    const Bytes beside(wake.bytes().begin(), wake.bytes().end());
    struct Row {
        const char* name;
        std::size_t sent;
        Bytes closing;
    };
    const Row rows[] = {
        {"the whole job", job.size(), {}},
        {"inside a swath's data", 100000, Closing(120016 - 100000 - beside.size())},
        {"between commands, before the job end", 120016, Closing(0)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PortRecord record;
        record.NoteRaw(std::span(job).first(row.sent), PortRecord::Whose::Outside);
        record.NoteBeside(beside);
        EXPECT_EQ(record.CloseRaw(), row.closing);
    }
}

}  // namespace
}  // namespace brisquel::monitor
