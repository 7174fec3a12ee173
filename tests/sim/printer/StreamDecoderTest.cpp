#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sim/printer/decoder/PrintSimulator.h"
#include "sim/printer/decoder/StreamTokenizer.h"
#include "sim/printer/decoder/SwathDecoder.h"
#include "sim/printer/decoder/TokenText.h"

using namespace brisquel::sim::printer;

namespace {
std::vector<uint8_t> Packet(uint8_t c, uint8_t p1, uint8_t p2, uint8_t p3, uint8_t p4, uint8_t p5) {
    return {0x1B, c, p1, p2, p3, p4, p5, static_cast<uint8_t>(c + p1 + p2 + p3 + p4 + p5)};
}
void Append(std::vector<uint8_t>& s, const std::vector<uint8_t>& b) {
    s.insert(s.end(), b.begin(), b.end());
}
std::vector<uint8_t> Header(unsigned raster) {
    std::vector<uint8_t> h(32, 0);
    const uint8_t lead[] = {0x1B, 0x2F, 0x81, 0x00, 0x20, 'V', 'Q'};
    std::copy(std::begin(lead), std::end(lead), h.begin());
    h[8] = static_cast<uint8_t>(raster);
    h[10] = 8;
    return h;
}
}  // namespace

TEST(StreamTokenizer, PacketsHeadersDataAndStatus) {
    std::vector<uint8_t> s = Header(12);
    Append(s, Packet(0x2A, 0x80, 0, 0, 0, 0));
    Append(s, Packet(0x65, 0, 4, 0, 0, 0));
    Append(s, {0x01, 0x2C, 0x01, 0xBB});
    Append(s, Packet(0x46, 0x40, 0x00, 0x03, 0x52, 0x6C));
    Append(s, {0xAA, 0xBB, 0xCC});
    Append(s, {0xA5, 0x00, 0x07, 0x40, 0x03, 0x04, 'p', 'i', 'n', 'g'});
    Append(s, Packet(0x23, 0x80, 0x88, 0xB8, 0, 0));
    const TokenizeResult r = TokenizeStream(s);
    ASSERT_TRUE(r.error.empty()) << r.error;
    ASSERT_EQ(r.tokens.size(), 6u);
    EXPECT_EQ(r.tokens[0].kind, TokenKind::PageHeader);
    EXPECT_EQ(r.tokens[2].data, (std::vector<uint8_t>{0x01, 0x2C, 0x01, 0xBB}));
    EXPECT_EQ(r.tokens[3].data.size(), 3u);
    EXPECT_EQ(r.tokens[4].kind, TokenKind::StatusPacket);
    const std::pair<size_t, std::string> lines[] = {{0, "page-header raster=12 width=8"},
                                                    {1, "job-start"},
                                                    {2, "page-origin 300 443"},
                                                    {3, "swath-data type=1 length=3 print-start=21100"},
                                                    {4, "status length=7 command=40 text=ping"},
                                                    {5, "line-feed feed=35000"}};
    for (const auto& [i, text] : lines)
        EXPECT_NE(DescribeToken(r.tokens[i]).find(text), std::string::npos) << text;
}

TEST(StreamTokenizer, DamageIsReported) {
    struct Case {
        std::vector<uint8_t> bytes;
        std::string error;
    } cases[] = {
        {{0x00}, "byte outside any packet"},
        {{0x1B, 0x23, 0x80}, "truncated packet"},
        {{0x1B, 0x2F, 0x81, 0x00, 0x20, 'V', 'Q', 0, 0, 0}, "truncated page header"},
        {Packet(0x46, 0x00, 0x00, 0x10, 0, 0), "truncated packet data"},
        {{0xA5, 0x00, 0x07, 0x40}, "truncated status packet"},
    };
    for (const auto& c : cases) EXPECT_EQ(TokenizeStream(c.bytes).error, c.error);
    auto bad = Packet(0x23, 0x80, 0x00, 0x10, 0, 0);
    bad[7] ^= 1;
    const TokenizeResult r = TokenizeStream(bad);
    ASSERT_EQ(r.tokens.size(), 1u);
    EXPECT_FALSE(r.tokens[0].checksumOk);
    EXPECT_NE(DescribeToken(r.tokens[0]).find("BAD-CHECKSUM"), std::string::npos);
    PrintSimulator printer({});
    std::string error;
    EXPECT_FALSE(printer.Run(bad, &error));
    EXPECT_NE(error.find("checksum"), std::string::npos);
}

TEST(SwathDecoder, GroupsExpandAndMalformedDataIsRefused) {
    std::vector<uint8_t> out;
    // Zero suppression with one byte kept, then repeat suppression of a 5A column.
    const std::vector<uint8_t> good = {0x80, 0xBF, 0xFF, 0xFF, 0x11, 0x40, 0x7F, 0xFF, 0xFF, 0x5A};
    ASSERT_TRUE(DecompressColumns(good, 24, 48, out));
    ASSERT_EQ(out.size(), 48u);
    EXPECT_EQ(out[1], 0x11);
    EXPECT_EQ(out[0] + out[2], 0);
    for (int i = 24; i < 48; ++i) EXPECT_EQ(out[i], 0x5A);
    const std::vector<std::vector<uint8_t>> bad = {
        {0xC0, 0, 0, 0},              // both kinds
        {0x00, 0, 0, 0},              // neither kind
        {0x80, 0x00, 0x00},           // short header
        {0x40, 0x80, 0x00, 0x00},     // first byte suppressed by repeat
        {0x80, 0x00, 0x00, 0x00, 1},  // bytes missing
        {0x81, 0xFF, 0xFF, 0xFF},     // bits above the column
    };
    for (const auto& b : bad) EXPECT_FALSE(DecompressColumns(b, 24, 1 << 20, out));
    EXPECT_FALSE(DecompressColumns(good, 24, 24, out));  // more than the swath can hold
}

namespace {
// Model 0, black-only page: one black column with nozzle 207 (the bottom one) at print start
// = origin + head offset, i.e. pixel 0 relative to a zero left position, after ten internal
// rows of feed. The swath is sent at `start` (1/4800 inch) with swath flag `flag`; the page
// header carries the mono bidirectional value `monoBidi`.
std::vector<uint8_t> OneBlackDotStream(uint16_t start = 10140 + 8192 + 3024, uint8_t flag = 0x13,
                                       uint8_t monoBidi = 0) {
    std::vector<uint8_t> s = Header(10);
    s[30] = monoBidi;
    Append(s, Packet(0x65, 0, 4, 0, 0, 0));
    const uint16_t v = 443 + 2 * 10;
    Append(s, {0x01, 0x2C, static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)});
    Append(s, Packet(0x80, 4, 0, 0, 0, 1));
    Append(s, Packet(0x40, flag, 0x00, 0x01, 0x00, 0x00));
    Append(s, Packet(0x42, 0x12, 0x00, 0x00, 0x00, 0x00));
    Append(s, Packet(0x46, 0x00, 0x00, 26, static_cast<uint8_t>(start >> 8), static_cast<uint8_t>(start)));
    std::vector<uint8_t> column(26, 0);
    column[25] = 0x01;  // nozzle 207
    Append(s, column);
    return s;
}
}  // namespace

TEST(PrintSimulator, NozzleBitsLandOnTheirRowAndColumn) {
    const std::vector<uint8_t> s = OneBlackDotStream();
    PrintParams params;
    params.modeCode = 1;
    params.originBase = 443;
    PrintSimulator printer(params);
    std::string error;
    ASSERT_TRUE(printer.Run(s, &error)) << error;
    ASSERT_EQ(printer.Pages().size(), 1u);
    const PrintedPage& page = printer.Pages()[0];
    ASSERT_EQ(page.dots.size(), 1u);
    // Band row 9 after ten rows of feed; nozzle 207 of 208 prints the band row; odd nozzles unshifted.
    EXPECT_EQ((*page.dots.begin()).first, std::make_tuple(3, 9, 0));
    EXPECT_EQ(page.modeCode, 1u);
    ASSERT_EQ(page.swaths.size(), 1u);
    EXPECT_EQ(page.swaths[0].printed[0], 1u);
    EXPECT_EQ(page.swaths[0].reported[0], 1u);
}

TEST(PrintSimulator, PrintPositionsFollowThePageHeadersAlignmentUnlessGiven) {
    // A backward black swath is placed by the mono bidirectional value: (12 + value) x 4 - 40
    // carriage units on model 0, 8 units per column in mode code 1.
    const uint16_t start = 10140 + 8192 + 3024 + (12 + 12) * 4 - 40;
    const std::vector<uint8_t> s = OneBlackDotStream(start, 0x12, 12);
    struct Case {
        std::optional<unsigned> monoBidi;
        int column;
    } cases[] = {{std::nullopt, 0}, {12, 0}, {10, 1}, {14, -1}};
    for (const Case& c : cases) {
        PrintParams params;
        params.monoBidi = c.monoBidi;
        PrintSimulator printer(params);
        std::string error;
        ASSERT_TRUE(printer.Run(s, &error)) << error;
        const PageDots& dots = printer.Pages()[0].dots;
        ASSERT_EQ(dots.size(), 1u);
        EXPECT_EQ(std::get<2>((*dots.begin()).first), c.column) << c.monoBidi.value_or(99);
    }
}

TEST(PrintSimulator, PagesShareTheMemoryCap) {
    // Each page takes one tile and its index; the second page of the stream finds no room.
    std::vector<uint8_t> twoPages = OneBlackDotStream();
    Append(twoPages, OneBlackDotStream());
    const size_t onePage = PageDots::kTileBytes + 256;
    struct Case {
        std::vector<uint8_t> stream;
        size_t maxBytes;
        bool decodes;
    } cases[] = {
        {OneBlackDotStream(), onePage, true},
        {OneBlackDotStream(), PageDots::kTileBytes - 1, false},
        {twoPages, 2 * onePage, true},
        {twoPages, onePage, false},
    };
    for (const Case& c : cases) {
        PrintParams params;
        params.maxBytes = c.maxBytes;
        PrintSimulator printer(params);
        std::string error;
        EXPECT_EQ(printer.Run(c.stream, &error), c.decodes) << c.maxBytes;
        if (!c.decodes) {
            EXPECT_NE(error.find("the decoded pages need more than"), std::string::npos) << error;
        }
    }
}

namespace {
// One page of eight compressed black columns: zero-suppressed ones with the bottom nozzle kept,
// then repeat-suppressed ones. Returns the stream and where the swath's data begins.
std::pair<std::vector<uint8_t>, size_t> CompressedSwathStream() {
    std::vector<uint8_t> s = Header(10);
    Append(s, Packet(0x65, 0, 4, 0, 0, 0));
    Append(s, {0x01, 0x2C, 0x01, 0xD1});
    Append(s, Packet(0x40, 0x13, 0x00, 0x08, 0x00, 0x00));
    std::vector<uint8_t> data;
    for (int column = 0; column < 8; ++column)
        Append(data, column < 4 ? std::vector<uint8_t>{0x83, 0xFF, 0xFF, 0xFE, 0x01}
                                : std::vector<uint8_t>{0x41, 0xFF, 0xFF, 0xFF, 0x24});
    Append(s, Packet(0x46, 0x40, 0x00, static_cast<uint8_t>(data.size()), 0x50, 0x00));
    const size_t at = s.size();
    Append(s, data);
    return {s, at};
}
}  // namespace

// A job stopped on its way ends inside an item; the printer's daemon completes the item with
// zeros and sends the print's end. The printer reads that as a job cut short, not as a fault;
// anything else that does not decode still is one.
TEST(PrintSimulator, ASwathCompletedWithZerosAsTheJobsLastIsCutShort) {
    const auto [whole, dataAt] = CompressedSwathStream();
    const std::vector<uint8_t> end = Packet(0x2A, 0x82, 0, 0, 0, 0);
    {
        std::vector<uint8_t> s = whole;
        Append(s, end);
        PrintSimulator printer({});
        std::string error;
        ASSERT_TRUE(printer.Run(s, &error)) << error;
        EXPECT_FALSE(printer.CutShort());
    }
    int cut = 0;
    for (size_t kept = dataAt; kept < whole.size(); ++kept) {
        SCOPED_TRACE("data kept: " + std::to_string(kept - dataAt));
        std::vector<uint8_t> s(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(kept));
        s.resize(whole.size(), 0);
        Append(s, end);
        PrintSimulator printer({});
        std::string error;
        // Zeros that happen to complete a column's kept byte leave a sound swath.
        if (printer.Run(s, &error)) continue;
        EXPECT_TRUE(printer.CutShort()) << error;
        EXPECT_NE(error.find("cut short"), std::string::npos) << error;
        ++cut;
    }
    EXPECT_GT(cut, 30);

    // Not a cut: bytes other than zeros, and a page printed after the zeros.
    std::vector<uint8_t> garbled(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(dataAt + 7));
    garbled.resize(whole.size(), 0x11);
    Append(garbled, end);
    std::vector<uint8_t> printedAfter(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(dataAt + 7));
    printedAfter.resize(whole.size(), 0);
    Append(printedAfter, whole);
    Append(printedAfter, end);
    for (const auto& s : {garbled, printedAfter}) {
        PrintSimulator printer({});
        std::string error;
        EXPECT_FALSE(printer.Run(s, &error));
        EXPECT_FALSE(printer.CutShort()) << error;
        EXPECT_NE(error.find("bad compressed swath"), std::string::npos) << error;
    }
}
