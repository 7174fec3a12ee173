/*
 * Runs print jobs through the exported calls, from FCStartDoc and FCStartPage over FCOutputStrip
 * to FCEndPage and FCEndDoc, and compares the bytes that reach a StreamCapture with literal
 * packets. One DVDATAREC per job carries the settings, the output callback and pFormatter from
 * call to call, so a test edits the record to alter what the next call does. Packets compared in
 * full are eight bytes long and end in the low byte of the sum of bytes 1 to 6. Firmware tests put
 * a file and a machine setting in place before FCStartDoc, which reports a bad block.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <vector>

#include "driver/formatter/DvDataRec.h"
#include "driver/formatter/FirmwareBlock.h"
#include "platform/settings/Key.h"
#include "sim/printer/decoder/StreamTokenizer.h"
#include "tests/driver/formatter/StreamCapture.h"
#include "tests/support/TempRoot.h"

using brisquel::sim::printer::TokenizeStream;

namespace {
// The width of 64 fixes the row sizes: 64 * 1 / 8 = 8 bytes at quality 0 and 64 * 2 / 8 = 16 at
// quality 2. The record keeps a pointer to sink, so sink must outlive the calls made with it.
DVDATAREC JobRecord(StreamCapture& sink, uint8_t quality, uint8_t planes) {
    DVDATAREC r{};
    sink.Attach(r);
    r.bQuality = quality;
    r.bColorPlanes = planes;
    r.bBitsPerPixel = 1;
    r.wSwathWidth = 64;
    r.bCompress = 1;
    r.bColorBidiAlign = r.bMonoBidiAlign = 10;
    r.bHorizontalAdj = r.bVerticalAdj = 7;
    r.dwBottomRasterLineNumber = 200;
    return r;
}
std::vector<uint8_t> Bytes(std::initializer_list<int> b) {
    return {b.begin(), b.end()};
}
std::vector<uint8_t> Slice(const std::vector<uint8_t>& s, size_t at, size_t n) {
    return {s.begin() + at, s.begin() + at + n};
}
}  // namespace

TEST(Exports, FirstPageOrderHeaderJobStartFirmwareService) {
    StreamCapture sink;
    DVDATAREC r = JobRecord(sink, 0, 4);
    ASSERT_EQ(FCStartDoc(&r), 1);
    EXPECT_TRUE(sink.bytes.empty());  // nothing leaves before the first page
    EXPECT_EQ(r.bBlackSkewPattern, 240);
    ASSERT_EQ(FCStartPage(&r), 1);
    EXPECT_EQ(r.wRasterType, 12);
    // The least the first page may send: 32 header bytes, the 8 byte job start, the 65668 byte
    // firmware block and five packets of 8, 65748 in all.
    ASSERT_GE(sink.bytes.size(), 32u + 8 + 65668 + 8 * 5);
    EXPECT_EQ(Slice(sink.bytes, 0, 5), Bytes({0x1B, 0x2F, 0x81, 0x00, 0x20}));
    EXPECT_EQ(sink.calls[0], 32u);
    EXPECT_EQ(Slice(sink.bytes, 32, 8), Bytes({0x1B, 0x2A, 0x80, 0, 0, 0, 0, 0xAA}));
    EXPECT_EQ(Slice(sink.bytes, 40, 2), Bytes({0x1B, 0x72}));
    size_t at = 40 + 65668;
    EXPECT_EQ(Slice(sink.bytes, at, 8), Bytes({0x1B, 0x30, 0x0C, 0x13, 0x18, 0x4B, 0x92, 0x44}));
    // Colour inks give (608 + 4800) / 2 * 64 = 173056, sent big-endian as 00 02 A4 00; black gives
    // (384 + 1536) / 2 * 208 = 199680, sent as 00 03 0C 00.
    const uint32_t colour = ((608 + 2 * 2400) / 2) * 64, black = ((384 + 2 * 768) / 2) * 208;
    for (int ink = 1; ink <= 4; ++ink) {
        auto p = Slice(sink.bytes, at + 8 * ink, 8);
        const uint32_t count = ink == 4 ? black : colour;
        EXPECT_EQ(p[1], 0x80);
        EXPECT_EQ(p[2], ink);
        EXPECT_EQ(uint32_t(p[3] << 24 | p[4] << 16 | p[5] << 8 | p[6]), count);
    }
    FCEndPage(&r);
    FCEndDoc(&r);
    EXPECT_EQ(r.pFormatter, nullptr);
    // A job that was not aborted ends with the job-end packet.
    EXPECT_EQ(Slice(sink.bytes, sink.bytes.size() - 16, 16),
              Bytes({0x1B, 0x33, 0, 0, 0, 0, 0, 0x33, 0x1B, 0x2A, 0x82, 0, 0, 0, 0, 0xAC}));
    EXPECT_TRUE(TokenizeStream(sink.bytes).error.empty());
}

TEST(Exports, SecondPageStartsWithItsHeaderAloneAndAbortOmitsJobEnd) {
    StreamCapture sink;
    DVDATAREC r = JobRecord(sink, 2, 3);
    r.bMediaSize = 20;  // size class 3: eject 16800 with flag 00
    ASSERT_EQ(FCStartDoc(&r), 1);
    ASSERT_EQ(FCStartPage(&r), 1);
    FCEndPage(&r);
    // An empty page: page load, then the eject (mode code 1: after the return to service).
    auto tail = Slice(sink.bytes, sink.bytes.size() - 8, 8);
    // 0x41A0 is the eject value 16800, and 0x22 + 0x41 + 0xA0 = 0x103 leaves 0x03 as the checksum.
    EXPECT_EQ(tail, Bytes({0x1B, 0x22, 0x00, 0x41, 0xA0, 0x00, 0x00, 0x03}));
    const size_t before = sink.bytes.size();
    // Index of the next write call, used to show that the second page opens with a write of
    // exactly 32 bytes and nothing joined to it.
    const size_t callsBefore = sink.calls.size();
    ASSERT_EQ(FCStartPage(&r), 1);
    EXPECT_EQ(sink.calls[callsBefore], 32u);
    EXPECT_EQ(Slice(sink.bytes, before, 5), Bytes({0x1B, 0x2F, 0x81, 0x00, 0x20}));
    FCEndPage(&r);
    // Set after the last page has closed, so FCEndDoc is the first call to see it: the 0x33 packet
    // still goes out, but no 0x2A 0x82 packet follows.
    r.bAbortJob = 1;
    FCEndDoc(&r);
    EXPECT_EQ(Slice(sink.bytes, sink.bytes.size() - 8, 8), Bytes({0x1B, 0x33, 0, 0, 0, 0, 0, 0x33}));
}

TEST(Exports, RowIntakeRules) {
    StreamCapture sink;
    DVDATAREC r = JobRecord(sink, 2, 1);
    r.dwBottomRasterLineNumber = 50;  // row limit 100 in mode code 1
    ASSERT_EQ(FCStartDoc(&r), 1);
    ASSERT_EQ(FCStartPage(&r), 1);
    std::vector<uint8_t> line(16, 0xFF);
    EXPECT_EQ(FCOutputStrip(&r, line.data(), 10, 0, 16), 1);
    EXPECT_EQ(FCOutputStrip(&r, line.data(), 10, 0, 16), 0);   // repeated row
    EXPECT_EQ(FCOutputStrip(&r, line.data(), 9, 0, 16), 0);    // out of order
    EXPECT_EQ(FCOutputStrip(&r, line.data(), 20, 0, 16), 1);   // gap of nine blank rows
    EXPECT_EQ(FCOutputStrip(&r, line.data(), 100, 0, 16), 1);  // the limit itself is accepted
    EXPECT_EQ(FCOutputStrip(&r, line.data(), 101, 0, 16), 0);
    FCEndPage(&r);
    uint32_t usage[6] = {};
    FCGetInkUsage(&r, usage);
    // Rows 10, 20 and 100 were accepted and count once each, 3 * 128 = 384; refused rows add
    // nothing.
    EXPECT_EQ(usage[0], 3u * 16 * 8);  // three black rows of 128 dots
    uint32_t again[6] = {};
    // Reading the usage must not reset it, so a second call returns the same count.
    FCGetInkUsage(&r, again);
    EXPECT_EQ(again[0], usage[0]);
    FCEndDoc(&r);
}

TEST(Exports, WithoutDocumentOrWithBadWidth) {
    DVDATAREC none{};
    uint32_t usage[6] = {1, 1, 1, 1, 1, 1};
    FCGetInkUsage(&none, usage);
    EXPECT_EQ(std::count(usage, usage + 6, 0u), 6);
    EXPECT_EQ(FCStartPage(&none), 0);
    FCEndPage(&none);
    FCEndDoc(&none);
    uint8_t code = 0;
    uint16_t dpi = 0;
    // The lookup needs no open document, just bQuality; quality 9 lies beyond the other entries
    // and gives the same answer as quality 2.
    const std::tuple<uint8_t, uint8_t, uint16_t> resolutions[] = {{0, 1, 300},  {1, 1, 300},  {2, 2, 600},
                                                                  {3, 4, 1200}, {4, 4, 1200}, {5, 5, 2400},
                                                                  {6, 6, 4800}, {9, 2, 600}};
    for (auto [q, c, d] : resolutions) {
        none.bQuality = q;
        EXPECT_NE(FCGetResolution(&none, &code, &dpi), 0);
        EXPECT_EQ(code, c);
        EXPECT_EQ(dpi, d);
    }

    StreamCapture sink;
    DVDATAREC r = JobRecord(sink, 0, 1);
    r.wSwathWidth = 2404;  // 301 line bytes: refused
    ASSERT_EQ(FCStartDoc(&r), 1);
    EXPECT_EQ(FCStartPage(&r), 0);
    std::vector<uint8_t> line(301, 1);
    EXPECT_EQ(FCOutputStrip(&r, line.data(), 0, 0, 301), 0);
    r.wSwathWidth = 0;  // no line at all
    EXPECT_EQ(FCStartPage(&r), 0);
    FCEndPage(&r);  // nothing to close: no eject for a refused page
    EXPECT_TRUE(sink.bytes.empty());
    // A width the print mode cannot split into its phases (mode code 4: four) is refused too.
    r.bQuality = 5;
    // Quality 5 multiplies the width by 8, so a line has 2402 * 8 / 8 = 2402 bytes, and dividing
    // by 4 leaves 2 over.
    r.wSwathWidth = 2402;
    EXPECT_EQ(FCStartPage(&r), 0);
    FCEndPage(&r);
    EXPECT_TRUE(sink.bytes.empty());
    FCEndDoc(&r);
}

TEST(Exports, FirstFailedWriteStopsOutputAndReportsFailure) {
    StreamCapture sink;
    sink.failAfter = 1;  // the page header goes through, the job start fails
    DVDATAREC r = JobRecord(sink, 2, 1);
    ASSERT_EQ(FCStartDoc(&r), 1);
    EXPECT_EQ(FCStartPage(&r), 0);
    std::vector<uint8_t> line(16, 0xFF);
    EXPECT_EQ(FCOutputStrip(&r, line.data(), 0, 0, 16), 0);
    FCEndPage(&r);
    FCEndDoc(&r);
    // StreamCapture records a call before refusing it, so the two entries are the header and the
    // failed job start; a third would mean something still wrote after the failure.
    EXPECT_EQ(sink.calls.size(), 2u);
}

TEST(Exports, DamagedFirmwareBlockFailsTheJobStart) {
    brisquel::test::TempRoot root;
    auto block = brisquel::formatter::MakePlaceholderFirmwareBlock();
    block.resize(block.size() - 10);  // one status packet short
    const auto file = root / "short.blk";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before FCStartDoc runs.
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(block.data()), block.size());
    brisquel::settings::Key key(brisquel::settings::Hive::Machine, brisquel::formatter::kFirmwareSettingKey);
    ASSERT_TRUE(key.SetString(brisquel::formatter::kFirmwareSettingValue, file.string()));
    StreamCapture sink;
    DVDATAREC r = JobRecord(sink, 2, 1);
    EXPECT_EQ(FCStartDoc(&r), 0);
    FCEndDoc(&r);
    EXPECT_TRUE(sink.bytes.empty());
    // Without the setting the shipped block is used.
    ASSERT_TRUE(key.DeleteValue(brisquel::formatter::kFirmwareSettingValue));
    DVDATAREC ok = JobRecord(sink, 2, 1);
    EXPECT_EQ(FCStartDoc(&ok), 1);
    FCEndDoc(&ok);
}

TEST(Exports, MachineSettingNamesTheFirmwareBlock) {
    brisquel::test::TempRoot root;
    auto block = brisquel::formatter::MakePlaceholderFirmwareBlock();
    block[2] = 0x77;  // another identification, checksum fixed below
    // Byte 7 holds the sum of bytes 1 to 6 modulo 256, so changing byte 2 alone would leave the
    // first packet with a checksum that no longer matches.
    unsigned sum = 0;
    for (int i = 1; i < 7; ++i) sum += block[i];
    block[7] = static_cast<uint8_t>(sum);
    const auto file = root / "maker.blk";
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(block.data()), block.size());
    brisquel::settings::Key key(brisquel::settings::Hive::Machine, brisquel::formatter::kFirmwareSettingKey);
    ASSERT_TRUE(key.SetString(brisquel::formatter::kFirmwareSettingValue, file.string()));

    StreamCapture sink;
    DVDATAREC r = JobRecord(sink, 2, 1);
    ASSERT_EQ(FCStartDoc(&r), 1);
    ASSERT_EQ(FCStartPage(&r), 1);
    // The block starts at offset 32 + 8 = 40 in the stream, so 0x77 here shows that it came from
    // the file.
    EXPECT_EQ(Slice(sink.bytes, 40, 3), Bytes({0x1B, 0x72, 0x77}));
    FCEndPage(&r);
    FCEndDoc(&r);

    // A setting that names an absent file fails the start; there is no fallback to the shipped
    // block, which serves when the setting is not there.
    ASSERT_TRUE(key.SetString(brisquel::formatter::kFirmwareSettingValue, (root / "missing.blk").string()));
    DVDATAREC missing = JobRecord(sink, 2, 1);
    EXPECT_EQ(FCStartDoc(&missing), 0);
    FCEndDoc(&missing);
}
