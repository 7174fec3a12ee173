// A 3-disc burn-and-print on the virtual unit, end to end: the unit job calls the device
// library, which finds sim-unit through its description, burns each disc on its "stdio:"
// burner and hands each label to the unit's queue in a private scheduler, whose backend
// streams it through the monitor daemon to the unit's printer. What the unit holds at the
// end is read back: every medium against the project's files, every printed picture against
// the label rendered directly.
#include <gtest/gtest.h>

#include <cups/cups.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <map>
#include <string_view>
#include <thread>

#include "devicectl/jobs/ActionByte.h"
#include "driver/plugins/common/PrinterChannel.h"
#include "driver/plugins/common/PrinterSettings.h"
#include "platform/spooler/CupsSpooler.h"
#include "tests/e2e/E2eSupport.h"
#include "tests/e2e/IsoFiles.h"
#include "tests/e2e/ScriptedNotifier.h"
#include "tests/e2e/VirtualUnitRig.h"
#include "tests/support/OnePagePdf.h"
#include "tests/support/TempRoot.h"

namespace brisquel::test {
namespace {

using driver::InkCounters;
using driver::PrinterSettings;

constexpr int kDiscs = 3;
// Each robot move takes this long, as a real robot's takes time.
constexpr unsigned kActionMs = 250;
constexpr int kProjectFiles = 300;
// A run takes seconds; one that waits for ever is cut off.
constexpr int kJobSeconds = 240;
// The unit's printed pictures are kept at 150 dpi.
constexpr int kPictureDpi = 150;
// The serial number the demo label's field prints on the first disc.
constexpr int kFirstSerial = 1001;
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

// The robot link's read time-out is 500 ms: on a loaded machine the virtual robot may answer
// a poll later than that, and the link waits (kind 28, codes 1 to 4) until it answers again.
// That is the library doing its job, not a fault of the run: a normal run answers it as the
// run core does ("go on") and checks that every such wait ended.
constexpr const char* kLinkWaitAnswers = "robot 28 yes\n";

struct JobRun {
    int status = -1;
    std::vector<std::string> lines;
    std::string Value(const std::string& key) const {
        for (const auto& line : lines)
            if (line.starts_with(key + "=")) return line.substr(key.size() + 1);
        return {};
    }
    int Count(const std::string& prefix) const {
        return static_cast<int>(std::count_if(lines.begin(), lines.end(),
                                              [&](const std::string& l) { return l.starts_with(prefix); }));
    }
    // Every link wait that began also ended.
    bool LinkWaitsEnded() const {
        return Count("robot device=0 kind=28 code=1 ") == Count("robot device=0 kind=28 code=4 ");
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
        options.actionMs = kActionMs;
        options.busy = Busy();
        rig_ = std::make_unique<VirtualUnitRig>(options);
        ASSERT_TRUE(rig_->Start()) << rig_->Error();
    }

    // The labels: the demo label file with its serial number field, which the designer prints
    // (and counts on) for each disc, with the label rendered directly for each serial number;
    // and the same label rendered as the designer prints it, made into the printer's command
    // stream (a label that prints the same on every disc).
    void MakeLabel() {
        int status = -1;
        const std::string templates = (BuildDir() / "share/brisquel/Templates").string();
        designLabel_ = work_ / "demo.qlb";
        RunProgram(Bin() / "mkdemolabel", {"--serial", std::to_string(kFirstSerial), designLabel_.string()},
                   &status);
        ASSERT_EQ(status, 0);
        for (int serial = kFirstSerial; serial < kFirstSerial + kDiscs; ++serial) {
            const auto file = work_ / ("serial-" + std::to_string(serial));
            RunProgram(Bin() / "mkdemolabel", {"--serial", std::to_string(serial), file.string() + ".qlb"},
                       &status);
            ASSERT_EQ(status, 0);
            RunProgram(Bin() / "glimmerpad-render",
                       {"--dpi", std::to_string(kPictureDpi), "--templates", templates,
                        file.string() + ".qlb", file.string() + ".png"},
                       &status);
            ASSERT_EQ(status, 0);
        }
        const std::string qlb = (work_ / ("serial-" + std::to_string(kFirstSerial) + ".qlb")).string();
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

    JobRun RunJob(const std::filesystem::path& label, const std::vector<std::string>& extra,
                  const std::string& answers = {}) {
        std::vector<std::string> args = {
            "--project",  project_.string(),      "--label", label.string(),
            "--quantity", std::to_string(kDiscs), "--log",   (work_ / "job.log").string()};
        if (!answers.empty()) {
            std::ofstream(work_ / "answers.txt") << answers;
            args.insert(args.end(), {"--answers", (work_ / "answers.txt").string()});
        }
        args.insert(args.end(), extra.begin(), extra.end());
        JobRun run;
        RunProgram(Bin() / "unit-job", args, &run.status, kJobSeconds);
        std::ifstream log(work_ / "job.log");
        for (std::string line; std::getline(log, line);) run.lines.push_back(line);
        return run;
    }

    // How the robot shows that it moves: busy in its status, or no answer until it stops.
    virtual std::string Busy() const { return "answer"; }

    // A failed run shows the end of the job's log (ticks left out) and the unit's state.
    void TearDown() override {
        if (!HasFailure()) return;
        std::ifstream log(work_ / "job.log");
        std::vector<std::string> lines;
        for (std::string line; std::getline(log, line);)
            if (line.find("kind=26 ") == std::string::npos && line.find("kind=77 ") == std::string::npos &&
                line.find("kind=83 ") == std::string::npos &&
                line.find("kind=28 code=3 ") == std::string::npos)
                lines.push_back(line);
        for (std::size_t i = lines.size() > 40 ? lines.size() - 40 : 0; i < lines.size(); ++i)
            std::fprintf(stderr, "job: %s\n", lines[i].c_str());
        if (rig_) std::fprintf(stderr, "unit: %s\n", rig_->UnitRequest("state").c_str());
    }

    std::vector<UnitDisc> Discs() const { return DiscsOfState(rig_->UnitRequest("state")); }

    // Every disc carries the printer file's picture dot for dot (and lies in the output
    // basket, when `inOutput`).
    void ExpectEveryDiscPrintedWithThePrinterFile(bool inOutput) const;
    // Every disc lies in the output basket and carries the designer's label with its own
    // serial number, and no other.
    void ExpectEachDiscCarriesItsSerial() const;

    TempRoot root_;
    std::filesystem::path work_, project_, label_, designLabel_;
    std::unique_ptr<VirtualUnitRig> rig_;
};

// The same unit with a robot that does not answer while it moves.
class BurnAndPrintSilentRobot : public BurnAndPrint {
protected:
    std::string Busy() const override { return "silent"; }
};

Rgb_Picture ReadPicture(const std::filesystem::path& path) {
    Rgb_Picture picture;
    std::string error;
    EXPECT_TRUE(Read_Png(path.string(), picture, &error)) << error;
    return picture;
}

void BurnAndPrint::ExpectEveryDiscPrintedWithThePrinterFile(bool inOutput) const {
    const Rgb_Picture decoded = ReadPicture(work_ / "decoded.png");
    const auto discs = Discs();
    ASSERT_EQ(discs.size(), static_cast<std::size_t>(kDiscs));
    for (const UnitDisc& disc : discs) {
        SCOPED_TRACE("disc " + std::to_string(disc.id));
        if (inOutput) {
            EXPECT_EQ(disc.place, "output");
        }
        ASSERT_FALSE(disc.picture.empty());
        const Rgb_Picture printed = ReadPicture(disc.picture);
        EXPECT_TRUE(printed.rgb == decoded.rgb && printed.width == decoded.width);
    }
}

void BurnAndPrint::ExpectEachDiscCarriesItsSerial() const {
    std::vector<Rgb_Picture> rendered;
    for (int serial = kFirstSerial; serial < kFirstSerial + kDiscs; ++serial)
        rendered.push_back(ReadPicture(work_ / ("serial-" + std::to_string(serial) + ".png")));
    const auto discs = Discs();
    ASSERT_EQ(discs.size(), static_cast<std::size_t>(kDiscs));
    for (const UnitDisc& disc : discs) {
        SCOPED_TRACE("disc " + std::to_string(disc.id));
        EXPECT_EQ(disc.place, "output");
        // Discs leave the basket from the top: the disc loaded last is printed first.
        const int printedAs = kDiscs - disc.id;
        ASSERT_FALSE(disc.picture.empty());
        const Rgb_Picture printed = ReadPicture(disc.picture);
        std::vector<double> differences;
        for (const Rgb_Picture& design : rendered) {
            const auto match = MatchPicture(printed, design, kSquare, kMaxShift);
            ASSERT_TRUE(match) << printed.width << "x" << printed.height << " printed, " << design.width
                               << "x" << design.height << " rendered";
            differences.push_back(match->difference);
        }
        // The label as designed, with its own serial number and no other.
        EXPECT_LT(differences[printedAs], kPictureTolerance);
        EXPECT_EQ(std::min_element(differences.begin(), differences.end()) - differences.begin(), printedAs)
            << "serial " << kFirstSerial + printedAs << " expected; differences " << differences[0] << ", "
            << differences[1] << ", " << differences[2];
    }
}

// The label is the designer's label file: the device library has the designer print it for
// each disc, and the designer counts its serial number on.
TEST_F(BurnAndPrintSilentRobot, ThreeDiscsAreBurnedWithTheProjectAndPrintedWithTheLabel) {
    const PrinterSettings settings(rig_->Queue());
    InkCounters inkBefore{};
    ASSERT_TRUE(settings.ReadInkCounters(inkBefore));

    const JobRun run = RunJob(designLabel_, {}, kLinkWaitAnswers);
    ASSERT_EQ(run.status, 0);
    EXPECT_EQ(run.Value("result"), "1");
    EXPECT_EQ(run.Value("failed"), "0");  // kind 89 with 0 failed discs
    EXPECT_EQ(run.Value("labels"), std::to_string(kDiscs));
    EXPECT_EQ(run.Errors(), std::vector<std::string>{});
    EXPECT_TRUE(run.LinkWaitsEnded());
    EXPECT_EQ(EndedJobStates(rig_->CupsServer(), rig_->Queue()),
              std::vector<ipp_jstate_t>(kDiscs, IPP_JSTATE_COMPLETED));
    InkCounters inkAfter{};
    ASSERT_TRUE(settings.ReadInkCounters(inkAfter));
    EXPECT_NE(inkAfter, inkBefore);
    for (std::size_t i = 0; i < inkAfter.size(); ++i) EXPECT_GE(inkAfter[i], inkBefore[i]) << "counter " << i;

    const auto expectedFiles = ReadFolderFiles(work_ / "files");
    ASSERT_GE(expectedFiles.size(), static_cast<std::size_t>(kProjectFiles));
    for (const UnitDisc& disc : Discs()) {
        SCOPED_TRACE("disc " + std::to_string(disc.id));
        std::string error;
        const auto burned = ReadIsoFiles(disc.medium, &error);
        ASSERT_TRUE(burned) << error;
        EXPECT_TRUE(*burned == expectedFiles)
            << burned->size() << " entries on the disc, " << expectedFiles.size() << " in the project";
    }
    ExpectEachDiscCarriesItsSerial();
}

// The label is a printer file made from the same design: the unit's printer prints the
// stream it is sent, dot for dot, on every disc.
TEST_F(BurnAndPrint, APrinterFileLabelIsPrintedDotForDot) {
    const JobRun run = RunJob(label_, {}, kLinkWaitAnswers);
    ASSERT_EQ(run.status, 0);
    EXPECT_EQ(run.Value("result"), "1");
    EXPECT_EQ(run.Value("failed"), "0");
    EXPECT_EQ(run.Errors(), std::vector<std::string>{});
    EXPECT_TRUE(run.LinkWaitsEnded());
    ExpectEveryDiscPrintedWithThePrinterFile(false);
}

// A nozzle check from the printer's Properties while the printer holds a disc's label. The
// robot's first print move is held (as a real robot's slow move would hold it), so the label
// waits at the printer: a cleaning page sent now would be printed on that disc in place of its
// label. The label's document lasts until the printer has printed it (its job is still
// processing at the scheduler), the page is refused as the printer's being busy, and every
// disc carries the label. The hold is set before the run, so the label cannot print before
// the test looks: each step waits for what the unit or the scheduler shows, with deadlines
// that are only safety nets.
TEST_F(BurnAndPrint, ANozzleCheckWhileALabelIsHeldCostsNoDiscItsLabel) {
    const auto page = BuildDir() / "share/brisquel/driver/3/qovacln4.out";
    ASSERT_TRUE(std::filesystem::is_regular_file(page)) << page;
    const std::string printMove = std::to_string(static_cast<int>(rondelinectrl::ActionByte::PrintToOutput));
    ASSERT_EQ(rig_->UnitRequest("fault hold " + printMove + " " + std::to_string(kJobSeconds)),
              "{\"ok\":true}");
    JobRun run;
    std::thread job([&] { run = RunJob(label_, {}, kLinkWaitAnswers); });
    const auto holds = [&](const std::string& text) {
        return rig_->UnitRequest("state").find(text) != std::string::npos;
    };
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(kJobSeconds);
    const auto awaits = [&](const std::function<bool()>& reached) {
        while (!reached()) {
            if (std::chrono::steady_clock::now() > until) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return true;
    };
    const bool held = awaits([&] {
        return holds("{\"fault\":\"hold\",\"value\":" + printMove + ",\"fired\":true}") &&
               holds("\"jobsHeld\":1");
    });
    EXPECT_TRUE(held) << "no label was held";
    EXPECT_TRUE(holds("\"jobsHeld\":1")) << rig_->UnitRequest("state");

    spooler::CupsSpooler spooler(rig_->CupsServer());
    std::string error;
    auto channel = driver::PrinterChannel::ForPrinter(spooler, rig_->Queue(), &error);
    EXPECT_TRUE(channel) << error;
    if (channel) {
        std::string said;
        EXPECT_FALSE(channel->SendFile(page, [&](std::string_view, std::string_view text) { said = text; }));
        EXPECT_EQ(said, driver::PrinterChannel::kBusyText);
    }
    // The label's job ends only once the printer has its word on the print.
    const auto states = QueueJobStates(rig_->CupsServer(), rig_->Queue());
    EXPECT_TRUE(!states.empty() && states.front() == IPP_JSTATE_PROCESSING);
    // The print move ends.
    EXPECT_EQ(rig_->UnitRequest("release"), "{\"ok\":true}");
    job.join();

    ASSERT_EQ(run.status, 0);
    EXPECT_EQ(run.Value("result"), "1");
    EXPECT_EQ(run.Value("failed"), "0");
    EXPECT_TRUE(run.LinkWaitsEnded());
    ExpectEveryDiscPrintedWithThePrinterFile(true);
    EXPECT_NE(rig_->UnitRequest("state").find("\"jobsHeld\":0"), std::string::npos)
        << rig_->UnitRequest("state");
}

// Jobs of the queue that have not ended (pending, held or processing).
std::vector<ipp_jstate_t> OpenJobStates(const std::string& server, const std::string& queue) {
    std::vector<ipp_jstate_t> open;
    for (const ipp_jstate_t state : QueueJobStates(server, queue))
        if (state < IPP_JSTATE_STOPPED) open.push_back(state);
    return open;
}

int CountLines(const std::string& text, const std::string& part) {
    int count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

// Moments of a run at which a maintenance page is sent, as the unit and the scheduler show them.
enum class Moment {
    LabelHeld,           // the printer holds a disc's label
    BetweenLabels,       // a label has printed and the next is not at the spooler yet
    NextLabelAtSpooler,  // a label has printed and the next one is at the spooler
    PrinterSilent,       // the printer holds a label and has said nothing for 12 s
};

class PageDuringARun : public BurnAndPrint, public ::testing::WithParamInterface<Moment> {
protected:
    bool Reached(Moment moment) const {
        const std::string state = rig_->UnitRequest("state");
        const bool held = state.find("\"jobsHeld\":1") != std::string::npos;
        const bool none = state.find("\"jobsHeld\":0") != std::string::npos;
        // Some label printed, and not the last one: the run still needs its printer.
        const bool printed = state.find("\"printed\":1") != std::string::npos ||
                             state.find("\"printed\":2") != std::string::npos;
        switch (moment) {
            case Moment::LabelHeld:
            case Moment::PrinterSilent:
                return held;
            case Moment::BetweenLabels:
                return printed && none && OpenJobStates(rig_->CupsServer(), rig_->Queue()).empty();
            case Moment::NextLabelAtSpooler:
                return printed && none && !OpenJobStates(rig_->CupsServer(), rig_->Queue()).empty();
        }
        return false;
    }
};

// The nozzle check from the printer's Properties at each moment of a three-disc run: the run
// holds its printer from its start to its end, so the page is refused with one message and
// one line in the daemon's log, never reaches the printer, and every disc carries its own
// serial number.
TEST_P(PageDuringARun, IsRefusedOnceAndCostsNoDiscItsLabel) {
    const auto page = BuildDir() / "share/brisquel/driver/3/qovacln4.out";
    ASSERT_TRUE(std::filesystem::is_regular_file(page)) << page;
    // Between two labels the run waits for nothing of the printer's: the next label goes with
    // the next swap, a robot move or two after the print, which a look at the unit and the
    // scheduler on a loaded machine can miss. The robot's move after the first printed disc
    // is held (within the device library's patience for a move) until the page has gone.
    const bool holdsTheRun = GetParam() == Moment::BetweenLabels;
    if (holdsTheRun) {
        const int betweenDiscs = static_cast<int>(rondelinectrl::ActionByte::BetweenDiscs);
        ASSERT_EQ(rig_->UnitRequest("fault hold " + std::to_string(betweenDiscs) + " 60"), "{\"ok\":true}");
    }
    std::atomic<bool> ended{false};
    JobRun run;
    std::thread job([&] {
        run = RunJob(designLabel_, {}, kLinkWaitAnswers);
        ended = true;
    });
    bool reached = false;
    while (!ended && !(reached = Reached(GetParam())))
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(reached) << "the run ended before the moment came";
    if (GetParam() == Moment::PrinterSilent) {
        EXPECT_EQ(rig_->UnitRequest("fault offline 12"), "{\"ok\":true}");
        std::this_thread::sleep_for(std::chrono::seconds(12));
    }
    std::vector<std::string> said;
    if (reached) {
        spooler::CupsSpooler spooler(rig_->CupsServer());
        std::string error;
        auto channel = driver::PrinterChannel::ForPrinter(spooler, rig_->Queue(), &error);
        EXPECT_TRUE(channel) << error;
        if (channel) {
            EXPECT_FALSE(channel->SendFile(
                page, [&](std::string_view, std::string_view text) { said.emplace_back(text); }));
        }
    }
    if (holdsTheRun) {
        EXPECT_EQ(rig_->UnitRequest("release"), "{\"ok\":true}");
    }
    job.join();

    EXPECT_EQ(said, std::vector<std::string>{std::string(driver::PrinterChannel::kBusyText)});
    const std::string daemonLog = ReadText(rig_->LogFolder() / "qovaslm.log");
    EXPECT_EQ(CountLines(daemonLog, "refused a file print"), 1) << daemonLog;
    EXPECT_EQ(CountLines(daemonLog, "a disc job is running on the printer"), 1) << daemonLog;
    ASSERT_EQ(run.status, 0);
    EXPECT_EQ(run.Value("result"), "1");
    EXPECT_EQ(run.Value("failed"), "0");
    EXPECT_TRUE(run.LinkWaitsEnded());
    ExpectEachDiscCarriesItsSerial();
    // The page never reached the printer, then or after the run.
    EXPECT_EQ(EndedJobStates(rig_->CupsServer(), rig_->Queue()),
              std::vector<ipp_jstate_t>(kDiscs, IPP_JSTATE_COMPLETED));
    EXPECT_NE(rig_->UnitRequest("state").find("\"jobsHeld\":0"), std::string::npos)
        << rig_->UnitRequest("state");
}

INSTANTIATE_TEST_SUITE_P(Moments, PageDuringARun,
                         ::testing::Values(Moment::LabelHeld, Moment::BetweenLabels,
                                           Moment::NextLabelAtSpooler, Moment::PrinterSilent),
                         [](const ::testing::TestParamInfo<Moment>& info) {
                             switch (info.param) {
                                 case Moment::LabelHeld:
                                     return std::string("LabelHeld");
                                 case Moment::BetweenLabels:
                                     return std::string("BetweenLabels");
                                 case Moment::NextLabelAtSpooler:
                                     return std::string("NextLabelAtSpooler");
                                 case Moment::PrinterSilent:
                                     return std::string("PrinterSilent");
                             }
                             return std::string("Unknown");
                         });

// Another program prints to the unit's queue while a label is held and again while the next
// label is at the spooler: neither reaches the printer during the run (the scheduler keeps
// them), no disc carries either, and both go to the printer once the run has ended.
TEST_F(BurnAndPrint, AnOutsidePrintDuringTheRunWaitsForItsEndAndLandsOnNoDisc) {
    const auto pdf = work_ / "outside.pdf";
    WriteOnePagePdf(pdf, "0 0 1 rg 60 60 220 220 re f");
    const auto lp = [&] {
        int status = -1;
        RunProgram("/usr/bin/lp", {"-d", rig_->Queue(), pdf.string()}, &status);
        EXPECT_EQ(status, 0);
    };
    std::atomic<bool> ended{false};
    JobRun run;
    std::thread job([&] {
        run = RunJob(designLabel_, {}, kLinkWaitAnswers);
        ended = true;
    });
    const auto state = [&](const std::string& text) {
        return rig_->UnitRequest("state").find(text) != std::string::npos;
    };
    while (!ended && !state("\"jobsHeld\":1")) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(ended) << "no label was held";
    lp();
    const auto count = [&](std::initializer_list<ipp_jstate_t> states) {
        const auto all = QueueJobStates(rig_->CupsServer(), rig_->Queue());
        return std::count_if(all.begin(), all.end(), [&](ipp_jstate_t s) {
            return std::find(states.begin(), states.end(), s) != states.end();
        });
    };
    // It waits at the spooler, held, until the run has ended.
    bool kept = false;
    while (!ended && !(kept = count({IPP_JSTATE_HELD}) == 1))
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(kept) << "the outside print was not kept at the spooler";
    bool atSpooler = false;
    while (!ended && !atSpooler) {
        atSpooler = (state("\"printed\":1") || state("\"printed\":2")) && state("\"jobsHeld\":0") &&
                    count({IPP_JSTATE_PENDING, IPP_JSTATE_PROCESSING}) >= 1;
        if (!atSpooler) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(atSpooler) << "no label was seen at the spooler after a printed one";
    lp();
    job.join();

    ASSERT_EQ(run.status, 0);
    EXPECT_EQ(run.Value("result"), "1");
    EXPECT_EQ(run.Value("failed"), "0");
    EXPECT_TRUE(run.LinkWaitsEnded());
    ExpectEachDiscCarriesItsSerial();
    // After the run both go to the printer, which holds them for discs to come.
    bool released = false;
    for (const auto until = std::chrono::steady_clock::now() + kStateWait;
         !released && std::chrono::steady_clock::now() < until;) {
        released = state("\"jobsHeld\":2");
        if (!released) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_TRUE(released) << rig_->UnitRequest("state");
    const std::string daemonLog = ReadText(rig_->LogFolder() / "qovaslm.log");
    EXPECT_GE(CountLines(daemonLog, "waits at the spooler until the run on the printer ends"), 2)
        << daemonLog;
    EXPECT_EQ(CountLines(daemonLog, "kept waiting during a run, goes to the printer"), 2) << daemonLog;
}

// The same run with three faults: the robot drops the acknowledgement of a status poll while
// the job runs (the link times out and comes back; the caller keeps waiting), the printer
// jams on disc 2, and the medium of disc 3 refuses the burn. Discs are picked from the top of
// the basket, so disc 3 is burned first.
//
// What the answers lead to:
// - the link time-out is the robot link's own wait (kind 28, codes 1 to 4); answered "go on"
//   the poll is repeated, the link answers again, and the job goes on as if nothing happened;
// - a paper jam is the printer's and its monitor's: the monitor marks the label job
//   cancelled and shows its jam dialog ("Tray Jam", 253) to the job's user, who ends it with
//   "Cancel Printing" (2): the job is deleted and the next label goes through. The robot's
//   print action ends normally and disc 2 reaches the output basket unprinted, but the unit
//   job sees its label cancelled at the printer and counts the disc failed;
// - the failed burn does not stop the run: the disc is counted, its label is the failure
//   label the job names (reject.prn), and with eject-bad-discs it is printed with action 1
//   and put on the eject ramp (action 20);
// - so the job ends with 1 and two failed discs (kind 89 with 2), and no disc is lost.
TEST_F(BurnAndPrint, FaultsOnTheWayAreAnsweredAndNoDiscIsLost) {
    // The user at the desktop: "Cancel Printing" on the jam dialog, OK on any cancel dialog.
    ScriptedNotifier user({{253, 2}, {252, 1}});
    ASSERT_TRUE(user.WaitRegistered(10));
    ASSERT_EQ(rig_->UnitRequest("fault jam 2"), "{\"ok\":true}");
    ASSERT_EQ(rig_->UnitRequest("fault read-only 3"), "{\"ok\":true}");
    // The link's time-out is expected here: its events are answered by the script (go on).
    const std::string answers = "robot 28 yes\n";
    JobRun run;
    std::thread job([&] { run = RunJob(label_, {"--eject-bad-discs", "--failed-burn", "1"}, answers); });
    // Once the first label is on its way, the robot drops one acknowledgement of a status
    // poll (0xEF).
    const auto log = work_ / "job.log";
    bool injected = false;
    for (const auto until = std::chrono::steady_clock::now() + kStateWait;
         !injected && std::chrono::steady_clock::now() < until;) {
        std::ifstream in(log);
        for (std::string line; std::getline(in, line);)
            if (line.starts_with("robot device=0 kind=81 ")) injected = true;
        if (!injected) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(injected);
    EXPECT_EQ(rig_->UnitRequest("fault drop-ack 0xEF"), "{\"ok\":true}");
    job.join();

    ASSERT_EQ(run.status, 0);
    EXPECT_EQ(run.Value("result"), "1");
    EXPECT_EQ(run.Value("failed"), "2");
    EXPECT_EQ(run.Errors(),
              (std::vector<std::string>{
                  "ERROR robot device=0 kind=81 code=131072 value=0 context=job answer=0x1",
                  "ERROR disc device=0 burner=0 kind=89 code=2 value=0 context=job answer=0x1"}));
    auto has = [&](const std::string& text) {
        return std::any_of(run.lines.begin(), run.lines.end(),
                           [&](const std::string& l) { return l.find(text) != std::string::npos; });
    };
    EXPECT_TRUE(has("robot device=0 kind=28 code=1 ")) << "the link did not time out";
    EXPECT_TRUE(has("robot device=0 kind=28 code=4 ")) << "the link did not come back";
    EXPECT_TRUE(run.LinkWaitsEnded());
    EXPECT_TRUE(has("label " + (BuildDir() / "share/brisquel/reject.prn").string()));

    const auto shown = user.Shown();
    EXPECT_TRUE(std::find(shown.begin(), shown.end(), 253u) != shown.end()) << "no jam dialog";
    EXPECT_EQ(EndedJobStates(rig_->CupsServer(), rig_->Queue()),
              (std::vector<ipp_jstate_t>{IPP_JSTATE_COMPLETED, IPP_JSTATE_CANCELED, IPP_JSTATE_COMPLETED}));

    const std::string state = rig_->UnitRequest("state");
    EXPECT_NE(state.find("{\"fault\":\"drop-ack\",\"value\":239,\"fired\":true}"), std::string::npos)
        << state;
    EXPECT_NE(state.find("{\"fault\":\"jam\",\"value\":2,\"fired\":true}"), std::string::npos) << state;
    EXPECT_NE(state.find("{\"fault\":\"read-only\",\"value\":3,\"fired\":true}"), std::string::npos) << state;
    // Every disc is accounted for: the good ones and the jammed one in the output basket, the
    // failed one on the eject ramp, none left in a basket, the arm or a tray.
    const auto discs = Discs();
    ASSERT_EQ(discs.size(), static_cast<std::size_t>(kDiscs));
    std::map<int, UnitDisc> byId;
    for (const UnitDisc& disc : discs) byId[disc.id] = disc;
    EXPECT_EQ(byId[1].place, "output");
    EXPECT_EQ(byId[2].place, "output");
    EXPECT_EQ(byId[3].place, "ramp");
    EXPECT_NE(byId[1].picture, "");
    EXPECT_EQ(byId[2].picture, "") << "the jammed disc was printed";
    ASSERT_NE(byId[3].picture, "");
    // The failed disc carries the reject label, dot for dot.
    int status = -1;
    RunProgram(Bin() / "prn-dump",
               {(BuildDir() / "share/brisquel/reject.prn").string(), "--png", (work_ / "reject.png").string(),
                "--dpi", std::to_string(kPictureDpi)},
               &status);
    ASSERT_EQ(status, 0);
    EXPECT_TRUE(ReadPicture(byId[3].picture).rgb == ReadPicture(work_ / "reject.png").rgb);
    // The good disc's medium is the project; the failed one's is not a disc image.
    EXPECT_TRUE(ReadIsoFiles(byId[1].medium) == ReadFolderFiles(work_ / "files"));
    EXPECT_FALSE(ReadIsoFiles(byId[3].medium));
}

}  // namespace
}  // namespace brisquel::test
