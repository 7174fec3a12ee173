/*
 * Drives Print_Job and Inkjet_Printer against a fake formatter and checks return codes, job ids
 * and the DVDATAREC records passed at document and page start. Calls run from job or document
 * start through page start to page end, and the fake keeps a record of each formatter call for the
 * test to read back. The fake is one shared instance, so it is reset before each test, and again
 * before each case in the table tests that build a printer per case.
 */
#include <gtest/gtest.h>

#include "driver/core/Inkjet_Printer.h"
#include "driver/core/Print_Job.h"
#include "driver/core/RGB_Image_32.h"
#include "tests/driver/core/FakeFormatter.h"
#include "tests/driver/core/TestBlocks.h"

namespace brisquel::core {
namespace {

using test::Fake_Formatter;

// Members are constructed in declaration order, which matters here: printer is built from tables,
// and job from printer, so neither may move above what it uses.
class PrinterJob : public ::testing::Test {
protected:
    void SetUp() override { Fake_Formatter::Instance().Reset(); }
    Fake_Formatter& fake = Fake_Formatter::Instance();
    std::vector<uint8_t> tables = test::Standard_Test_Block();
    Inkjet_Printer printer{tables, Trace_Config{}};
    Print_Job job{printer};
    Output_Writer writer{};
};

TEST_F(PrinterJob, StateMachineAndJobIds) {
    // The value 77 is one the job would not hand out here, so reading 1 afterwards proves that
    // Create_Job wrote the id.
    uint32_t id = 77;
    printer.Cart().Set_Inkset(CMY);
    ASSERT_EQ(job.Create_Job(&writer, &id, Normal, PHOTO), 0u);
    EXPECT_EQ(id, 1u);
    // A second start while the job is open is refused and leaves the id alone.
    EXPECT_EQ(job.Create_Job(&writer, &id, Normal, PHOTO), 2u);
    EXPECT_EQ(id, 1u);
    RGB_Image_32 image(1, 4, 12, nullptr);
    EXPECT_EQ(job.Send_Band(id, image, 0, 0), 2u);  // no page yet
    // A wrong id is refused without disturbing the open job, as the same call with the right id
    // succeeds next. End_Job below is tested in the same way.
    EXPECT_EQ(job.Start_Page(id + 1, PHOTO, Automatic_Algorithm), 3u);
    ASSERT_EQ(job.Start_Page(id, PHOTO, Automatic_Algorithm), 0u);
    EXPECT_EQ(job.End_Page(id), 0u);
    // With no page open, End_Page returns 1. End_Job likewise returns 1 once the job is closed,
    // but 2 for a wrong id while it is open.
    EXPECT_EQ(job.End_Page(id), 1u);
    EXPECT_EQ(job.End_Job(id + 1), 2u);
    EXPECT_EQ(job.End_Job(id), 0u);
    EXPECT_EQ(job.End_Job(id), 1u);
    // A job without pages, and ids running up to 10000 and back to 1.
    for (uint32_t expected = 2; expected <= 10000; ++expected) {
        // Starting at 2 shows that the refused second start did not use up a number. The loop
        // asserts rather than expects, so one broken step does not repeat as thousands of
        // failures.
        ASSERT_EQ(job.Create_Job(&writer, &id, Draft, PHOTO), 0u);
        ASSERT_EQ(id, expected);
        ASSERT_EQ(job.End_Job(id), 0u);
    }
    ASSERT_EQ(job.Create_Job(&writer, &id, Draft, PHOTO), 0u);
    EXPECT_EQ(id, 1u);
}

TEST_F(PrinterJob, RefusedStartsNeverReachOrSkipTheFormatter) {
    uint32_t id = 5;
    // An unsupported quality is turned down before the formatter is called, so no call is recorded
    // and the id keeps its value.
    EXPECT_EQ(job.Create_Job(&writer, &id, Even_Better, PHOTO), 3u);
    EXPECT_TRUE(fake.calls.empty());
    EXPECT_EQ(id, 5u);
    // A zero result from the fake's FCStartDoc counts as failure. Create_Job then returns 1 after
    // exactly one attempt and leaves the job in the Created state.
    fake.startDocResult = 0;
    EXPECT_EQ(job.Create_Job(&writer, &id, Draft, PHOTO), 1u);
    EXPECT_EQ(fake.Named("FCStartDoc").size(), 1u);
    EXPECT_EQ(job.Get_State(), Print_Job::Created);
}

TEST_F(PrinterJob, JobAbortedFlagTakesOnlyOne) {
    // The value 2 is tried while the flag is still 0, so the test can tell an ignored value from
    // one that was stored.
    printer.Set_Job_Aborted_Flag(2);
    EXPECT_EQ(printer.Job_Aborted(), 0u);
    printer.Set_Job_Aborted_Flag(1);
    EXPECT_EQ(printer.Job_Aborted(), 1u);
}

// One printer is changed between the queries, so the getters must work from the current cart and
// media. Draft output, for example, falls from 600 to 300 when glossy paper is replaced by plain.
TEST_F(PrinterJob, ResolutionsFollowMediaAndInkset) {
    printer.Cart().Set_Inkset(Black);
    printer.Media().set_Type(Glossy_paper);
    EXPECT_EQ(printer.Output_Horizontal_Resolution(Best), 2400u);
    printer.Cart().Set_Inkset(CMY);
    EXPECT_EQ(printer.Output_Horizontal_Resolution(Best), 4800u);
    EXPECT_EQ(printer.Output_Vertical_Resolution(Best), 1200u);
    EXPECT_EQ(printer.Input_Horizontal_Resolution(Draft), 300u);
    EXPECT_EQ(printer.Output_Horizontal_Resolution(Draft), 600u);
    printer.Media().set_Type(Plain_paper);
    EXPECT_EQ(printer.Output_Horizontal_Resolution(Draft), 300u);
}

TEST_F(PrinterJob, MarginsInThreeHundredDpiUnits) {
    printer.Media().set_top_margin(301);
    printer.Media().set_bottom_margin(599);
    // At 600 dpi a margin is halved and the fraction dropped: 301 becomes 150, not 151, and 599
    // becomes 299, not 300. A resolution of zero throws instead of dividing.
    const Margins300 m = Get_Margins(printer.Media(), 600, 600);
    EXPECT_EQ(m.top, 150u);
    EXPECT_EQ(m.bottom, 299u);
    EXPECT_THROW(Get_Margins(printer.Media(), 0, 0), std::runtime_error);
}

TEST_F(PrinterJob, JobStartFillsTheRecord) {
    struct Case {
        Inkset ink;
        Print_Quality q;
        uint32_t model;
        uint8_t blackOnEnvelopes, planes, quality, bits;
        uint16_t rasterType;
        uint8_t printerModel;
    };
    // The model number is not copied as it stands: 2 becomes 1 and 4 becomes 3, while 0 and 1 both
    // become 0. The bits field is 0 for Presentation and Best at this stage, although the page
    // record for CMY in those qualities carries 1.
    const Case cases[] = {
        {Black, Draft, 2, 1, 1, 0, 1, 10, 1},
        {CMY, Normal, 0, 0, 3, 2, 2, 11, 0},
        {CMYK, Presentation, 4, 0, 4, 4, 0, 12, 3},
        {CMYKcm, Best, 1, 0, 6, 5, 0, 15, 0},
    };
    for (const auto& c : cases) {
        Fake_Formatter::Instance().Reset();
        Inkjet_Printer p(tables, Trace_Config{});
        p.Cart().Set_Inkset(c.ink);
        p.Set_Model(c.model);
        // The first six values differ from one another, so two swapped alignment fields would be
        // noticed. The seventh is the black skew.
        p.Set_Alignment_Adjustment_Values(1, 2, 3, 4, 5, 6, 2);
        ASSERT_EQ(p.Start_Doc(&writer, c.q, GRAPHIC), 0u);
        const DVDATAREC& r = fake.calls.at(0).record;
        EXPECT_EQ(r.bBlackOnEnvelopes, c.blackOnEnvelopes);
        EXPECT_EQ(r.bColorPlanes, c.planes);
        EXPECT_EQ(r.wRasterType, c.rasterType);
        EXPECT_EQ(r.bQuality, c.quality);
        EXPECT_EQ(r.bBitsPerPixel, c.bits);
        EXPECT_EQ(r.bPrinterModel, c.printerModel);
        EXPECT_EQ(r.wSwathWidth, 2400);
        EXPECT_EQ(r.bCompress, 1);
        EXPECT_EQ(r.bMediaType, 1);
        EXPECT_EQ(r.bDocumentType, 1);
        EXPECT_EQ(r.pOutputWriter, &writer);
        EXPECT_EQ(r.bHorizontalAdj, 1);
        EXPECT_EQ(r.bVerticalAdj, 2);
        EXPECT_EQ(r.bColorBidiDraftAlign, 3);
        EXPECT_EQ(r.bMonoBidiDraftAlign, 4);
        EXPECT_EQ(r.bColorBidiAlign, 5);
        EXPECT_EQ(r.bMonoBidiAlign, 6);
        EXPECT_EQ(r.bBlackSkewAdjust, 2);
    }
}

TEST_F(PrinterJob, PageStartFillsTheRecord) {
    struct Case {
        Inkset ink;
        Media_Type media;
        Print_Quality q;
        uint8_t quality, bits;
    };
    // With CMY, glossy paper takes the values that plain paper has one quality higher: glossy
    // Draft equals plain Normal (2, 2), and glossy Normal equals plain Presentation (4, 1). Glossy
    // Best goes on to 6, whereas black stays at 5 there.
    const Case cases[] = {
        {CMY, Plain_paper, Draft, 0, 1},        {CMY, Glossy_paper, Draft, 2, 2},
        {CMY, Plain_paper, Normal, 2, 2},       {CMY, Glossy_paper, Normal, 4, 1},
        {CMY, Plain_paper, Presentation, 4, 1}, {CMY, Glossy_paper, Presentation, 5, 1},
        {CMY, Plain_paper, Best, 5, 1},         {CMY, Glossy_paper, Best, 6, 1},
        {Black, Glossy_paper, Best, 5, 1},
    };
    for (const auto& c : cases) {
        Fake_Formatter::Instance().Reset();
        Inkjet_Printer p(tables, Trace_Config{});
        p.Cart().Set_Inkset(c.ink);
        p.Media().set_Type(c.media);
        p.Media().set_Size(Size_A4);
        p.Media().set_Source(tray2);
        ASSERT_EQ(p.Start_Doc(&writer, c.q, PHOTO), 0u);
        // The arguments start with top, left, bottom and right. The paper width in the record
        // matches the right edge, 2400, and not the width of 2380 that follows it. BUSINESS
        // replaces the document type given to Start_Doc.
        ASSERT_EQ(p.Start_Page(10, 20, 3000, 2400, 2380, BUSINESS), 0u);
        const DVDATAREC& r = fake.Named("FCStartPage").at(0)->record;
        EXPECT_EQ(r.bQuality, c.quality) << c.q << " media " << c.media;
        EXPECT_EQ(r.bBitsPerPixel, c.bits) << c.q << " media " << c.media;
        EXPECT_EQ(r.bMediaType, c.media);
        EXPECT_EQ(r.bMediaSize, 6);
        EXPECT_EQ(r.bMediaSource, 3);
        EXPECT_EQ(r.wTopMargin, 10);
        EXPECT_EQ(r.wLeftMargin, 20);
        EXPECT_EQ(r.dwBottomRasterLineNumber, 3000u);
        EXPECT_EQ(r.dwPaperWidth, 2400u);
        EXPECT_EQ(r.bDocumentType, 0);
    }
}

TEST_F(PrinterJob, FourInksOnAnEnvelopePrintThreePlanes) {
    printer.Cart().Set_Inkset(CMYK);
    printer.Media().set_Size(Size_Envelope_10);
    ASSERT_EQ(printer.Start_Doc(&writer, Normal, PHOTO), 0u);
    ASSERT_EQ(printer.Start_Page(0, 0, 100, 100, 100, PHOTO), 0u);
    const DVDATAREC& r = fake.Named("FCStartPage").at(0)->record;
    EXPECT_EQ(r.bColorPlanes, 3);
    // Only the plane count drops to three. The raster type keeps 12, the value for CMYK, although
    // the cart itself reports CMY after the page start.
    EXPECT_EQ(r.wRasterType, 12);
    EXPECT_EQ(printer.Cart().Get_Inkset(), CMY);
}

TEST_F(PrinterJob, ScaledPageGeometry) {
    struct Case {
        Print_Quality q;
        uint16_t left, right;
        uint16_t swath, extraTop, extraBottom, extraLeft, extraRight;
        uint32_t extraPixels, padded;
    };
    // The padded width is a multiple of 16 pixels: 47 + 2000 + 47 = 2094 goes up to 2096, and 1446
    // to 1456. The record holds 300 dpi units, so at 600 dpi the swath is 2096 / 2 = 1048 and 47
    // extra pixels on the left become 23.
    const Case cases[] = {
        {Normal, 0, 1000, 1048, 24, 23, 23, 23, 47, 2096},   // 600 dpi: u = (94 + 2000) / 2 = 1047 -> 1048
        {Draft, 100, 1500, 1456, 23, 23, 23, 23, 23, 1456},  // 300 dpi: 23 + 23 + 1400 -> 1456
    };
    for (const auto& c : cases) {
        Fake_Formatter::Instance().Reset();
        Inkjet_Printer p(tables, Trace_Config{});
        p.Cart().Set_Inkset(CMYK);
        p.Set_Scaled_Page(1);
        ASSERT_EQ(p.Start_Doc(&writer, c.q, PHOTO), 0u);
        ASSERT_EQ(p.Start_Page(0, c.left, 500, c.right, c.right - c.left, PHOTO), 0u);
        const DVDATAREC& r = fake.Named("FCStartPage").at(0)->record;
        EXPECT_EQ(r.wSwathWidth, c.swath);
        EXPECT_EQ(r.wExtraTop, c.extraTop);
        EXPECT_EQ(r.wExtraBottom, c.extraBottom);
        EXPECT_EQ(r.wExtraLeft, c.extraLeft);
        EXPECT_EQ(r.wExtraRight, c.extraRight);
        EXPECT_EQ(r.bScaledImage, 1);
        EXPECT_EQ(r.bColorPlanes, 3);  // the scaled path prints four inks as three
        EXPECT_EQ(p.Scaled().extraLeft, c.extraPixels);
        EXPECT_EQ(p.Scaled().paddedWidth, c.padded);
    }
}

TEST_F(PrinterJob, DotCountersByInkset) {
    struct Case {
        Inkset ink;
        std::array<uint32_t, 9> planeDots;
        // The counter order is fixed whatever the inkset, so a lone black plane lands at index 3.
        // With six inks the sixth plane goes to index 3, and the fourth and fifth move to indexes
        // 4 and 5.
        std::array<uint32_t, 6> counters;  // C, M, Y, K, fifth (light c), sixth (light m)
    };
    // Presentation on plain paper: one bit per pixel, the line planes in kernel order.
    const Case cases[] = {
        {Black, {7}, {0, 0, 0, 7, 0, 0}},
        {CMY, {1, 2, 3}, {1, 2, 3, 0, 0, 0}},
        {CMYK, {1, 2, 3, 4}, {1, 2, 3, 4, 0, 0}},
        {CMYKcm, {1, 2, 3, 4, 5, 6}, {1, 2, 3, 6, 4, 5}},  // line order C, M, Y, light c, light m, K
    };
    for (const auto& c : cases) {
        Fake_Formatter::Instance().Reset();
        // A new printer for each case keeps the counts of one inkset out of the next comparison.
        Inkjet_Printer p(tables, Trace_Config{});
        p.Cart().Set_Inkset(c.ink);
        ASSERT_EQ(p.Start_Doc(&writer, Presentation, PHOTO), 0u);
        ASSERT_EQ(p.Start_Page(0, 0, 100, 100, 100, PHOTO), 0u);
        // The dots are set between page start and page end, because the counters are read after
        // End_Page has taken them in.
        fake.planeDots = c.planeDots;
        p.End_Page();
        EXPECT_EQ(p.Dot_Counters(), c.counters) << c.ink;
    }
}

}  // namespace
}  // namespace brisquel::core
