/*
 * Pins the exact bytes of the formatter's building blocks: command packets, the page header, swath
 * compression, the firmware block and the output buffer. Expected packets and headers are written
 * as literals, so a changed field, byte order or checksum shows up as a failed comparison.
 * Compression is checked on hand-made columns first and then by unpacking random data. The output
 * buffer writes into a local sink that records each call, which makes the order of flushes and the
 * effect of a failed write visible.
 */
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "driver/formatter/Command_Writer.h"
#include "driver/formatter/FirmwareBlock.h"
#include "driver/formatter/OutputBuffer.h"
#include "driver/formatter/Packets.h"
#include "driver/formatter/SwathCompressor.h"

using namespace brisquel::formatter;

namespace {
// Takes ints so that expected bytes can be plain literals; the range constructor converts each one
// to a byte.
std::vector<uint8_t> V(std::initializer_list<int> b) {
    return {b.begin(), b.end()};
}
std::vector<uint8_t> V(const Packet& p) {
    return {p.begin(), p.end()};
}
}  // namespace

// Byte 7 is the sum of bytes 1 to 6 modulo 256, with the leading 0x1B left out. PageEject shows
// the wrap: 0x22 + 0x41 + 0xA0 = 0x103, stored as 0x03. Dot counts go out high byte first.
TEST(Packets, CommandTableBytes) {
    struct Case {
        Packet packet;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {JobStartPacket(), V({0x1B, 0x2A, 0x80, 0, 0, 0, 0, 0xAA})},
        {JobEndPacket(), V({0x1B, 0x2A, 0x82, 0, 0, 0, 0, 0xAC})},
        {EndOfOutputPacket(), V({0x1B, 0x33, 0, 0, 0, 0, 0, 0x33})},
        {MakePacket(Command::PageLoad, 0, 0, 0, 0, 0), V({0x1B, 0x21, 0, 0, 0, 0, 0, 0x21})},
        {MakePacket(Command::PageEject, 0x00, 0x41, 0xA0, 0, 0),
         V({0x1B, 0x22, 0x00, 0x41, 0xA0, 0, 0, 0x03})},
        {MakePacket(Command::Service, 0x0C, 0x13, 0x18, 0x4B, 0x92),
         V({0x1B, 0x30, 0x0C, 0x13, 0x18, 0x4B, 0x92, 0x44})},
        {MakePacket(Command::Service, 0x0C, 0x13, 0x0C, 0x13, 0x91),
         V({0x1B, 0x30, 0x0C, 0x13, 0x0C, 0x13, 0x91, 0xFF})},
        {MakePacket(Command::Service, 0x13, 0x13, 0x13, 0x13, 0x91),
         V({0x1B, 0x30, 0x13, 0x13, 0x13, 0x13, 0x91, 0x0D})},
        {MakePacket(Command::Spit, 0x00, 0x01, 0, 0, 0), V({0x1B, 0x32, 0x00, 0x01, 0, 0, 0, 0x33})},
        {DotCountPacket(4, 0x01020304), V({0x1B, 0x80, 4, 1, 2, 3, 4, 0x8E})},
        {MakePacket(Command::SwathData, 0x41, 0x01, 0x23, 0, 0),
         V({0x1B, 0x46, 0x41, 0x01, 0x23, 0, 0, 0xAB})},
    };
    for (const auto& c : cases) EXPECT_EQ(V(c.packet), c.bytes);
}

// One piece holds at most 65535, and a feed of zero gives no pieces. Full pieces are taken while
// the rest is too large for two; the rest is then halved, with the odd unit in the last piece.
// 140000 gives 65535, and the remaining 74465 becomes 37232 and 37233.
TEST(Packets, LineFeedSplits) {
    EXPECT_EQ(SplitLineFeed(0), std::vector<uint16_t>{});
    EXPECT_EQ(SplitLineFeed(65535), std::vector<uint16_t>{65535});
    EXPECT_EQ(SplitLineFeed(70000), (std::vector<uint16_t>{35000, 35000}));
    EXPECT_EQ(SplitLineFeed(131069), (std::vector<uint16_t>{65534, 65535}));
    EXPECT_EQ(SplitLineFeed(140000), (std::vector<uint16_t>{65535, 37232, 37233}));
    EXPECT_EQ(SplitLineFeed(300000), (std::vector<uint16_t>{65535, 65535, 65535, 51697, 51698}));
}

TEST(PageHeader, TopMarginExampleAndBitPlanes) {
    Command_Writer::Alignment a{10, 10, 7, 7, 0};
    // wTopMargin 100 on model 0 with raster type 12: top position 405, header field 202.
    auto h = Command_Writer::Page_Header(12, 600, 100 * 16 - 40, 405, a);
    EXPECT_EQ(V({h[0], h[1], h[2], h[3], h[4], h[5], h[6]}), V({0x1B, 0x2F, 0x81, 0x00, 0x20, 'V', 'Q'}));
    // Two-byte header fields are low byte first, unlike the counts in the packets.
    EXPECT_EQ(h[8] | h[9] << 8, 12);
    EXPECT_EQ(h[10] | h[11] << 8, 600);
    EXPECT_EQ(h[12], 4);
    EXPECT_EQ(h[14] | h[15] << 8, 4800);
    EXPECT_EQ(h[16] | h[17] << 8, 6600);
    EXPECT_EQ(h[20] | h[21] << 8, (100 * 16 - 40) / 4);
    // 405 / 2 drops the fraction.
    EXPECT_EQ(h[22] | h[23] << 8, 202);
    EXPECT_EQ(h[24], 7);
    EXPECT_EQ(h[26], 7);
    EXPECT_EQ(h[28], 10);
    EXPECT_EQ(h[30], 10);
    // Each entry is a raster type, then the expected header bytes 12 and 18.
    const std::pair<unsigned, std::pair<int, int>> planes[] = {
        {10, {1, 1}}, {11, {3, 1}}, {12, {4, 1}}, {13, {6, 2}}, {14, {7, 2}}, {15, {6, 1}}, {20, {9, 2}}};
    for (auto [raster, expect] : planes) {
        auto hh = Command_Writer::Page_Header(raster, 600, 0, 0, a);
        EXPECT_EQ(hh[12], expect.first) << raster;
        EXPECT_EQ(hh[18], expect.second) << raster;
    }
}

TEST(Compression, ExampleColumns) {
    std::vector<uint8_t> out(64);
    // Two columns so that the compressed form is shorter than the raw data.
    std::vector<uint8_t> zeros(48, 0);
    // A 24-byte column packs into a leading byte and three mask bytes, then the bytes that could
    // not be left out. A set mask bit marks an omitted byte, highest bit first. Zero columns need
    // no literals, so two of them take 2 x 4 = 8 bytes.
    ASSERT_EQ(CompressSwath(out, zeros, 24, 1), 8u);
    EXPECT_EQ(V({out[0], out[1], out[2], out[3]}), V({0x80, 0xFF, 0xFF, 0xFF}));

    std::vector<uint8_t> same(48, 0x5A);
    ASSERT_EQ(CompressSwath(out, same, 24, 1), 10u);
    // With 0x40 in front, omitted bytes are repeats instead of zeros. The first mask bit is clear
    // because 0x5A has to be sent once.
    EXPECT_EQ(V({out[0], out[1], out[2], out[3], out[4]}), V({0x40, 0x7F, 0xFF, 0xFF, 0x5A}));

    std::vector<uint8_t> one(48, 0);
    one[1] = 0x11;
    ASSERT_EQ(CompressSwath(out, one, 24, 1), 9u);
    // 0xBF is 1011 1111: the clear second bit stands for byte 1, whose value 0x11 follows the
    // mask.
    EXPECT_EQ(V({out[0], out[1], out[2], out[3], out[4]}), V({0x80, 0xBF, 0xFF, 0xFF, 0x11}));
    // Direction 2 writes the last column first.
    EXPECT_EQ(V({out[5], out[6], out[7], out[8]}), V({0x80, 0xFF, 0xFF, 0xFF}));
    ASSERT_EQ(CompressSwath(out, one, 24, 2), 9u);
    // The zero column now fills bytes 0 to 3 and the other column's mask bytes 4 to 7, so the
    // literal lands at 8.
    EXPECT_EQ(out[8], 0x11);
}

TEST(Compression, IncompressibleOrTooLargeIsSentRaw) {
    std::vector<uint8_t> noisy(24 * 10);
    // Neighbouring bytes differ by 7, so nothing repeats and a single byte is zero (i = 73).
    // Packed, the ten columns would take 40 + 239 bytes against 240 raw.
    for (size_t i = 0; i < noisy.size(); ++i) noisy[i] = static_cast<uint8_t>(i * 7 + 1);
    std::vector<uint8_t> out(4096);
    EXPECT_EQ(CompressSwath(out, noisy, 24, 1), 0u);
    // Never past the work buffer: a result that would not fit is refused.
    std::vector<uint8_t> sparse(24 * 100, 0);
    // 100 zero columns pack into 400 bytes, less than the 2400 raw bytes but more than this buffer
    // holds.
    std::vector<uint8_t> tiny(100);
    EXPECT_EQ(CompressSwath(tiny, sparse, 24, 1), 0u);
}

TEST(Compression, RandomRoundTripBothDirections) {
    // The fixed seed gives the same data on each run, so a failure can be repeated.
    std::mt19937 rng(7);
    for (unsigned n : {24u, 26u}) {
        for (unsigned direction : {1u, 2u}) {
            for (int trial = 0; trial < 20; ++trial) {
                const size_t columns = 1 + rng() % 300;
                std::vector<uint8_t> data(columns * n);
                for (auto& b : data) {
                    const unsigned r = rng() % 10;
                    b = r < 6 ? 0 : r < 8 ? 0xFF : static_cast<uint8_t>(rng());
                }
                std::vector<uint8_t> packed(data.size());
                const size_t length = CompressSwath(packed, data, n, direction);
                if (length == 0) continue;
                std::vector<uint8_t> unpacked(data.size());
                ASSERT_EQ(DecompressSwath({packed.data(), length}, n, unpacked), static_cast<long>(columns));
                for (size_t c = 0; c < columns; ++c) {
                    // Unpacked columns are in sending order, so direction 2 is mirrored: with 5
                    // columns, unpacked column 0 is source column 4.
                    const size_t source = direction == 1 ? c : columns - 1 - c;
                    ASSERT_TRUE(std::equal(unpacked.begin() + c * n, unpacked.begin() + (c + 1) * n,
                                           data.begin() + source * n));
                }
            }
        }
    }
}

TEST(FirmwareBlock, PlaceholderIsFramedAndDamageIsDetected) {
    auto block = MakePlaceholderFirmwareBlock();
    ASSERT_EQ(block.size(), 65668u);
    EXPECT_TRUE(IsValidFirmwareBlock(block));
    // The 0x70 packet starts at byte 8 and announces 0xFFAC = 65452 data bytes. Its checksum is
    // 0x70 + 0xFF + 0xAC + 0xFA = 0x315, kept as 0x15.
    EXPECT_EQ(V({block[8], block[9], block[10], block[11], block[12], block[13], block[14], block[15]}),
              V({0x1B, 0x70, 0xFF, 0xAC, 0, 0, 0xFA, 0x15}));
    auto damaged = block;
    damaged[1000] ^= 1;  // payload sum no longer matches
    EXPECT_FALSE(IsValidFirmwareBlock(damaged));
    // Starts again from the good block, so that the last byte is the only damage.
    damaged = block;
    damaged.back() = 'G';
    EXPECT_FALSE(IsValidFirmwareBlock(damaged));
    EXPECT_FALSE(IsValidFirmwareBlock({block.data(), block.size() - 1}));
}

TEST(OutputBuffer, LargeAppendsFlushEarlyAndFailureLatches) {
    struct Sink {
        std::vector<size_t> calls;
        uint32_t limit = UINT32_MAX;
        static uint32_t Write(void* c, const uint8_t*, uint32_t n) {
            auto* s = static_cast<Sink*>(c);
            // Recorded before the limit is looked at, so refused writes count as calls too.
            s->calls.push_back(n);
            return n <= s->limit ? n : 0;
        }
    } sink;
    OutputBuffer out;
    out.SetTarget(&sink, &Sink::Write);
    std::vector<uint8_t> big(60000, 1);
    out.Append(big);
    out.Append(big);  // would overflow: the first 60,000 bytes leave first
    out.Flush();
    EXPECT_EQ(sink.calls, (std::vector<size_t>{60000, 60000}));
    EXPECT_FALSE(out.Failed());
    sink.limit = 10;
    out.Append(big);
    out.Flush();
    EXPECT_TRUE(out.Failed());
    out.Append(big);
    out.Flush();
    out.WriteDirect(big);
    EXPECT_EQ(sink.calls.size(), 3u);  // nothing after the failed write
}
