/*
 * Drives Command_Writer through jobs and pages and checks the stream that comes out. The fixture
 * captures the output in a sink, and the printer simulator's tokenizer cuts it back into packets,
 * which the tests pick out by command byte. Calls run in the order Init, Start_Page, Emit_Swath,
 * End_Page, End_Doc, and a test may stop as soon as the packets it needs are out. Several expected
 * positions are asked from the writer itself, so they follow its page set-up.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "driver/formatter/Command_Writer.h"
#include "driver/formatter/FirmwareBlock.h"
#include "sim/printer/decoder/StreamTokenizer.h"
#include "tests/driver/formatter/StreamCapture.h"

using namespace brisquel::formatter;
using brisquel::sim::printer::StreamToken;
using brisquel::sim::printer::TokenizeStream;

namespace {

class WriterTest : public ::testing::Test {
protected:
    // Declared before the writer, so it is destroyed after the object that was given its address.
    StreamCapture sink;
    Command_Writer writer;
    // Shared by the swaths of a test: building a new one wipes the data of the one before, so a
    // descriptor must be emitted before the next is made.
    std::vector<uint8_t> buffer = std::vector<uint8_t>(64 * 1024, 0);

    // Starts a new job and its first page. A failed ASSERT leaves this helper before NewPage, but
    // the calling test itself goes on.
    void Start(unsigned mode, unsigned raster, unsigned model = 0, uint32_t rowLimit = 2000) {
        ASSERT_EQ(writer.Init({10, 10, 7, 7, static_cast<uint8_t>(model)}, MakePlaceholderFirmwareBlock(),
                              &sink, &StreamCapture::Write),
                  0);
        NewPage(mode, raster, rowLimit);
    }
    // Opens a page without a new Init, so what the writer carries over from the page before takes
    // effect.
    void NewPage(unsigned mode, unsigned raster, uint32_t rowLimit = 2000) {
        Command_Writer::Page_Params p;
        p.modeCode = mode;
        p.rasterType = raster;
        p.rowLimit = rowLimit;
        p.swathBufferSize = buffer.size();
        writer.Start_Page(p, &sink, &StreamCapture::Write, 600);
    }
    // A swath of `columns` columns at carriage position `start`, data filled with `fill`.
    Swath_Descriptor Swath(unsigned head, unsigned columns, int32_t start, unsigned direction, uint8_t fill,
                           unsigned columnBytes = 24) {
        Swath_Descriptor d;
        d.columnBytes = static_cast<uint8_t>(columnBytes);
        // Leaves 32 zero columns in front of the data. (32 + columns) x columnBytes must stay
        // within the 64 KB buffer, which at 24 bytes allows 2698 columns.
        d.data = buffer.data() + 32 * columnBytes;
        std::fill(buffer.begin(), buffer.end(), 0);
        std::fill(d.data, d.data + columns * columnBytes, fill);
        d.columns = static_cast<int32_t>(columns);
        d.start = start;
        // Columns lie 8 units apart, and the end is the last column, not one past it: 40 columns
        // from 1000 end at 1000 + 39 x 8 = 1312.
        d.end = start + static_cast<int32_t>(columns - 1) * 8;
        // Unless a test changes it, the announced next sweep repeats this one.
        d.nextStart = d.start, d.nextEnd = d.end;
        d.headType = d.nextHeadType = head;
        d.direction = d.nextDirection = direction;
        return d;
    }
    // Reads everything captured so far again from the start; a stream the tokenizer rejects fails
    // the calling test.
    std::vector<StreamToken> Tokens() {
        auto r = TokenizeStream(sink.bytes);
        EXPECT_TRUE(r.error.empty()) << r.error;
        return r.tokens;
    }
    std::vector<StreamToken> Packets(uint8_t command) {
        std::vector<StreamToken> out;
        for (auto& t : Tokens())
            if (t.kind == brisquel::sim::printer::TokenKind::Packet && t.Command() == command)
                out.push_back(t);
        return out;
    }
    // Parameter 1 names the counter, and 2 to 5 hold its count, high byte first. The casts come
    // before the shifts because a byte promoted to int and shifted by 24 could reach the sign bit.
    static uint32_t Count(const StreamToken& t) {
        return uint32_t(t.Param(2)) << 24 | uint32_t(t.Param(3)) << 16 | uint32_t(t.Param(4)) << 8 |
               t.Param(5);
    }
};

TEST_F(WriterTest, PrintPositionsOfModelZero) {
    Start(0, 12);
    EXPECT_EQ(writer.Print_Position(2, 0, 1), 18332 + 3024);
    EXPECT_EQ(writer.Print_Position(1, 0, 1), 18332 - 3024 - 32 + 1);
    // Backward sweeps carry the bidirectional correction: (12 + 15 + 10) x 4 - 40.
    EXPECT_EQ(writer.Print_Position(2, 0, 2), 18332 + 3024 + 108);
}

TEST_F(WriterTest, ShortModeZeroSweepIsLengthenedTo3600) {
    Start(0, 10);
    writer.Emit_Swath(Swath(2, 8, 0, 1, 0x01, 26), &sink);
    auto swath = Packets(0x40);
    ASSERT_EQ(swath.size(), 1u);
    // The carriage starts 30 x 32 = 960 units ahead of the first print position.
    const int32_t carriageStart = writer.Print_Position(2, writer.Left_Position(), 1) - 30 * 32;
    // The sweep end is sent in units of 32, rounded up. With a carriage start of 20000, the end
    // 23600 would become 738 x 32 = 23616.
    EXPECT_EQ(swath[0].Param16(4) * 32, (carriageStart + 3600 + 31) / 32 * 32);
    auto data = Packets(0x46);
    ASSERT_EQ(data.size(), 1u);
    // Lengthening the sweep leaves the data at the swath's own print position.
    EXPECT_EQ(data[0].Param16(4), writer.Print_Position(2, writer.Left_Position(), 1));
}

TEST_F(WriterTest, OppositeSweepsExtendTheFirstAndNeedNoMove) {
    Start(1, 11);
    auto a = Swath(1, 40, 1000, 1, 0x10);
    a.nextDirection = 2;
    a.nextStart = 1000;
    a.nextEnd = 1000 + 39 * 8;
    writer.Emit_Swath(a, &sink);
    writer.Emit_Swath(Swath(1, 40, 1000, 2, 0x10), &sink);
    auto moves = Packets(0x42);
    ASSERT_EQ(moves.size(), 2u);
    EXPECT_EQ(moves[0].Param16(2), 0);  // no move after the first sweep
    const size_t firstData = Packets(0x46)[0].offset;
    for (auto& t : Packets(0x31)) EXPECT_LT(t.offset, firstData) << "carriage move between the sweeps";
    auto swaths = Packets(0x40);
    // The start of the backward sweep's run-up: one column past its last one, plus 117 x 32 = 3744
    // units. The first sweep has to end there or beyond, or a separate move would be needed
    // between the two.
    const int32_t nextRunUp =
        writer.Print_Position(1, writer.Left_Position() + 1000 + 39 * 8 + 8, 2) + 117 * 32;
    EXPECT_GE(swaths[0].Param16(4) * 32, nextRunUp);
}

TEST_F(WriterTest, NoMoveBackToServiceFromHome) {
    Start(1, 12);
    writer.End_Page(&sink);
    // Nothing was printed, so the page ends without a carriage move.
    EXPECT_TRUE(Packets(0x31).empty());
    writer.End_Doc(&sink, false);
    auto end = Tokens();
    EXPECT_EQ(end.back().Command(), 0x2A);
    EXPECT_EQ(end.back().Param(1), 0x82);
}

TEST_F(WriterTest, DenseBlackSwathIsSentAsTwoHalves) {
    Start(1, 12);
    writer.Set_Split_Enabled(true);
    auto s = Swath(2, 600, 0, 1, 0xFF);
    // The helper does not fill in dot counts, so the test gives them: 600 columns x 24 bytes x 8
    // bits = 115200, as each bit is set.
    s.dots[0] = 600 * 24 * 8;
    s.feedAfter = 100;
    writer.Emit_Swath(s, &sink);
    auto data = Packets(0x46);
    ASSERT_EQ(data.size(), 2u);
    auto moves = Packets(0x42);
    ASSERT_EQ(moves.size(), 2u);
    // The feed has to wait for the second half, since both halves print on the same paper
    // position.
    EXPECT_EQ(moves[0].Param16(4), 0);
    EXPECT_EQ(moves[1].Param16(4), 100);
    std::vector<uint32_t> black;
    for (auto& t : Packets(0x80))
        if (t.Param(1) == 4) black.push_back(Count(t));
    ASSERT_GE(black.size(), 3u);  // the first service, then one per half
    // Each half reports its own 57600 dots. Looking from the back skips whatever the opening
    // service reported.
    EXPECT_EQ(black[black.size() - 2], 600u * 24 * 4);
    EXPECT_EQ(black[black.size() - 1], 600u * 24 * 4);
}

TEST_F(WriterTest, LargeFeedAfterIsHalvedWithTheRestCarried) {
    Start(1, 11);
    auto a = Swath(1, 16, 0, 1, 0x01);
    a.feedAfter = 70000;
    writer.Emit_Swath(a, &sink);
    writer.Emit_Swath(Swath(1, 16, 0, 1, 0x01), &sink);
    // 70000 does not fit 16 bits, so 35000 goes with the swath and the other 35000 as a single
    // 0x23 packet.
    EXPECT_EQ(Packets(0x42)[0].Param16(4), 35000);
    auto feeds = Packets(0x23);
    ASSERT_EQ(feeds.size(), 1u);
    EXPECT_EQ(feeds[0].Param16(2), 35000);
}

TEST_F(WriterTest, ServicePendingPastTwoThirdsRunsAtTheNextPage) {
    struct Case {
        unsigned raster, head;
        std::vector<uint8_t> service;
        std::vector<std::pair<uint8_t, uint32_t>> counts;
    } cases[] = {
        {12,
         2,
         {0x1B, 0x30, 0x0C, 0x13, 0x0C, 0x13, 0x91, 0xFF},
         {{1, 608 * 64}, {2, 608 * 64}, {3, 608 * 64}, {4, 384 * 208}}},
        {15,
         5,
         {0x1B, 0x30, 0x13, 0x13, 0x13, 0x13, 0x91, 0x0D},
         {{1, 608 * 64}, {5, 608 * 64}, {6, 608 * 64}, {7, 608 * 64}}},
    };
    for (const auto& c : cases) {
        // A new sink and writer for each case keep packets and dot counts of the first from
        // satisfying the second.
        sink = StreamCapture{};
        writer = Command_Writer{};
        Start(1, c.raster, 0, 30);  // page length 60: the first feed passes two thirds
        auto s = Swath(c.head, 16, 0, 1, 0x01);
        s.feedBefore = 100;
        // Enough dots to make a service due while the page is already past two thirds, so it is
        // put off to the next page.
        s.dots[0] = 40000000;
        writer.Emit_Swath(s, &sink);
        EXPECT_TRUE(Packets(0x30).size() == 1) << "only the first page's service";
        writer.End_Page(&sink);
        // Marks where the second page begins, so the opening service of the first page cannot be
        // mistaken for the postponed one.
        const size_t before = sink.bytes.size();
        NewPage(1, c.raster);
        std::vector<uint8_t> page2(sink.bytes.begin() + before, sink.bytes.end());
        auto tokens = TokenizeStream(page2).tokens;
        ASSERT_GE(tokens.size(), 5u);
        EXPECT_EQ(tokens[1].bytes, c.service) << c.raster;
        std::vector<std::pair<uint8_t, uint32_t>> seen;
        for (auto& t : tokens)
            if (t.kind == brisquel::sim::printer::TokenKind::Packet && t.Command() == 0x80)
                seen.push_back({t.Param(1), Count(t)});
        // The order of the counters is left open; each expected pair just has to occur.
        for (const auto& expected : c.counts)
            EXPECT_NE(std::find(seen.begin(), seen.end(), expected), seen.end()) << int(expected.first);
    }
}

TEST_F(WriterTest, IdleSpitsOnlyOutsideModeZero) {
    for (unsigned mode : {0u, 1u}) {
        sink = StreamCapture{};
        writer = Command_Writer{};
        Start(mode, 12);
        for (int i = 0; i < 80; ++i) {
            // Head types and directions alternate, and every third swath starts far out at 20000,
            // which puts carriage travel between the sweeps.
            auto s = Swath(i % 2 ? 2 : 1, 400, i % 3 ? 0 : 20000, i % 2 ? 1 : 2, 0x01);
            s.nextDirection = i % 2 ? 2 : 1;
            s.feedAfter = 10;
            writer.Emit_Swath(s, &sink);
        }
        const size_t spits = Packets(0x32).size();
        if (mode == 0)
            EXPECT_EQ(spits, 0u);
        else
            EXPECT_GT(spits, 0u);
    }
}

}  // namespace

namespace {

TEST_F(WriterTest, ColourBidiIsLoweredPerPageFromTheJobValue) {
    ASSERT_EQ(writer.Init({10, 10, 7, 7, 0}, MakePlaceholderFirmwareBlock(), &sink, &StreamCapture::Write),
              0);
    for (int page = 0; page < 3; ++page) {
        Command_Writer::Page_Params p;
        p.modeCode = 1;
        p.rasterType = 11;
        p.mediaClass = 2;
        p.rowLimit = 100;
        writer.Start_Page(p, &sink, &StreamCapture::Write, 600);
        // Each page must get 9 from the job's 10. Lowering the stored job value instead would give
        // 9, 8, 7 over the three pages.
        EXPECT_EQ(writer.Page_Colour_Bidi(), 9) << page;
        writer.End_Page(&sink);
    }
    size_t headers = 0;
    for (auto& t : Tokens())
        if (t.kind == brisquel::sim::printer::TokenKind::PageHeader) {
            // Header byte 28 must carry the lowered value, not the 10 given to Init.
            EXPECT_EQ(t.bytes[28], 9);
            ++headers;
        }
    EXPECT_EQ(headers, 3u);
}

TEST_F(WriterTest, AFieldThatCannotHoldItsValueStopsTheJob) {
    ASSERT_EQ(writer.Init({10, 10, 7, 7, 0}, MakePlaceholderFirmwareBlock(), &sink, &StreamCapture::Write),
              0);
    Command_Writer::Page_Params p;
    p.modeCode = 1;
    p.rasterType = 11;
    p.topMargin = 20000;  // page origin beyond 16 bits
    p.rowLimit = 30000;
    p.swathBufferSize = buffer.size();
    writer.Start_Page(p, &sink, &StreamCapture::Write, 600);
    // The bad margin does not show at Start_Page but at the first swath. Neither 0x65 nor 0x46
    // packets may reach the stream then, so no swath goes out with a cut-off position.
    EXPECT_FALSE(writer.Failed());
    writer.Emit_Swath(Swath(1, 16, 0, 1, 0x01), &sink);
    EXPECT_TRUE(writer.Failed());
    EXPECT_TRUE(Packets(0x65).empty());
    EXPECT_TRUE(Packets(0x46).empty());
}

}  // namespace
