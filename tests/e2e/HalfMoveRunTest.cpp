// Moves that half happen, through the job manager on the virtual unit: for each job kind, the
// move that matters most to it is made to end in a unit error having moved nothing, to end in
// a unit error having done all it does, or to report itself done having done nothing; and the
// moves that only the next step can show undone report themselves done having done nothing
// (the burned disc to the output basket, a blank picked and held, into the burner, onto the
// printer tray). The user answers Continue to every question, and the run must still count
// each disc once, in the basket the count says, with each label on its own disc, the arm
// empty, at most one question, and the unit's list of errors empty (a disc dropped onto
// another, a label printed over another, a print with no disc).
#include <gtest/gtest.h>

#include <fstream>

#include "tests/e2e/E2eSupport.h"
#include "tests/e2e/VideoTsFolder.h"
#include "tests/e2e/VirtualUnitRig.h"
#include "tests/support/TempRoot.h"

namespace brisquel::test::halfmove {
namespace {

constexpr unsigned kActionMs = 100;
constexpr int kQuantity = 2;

std::filesystem::path Bin() {
    return BuildDir() / "bin";
}

enum class Job { BurnOnly, PrintOnly, BurnAndPrint, DvdVideo };

struct KindCase {
    const char* name;
    Job job;
    int action;  // the move the fault takes
    bool burns, prints;
};

// Burn only: the held blank into the burner; print only and burn-and-print:
// the first disc's print (and carry to the output basket); DVD-video: the swap that takes
// the burned disc out to the printer tray and the next blank in.
const KindCase kKinds[] = {
    {"BurnOnly", Job::BurnOnly, 8, true, false},
    {"PrintOnly", Job::PrintOnly, 40, false, true},
    {"BurnAndPrint", Job::BurnAndPrint, 41, true, true},
    {"DvdVideo", Job::DvdVideo, 36, true, true},
};

struct FaultCase {
    const char* name;
    const char* request;
    const char* logged;  // what the event log says of the move
};

const FaultCase kFaults[] = {
    {"UnitErrorDuring", "unit-error", "after a unit error or an unacknowledged move: it was sent again."},
    {"DoneThenUnitError", "error-after", nullptr},
    {"ReportedDoneNotDone", "false-done", "done, but the unit shows it not done: it was sent again."},
};

struct Row {
    KindCase kind;
    FaultCase fault;
    int action;          // the move the fault takes
    const char* logged;  // what the event log says of the move
    std::string name;
};

// The moves reported done having done nothing that the unit shows undone only at the next
// step: the blank held by the arm (its status), the burned disc to the output basket (the
// burner holds it when the next blank is due), a blank into the burner (the burn finds no
// disc), a blank onto the printer tray (the tray closes empty).
struct NextStepCase {
    Job job;
    int action;
    const char* logged;
};

const NextStepCase kNextStep[] = {
    {Job::BurnOnly, 6, "done, but the unit shows it not done: it was sent again."},
    {Job::BurnOnly, 15,
     "done, but the burner still holds a disc when the next blank is due: it was sent again."},
    {Job::PrintOnly, 3,
     "done, but the printer tray is empty after the disc was put on it: it was sent again."},
    {Job::BurnAndPrint, 9,
     "done, but the burner found no disc after the blank was put in: it was sent again."},
    {Job::DvdVideo, 9, "done, but the burner found no disc after the blank was put in: it was sent again."},
};

void PrintTo(const Row& row, std::ostream* os) {
    *os << row.name;
}

class HalfMoveRun : public ::testing::TestWithParam<Row> {
protected:
    void SetUp() override {
        work_ = root_ / "work";
        std::filesystem::create_directories(work_);
        int status = -1;
        label_ = work_ / "demo.qlb";
        RunProgram(Bin() / "mkdemolabel", {label_.string()}, &status);
        ASSERT_EQ(status, 0);
        VirtualUnitRig::Options options;
        options.folder = root_ / "machine";
        options.buildBin = Bin();
        options.blanks = kQuantity + 1;
        options.actionMs = kActionMs;
        rig_ = std::make_unique<VirtualUnitRig>(options);
        ASSERT_TRUE(rig_->Start()) << rig_->Error();
    }

    std::filesystem::path Queue(Job job) {
        std::vector<std::string> args;
        switch (job) {
            case Job::BurnOnly:
                args = {"--burn", MakeDataProject(work_, 8, "HALF_MOVE").string()};
                break;
            case Job::PrintOnly:
                args = {"--print-only", "--label", label_.string()};
                break;
            case Job::BurnAndPrint:
                args = {"--burn", MakeDataProject(work_, 8, "HALF_MOVE").string(), "--label",
                        label_.string()};
                break;
            case Job::DvdVideo:
                args = {"--dvd-video",    MakeVideoTsFolder(work_ / "movie", 100).string(),
                        "--volume-label", "MOVIE",
                        "--label",        label_.string()};
                break;
        }
        const auto queue = work_ / "half.vkq";
        args.insert(args.end(), {"--quantity", std::to_string(kQuantity), queue.string()});
        int status = -1;
        RunProgram(Bin() / "mkqueue", args, &status);
        EXPECT_EQ(status, 0);
        return queue;
    }

    TempRoot root_;
    std::filesystem::path work_, label_;
    std::unique_ptr<VirtualUnitRig> rig_;
};

TEST_P(HalfMoveRun, ContinueCountsEachDiscOnceInItsBasketWithItsOwnLabel) {
    const Row& row = GetParam();
    const std::string request = std::string("fault ") + row.fault.request + " " + std::to_string(row.action);
    ASSERT_EQ(rig_->UnitRequest(0, request), "{\"ok\":true}");
    const auto queue = Queue(row.kind.job);
    const DriveRun run = DriveJobManager(
        Bin(), work_, {"--queue", "1", queue.string(), "--continue-attention", "--timeout", "600"});
    const std::string all = ReadText(work_ / "drive.txt");
    const std::string state = rig_->UnitRequest(0, "state");
    SCOPED_TRACE(state);
    // The fault met its move.
    EXPECT_NE(state.find(std::string("{\"fault\":\"") + row.fault.request +
                         "\",\"value\":" + std::to_string(row.action) + ",\"fired\":true}"),
              std::string::npos);
    std::string log;
    for (const auto& line : EventLogLines(rig_->Folder())) log += line + "\n";
    EXPECT_EQ(run.Status("1.1"), "Finished") << all << log;
    EXPECT_EQ(run.Starting("error="), std::vector<std::string>{}) << all;
    EXPECT_EQ(log.find(" failed"), std::string::npos) << log;
    if (row.logged) {
        EXPECT_NE(log.find(row.logged), std::string::npos) << log;
    }
    // One question at most for the one fault (none where the unit shows where the disc is).
    EXPECT_LE(run.Starting("attention=").size(), 1u) << all;
    // Each disc the run counted lies in the output basket, burned once and printed once (a
    // label printed over another is on the unit's list of errors, which must be empty).
    EXPECT_NE(state.find("\"errors\":[]"), std::string::npos);
    int output = 0, left = 0;
    for (const UnitDisc& disc : DiscsOfState(state)) {
        if (disc.place == "left") {
            ++left;
            EXPECT_EQ(disc.mediumBytes, 0) << "disc " << disc.id;
            EXPECT_TRUE(disc.picture.empty()) << "disc " << disc.id;
            continue;
        }
        EXPECT_EQ(disc.place, "output") << "disc " << disc.id;
        ++output;
        if (row.kind.burns) {
            EXPECT_GT(disc.mediumBytes, 0) << "disc " << disc.id;
        }
        EXPECT_EQ(!disc.picture.empty(), row.kind.prints) << "disc " << disc.id;
    }
    EXPECT_EQ(output, kQuantity);
    EXPECT_EQ(left, 1);
}

std::vector<Row> Rows() {
    std::vector<Row> rows;
    for (const KindCase& kind : kKinds)
        for (const FaultCase& fault : kFaults)
            rows.push_back(
                {kind, fault, kind.action, fault.logged, std::string(kind.name) + "_" + fault.name});
    const FaultCase& falseDone = kFaults[2];
    for (const NextStepCase& next : kNextStep)
        for (const KindCase& kind : kKinds)
            if (kind.job == next.job)
                rows.push_back({kind, falseDone, next.action, next.logged,
                                std::string(kind.name) + "_" + falseDone.name + std::to_string(next.action)});
    return rows;
}

INSTANTIATE_TEST_SUITE_P(KindsAndFaults, HalfMoveRun, ::testing::ValuesIn(Rows()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace brisquel::test::halfmove
