/*
 * Runs one small page through the imaging core and follows its ink usage into the printer's stored
 * counters. The test writes its own colour table file, sets the counters to zero and loads the
 * alignment record that the job points to. A single job block then goes through the printer, job,
 * page and row calls in that order. The usage it holds once the page has ended is passed to the
 * counter update, before the job and the printer are closed.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "driver/core/IPC_Block.h"
#include "driver/plugins/render/AlignmentRecord.h"
#include "driver/plugins/render/InkLevels.h"
#include "tests/driver/core/TestBlocks.h"
#include "tests/support/TempRoot.h"

namespace brisquel::driver {
namespace {

// The context is the vector set beside this function in the writer; returning the full length
// reports all bytes as taken.
uint32_t Collect(void* context, const uint8_t* bytes, uint32_t length) {
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    out->insert(out->end(), bytes, bytes + length);
    return length;
}

// A six-ink page printed by the imaging core with colour tables that turn every colour into
// light cyan alone: its usage reaches only the light cyan counter.
TEST(CorePageInk, ALightCyanOnlyPageRaisesOnlyThePhotoCyanCounter) {
    brisquel::test::TempRoot root;
    const std::string tables = (root / "clr1.ctb").string();
    const auto block = brisquel::test::Build_Block({4, 6, 2, 4, 2}, [](const brisquel::test::Table_Key& k) {
        // Only keys that start with 3 get a table with ink in it; the others are zeros, 256 bytes
        // for 0, 14739 for 1 and 19652 for the rest.
        if (k[0] != 3) return std::vector<uint8_t>(k[0] == 0 ? 256 : (k[0] == 1 ? 3 : 4) * 4913, 0);
        std::vector<uint8_t> t(6 * 4913, 0);
        // Fills the fifth of the six blocks, bytes 19652 to 24564. Its ink is expected in usage[5]
        // below, not usage[4], so the two orders must not be matched by index.
        std::fill(t.begin() + 4 * 4913, t.begin() + 5 * 4913, 120);
        return t;
    });
    // The temporary stream closes at the end of this statement, so the file is written out before
    // the core is given its path.
    std::ofstream(tables, std::ios::binary).write(reinterpret_cast<const char*>(block.data()), block.size());

    spooler::PrinterInfo info;
    info.name = "disc1";
    info.makeAndModel = "Disc Printer";
    info.deviceUri = "qovas:/dev/usb/lp0";
    const PrinterSettings settings("disc1");
    ASSERT_TRUE(settings.InstallDefaults(info));
    ASSERT_TRUE(settings.WriteCartridges(3, 2));
    // Starting from zero lets the final check compare a counter with the page's usage itself.
    ASSERT_TRUE(settings.WriteInkCounters(InkCounters{}));

    JobAlignment alignment;
    ASSERT_TRUE(LoadAlignmentBytes(settings, false, alignment));
    std::vector<uint8_t> stream;
    Output_Writer writer{&Collect, &stream};
    // The block keeps bare pointers to the writer, the record and the path, so those locals are
    // declared first and must outlive the calls.
    IPC_Block job{};
    job.Writer = &writer;
    job.Alignment_Values = alignment.record.data();
    job.Color_Data_Path = tables.c_str();
    job.Quality_Code = 3;
    job.Paper_Size_Code = 29;
    job.Media_Type_Code = 1;
    job.Inkset_Code = 3;
    job.Right_Margin = 4800;
    job.Bottom_Margin = 6000;
    job.Core_Printer_Id = static_cast<uint32_t>(PassCorePrinterID());
    ASSERT_TRUE(IPCcreate_printer(&job));
    ASSERT_TRUE(IPCcreate_job(&job));
    ASSERT_TRUE(IPCstart_page(&job));
    std::vector<uint8_t> row(64 * 3, 90);
    // Sends eight bands of one row each from the same 192-byte buffer; only the start position
    // moves, from 0 to 7.
    for (uint32_t y = 0; y < 8; ++y) {
        job.Image_Data = row.data();
        job.Height = 1;
        job.Length = 64;
        job.Padded_Row_Length = static_cast<uint32_t>(row.size());
        job.Y_Start_Pos = y;
        ASSERT_TRUE(IPCsend_rgb_image(&job));
    }
    ASSERT_TRUE(IPCend_page(&job));
    const std::array<std::uint32_t, kInkUsageCount> usage = {job.Ink_Usage[0], job.Ink_Usage[1],
                                                             job.Ink_Usage[2], job.Ink_Usage[3],
                                                             job.Ink_Usage[4], job.Ink_Usage[5]};
    ASSERT_TRUE(UpdateInkLevels(settings, usage, job.Inkset_Code, alignment.cartLeft, alignment.cartRight));
    IPCend_job(&job);
    IPCdestroy_printer(&job);

    // Without this check a page that used no ink would pass the loop below, with 0 expected
    // everywhere.
    ASSERT_GT(usage[5], 0u);
    InkCounters counters{};
    ASSERT_TRUE(settings.ReadInkCounters(counters));
    for (std::size_t i = 0; i < kInkCounterCount; ++i)
        EXPECT_EQ(counters[i], kInkCounterNames[i] == "LevelPhotoC" ? usage[5] : 0u) << kInkCounterNames[i];
}

}  // namespace
}  // namespace brisquel::driver
