// The main job through the job manager: trundlebay's own main window (driven by
// trundlebay-drive on the offscreen platform, as a user would: unit, queue file, GO) runs a
// burn-and-print job on each of two virtual units at once, through the device library, the
// label designer's print mode, the private scheduler, the raster filter, the backend and the
// monitor daemon. What the units hold at the end is read back: every medium against the
// project, every printed picture against the label rendered directly with its serial number
// moved on once per disc over the whole run (both units print the one label file).
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <numeric>
#include <regex>
#include <sstream>
#include <thread>

#include "platform/process/ChildProcess.h"
#include "tests/e2e/E2eSupport.h"
#include "tests/e2e/IsoFiles.h"
#include "tests/e2e/RenderingChoice.h"
#include "tests/e2e/ScriptedNotifier.h"
#include "tests/e2e/VirtualUnitRig.h"
#include "tests/support/OnePagePdf.h"
#include "tests/support/TempRoot.h"

namespace brisquel::test {
namespace {

constexpr int kBlanks = 4;  // in each unit's left basket
// Each robot move takes this long, as a real robot's takes time.
constexpr unsigned kActionMs = 250;
constexpr int kProjectFiles = 120;
constexpr int kPictureDpi = 150;  // the unit keeps its printed pictures at 150 dpi
// See BurnAndPrintTest: 4x4-dot averages, the printer's margins found by a shift search, and a
// printed disc about 10 from its design (a blank one over 100).
constexpr unsigned kSquare = 4;
constexpr int kMaxShift = 24;
constexpr double kPictureTolerance = 16.0;
// The serial numbers of a run differ in a few digits: compared at 2x2 dots by correlation,
// the printed number is expected well ahead of the others.
constexpr unsigned kDigitSquare = 2;
constexpr double kSerialMargin = 0.1;

std::filesystem::path Bin() {
    return BuildDir() / "bin";
}

Rgb_Picture ReadPicture(const std::filesystem::path& path) {
    Rgb_Picture picture;
    std::string error;
    EXPECT_TRUE(Read_Png(path.string(), picture, &error)) << error;
    return picture;
}

class JobManagerRun : public ::testing::Test {
protected:
    void SetUp() override {
        work_ = root_ / "work";
        std::filesystem::create_directories(work_);
        project_ = MakeDataProject(work_, kProjectFiles, "MAIN_JOB");
        int status = -1;
        label_ = work_ / "demo.qlb";
        RunProgram(Bin() / "mkdemolabel", {label_.string()}, &status);
        ASSERT_EQ(status, 0);
        // The label as it was before any print: the printing moves its serial number on.
        std::filesystem::copy_file(label_, work_ / "design.qlb");
        VirtualUnitRig::Options options;
        options.folder = root_ / "machine";
        options.buildBin = Bin();
        options.units = {1, 2};
        options.blanks = kBlanks;
        options.actionMs = ActionMs();
        options.busy = Busy();
        rig_ = std::make_unique<VirtualUnitRig>(options);
        ASSERT_TRUE(rig_->Start()) << rig_->Error();
        ASSERT_EQ(rig_->Units().size(), 2u);
    }

    // A failed test shows the end of the device library's event log, which says why a run
    // ended the way it did.
    void TearDown() override {
        if (!HasFailure()) return;
        const auto lines = EventLog();
        for (std::size_t i = lines.size() > 40 ? lines.size() - 40 : 0; i < lines.size(); ++i)
            std::fprintf(stderr, "event log: %s\n", lines[i].c_str());
    }

    // How the robots show that they move: busy in their status, or no answer until they stop.
    virtual std::string Busy() const { return "answer"; }
    // How long each robot move takes.
    virtual unsigned ActionMs() const { return kActionMs; }

    std::filesystem::path Queue(int unit, int quantity, std::vector<std::string> extra = {}) {
        const auto queue = work_ / ("unit" + std::to_string(unit) + ".vkq");
        std::vector<std::string> args = {"--burn",        project_.string(), "--label",
                                         label_.string(), "--quantity",      std::to_string(quantity)};
        args.insert(args.end(), extra.begin(), extra.end());
        args.push_back(queue.string());
        int status = -1;
        RunProgram(Bin() / "mkqueue", args, &status);
        EXPECT_EQ(status, 0);
        return queue;
    }

    DriveRun Drive(const std::vector<std::string>& args) { return DriveJobManager(Bin(), work_, args); }

    // Every disc of the unit's output basket carries the label with one of its print numbers.
    void ExpectPrintedWithTheLabel(std::size_t unit, const std::vector<Rgb_Picture>& renderings) {
        for (const UnitDisc& disc : Discs(unit)) {
            if (disc.place != "output") continue;
            ASSERT_FALSE(disc.picture.empty());
            EXPECT_GE(PrintNumber(disc.picture, renderings), 0);
        }
    }

    // The event log's only fault lines are unit 2's: its write-protected disc and, when one is
    // given, the line of the disc (its number in the run) whose label jammed.
    void ExpectOneWriteProtectedLineOfUnitTwoOnly(int jammedDisc = 0) {
        static const std::regex failure("error|fail|jam|cannot|protected", std::regex::icase);
        const std::string jam = "Disc " + std::to_string(jammedDisc) + " failed: its label";
        int unit2Faults = 0, jamLines = 0;
        for (const auto& line : EventLog()) {
            if (!std::regex_search(line, failure)) continue;
            EXPECT_TRUE(line.starts_with("Virtual_publisher_2:")) << line;
            unit2Faults += line.find("write-protected") != std::string::npos ? 1 : 0;
            if (line.find(jam) != std::string::npos &&
                line.find("cancelled at the printer") != std::string::npos)
                ++jamLines;
        }
        EXPECT_EQ(unit2Faults, 1);
        EXPECT_EQ(jamLines, jammedDisc > 0 ? 1 : 0);
    }

    // Both units' jobs, unit 2's with a failure label for burn and other faults and its
    // attention prompts answered with Continue; each row ends with unit 2's failed discs
    // counted, and nothing was an error or left waiting.
    DriveRun DriveWithOneFailureOnUnitTwo(const int (&quantities)[2], int failedOnUnitTwo = 1) {
        const auto queue1 = Queue(1, quantities[0]);
        const auto queue2 = Queue(2, quantities[1], {"--failed-burn", "1", "--failed-other", "1"});
        DriveRun run =
            Drive({"--queue", "1", queue1.string(), "--queue", "2", queue2.string(), "--continue-attention"});
        if (run.status != 0) return run;
        EXPECT_EQ(run.Status("1.1"), "Finished");
        EXPECT_EQ(run.Status("2.1"), "Finished, " + std::to_string(failedOnUnitTwo) + " discs failed");
        EXPECT_EQ(run.Starting("error="), std::vector<std::string>{});
        EXPECT_EQ(run.Starting("attention=1"), std::vector<std::string>{});
        return run;
    }

    // Unit 2 after a fault run: every disc accounted for; the unwritable one on the ramp with
    // the failure label dot for dot; every other one in the output basket holding the project
    // and printed with the label, but the jammed one (-1: none), which stays unprinted.
    void ExpectUnitTwosDiscs(int unwritable, int jammed, const std::vector<Rgb_Picture>& renderings,
                             const std::string& state) {
        const Rgb_Picture rejectPicture = RejectPicture();
        ASSERT_GT(rejectPicture.width, 0u);
        const auto discs = Discs(1);
        ASSERT_EQ(discs.size(), static_cast<std::size_t>(kBlanks));
        const auto expected = ReadFolderFiles(work_ / "files");
        for (const UnitDisc& disc : discs) {
            SCOPED_TRACE("unit 2 disc " + std::to_string(disc.id) + " " + state);
            if (disc.id == unwritable) {
                EXPECT_EQ(disc.place, "ramp");
                ASSERT_FALSE(disc.picture.empty());
                const Rgb_Picture printed = ReadPicture(disc.picture);
                EXPECT_TRUE(printed.rgb == rejectPicture.rgb && printed.width == rejectPicture.width);
                continue;
            }
            EXPECT_EQ(disc.place, "output");
            std::string error;
            const auto burned = ReadIsoFiles(disc.medium, &error);
            ASSERT_TRUE(burned) << error;
            EXPECT_TRUE(*burned == expected);
            if (disc.id == jammed) {
                EXPECT_TRUE(disc.picture.empty()) << "the jammed disc was printed";
                continue;
            }
            ASSERT_FALSE(disc.picture.empty());
            EXPECT_GE(PrintNumber(disc.picture, renderings), 0);
        }
    }

    // The failure label as the printer prints it (empty when it cannot be drawn).
    Rgb_Picture RejectPicture() const {
        int status = -1;
        const auto reject = BuildDir() / "share/brisquel/reject.prn";
        RunProgram(
            Bin() / "prn-dump",
            {reject.string(), "--png", (work_ / "reject.png").string(), "--dpi", std::to_string(kPictureDpi)},
            &status);
        return status == 0 ? ReadPicture(work_ / "reject.png") : Rgb_Picture{};
    }

    std::vector<UnitDisc> Discs(std::size_t unit) const {
        return DiscsOfState(rig_->UnitRequest(unit, "state"));
    }

    // The device library's event log of this machine.
    std::vector<std::string> EventLog() const { return EventLogLines(root_ / "machine"); }

    // Every disc of the unit is where a finished run leaves it: `done` in the output basket,
    // the rest untouched in the left basket; nothing left in the arm, a tray or on the ramp.
    void ExpectNoDiscLost(std::size_t unit, int done) {
        const std::string state = rig_->UnitRequest(unit, "state");
        SCOPED_TRACE("unit " + std::to_string(unit + 1) + ": " + state);
        const auto discs = Discs(unit);
        ASSERT_EQ(discs.size(), static_cast<std::size_t>(kBlanks));
        const auto at = [&](const char* place) {
            return std::count_if(discs.begin(), discs.end(),
                                 [&](const UnitDisc& d) { return d.place == place; });
        };
        EXPECT_EQ(at("output"), done);
        EXPECT_EQ(at("left"), kBlanks - done);
        EXPECT_NE(state.find("\"errors\":[]"), std::string::npos);
    }

    // Every burned medium of the unit's output basket holds the project's files.
    void ExpectMediaHoldTheProject(std::size_t unit) {
        const auto expected = ReadFolderFiles(work_ / "files");
        ASSERT_GE(expected.size(), static_cast<std::size_t>(kProjectFiles));
        for (const UnitDisc& disc : Discs(unit)) {
            if (disc.place != "output") continue;
            SCOPED_TRACE("unit " + std::to_string(unit + 1) + " disc " + std::to_string(disc.id));
            std::string error;
            const auto burned = ReadIsoFiles(disc.medium, &error);
            ASSERT_TRUE(burned) << error;
            EXPECT_TRUE(*burned == expected)
                << burned->size() << " entries, " << expected.size() << " expected";
        }
    }

    // The label as its print number `advance` (0 the first) shows it.
    std::vector<Rgb_Picture> Renderings(int count) {
        std::vector<Rgb_Picture> pictures;
        const std::string templates = (BuildDir() / "share/brisquel/Templates").string();
        for (int k = 0; k < count; ++k) {
            const auto png = work_ / ("expected-" + std::to_string(k) + ".png");
            int status = -1;
            RunProgram(Bin() / "glimmerpad-render",
                       {"--dpi", std::to_string(kPictureDpi), "--templates", templates, "--advance",
                        std::to_string(k), (work_ / "design.qlb").string(), png.string()},
                       &status);
            EXPECT_EQ(status, 0);
            pictures.push_back(ReadPicture(png));
        }
        return pictures;
    }

    // Which print of the run the picture is (0 the first), judged by its serial number;
    // -1 when it matches none clearly.
    int PrintNumber(const std::filesystem::path& picture, const std::vector<Rgb_Picture>& renderings) {
        const Rgb_Picture printed = ReadPicture(picture);
        const auto match = MatchPicture(printed, renderings.front(), kSquare, kMaxShift);
        if (!match) {
            ADD_FAILURE() << picture << " shares too little with the label";
            return -1;
        }
        EXPECT_LT(match->difference, kPictureTolerance) << picture;
        // The serial number is judged at 2x2 dots, where the digits keep their shapes.
        const auto correlations =
            RegionCorrelations(printed, renderings, kDigitSquare, match->shiftX * static_cast<int>(kSquare),
                               match->shiftY * static_cast<int>(kSquare));
        if (!correlations) {
            ADD_FAILURE() << "the renderings do not differ";
            return -1;
        }
        std::vector<std::size_t> order(correlations->size());
        std::iota(order.begin(), order.end(), 0);
        std::sort(order.begin(), order.end(),
                  [&](auto a, auto b) { return (*correlations)[a] > (*correlations)[b]; });
        // The right serial number is clearly closer than any other.
        const double best = (*correlations)[order[0]], next = (*correlations)[order[1]];
        EXPECT_GT(best - next, kSerialMargin) << picture << ": " << best << " against " << next;
        return static_cast<int>(order[0]);
    }

    // Another program prints `count` pages to unit 1's queue, each a job of its own, through the
    // system's own filters; the unit's printer holds them waiting for discs.
    void PrintPdfToUnitOne(int count = 1) {
        const auto pdf = work_ / "outside.pdf";
        WriteOnePagePdf(pdf, "0 0 1 rg 60 60 220 220 re f");
        for (int page = 0; page < count; ++page) {
            int status = -1;
            RunProgram("/usr/bin/lp", {"-d", rig_->Units()[0].queue, pdf.string()}, &status);
            ASSERT_EQ(status, 0);
        }
        ASSERT_TRUE(UnitStateHolds(*rig_, 0, "\"jobsHeld\":" + std::to_string(count)))
            << rig_->UnitRequest(0, "state");
    }

    TempRoot root_;
    std::filesystem::path work_, project_, label_;
    std::unique_ptr<VirtualUnitRig> rig_;
};

// The same units with robots that do not answer while they move.
class JobManagerRunSilentRobots : public JobManagerRun {
protected:
    std::string Busy() const override { return "silent"; }
};

TEST_F(JobManagerRunSilentRobots, TwoUnitsBurnAndPrintAtOnce) {
    const int quantities[] = {3, 4};
    const auto queue1 = Queue(1, quantities[0]);
    const auto queue2 = Queue(2, quantities[1]);
    const DriveRun run = Drive({"--queue", "1", queue1.string(), "--queue", "2", queue2.string()});
    ASSERT_EQ(run.status, 0) << ReadText(work_ / "drive.txt");
    EXPECT_EQ(run.Status("1.1"), "Finished");
    EXPECT_EQ(run.Status("2.1"), "Finished");
    EXPECT_EQ(run.Starting("message="), std::vector<std::string>{});
    EXPECT_EQ(run.Starting("error="), std::vector<std::string>{});

    static const std::regex failure("error|fail|jam|cannot", std::regex::icase);
    const auto log = EventLog();
    for (const auto& line : log) EXPECT_FALSE(std::regex_search(line, failure)) << line;

    std::vector<int> prints;
    const auto renderings = Renderings(quantities[0] + quantities[1]);
    for (std::size_t unit = 0; unit < 2; ++unit) {
        ExpectNoDiscLost(unit, quantities[unit]);
        ExpectMediaHoldTheProject(unit);
        for (const UnitDisc& disc : Discs(unit)) {
            if (disc.place != "output") continue;
            ASSERT_FALSE(disc.picture.empty())
                << "unit " << unit + 1 << " disc " << disc.id << " is not printed";
            prints.push_back(PrintNumber(disc.picture, renderings));
        }
    }
    // Each serial number of the run printed once: 1001 to 1007 over both units.
    std::sort(prints.begin(), prints.end());
    std::vector<int> each(quantities[0] + quantities[1]);
    std::iota(each.begin(), each.end(), 0);
    EXPECT_EQ(prints, each);
}

// A fault on unit 2 while unit 1 runs: its second disc is write-protected. The disc fails its
// burn, goes to the reject ramp with the failure label, the run goes on with the next disc
// and the row counts the failure. Unit 1 is not touched by any of it.
TEST_F(JobManagerRun, FailedDiscOnUnitTwoLeavesUnitOneAlone) {
    const int quantities[] = {3, 4};
    // Discs are picked from the top of the basket, the highest number first.
    const int unwritable = kBlanks - 1;
    ASSERT_NE(rig_->UnitRequest(1, "fault read-only " + std::to_string(unwritable)).find("\"ok\":true"),
              std::string::npos);
    const DriveRun run = DriveWithOneFailureOnUnitTwo(quantities);
    ASSERT_EQ(run.status, 0) << ReadText(work_ / "drive.txt");

    // Unit 1: as in a run without faults.
    ExpectNoDiscLost(0, quantities[0]);
    ExpectMediaHoldTheProject(0);
    const auto renderings = Renderings(quantities[0] + quantities[1]);
    ExpectPrintedWithTheLabel(0, renderings);
    // The event log: unit 1 without a fault, unit 2 with its write-protected disc.
    ExpectOneWriteProtectedLineOfUnitTwoOnly();

    // Unit 2: every disc accounted for; the failed one carries the failure label, dot for dot.
    const std::string state = rig_->UnitRequest(1, "state");
    EXPECT_NE(state.find("\"errors\":[]"), std::string::npos) << state;
    ExpectUnitTwosDiscs(unwritable, -1, renderings, state);
}

// Discs that are not blank on unit 2: its top disc is closed (full), the next one open with an
// earlier session (appendable). The closed disc is not blank: it fails, goes to the reject ramp
// with the failure label and the row counts it. The open disc takes the project as its next
// session, made for the address where it starts: isoinfo reads the earlier session at the
// start of the disc and the project in the new one, and the disc goes to the output basket.
TEST_F(JobManagerRun, AClosedDiscIsRejectedAndAnOpenOneTakesTheProjectAsItsNextSession) {
    const int quantities[] = {1, 2};
    const int closed = kBlanks, open = kBlanks - 1;
    for (const auto& request :
         {"fault full " + std::to_string(closed), "fault appendable " + std::to_string(open)})
        ASSERT_NE(rig_->UnitRequest(1, request).find("\"ok\":true"), std::string::npos) << request;
    std::uint64_t earlierBytes = 0;
    for (const UnitDisc& disc : Discs(1))
        if (disc.id == open) earlierBytes = std::filesystem::file_size(disc.medium);
    ASSERT_GT(earlierBytes, 0u);
    const DriveRun run = DriveWithOneFailureOnUnitTwo(quantities);
    ASSERT_EQ(run.status, 0) << ReadText(work_ / "drive.txt");

    bool notBlankLogged = false;
    for (const auto& line : EventLog())
        notBlankLogged |=
            line.starts_with("Virtual_publisher_2:") && line.find("Disc is not blank.") != std::string::npos;
    EXPECT_TRUE(notBlankLogged);
    const auto expected = ReadFolderFiles(work_ / "files");
    for (const UnitDisc& disc : Discs(1)) {
        SCOPED_TRACE("unit 2 disc " + std::to_string(disc.id));
        if (disc.id == closed) {
            EXPECT_EQ(disc.place, "ramp");
            EXPECT_FALSE(disc.picture.empty()) << "the failure label";
        } else if (disc.id == open) {
            EXPECT_EQ(disc.place, "output");
            EXPECT_FALSE(disc.picture.empty());
            // The new session starts at the next writable address after the earlier one.
            const std::uint64_t start = ((earlierBytes + 2047) / 2048 + 15) / 16 * 16;
            int status = -1;
            const auto earlier =
                RunProgram("/usr/bin/isoinfo", {"-i", disc.medium.string(), "-J", "-f"}, &status);
            EXPECT_EQ(status, 0);
            EXPECT_NE(std::find(earlier.begin(), earlier.end(), "/EARLIER.TXT"), earlier.end());
            auto added =
                RunProgram("/usr/bin/isoinfo",
                           {"-i", disc.medium.string(), "-J", "-T", std::to_string(start), "-f"}, &status);
            // Joliet names of files carry their version, as ISO 9660 names do.
            for (auto& entry : added)
                if (entry.ends_with(";1")) entry.resize(entry.size() - 2);
            EXPECT_EQ(status, 0);
            for (const auto& [name, bytes] : expected) {
                if (name.ends_with("/")) continue;
                EXPECT_NE(std::find(added.begin(), added.end(), "/" + name), added.end()) << name;
            }
        }
    }
}

// The printer of unit 2 jams on its second disc while the third one is write-protected. The
// jam is the printer's and its monitor's: the user ends the monitor's "Tray Jam" dialog with
// "Cancel Printing" (and the cancel dialog after it with OK), the label job is cancelled and
// the next label goes through. The robot's print action ends as ever and the jammed disc goes
// on to the output basket unprinted, but the job sees its label cancelled at the printer: the
// disc is counted failed, with its line in the event log, and the printer holds nothing that
// could come back as an external print. The burn failure is the job's: the user answers its
// attention prompt with Continue, the disc goes to the reject ramp with the failure label.
// The row counts both failures. Unit 1 runs on untouched.
TEST_F(JobManagerRun, PrinterJamOnUnitTwoIsAnsweredAndTheRunGoesOn) {
    ScriptedNotifier user({{253, 2}, {252, 1}});
    ASSERT_TRUE(user.WaitRegistered(10));
    const int quantities[] = {3, 4};
    // Discs are picked from the top of the basket, the highest number first.
    const int jammed = kBlanks - 1, unwritable = kBlanks - 2;
    ASSERT_NE(rig_->UnitRequest(1, "fault jam " + std::to_string(jammed)).find("\"ok\":true"),
              std::string::npos);
    ASSERT_NE(rig_->UnitRequest(1, "fault read-only " + std::to_string(unwritable)).find("\"ok\":true"),
              std::string::npos);
    const DriveRun run = DriveWithOneFailureOnUnitTwo(quantities, 2);
    ASSERT_EQ(run.status, 0) << ReadText(work_ / "drive.txt");
    const auto shown = user.Shown();
    EXPECT_TRUE(std::find(shown.begin(), shown.end(), 253u) != shown.end()) << "no jam dialog";

    ExpectNoDiscLost(0, quantities[0]);
    ExpectMediaHoldTheProject(0);
    const auto renderings = Renderings(quantities[0] + quantities[1]);
    ExpectPrintedWithTheLabel(0, renderings);
    // The event log: unit 2's write-protected disc and its jammed one, the second of the run
    // (discs are picked from the top of the basket).
    ExpectOneWriteProtectedLineOfUnitTwoOnly(kBlanks - jammed + 1);

    // Unit 2's labels: the jammed one cancelled, every other one (the failure label too)
    // printed; nothing held.
    const auto ended = EndedJobStates(rig_->CupsServer(), rig_->Units()[1].queue);
    EXPECT_EQ(ended.size(), static_cast<std::size_t>(quantities[1]));
    EXPECT_EQ(std::count(ended.begin(), ended.end(), IPP_JSTATE_CANCELED), 1);
    EXPECT_EQ(std::count(ended.begin(), ended.end(), IPP_JSTATE_COMPLETED), quantities[1] - 1);
    const std::string state = rig_->UnitRequest(1, "state");
    EXPECT_NE(state.find("\"errors\":[]"), std::string::npos) << state;
    EXPECT_NE(state.find("\"jobsHeld\":0"), std::string::npos) << state;
    EXPECT_NE(state.find("{\"fault\":\"jam\",\"value\":" + std::to_string(jammed) + ",\"fired\":true}"),
              std::string::npos)
        << state;
    ExpectUnitTwosDiscs(unwritable, jammed, renderings, state);
}

// A print job of another program while the job manager runs with no job: the unit's idle
// watch offers it as an external print; let through, one blank is fed, printed and put in
// the output basket, and the spooler's job completes.
TEST_F(JobManagerRun, OutsidePrintLetThroughPrintsOneDisc) {
    PrintPdfToUnitOne();
    const DriveRun run = Drive({"--outside-print", "yes"});
    ASSERT_EQ(run.status, 0) << ReadText(work_ / "drive.txt");
    EXPECT_EQ(run.Starting("outside="), std::vector<std::string>{"outside=printed"});
    const auto discs = Discs(0);
    ASSERT_EQ(discs.size(), static_cast<std::size_t>(kBlanks));
    int printed = 0;
    for (const UnitDisc& disc : discs) {
        if (disc.place != "output") {
            EXPECT_EQ(disc.place, "left");
            continue;
        }
        ++printed;
        ASSERT_FALSE(disc.picture.empty());
        EXPECT_TRUE(std::filesystem::is_regular_file(disc.picture)) << disc.picture;
    }
    EXPECT_EQ(printed, 1);
    EXPECT_EQ(EndedJobStates(rig_->CupsServer(), rig_->Units()[0].queue),
              std::vector<ipp_jstate_t>{IPP_JSTATE_COMPLETED});
    const std::string state = rig_->UnitRequest(0, "state");
    EXPECT_NE(state.find("\"jobsHeld\":0"), std::string::npos) << state;
    EXPECT_NE(state.find("\"errors\":[]"), std::string::npos) << state;
}

// Two pages of another program wait in the printer when the job manager starts: it asks once,
// and the one answer lets both through, each onto a disc of its own.
TEST_F(JobManagerRun, TwoOutsidePrintsAreAskedAboutOnceAndBothPrinted) {
    PrintPdfToUnitOne(2);
    const DriveRun run = Drive({"--outside-print", "yes"});
    ASSERT_EQ(run.status, 0) << ReadText(work_ / "drive.txt");
    EXPECT_EQ(run.Starting("outside="), std::vector<std::string>{"outside=printed"});
    int questions = 0;
    for (const std::string& line : run.Starting("message="))
        if (line.find("external printjob") != std::string::npos) ++questions;
    EXPECT_EQ(questions, 1) << ReadText(work_ / "drive.txt");
    int printed = 0;
    for (const UnitDisc& disc : Discs(0)) {
        if (disc.place != "output") continue;
        ++printed;
        EXPECT_FALSE(disc.picture.empty()) << "disc " << disc.id;
    }
    EXPECT_EQ(printed, 2);
    EXPECT_EQ(EndedJobStates(rig_->CupsServer(), rig_->Units()[0].queue),
              (std::vector<ipp_jstate_t>{IPP_JSTATE_COMPLETED, IPP_JSTATE_COMPLETED}));
    const std::string state = rig_->UnitRequest(0, "state");
    EXPECT_NE(state.find("\"jobsHeld\":0"), std::string::npos) << state;
    EXPECT_NE(state.find("\"errors\":[]"), std::string::npos) << state;
}

// Refused, nothing moves: the printer drops the job and the spooler's job ends cancelled.
TEST_F(JobManagerRun, OutsidePrintRefusedMovesNothingAndIsCancelled) {
    PrintPdfToUnitOne();
    const DriveRun run = Drive({"--outside-print", "no"});
    ASSERT_EQ(run.status, 0) << ReadText(work_ / "drive.txt");
    EXPECT_EQ(run.Starting("outside="), std::vector<std::string>{"outside=refused"});
    EXPECT_EQ(EndedJobStates(rig_->CupsServer(), rig_->Units()[0].queue),
              std::vector<ipp_jstate_t>{IPP_JSTATE_CANCELED});
    ExpectNoDiscLost(0, 0);
    const std::string state = rig_->UnitRequest(0, "state");
    EXPECT_NE(state.find("\"jobsHeld\":0"), std::string::npos) << state;
}

// A unit whose robot takes a real unit's time over the outside print's feed (pick, carry to
// the printer tray and print in one action): a few seconds in which the user's Cancel on the
// wait window reaches the feed. With the quick robot of the other tests the feed and its print
// are over before a click gets there, and a disc printed is not unprinted.
class JobManagerRunRealSpeedFeed : public JobManagerRun {
protected:
    unsigned ActionMs() const override { return 3000; }
};

// Cancel on the print's wait window: nothing is printed, no disc reaches the output basket,
// the printer holds nothing, and the event log says so for unit 1.
TEST_F(JobManagerRunRealSpeedFeed, OutsidePrintCancelledOnItsWaitWindowPrintsNothing) {
    PrintPdfToUnitOne();
    const DriveRun run = Drive({"--outside-print", "cancel"});
    ASSERT_EQ(run.status, 0) << ReadText(work_ / "drive.txt");
    EXPECT_EQ(run.Starting("outside="), std::vector<std::string>{"outside=cancelled"});
    for (const UnitDisc& disc : Discs(0)) {
        SCOPED_TRACE("disc " + std::to_string(disc.id));
        EXPECT_NE(disc.place, "output");
        EXPECT_TRUE(disc.picture.empty());
    }
    const std::string state = rig_->UnitRequest(0, "state");
    EXPECT_NE(state.find("\"jobsHeld\":0"), std::string::npos) << state;
    int cancelLines = 0;
    for (const auto& line : EventLog()) {
        if (line.find("external print was cancelled") == std::string::npos) continue;
        ++cancelLines;
        EXPECT_TRUE(line.starts_with("Virtual_publisher_1:")) << line;
    }
    EXPECT_EQ(cancelLines, 1);
}

// A print-only job whose second disc jams in the printer: the user ends the monitor's "Tray
// Jam" dialog with "Cancel Printing", the label's job is deleted, the jammed disc goes on to
// the output basket unprinted and is counted as failed, with its line in the event log. The
// printer holds nothing afterwards that could come back as an external print.
TEST_F(JobManagerRun, JamOnAPrintOnlyJobFailsItsDisc) {
    ScriptedNotifier user({{253, 2}, {252, 1}});
    ASSERT_TRUE(user.WaitRegistered(10));
    // Discs are picked from the top of the basket, the highest number first.
    const int jammed = kBlanks - 1;
    ASSERT_NE(rig_->UnitRequest(0, "fault jam " + std::to_string(jammed)).find("\"ok\":true"),
              std::string::npos);
    const auto queue = work_ / "print-only.vkq";
    int status = -1;
    RunProgram(Bin() / "mkqueue",
               {"--print-only", "--label", label_.string(), "--quantity", "3", queue.string()}, &status);
    ASSERT_EQ(status, 0);
    const DriveRun run = Drive({"--queue", "1", queue.string()});
    ASSERT_EQ(run.status, 0) << ReadText(work_ / "drive.txt");
    EXPECT_EQ(run.Status("1.1"), "Finished, 1 discs failed");
    const auto shown = user.Shown();
    EXPECT_TRUE(std::find(shown.begin(), shown.end(), 253u) != shown.end()) << "no jam dialog";

    int jamLines = 0;
    for (const auto& line : EventLog())
        if (line.find("Disc 2 failed") != std::string::npos) {
            EXPECT_TRUE(line.starts_with("Virtual_publisher_1:")) << line;
            ++jamLines;
        }
    EXPECT_EQ(jamLines, 1);

    ExpectNoDiscLost(0, 3);
    for (const UnitDisc& disc : Discs(0)) {
        if (disc.place != "output") continue;
        EXPECT_EQ(disc.picture.empty(), disc.id == jammed) << "disc " << disc.id;
    }
    EXPECT_EQ(EndedJobStates(rig_->CupsServer(), rig_->Units()[0].queue),
              (std::vector<ipp_jstate_t>{IPP_JSTATE_COMPLETED, IPP_JSTATE_CANCELED, IPP_JSTATE_COMPLETED}));
    const std::string state = rig_->UnitRequest(0, "state");
    EXPECT_NE(state.find("\"jobsHeld\":0"), std::string::npos) << state;
}

// ---- What other programs and earlier runs left at the printer ----

// Another program prints a page to unit 1 while the job's first disc burns, before the job
// hands off its first label (with the job running, no idle watch offers it). The run holds its
// printer, so the page never reaches it during the run: found at the spooler when the job
// starts its first label, it is cancelled there with its line in the event log; should it
// reach the spooler only after that (a loaded machine), it waits there until the run has
// ended. Either way every disc carries the job's own label.
TEST_F(JobManagerRun, PrintFromElsewhereBeforeTheFirstLabelLandsOnNoDisc) {
    const auto queue = Queue(1, 2);
    DriveRun run;
    std::thread drive([&] { run = Drive({"--queue", "1", queue.string()}); });
    const bool burning = UnitStateHolds(*rig_, 0, "\"place\":\"burner\"");
    if (burning) {
        const auto pdf = work_ / "outside.pdf";
        WriteOnePagePdf(pdf, "0 0 1 rg 60 60 220 220 re f");
        int status = -1;
        RunProgram("/usr/bin/lp", {"-d", rig_->Units()[0].queue, pdf.string()}, &status);
        EXPECT_EQ(status, 0);
    }
    drive.join();
    ASSERT_TRUE(burning) << "the first disc never reached the burner";
    ASSERT_EQ(run.status, 0) << ReadText(work_ / "drive.txt");
    EXPECT_EQ(run.Status("1.1"), "Finished");
    ExpectNoDiscLost(0, 2);
    ExpectPrintedWithTheLabel(0, Renderings(2));
    int lines = 0;
    for (const auto& line : EventLog()) {
        if (line.find("outside.pdf") == std::string::npos) continue;
        ++lines;
        EXPECT_TRUE(line.starts_with("Virtual_publisher_1:")) << line;
        // Judged by what the library knows of it, not by its title; it never reached the printer.
        EXPECT_NE(line.find("not a label of this job"), std::string::npos) << line;
        EXPECT_NE(line.find("it was cancelled"), std::string::npos) << line;
    }
    EXPECT_LE(lines, 1);
    auto ended = EndedJobStates(rig_->CupsServer(), rig_->Units()[0].queue);
    std::sort(ended.begin(), ended.end());
    if (lines == 1) {
        EXPECT_EQ(ended, (std::vector<ipp_jstate_t>{IPP_JSTATE_CANCELED, IPP_JSTATE_COMPLETED,
                                                    IPP_JSTATE_COMPLETED}));
        const std::string state = rig_->UnitRequest(0, "state");
        EXPECT_NE(state.find("\"jobsHeld\":0"), std::string::npos) << state;
    } else {
        // Kept for after the run: it was not cancelled.
        EXPECT_EQ(std::count(ended.begin(), ended.end(), IPP_JSTATE_CANCELED), 0);
    }
}

// The job manager is killed (SIGKILL) in the middle of a run, with a burned disc on the printer
// tray, the next one in the burner and the first disc's label on its way to the printer, which
// then holds it; it is started again with a new job. The label of the killed run lands on no disc, no disc is
// put on an occupied tray, the first GO's reset says in one event-log line what the killed run left and
// clears it to the ramp, and the new job runs on fresh blanks with its own labels.
TEST_F(JobManagerRun, KilledRunIsToldOfAndItsLeftoversAreNotTakenForNewWork) {
    const auto first = Queue(1, 3);
    process::ChildProcess killed;
    ASSERT_TRUE(killed.Start({Bin() / "trundlebay-drive", {"--queue", "1", first.string()}, {}}));
    // Killed as soon as the swap has put the first disc on the printer tray, before the printer
    // holds its label (the print would follow at once); the label reaches the printer after.
    const bool midRun =
        UnitStateHolds(*rig_, 0, "\"printer\":[4]") && UnitStateHolds(*rig_, 0, "\"burner\":[3]");
    ::kill(killed.Pid(), SIGKILL);
    killed.Wait([](std::string_view) {});
    ASSERT_TRUE(midRun) << rig_->UnitRequest(0, "state");
    ASSERT_TRUE(UnitStateHolds(*rig_, 0, "\"jobsHeld\":1")) << rig_->UnitRequest(0, "state");

    const auto second = Queue(1, 2);
    const DriveRun run = Drive({"--queue", "1", second.string()});
    ASSERT_EQ(run.status, 0) << ReadText(work_ / "drive.txt");
    EXPECT_EQ(run.Status("1.1"), "Finished");

    int resetLines = 0;
    for (const auto& line : EventLog()) {
        if (line.find("The reset found discs left in the unit") == std::string::npos) continue;
        ++resetLines;
        EXPECT_TRUE(line.starts_with("Virtual_publisher_1:")) << line;
        EXPECT_NE(
            line.find("one on the printer tray and one in the burner tray; they went to the eject ramp."),
            std::string::npos)
            << line;
    }
    EXPECT_EQ(resetLines, 1);
    // The held label was not offered as a print from outside: a disc lay on the printer tray.
    const auto log = EventLog();
    EXPECT_EQ(std::count_if(log.begin(), log.end(),
                            [](const std::string& line) {
                                return line.find("the print was discarded and no disc was fed") !=
                                       std::string::npos;
                            }),
              1);
    EXPECT_EQ(run.Starting("message="), std::vector<std::string>{});
    // The killed run's label is no print from elsewhere, and is not called one.
    for (const auto& line : log) {
        EXPECT_EQ(line.find("sent from elsewhere"), std::string::npos) << line;
    }

    const std::string state = rig_->UnitRequest(0, "state");
    SCOPED_TRACE(state);
    EXPECT_NE(state.find("\"errors\":[]"), std::string::npos);
    EXPECT_NE(state.find("\"jobsHeld\":0"), std::string::npos);
    const auto renderings = Renderings(5);
    for (const UnitDisc& disc : Discs(0)) {
        SCOPED_TRACE("disc " + std::to_string(disc.id));
        if (disc.id >= 3) {
            // The killed run's discs: to the ramp, unprinted.
            EXPECT_EQ(disc.place, "ramp");
            EXPECT_TRUE(disc.picture.empty());
            continue;
        }
        EXPECT_EQ(disc.place, "output");
        ASSERT_FALSE(disc.picture.empty());
        EXPECT_GE(PrintNumber(disc.picture, renderings), 0);
    }
}

// ---- A unit that stops answering ----

// The whole unit (robot and printer) stops answering for 40 s once its state holds `moment`:
// the run does not hang. It ends within its deadline, every disc accounted for, and a disc
// that failed for it has its cause in the event log.
class JobManagerRunStall : public JobManagerRun {
protected:
    void StallFortySecondsAt(const std::string& moment) {
        const auto queue = Queue(1, 2);
        const pid_t unit = rig_->ServicePid("sim-unit");
        ASSERT_GT(unit, 0);
        DriveRun run;
        std::thread drive([&] { run = Drive({"--queue", "1", queue.string(), "--timeout", "600"}); });
        const bool burning = UnitStateHolds(*rig_, 0, moment);
        if (burning) {
            ::kill(unit, SIGSTOP);
            std::this_thread::sleep_for(std::chrono::seconds(40));
            ::kill(unit, SIGCONT);
        }
        drive.join();
        ASSERT_TRUE(burning) << rig_->UnitRequest(0, "state");
        ASSERT_EQ(run.status, 0) << ReadText(work_ / "drive.txt");
        const std::string status = run.Status("1.1");
        ASSERT_TRUE(status.starts_with("Finished")) << status;
        // Each disc the row counts as failed has its line with the cause.
        int failedLines = 0;
        for (const auto& line : EventLog()) {
            if (line.find(" failed: ") == std::string::npos) continue;
            ++failedLines;
            EXPECT_TRUE(line.starts_with("Virtual_publisher_1:")) << line;
        }
        const int failed =
            status == "Finished" ? 0 : std::stoi(status.substr(std::string("Finished, ").size()));
        EXPECT_EQ(failedLines, failed);
        // Every disc accounted for: the good ones printed with the label in the output basket.
        const std::string state = rig_->UnitRequest(0, "state");
        SCOPED_TRACE(state);
        // The discs went where the run sent them (a stream the printer dropped half-way may
        // leave an error of the printer's own).
        EXPECT_EQ(state.find("disc model"), std::string::npos);
        EXPECT_NE(state.find("\"jobsHeld\":0"), std::string::npos);
        int output = 0;
        for (const UnitDisc& disc : Discs(0)) {
            EXPECT_TRUE(disc.place == "output" || disc.place == "ramp" || disc.place == "left") << disc.place;
            output += disc.place == "output" ? 1 : 0;
        }
        EXPECT_EQ(output, 2 - failed);
        ExpectPrintedWithTheLabel(0, Renderings(2));
    }
};

// While the first disc burns: the robot's moves wait for the unit.
TEST_F(JobManagerRunStall, WhileTheFirstDiscBurnsTheRunDoesNotHang) {
    StallFortySecondsAt("\"burner\":[4]");
}

// As the first disc reaches the printer tray and its label goes to the printer: the printer
// does not take the label's job start in time.
TEST_F(JobManagerRunStall, WhileTheFirstLabelGoesToThePrinterTheRunDoesNotHang) {
    StallFortySecondsAt("\"printer\":[4]");
}

// ---- GO and the files of a row ----

// The label file of a queued row is missing when GO is pressed: GO refuses the row. Once the
// user has put the file back, the next GO runs it, with no click on the row in between.
TEST_F(JobManagerRun, GoAfterTheMissingFileIsBackRunsTheRow) {
    const auto queue = Queue(1, 1);
    const auto away = work_ / "away.qlb";
    std::filesystem::rename(label_, away);
    process::ChildProcess drive;
    ASSERT_TRUE(drive.Start({Bin() / "trundlebay-drive",
                             {"--queue", "1", queue.string(), "--go-again-when", label_.string()},
                             {}}));
    std::vector<std::string> lines;
    bool restored = false;
    const process::Result result = drive.Wait([&](std::string_view line) {
        lines.emplace_back(line);
        // The user reads the refusal and restores the file.
        if (!restored && line.starts_with("message=") && line.find("invalid") != std::string_view::npos) {
            std::filesystem::rename(away, label_);
            restored = true;
        }
    });
    DriveRun run;
    run.status = result.outcome == process::Outcome::Exited ? result.exitCode : -1;
    run.lines = lines;
    std::string all;
    for (const auto& line : lines) all += line + "\n";
    ASSERT_EQ(run.status, 0) << all;
    const auto messages = run.Starting("message=");
    ASSERT_EQ(messages.size(), 1u) << all;
    EXPECT_NE(messages[0].find("One of the selected jobs is invalid."), std::string::npos) << messages[0];
    EXPECT_EQ(run.Starting("go-again="), std::vector<std::string>{"go-again=1"});
    EXPECT_EQ(run.Status("1.1"), "Finished");
    ExpectNoDiscLost(0, 1);
}

// ---- Stop while a label is awaited ----

// The unit's queue holds the labels back (disabled), so the job waits for the first disc's
// label with the disc on the printer tray; the user presses Stop and then the Stop prompt's
// Cancel (a Stop alone would let the label print, within the wait's deadline). The job ends
// at once (not at the label wait's deadline), its label is cancelled at the spooler so that
// it cannot land on a later disc, and the reset clears the unprinted discs to the ramp.
TEST_F(JobManagerRun, StopDuringALabelWaitEndsTheJob) {
    int status = -1;
    RunProgram("/usr/sbin/cupsdisable", {rig_->Units()[0].queue}, &status);
    ASSERT_EQ(status, 0);
    const auto queue = Queue(1, 2);
    const auto stop = work_ / "stop";
    DriveRun run;
    std::thread drive([&] {
        run = Drive({"--queue", "1", queue.string(), "--stop-when", stop.string(), "--stop-cancel",
                     "--timeout", "600"});
    });
    const bool waiting = UnitStateHolds(*rig_, 0, "\"printer\":[4]");
    std::ofstream(stop) << "stop";
    drive.join();
    ASSERT_TRUE(waiting) << rig_->UnitRequest(0, "state");
    EXPECT_EQ(run.Starting("stop="), std::vector<std::string>{"stop=1"}) << ReadText(work_ / "drive.txt");
    EXPECT_EQ(run.Starting("stop-cancel="), std::vector<std::string>{"stop-cancel=1"});
    EXPECT_EQ(run.Status("1.1"), "Canceled");
    for (const auto& line : EventLog()) EXPECT_EQ(line.find("seconds"), std::string::npos) << line;
    EXPECT_EQ(EndedJobStates(rig_->CupsServer(), rig_->Units()[0].queue),
              std::vector<ipp_jstate_t>{IPP_JSTATE_CANCELED});
    const std::string state = rig_->UnitRequest(0, "state");
    SCOPED_TRACE(state);
    EXPECT_NE(state.find("\"errors\":[]"), std::string::npos);
    EXPECT_NE(state.find("\"jobsHeld\":0"), std::string::npos);
    for (const UnitDisc& disc : Discs(0)) {
        SCOPED_TRACE("disc " + std::to_string(disc.id));
        EXPECT_TRUE(disc.picture.empty());
        EXPECT_EQ(disc.place, disc.id >= 3 ? "ramp" : "left");
    }
}

// ---- A unit error at GO ----

// The first action of GO's reset ends in a unit error: the reset asks the user to clear it,
// and nobody answers. Quitting the job manager ends that question and the run at once; the
// unit is not left behind as one that "does not stop".
TEST_F(JobManagerRun, AUnitErrorAtGoDoesNotHoldTheQuit) {
    ASSERT_EQ(rig_->UnitRequest(0, "fault unit-error"), "{\"ok\":true}");
    const auto queue = Queue(1, 1);
    const DriveRun run = Drive({"--queue", "1", queue.string(), "--timeout", "15"});
    const std::string all = ReadText(work_ / "drive.txt");
    EXPECT_EQ(run.Starting("error="), std::vector<std::string>{"error=the run did not end in time"}) << all;
    for (const auto& line : run.Starting("message="))
        EXPECT_EQ(line.find("does not stop"), std::string::npos) << all;
    // The question ended as its Cancel would: the unit's error is cleared and nothing moved.
    const std::string state = rig_->UnitRequest(0, "state");
    SCOPED_TRACE(state);
    const std::size_t at = state.find("\"status\":");
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(std::stoul(state.substr(at + 9)) & 0x100, 0u);
    for (const UnitDisc& disc : Discs(0)) EXPECT_EQ(disc.place, "left") << "disc " << disc.id;
}

// ---- Stop when the unit does not get on ----

// Runs unit 1's queue and presses Stop once `ready` says the moment has come (waited for up to
// a minute); gives the run and the time from Stop to the end of the run.
class JobManagerRunStopped : public JobManagerRun {
protected:
    struct Stopped {
        bool reached = false;
        DriveRun run;
        std::chrono::steady_clock::duration took{};
    };
    Stopped StopWhen(int quantity, const std::function<bool()>& ready) {
        const auto queue = Queue(1, quantity);
        const auto stop = work_ / "stop";
        Stopped result;
        std::thread drive([&] {
            result.run =
                Drive({"--queue", "1", queue.string(), "--stop-when", stop.string(), "--timeout", "300"});
        });
        result.reached = ready();
        const auto pressed = std::chrono::steady_clock::now();
        std::ofstream(stop) << "stop";
        drive.join();
        result.took = std::chrono::steady_clock::now() - pressed;
        EXPECT_EQ(result.run.Starting("stop="), std::vector<std::string>{"stop=1"})
            << ReadText(work_ / "drive.txt");
        EXPECT_EQ(result.run.Starting("error="), std::vector<std::string>{}) << ReadText(work_ / "drive.txt");
        return result;
    }
    // Waits up to a minute for unit 1's robot to be moving (its status busy).
    bool RobotMoving() const {
        for (int i = 0; i < 600; ++i) {
            const std::string state = rig_->UnitRequest(0, "state");
            const std::size_t at = state.find("\"status\":");
            if (at != std::string::npos && (std::stoul(state.substr(at + 9)) & 0x80) != 0) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }
    bool Logged(const std::string& text) const {
        for (const auto& line : EventLog())
            if (line.find(text) != std::string::npos) return true;
        return false;
    }
    // A job of two on unit 1, `fault` given to the unit as the first disc's burn begins (disc 4,
    // the top blank, in the burner, its tray closed), every question answered Continue. The run
    // rides it out: it finishes with no disc failed or burned twice (no "not blank" burn of a
    // disc still in the burner), and both discs are in the output basket with their labels.
    // Gives the drive's output; the event log goes to `log`.
    std::string RunFaultedMidBurn(const std::string& fault, std::string* log) {
        const auto queue = Queue(1, 2);
        bool faulted = false;
        std::thread faulting([&] {
            if (UnitStateHolds(*rig_, 0, "\"burner\":[4]") && UnitStateHolds(*rig_, 0, "\"tray\":\"closed\""))
                faulted = rig_->UnitRequest(0, "fault " + fault).find("\"ok\":true") != std::string::npos;
        });
        const DriveRun run =
            Drive({"--queue", "1", queue.string(), "--continue-attention", "--timeout", "600"});
        faulting.join();
        EXPECT_TRUE(faulted) << rig_->UnitRequest(0, "state");
        const std::string all = ReadText(work_ / "drive.txt");
        EXPECT_EQ(run.Status("1.1"), "Finished") << all;
        EXPECT_EQ(run.Starting("error="), std::vector<std::string>{}) << all;
        for (const auto& line : EventLog()) {
            *log += line + "\n";
            EXPECT_EQ(line.find(" failed"), std::string::npos) << line;
            EXPECT_EQ(line.find("not blank"), std::string::npos) << line;
        }
        int output = 0;
        for (const UnitDisc& disc : Discs(0)) {
            if (disc.place != "output") continue;
            EXPECT_FALSE(disc.picture.empty()) << "disc " << disc.id;
            ++output;
        }
        EXPECT_EQ(output, 2) << rig_->UnitRequest(0, "state");
        return all;
    }
};

// GO's reset meets a robot whose move never ends, and the user presses Stop: the run ends
// within seconds (not at the move's deadline, nor after an unanswered question), with the
// reason in the event log; the robot was sent nothing after the move it did not finish.
TEST_F(JobManagerRunStopped, StopDuringAResetWhoseMoveNeverEndsEndsTheRun) {
    ASSERT_NE(rig_->UnitRequest(0, "action-ms 600000").find("\"ok\":true"), std::string::npos);
    const Stopped stopped = StopWhen(1, [&] { return RobotMoving(); });
    ASSERT_TRUE(stopped.reached) << rig_->UnitRequest(0, "state");
    EXPECT_LT(stopped.took, std::chrono::seconds(30));
    EXPECT_TRUE(Logged("The reset ended before the robot had done its action"));
    const std::string state = rig_->UnitRequest(0, "state");
    EXPECT_NE(state.find("\"errors\":[]"), std::string::npos) << state;
    for (const UnitDisc& disc : Discs(0)) EXPECT_EQ(disc.place, "left") << "disc " << disc.id;
}

// The unit stops answering for good while its first disc burns, and the user presses Stop:
// the run ends within seconds of the burn's end, failed, the event log names the one disc
// that failed and why, and no label of the run is left at the spooler.
TEST_F(JobManagerRunStopped, StopAfterTheUnitIsGoneMidBurnEndsTheRunWithOneDiscFailed) {
    // Disc 4 (the top blank) in the burner, and the burner's tray closed: the burn has begun.
    const Stopped stopped = StopWhen(2, [&] {
        if (!UnitStateHolds(*rig_, 0, "\"burner\":[4]") || !UnitStateHolds(*rig_, 0, "\"tray\":\"closed\""))
            return false;
        return rig_->UnitRequest(0, "fault link-down 600").find("\"ok\":true") != std::string::npos;
    });
    ASSERT_TRUE(stopped.reached) << rig_->UnitRequest(0, "state");
    EXPECT_LT(stopped.took, std::chrono::seconds(60));
    // The unit cannot be cleared while it does not answer; the run says so and does not read
    // as finished.
    EXPECT_FALSE(stopped.run.Status("1.1").starts_with("Finished")) << stopped.run.Status("1.1");
    std::string messages;
    for (const auto& line : stopped.run.Starting("message=")) messages += line + "\n";
    EXPECT_NE(messages.find("Unable to clear canceled job!"), std::string::npos) << messages;
    EXPECT_EQ(messages.find("does not stop"), std::string::npos) << messages;
    std::vector<std::string> failed;
    std::string log;
    for (const auto& line : EventLog()) {
        log += line + "\n";
        if (line.find(" failed: ") != std::string::npos) failed.push_back(line);
    }
    ASSERT_EQ(failed.size(), 1u) << log;
    EXPECT_NE(failed[0].find("Disc 1 failed: the unit stopped answering"), std::string::npos) << failed[0];
    EXPECT_TRUE(failed[0].starts_with("Virtual_publisher_1:")) << failed[0];
    const std::string state = rig_->UnitRequest(0, "state");
    EXPECT_NE(state.find("\"jobsHeld\":0"), std::string::npos) << state;
    for (const auto ended : EndedJobStates(rig_->CupsServer(), rig_->Units()[0].queue))
        EXPECT_NE(ended, IPP_JSTATE_COMPLETED);
}

// The unit stops answering for a few seconds while its first disc burns, with every question
// answered Continue: the run rides the outage out. Each physical disc is counted once and
// burned once (no "not blank" burn of a disc still in the burner), the burner ends empty,
// every disc of the run is in the output basket with its label, and no label of the run is
// left at the spooler.
TEST_F(JobManagerRunStopped, AUnitLostForAMomentMidBurnCountsEachDiscOnce) {
    std::string log;
    RunFaultedMidBurn("link-down 6", &log);
    const std::string state = rig_->UnitRequest(0, "state");
    SCOPED_TRACE(log + state);
    EXPECT_NE(state.find("\"burner\":[]"), std::string::npos);
    EXPECT_NE(state.find("\"errors\":[]"), std::string::npos);
    EXPECT_NE(state.find("\"jobsHeld\":0"), std::string::npos);
    for (const auto ended : EndedJobStates(rig_->CupsServer(), rig_->Units()[0].queue))
        EXPECT_EQ(ended, IPP_JSTATE_COMPLETED);
}

// The swap fails with a unit error, and Continue only clears it: the robot moved nothing. The
// unit shows disc 1 still in the burner, so the swap is sent again and the run finishes: each
// disc burned once (no "not blank" burn), printed and in the output basket, none failed.
TEST_F(JobManagerRunStopped, ASwapContinuedAfterAUnitErrorThatMovedNothingIsSentAgain) {
    std::string log;
    const std::string all = RunFaultedMidBurn("unit-error", &log);
    EXPECT_EQ(all.find("Unit is empty!"), std::string::npos) << all;
    EXPECT_TRUE(Logged("The robot had not done its move SwapLeft (36)")) << log;
}

// The link drops just as the swap is sent, and the robot never takes it; the link comes back a
// few seconds later, idle. A swap without its acknowledgement is in doubt, not a lost unit:
// once the link is back the unit shows disc 1 still in the burner, the swap is sent again, and
// the run finishes with each disc burned once, printed and in the output basket.
TEST_F(JobManagerRunStopped, ASwapLostAsTheLinkDropsIsSentAgainOnceTheLinkIsBack) {
    std::string log;
    RunFaultedMidBurn("link-down-at 0x24 6", &log);
    EXPECT_TRUE(Logged("SwapLeft (36)")) << log;
}

}  // namespace
}  // namespace brisquel::test
