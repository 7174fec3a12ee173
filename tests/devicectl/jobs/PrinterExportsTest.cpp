// The printer and label exports called in process on a unit whose printer queue lives in a
// CUPS scheduler of the test's own (stopped, so that labels stay queued).

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "devicectl/exports/ExportCatalogue.h"
#include "devicectl/printer/PrnReplay.h"
#include "driver/plugins/common/PrinterSettings.h"
#include "platform/spooler/CupsSpooler.h"
#include "tests/devicectl/jobs/ExportUnit.h"
#include "tests/support/PrivateCupsd.h"

namespace exporttest {
namespace {

constexpr std::int32_t kDevice = ExportUnit::kDevice;

class PrinterExportsTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!cupsd_.Running()) GTEST_SKIP() << cupsd_.error();
        ASSERT_TRUE(cupsd_.AddPrinter(ExportUnit::kPrinter)) << cupsd_.error();
        unit_ = std::make_unique<ExportUnit>(nullptr, spooler_);
    }
    void TearDown() override { unit_.reset(); }

    // A printer file of one page: reset, print mode, page load and one swath.
    std::string PrinterFile(const std::string& name) {
        std::vector<std::uint8_t> s = {0x1B, 0x70, 0x00, 0x10, 0, 0, 0, 0x80};
        s.resize(s.size() + 16, 0x1B);
        using brisquel::devicectl::PrnReplay;
        s.insert(s.end(), PrnReplay::kPrintModePacket.begin(), PrnReplay::kPrintModePacket.end());
        s.insert(s.end(), PrnReplay::kPageLoadPacket.begin(), PrnReplay::kPageLoadPacket.end());
        const std::uint8_t swath[] = {0x1B, 0x46, 0x40, 0x10, 0x00, 0, 0, 0x96};
        s.insert(s.end(), std::begin(swath), std::end(swath));
        s.resize(s.size() + 0x1000, 0x55);
        const auto path = unit_->root / name;
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(s.data()), static_cast<std::streamsize>(s.size()));
        return path.string();
    }
    brisquel::devicectl::LabelHandOff& HandOff() { return ExportUnit::Unit().HandOff(); }

    brisquel::test::PrivateCupsd cupsd_;
    std::shared_ptr<brisquel::spooler::CupsSpooler> spooler_ =
        std::make_shared<brisquel::spooler::CupsSpooler>(cupsd_.Server());
    std::unique_ptr<ExportUnit> unit_;
};

TEST_F(PrinterExportsTest, LabelsAreSpooledAndCounted) {
    const std::string label = PrinterFile("Disc Label.prn");
    EXPECT_EQ(dllCheckPrint(kDevice), 0);  // no label yet

    ASSERT_EQ(dllSendPrint(kDevice, ExportUnit::kPrinter, label.c_str()), 1);
    const int job = HandOff().LastLabelJob();
    EXPECT_GE(job, 1);
    EXPECT_EQ(HandOff().PrintsSent(), 1);
    EXPECT_EQ(dllCheckPrint(kDevice), 1);  // queued in the stopped queue
    EXPECT_EQ(dllGetJobStatus(kDevice, job), 0u);
    const auto jobs = spooler_->ListJobs(ExportUnit::kPrinter);
    ASSERT_TRUE(jobs);
    ASSERT_EQ(jobs->size(), 1u);
    EXPECT_EQ(jobs->front().title, "Trundlebay Label : Disc Label.prn");

    // A label the caller spooled itself.
    EXPECT_EQ(dllPrintSent(kDevice, 29), 29);
    EXPECT_EQ(HandOff().PrintsSent(), 2);
    EXPECT_EQ(HandOff().LastLabelJob(), 29);

    // A printer file straight to the unit's printer, outside the counters.
    const int direct = dllPrintPRNFile(kDevice, label.c_str());
    EXPECT_GT(direct, job);
    EXPECT_EQ(HandOff().PrintsSent(), 2);
    ASSERT_TRUE(spooler_->CancelJob(direct));
    EXPECT_EQ(dllGetJobStatus(kDevice, direct), 256u);

    // A label that cannot be spooled: 0, and the failure is the last label job.
    EXPECT_EQ(dllSendPrint(kDevice, ExportUnit::kPrinter, (unit_->root / "missing.prn").c_str()), 0);
    EXPECT_EQ(HandOff().PrintsSent(), 2);
    EXPECT_EQ(HandOff().LastLabelJob(), -1);
    EXPECT_EQ(dllPrintPRNFile(kDevice, (unit_->root / "missing.prn").c_str()), -1);
}

TEST_F(PrinterExportsTest, InkTextsOnlyWhenTheLevelsWereRead) {
    char colour[16] = "keep", black[4] = "kee";
    double c = -7, m = -7, y = -7, k = -7;
    // No settings of the printer yet: nothing read, nothing changed.
    EXPECT_EQ(dllGetInkLevels(kDevice, colour, sizeof colour, black, sizeof black, &c, &m, &y, &k), 0);
    EXPECT_STREQ(colour, "keep");
    EXPECT_STREQ(black, "kee");
    EXPECT_EQ(c, -7);
    EXPECT_EQ(k, -7);
    EXPECT_EQ(dllNeedAlign(kDevice), 0);

    brisquel::driver::PrinterSettings settings(ExportUnit::kPrinter);
    ASSERT_TRUE(settings.WriteCartridges(3, 1));
    ASSERT_TRUE(settings.WriteDword("LevelM", 227'500'000));
    ASSERT_TRUE(settings.WriteDword("LevelY", 455'000'000));
    ASSERT_TRUE(settings.WriteDword("LevelK", 398'000'001));
    EXPECT_EQ(dllGetInkLevels(kDevice, colour, sizeof colour, black, sizeof black, &c, &m, &y, &k), 1);
    EXPECT_STREQ(colour, "Colour");
    EXPECT_STREQ(black, "Bla");  // cut to the buffer
    EXPECT_DOUBLE_EQ(c, 100);
    EXPECT_DOUBLE_EQ(m, 50);
    EXPECT_DOUBLE_EQ(y, 0);
    EXPECT_DOUBLE_EQ(k, 0);
    // Null outputs are skipped.
    double magenta = -7;
    EXPECT_EQ(dllGetInkLevels(kDevice, nullptr, 0, nullptr, 0, nullptr, &magenta, nullptr, nullptr), 1);
    EXPECT_DOUBLE_EQ(magenta, 50);
}

}  // namespace
}  // namespace exporttest
