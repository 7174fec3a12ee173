// A 3-disc burn-and-print on the virtual unit, end to end: the unit job calls the device
// library, which finds sim-unit through its description, burns each disc on its "stdio:"
// burner and hands each label to the unit's queue in a private scheduler, whose backend
// streams it through the monitor daemon to the unit's printer. What the unit holds at the
// end is read back: every medium against the project's files, every printed picture against
// the label rendered directly.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "tests/e2e/E2eSupport.h"
#include "tests/e2e/IsoFiles.h"
#include "tests/e2e/VirtualUnitRig.h"
#include "tests/support/TempRoot.h"

namespace brisquel::test {
namespace {

constexpr int kDiscs = 3;
constexpr int kProjectFiles = 300;
// The unit's printed pictures are kept at 150 dpi.
constexpr int kPictureDpi = 150;
// Mean difference (0-255) of 4x4-dot averages between a printed disc and the label rendered
// directly: the print is halftoned and colour-managed, so it is close, not equal (about 10
// for the demo label; a blank disc is over 100 from it). The
// printer's margins shift the page by up to 24 squares (16 mm).
constexpr unsigned kSquare = 4;
constexpr int kMaxShift = 24;
constexpr double kPictureTolerance = 16.0;

std::filesystem::path Bin() {
    return BuildDir() / "bin";
}

struct JobRun {
    int status = -1;
    std::vector<std::string> lines;
    std::string Value(const std::string& key) const {
        for (const auto& line : lines)
            if (line.starts_with(key + "=")) return line.substr(key.size() + 1);
        return {};
    }
    std::vector<std::string> Errors() const {
        std::vector<std::string> errors;
        for (const auto& line : lines)
            if (line.starts_with("ERROR")) errors.push_back(line);
        return errors;
    }
};

class BurnAndPrint : public ::testing::Test {
protected:
    void SetUp() override {
        work_ = root_ / "work";
        std::filesystem::create_directories(work_);
        project_ = MakeDataProject(work_, kProjectFiles, "E2E_DISC");
        MakeLabel();
        VirtualUnitRig::Options options;
        options.folder = root_ / "machine";
        options.buildBin = Bin();
        options.blanks = kDiscs;
        rig_ = std::make_unique<VirtualUnitRig>(options);
        ASSERT_TRUE(rig_->Start()) << rig_->Error();
    }

    // The label: the demo label rendered as the designer prints it, made into the printer's
    // command stream; and the same label rendered directly at the unit's picture resolution.
    void MakeLabel() {
        int status = -1;
        const std::string qlb = (work_ / "demo.qlb").string();
        RunProgram(Bin() / "mkdemolabel", {qlb}, &status);
        ASSERT_EQ(status, 0);
        const std::string templates = (BuildDir() / "share/brisquel/Templates").string();
        RunProgram(Bin() / "glimmerpad-render",
                   {"--dpi", "600", "--templates", templates, qlb, (work_ / "label.png").string()}, &status);
        ASSERT_EQ(status, 0);
        RunProgram(Bin() / "glimmerpad-render",
                   {"--dpi", std::to_string(kPictureDpi), "--templates", templates, qlb,
                    (work_ / "expected.png").string()},
                   &status);
        ASSERT_EQ(status, 0);
        label_ = work_ / "label.prn";
        RunProgram(Bin() / "qovas-print", {(work_ / "label.png").string(), label_.string()}, &status);
        ASSERT_EQ(status, 0);
        // What the printer must make of the stream, dot for dot.
        RunProgram(Bin() / "prn-dump",
                   {label_.string(), "--png", (work_ / "decoded.png").string(), "--dpi",
                    std::to_string(kPictureDpi)},
                   &status);
        ASSERT_EQ(status, 0);
    }

    JobRun RunJob(const std::vector<std::string>& extra, const std::string& answers = {}) {
        std::vector<std::string> args = {
            "--project",  project_.string(),      "--label", label_.string(),
            "--quantity", std::to_string(kDiscs), "--log",   (work_ / "job.log").string()};
        if (!answers.empty()) {
            std::ofstream(work_ / "answers.txt") << answers;
            args.insert(args.end(), {"--answers", (work_ / "answers.txt").string()});
        }
        args.insert(args.end(), extra.begin(), extra.end());
        JobRun run;
        RunProgram(Bin() / "unit-job", args, &run.status);
        std::ifstream log(work_ / "job.log");
        for (std::string line; std::getline(log, line);) run.lines.push_back(line);
        return run;
    }

    std::vector<UnitDisc> Discs() const { return DiscsOfState(rig_->UnitRequest("state")); }

    TempRoot root_;
    std::filesystem::path work_, project_, label_;
    std::unique_ptr<VirtualUnitRig> rig_;
};

Rgb_Picture ReadPicture(const std::filesystem::path& path) {
    Rgb_Picture picture;
    std::string error;
    EXPECT_TRUE(Read_Png(path.string(), picture, &error)) << error;
    return picture;
}

TEST_F(BurnAndPrint, ThreeDiscsAreBurnedWithTheProjectAndPrintedWithTheLabel) {
    const JobRun run = RunJob({});
    ASSERT_EQ(run.status, 0);
    EXPECT_EQ(run.Value("result"), "1");
    EXPECT_EQ(run.Value("failed"), "0");  // kind 89 with 0 failed discs
    EXPECT_EQ(run.Value("labels"), std::to_string(kDiscs));
    EXPECT_EQ(run.Errors(), std::vector<std::string>{});

    const auto expectedFiles = ReadFolderFiles(work_ / "files");
    ASSERT_GE(expectedFiles.size(), static_cast<std::size_t>(kProjectFiles));
    const Rgb_Picture decoded = ReadPicture(work_ / "decoded.png");
    const Rgb_Picture expected = ReadPicture(work_ / "expected.png");
    const auto discs = Discs();
    ASSERT_EQ(discs.size(), static_cast<std::size_t>(kDiscs));
    for (const UnitDisc& disc : discs) {
        SCOPED_TRACE("disc " + std::to_string(disc.id));
        EXPECT_EQ(disc.place, "output");
        std::string error;
        const auto burned = ReadIsoFiles(disc.medium, &error);
        ASSERT_TRUE(burned) << error;
        EXPECT_TRUE(*burned == expectedFiles)
            << burned->size() << " entries on the disc, " << expectedFiles.size() << " in the project";
        ASSERT_FALSE(disc.picture.empty());
        const Rgb_Picture printed = ReadPicture(disc.picture);
        // The printer printed the stream it was sent, whole...
        EXPECT_TRUE(printed.rgb == decoded.rgb && printed.width == decoded.width);
        // ...and that is the label as designed.
        const auto match = MatchPicture(printed, expected, kSquare, kMaxShift);
        ASSERT_TRUE(match) << printed.width << "x" << printed.height << " printed, " << expected.width << "x"
                           << expected.height << " rendered";
        EXPECT_LT(match->difference, kPictureTolerance)
            << "best at a shift of " << match->shiftX << ", " << match->shiftY << " squares";
    }
}

}  // namespace
}  // namespace brisquel::test
