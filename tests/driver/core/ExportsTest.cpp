/*
 * Drives the IPC print exports through one shared IPC_Block, with a fake formatter standing behind
 * them that records the calls it gets. The fixture writes a colour table file and fills the block.
 * The tests then create a printer and a job, start a page, send rows, and end the page and the
 * job, in that order. Results are read from three places: the exports' return values, the fields
 * they write back into the block, and the recorded formatter calls. The fake is a single instance
 * shared by the tests, so it has to be reset before each one.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "driver/core/IPC_Block.h"
#include "driver/core/Inkjet_Printer.h"
#include "driver/core/Print_Job.h"
#include "tests/driver/core/FakeFormatter.h"
#include "tests/driver/core/TestBlocks.h"
#include "tests/support/TempRoot.h"

namespace brisquel::core {
namespace {

using test::Fake_Formatter;

// Output callback for the block's writer: the context is the fixture's output vector, and
// returning the full length reports that every byte was taken.
uint32_t Collect(void* context, const uint8_t* bytes, uint32_t length) {
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    out->insert(out->end(), bytes, bytes + length);
    return length;
}

// The block holds raw pointers to other members (writer, alignment, path, row), so these must stay
// alive and in place while a printer exists. TearDown runs before the members are destroyed, which
// lets the printer go first. In the member list, root has to precede path, whose initialiser uses
// it.
class Exports : public ::testing::Test {
protected:
    void SetUp() override {
        Fake_Formatter::Instance().Reset();
        Write_Tables(test::Standard_Test_Block());
        block.Writer = &writer;
        block.Alignment_Values = alignment;
        block.Color_Data_Path = path.c_str();
        block.Quality_Code = 3;  // Presentation: 600 dpi in, 1200 out
        block.Paper_Size_Code = 29;
        block.Media_Type_Code = 1;
        block.Inkset_Code = 1;
        block.Right_Margin = 4800;
        block.Bottom_Margin = 6000;
        block.Core_Printer_Id = 1;
    }
    // Runs even when an ASSERT leaves the test early, so a printer is not left behind. Tests that
    // have already destroyed theirs can still pass through here, as destroying with nothing loaded
    // is harmless.
    void TearDown() override { IPCdestroy_printer(&block); }

    // Replaces the file's former content. The stream is a temporary that closes at the end of the
    // statement, so the bytes are on disk before a following create reads them.
    void Write_Tables(const std::vector<uint8_t>& bytes) {
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }

    // Sends one row of `pixels` (R, G, B) as a band at row y.
    bool Send_Row(const std::vector<uint8_t>& pixels, uint32_t y) {
        // Kept in a member because callers often pass a temporary: Image_Data then still points at
        // live bytes after this returns, until the next row replaces them.
        row = pixels;
        block.Image_Data = row.data();
        block.Height = 1;
        // Length counts pixels and Padded_Row_Length counts bytes: 30 black pixels are 90 values,
        // giving 30 and 90, with no padding at the row's end.
        block.Length = static_cast<uint32_t>(pixels.size() / 3);
        block.Padded_Row_Length = static_cast<uint32_t>(pixels.size());
        block.Y_Start_Pos = y;
        return IPCsend_rgb_image(&block);
    }

    Fake_Formatter& fake = Fake_Formatter::Instance();
    test::TempRoot root;
    std::string path = (root / "clr1.ctb").string();
    std::vector<uint8_t> output;
    Output_Writer writer{&Collect, &output};
    uint8_t alignment[7] = {7, 7, 7, 7, 7, 7, 0};
    std::vector<uint8_t> row;
    // Zeroed at the start, so Printer is null and the first create is not refused as a repeat.
    IPC_Block block{};
};

// The empty call list shows that the refusals happen before anything reaches the formatter.
TEST_F(Exports, EverythingButCreateFailsWithoutAPrinter) {
    EXPECT_FALSE(IPCcreate_job(&block));
    EXPECT_FALSE(IPCstart_page(&block));
    EXPECT_FALSE(Send_Row({0, 0, 0}, 0));
    EXPECT_FALSE(IPCend_page(&block));
    EXPECT_FALSE(IPCend_job(&block));
    EXPECT_FALSE(IPCstart_cart_install(&block));
    EXPECT_FALSE(IPCend_cart_install(&block));
    EXPECT_TRUE(fake.calls.empty());
    IPCdestroy_printer(&block);  // nothing loaded: nothing to release
    EXPECT_EQ(block.Printer, nullptr);
}

TEST_F(Exports, CreatePrinterNeedsAWellFormedColorFile) {
    block.Color_Data_Path = "/nonexistent/clr9.ctb";
    EXPECT_FALSE(IPCcreate_printer(&block));
    EXPECT_EQ(block.Printer, nullptr);
    Write_Tables({1, 2, 3, 4, 5});
    block.Color_Data_Path = path.c_str();
    EXPECT_FALSE(IPCcreate_printer(&block));
    EXPECT_EQ(block.Color_Tables, nullptr);
    // A good file is put back first, so that the next refusal can only come from the path.
    Write_Tables(test::Standard_Test_Block());
    const std::string unterminated(260, 'x');  // fills the whole path buffer: refused
    block.Color_Data_Path = unterminated.data();
    EXPECT_FALSE(IPCcreate_printer(&block));
    block.Color_Data_Path = path.c_str();
    // The same block works after three refused creates: a failure leaves nothing in it that blocks
    // a later try.
    ASSERT_TRUE(IPCcreate_printer(&block));
    EXPECT_NE(block.Printer, nullptr);
    EXPECT_NE(block.Job, nullptr);
    EXPECT_NE(block.Color_Tables, nullptr);
    // A block that already holds a printer is refused and keeps its objects.
    void* printer = block.Printer;
    EXPECT_FALSE(IPCcreate_printer(&block));
    EXPECT_EQ(block.Printer, printer);
    IPCdestroy_printer(&block);
    EXPECT_EQ(block.Printer, nullptr);
    EXPECT_EQ(block.Job, nullptr);
    EXPECT_EQ(block.Color_Tables, nullptr);
    EXPECT_EQ(block.Color_Data_Module, nullptr);
}

TEST_F(Exports, APageFromRowsToStrips) {
    ASSERT_TRUE(IPCcreate_printer(&block));
    ASSERT_TRUE(IPCcreate_job(&block));
    EXPECT_EQ(block.Job_Id, 1u);
    EXPECT_FALSE(IPCend_page(&block));  // first page: nothing open, harmless
    ASSERT_TRUE(IPCstart_page(&block));
    std::vector<uint8_t> dark(30 * 3, 0);
    ASSERT_TRUE(Send_Row(dark, 0));
    ASSERT_TRUE(Send_Row(dark, 5));
    EXPECT_TRUE(Send_Row(dark, 5));   // the last row again is accepted
    EXPECT_FALSE(Send_Row(dark, 4));  // a row above it is not
    ASSERT_TRUE(IPCend_page(&block));
    EXPECT_EQ(block.Cached_Image, nullptr);
    ASSERT_TRUE(IPCend_job(&block));

    // Presentation: every input row y becomes formatter rows 2y and 2y + 1.
    std::vector<uint32_t> rows;
    // Row 0 gives 0 and 1, row 5 gives 10 and 11, and its repeat gives 10 and 11 again. The
    // refused row 4 would have shown up as 8 and 9.
    for (const auto* call : fake.Named("FCOutputStrip")) rows.push_back(call->row);
    EXPECT_EQ(rows, (std::vector<uint32_t>{0, 1, 10, 11, 10, 11}));
    EXPECT_FALSE(output.empty());  // the formatter's bytes came out through the writer
    EXPECT_GT(block.Ink_Usage[0] + block.Ink_Usage[1] + block.Ink_Usage[2], 0u);
    const auto order = fake.calls;
    // Guards the unsigned subtractions below, which would wrap round on a shorter list.
    ASSERT_GE(order.size(), 4u);
    EXPECT_EQ(order.front().name, "FCStartDoc");
    EXPECT_EQ(order[order.size() - 3].name, "FCEndPage");
    EXPECT_EQ(order[order.size() - 2].name, "FCGetInkUsage");
    EXPECT_EQ(order.back().name, "FCEndDoc");
}

TEST_F(Exports, BlankRowsStayHomeAndDraftGlossDoublesRows) {
    block.Quality_Code = 1;     // Draft
    block.Media_Type_Code = 3;  // glossy: 300 dpi in, 600 out, raster mode 10
    ASSERT_TRUE(IPCcreate_printer(&block));
    ASSERT_TRUE(IPCcreate_job(&block));
    ASSERT_TRUE(IPCstart_page(&block));
    ASSERT_TRUE(Send_Row(std::vector<uint8_t>(40 * 3, 255), 0));  // white: no dot, no call
    EXPECT_TRUE(fake.Named("FCOutputStrip").empty());
    ASSERT_TRUE(Send_Row(std::vector<uint8_t>(40 * 3, 0), 3));
    std::vector<uint32_t> rows;
    for (const auto* call : fake.Named("FCOutputStrip")) {
        rows.push_back(call->row);
        // Draft on glossy media records quality 2, whereas the same Quality_Code 1 on media 1
        // records 0 in CodeTranslations: the record's quality depends on the media as well.
        EXPECT_EQ(call->record.bQuality, 2);
        EXPECT_EQ(call->record.bBitsPerPixel, 2);
    }
    // Input row 3 doubles to 6 and 7. The white row 0 still counts as a position, though it sent
    // nothing.
    EXPECT_EQ(rows, (std::vector<uint32_t>{6, 7}));
}

TEST_F(Exports, CodeTranslations) {
    struct Case {
        uint32_t quality, paper;
        uint8_t recordQuality, mediaSize;
    };
    // Distinct codes may share a result: qualities 0 and 5 both record 2, and papers 4 and 99 both
    // record size 0.
    const Case cases[] = {{0, 4, 2, 0}, {5, 1, 2, 6}, {1, 34, 0, 51}, {4, 99, 5, 0}};
    for (const auto& c : cases) {
        Fake_Formatter::Instance().Reset();
        // Each case works on a copy with its object pointers cleared, so create accepts it. The
        // fixture's own block never gets a printer here, which is why the copy must be destroyed
        // inside the loop.
        IPC_Block b = block;
        b.Printer = b.Job = nullptr;
        b.Color_Tables = nullptr;
        b.Color_Data_Module = nullptr;
        b.Quality_Code = c.quality;
        b.Paper_Size_Code = c.paper;
        ASSERT_TRUE(IPCcreate_printer(&b));
        ASSERT_TRUE(IPCcreate_job(&b));
        ASSERT_TRUE(IPCstart_page(&b));
        const DVDATAREC& r = fake.Named("FCStartPage").at(0)->record;
        EXPECT_EQ(r.bQuality, c.recordQuality) << c.quality;
        EXPECT_EQ(r.bMediaSize, c.mediaSize) << c.paper;
        EXPECT_EQ(r.bPrinterModel, 0);  // model 1
        IPCdestroy_printer(&b);
    }
}

TEST_F(Exports, InkUsageWordsByInkset) {
    struct Case {
        uint32_t inkset, paper;
        std::array<uint32_t, 9> planeDots;
        std::array<uint32_t, 6> words;
        uint32_t inksetAfter;
    };
    const uint32_t u = 0xDEAD;  // words that are not written keep this
    // Plane counts as the formatter reports them, then the block's words expected from them. With
    // inkset 0 the single plane's 9 lands in word 3, the black one, and the other five words keep
    // the marker.
    const Case cases[] = {
        {0, 29, {9}, {u, u, u, 9, u, u}, 0},
        {1, 29, {1, 2, 3}, {1, 2, 3, u, u, u}, 1},
        {2, 29, {1, 2, 3, 4}, {1, 2, 3, 4, u, u}, 2},
        // Six inks: the line holds C, M, Y, light c, light m, K; the words are C, M, Y, K,
        // light m, light c.
        {3, 29, {1, 2, 3, 4, 5, 6}, {1, 2, 3, 6, 5, 4}, 3},
        {3, 32, {1, 2, 3, 4, 5, 6}, {1, 2, 3, u, u, u}, 1},  // paper 32 prints six inks as CMY
    };
    for (const auto& c : cases) {
        Fake_Formatter::Instance().Reset();
        IPC_Block b = block;
        b.Printer = b.Job = nullptr;
        b.Color_Tables = nullptr;
        b.Color_Data_Module = nullptr;
        b.Inkset_Code = c.inkset;
        b.Paper_Size_Code = c.paper;
        for (auto& w : b.Ink_Usage) w = u;
        ASSERT_TRUE(IPCcreate_printer(&b));
        ASSERT_TRUE(IPCcreate_job(&b));
        ASSERT_TRUE(IPCstart_page(&b));
        // Set before the page ends, because IPCend_page is what fetches the counts and sorts them
        // into the words.
        fake.planeDots = c.planeDots;
        ASSERT_TRUE(IPCend_page(&b));
        // The block itself is changed: on paper 32 the caller's inkset 3 comes back as 1.
        EXPECT_EQ(b.Inkset_Code, c.inksetAfter);
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(b.Ink_Usage[i], c.words[i]) << "inkset " << c.inkset << " word " << i;
        IPCdestroy_printer(&b);
    }
}

TEST_F(Exports, OnlyLightCyanRaisesOnlyTheLightCyanCount) {
    // Six-ink tables that turn every colour into light cyan alone.
    Write_Tables(test::Build_Block({4, 6, 2, 4, 2}, [](const test::Table_Key& k) {
        // The first key field is the inkset, which sets the table's size: 256 bytes for 0, then 3,
        // 4 or 6 planes of 4913 bytes for 1, 2 and 3. Tables other than the six-ink ones stay all
        // zero.
        if (k[0] != 3) return std::vector<uint8_t>(k[0] == 0 ? 256 : (k[0] == 1 ? 3 : 4) * 4913, 0);
        std::vector<uint8_t> t(6 * 4913, 0);
        // Fills bytes 19652 to 24564, plane 4 counted from zero. That is light cyan in the table,
        // although light cyan sits at index 3 in the formatter's line, so the two orders must not
        // be mixed up.
        std::fill(t.begin() + 4 * 4913, t.begin() + 5 * 4913, 120);
        return t;
    }));
    block.Inkset_Code = 3;
    ASSERT_TRUE(IPCcreate_printer(&block));
    ASSERT_TRUE(IPCcreate_job(&block));
    ASSERT_TRUE(IPCstart_page(&block));
    for (uint32_t y = 0; y < 8; ++y) ASSERT_TRUE(Send_Row(std::vector<uint8_t>(64 * 3, 90), y));
    ASSERT_TRUE(IPCend_page(&block));
    // Words: C, M, Y, K, light m, light c.
    EXPECT_EQ(block.Ink_Usage[0] + block.Ink_Usage[1] + block.Ink_Usage[2] + block.Ink_Usage[3], 0u);
    EXPECT_EQ(block.Ink_Usage[4], 0u);
    EXPECT_GT(block.Ink_Usage[5], 0u);
}

// A page whose colours cannot be set up still starts and ends successfully; the failure shows only
// in the bands, and it persists after the first one.
TEST_F(Exports, ColourSetupFailureFailsEveryBandOfThePage) {
    block.Inkset_Code = 7;  // Unknown: no table can be selected
    ASSERT_TRUE(IPCcreate_printer(&block));
    ASSERT_TRUE(IPCcreate_job(&block));
    ASSERT_TRUE(IPCstart_page(&block));
    EXPECT_FALSE(Send_Row({0, 0, 0}, 0));
    EXPECT_FALSE(Send_Row({0, 0, 0}, 1));
    EXPECT_TRUE(fake.Named("FCOutputStrip").empty());
    EXPECT_TRUE(IPCend_page(&block));
}

// Unlike the unscaled page, where a white row causes no formatter call, scaling hands blank rows
// over too.
TEST_F(Exports, ScaledPageHandsOverBlankLinesAndDuplicates) {
    block.Quality_Code = 1;  // Draft: 300 dpi in and out
    block.Scaled_Image = 1;
    block.Right_Margin = 300;
    block.Bottom_Margin = 100;
    ASSERT_TRUE(IPCcreate_printer(&block));
    ASSERT_TRUE(IPCcreate_job(&block));
    ASSERT_TRUE(IPCstart_page(&block));
    for (uint32_t y = 0; y < 4; ++y) ASSERT_TRUE(Send_Row(std::vector<uint8_t>(300 * 3, 255), y));
    // Height 100 with 23 + 23 extra rows: row interval 2, so rows 1 and 3 go out twice.
    std::vector<uint32_t> rows;
    for (const auto* s : fake.Named("FCOutputStrip")) {
        rows.push_back(s->row);
        EXPECT_EQ(s->xStart, 0u);  // a blank line still goes out, one byte long
        EXPECT_EQ(s->xEnd, 1u);
    }
    // Four input rows become six: 0 goes to 0, 1 to 1 and 2, 2 to 3, and 3 to 4 and 5. The output
    // numbers stay consecutive because each duplicate shifts the rows after it.
    EXPECT_EQ(rows, (std::vector<uint32_t>{0, 1, 2, 3, 4, 5}));
}

}  // namespace
}  // namespace brisquel::core
