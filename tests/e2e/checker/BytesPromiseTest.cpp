// The bytes promise on made-up records: an ISO job whose image was changed once (saved again,
// or written through a shared mapping), and discs that hold the image as made or as changed,
// each held to the image as its unit's GO found it. No unit runs here: the record is what a run
// would leave.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "tests/e2e/checker/GoMoments.h"
#include "tests/e2e/checker/JobSource.h"
#include "tests/e2e/checker/Promises.h"
#include "tests/support/TempRoot.h"

namespace brisquel::test::checker {
namespace {

class BytesPromise : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(source_.Make(&error)) << error;
        source_.Snapshot();
        std::filesystem::copy_file(root_ / "source" / "image.iso", made_);
        source_.Change(SourceChange::Changed);
        std::filesystem::copy_file(root_ / "source" / "image.iso", changed_);
        ASSERT_EQ(source_.Versions(), 2u);
    }

    // The bytes breaks of one unit whose output basket holds `medium` as disc 1, its GO in `go`
    // (and, after a kill, `again` for the run started again).
    std::vector<Broken> Check(const std::filesystem::path& medium, std::vector<GoWindow> goes,
                              bool burnedBeforeKill = false) {
        return Check(source_, medium, std::move(goes), burnedBeforeKill);
    }
    std::vector<Broken> Check(const JobSource& source, const std::filesystem::path& medium,
                              std::vector<GoWindow> goes, bool burnedBeforeKill = false) {
        RunRecord record;
        record.schedule.kind = JobKind::IsoImage;
        record.lastRunEnded = true;
        record.killed = goes.size() > 1;
        record.firstGo = goes.front().earliest;
        UnitRecord unit;
        unit.loaded = {1};
        unit.goes = std::move(goes);
        if (burnedBeforeKill) unit.burnedAtKill[1] = MediumFingerprint(medium);
        unit.atEnd = R"({"discs":[{"id":1,"place":"output","medium":")" + medium.string() +
                     R"(","mediumBytes":)" + std::to_string(std::filesystem::file_size(medium)) +
                     R"(,"picture":"label.png"}],"errors":[]})";
        record.units.push_back(unit);
        DiscTally tally;
        std::vector<Broken> bytes;
        for (const Broken& b : CheckPromises(record, source, &tally))
            if (b.promise == Promise::Bytes) bytes.push_back(b);
        return bytes;
    }

    std::int64_t Began() const { return source_.ChangeBegan(1); }
    std::int64_t Done() const { return source_.ChangeDone(1); }

    TempRoot root_;
    JobSource source_{JobKind::IsoImage, root_ / "source"};
    const std::filesystem::path made_ = root_ / "made.iso";
    const std::filesystem::path changed_ = root_ / "changed.iso";
};

TEST_F(BytesPromise, HoldsEachDiscToTheSourceAtItsUnitsGo) {
    const std::int64_t second = 1000000;
    struct Case {
        const char* name;
        GoWindow go;
        bool holdsChanged;
        bool broken;
        const char* says;  // in the break's text
    };
    const Case cases[] = {
        {"GO before the change, image as made", {Began() - 2 * second, Began() - second}, false, false, ""},
        {"GO before the change, image as changed",
         {Began() - 2 * second, Began() - second},
         true,
         true,
         "holds the source after change 1, not as it was at its unit's GO (as made)"},
        {"GO after the change, image as changed", {Done() + second, Done() + 2 * second}, true, false, ""},
        {"GO after the change, image as made",
         {Done() + second, Done() + 2 * second},
         false,
         true,
         "holds the source as made, not as it was at its unit's GO (after change 1)"},
        // The press came before the change was done and the unit was reported started after it
        // began: the order cannot be told, and GO may rightfully have taken either image.
        {"GO as the change was made, image as made", {Began() - second, Done() + second}, false, false, ""},
        {"GO as the change was made, image as changed", {Began() - second, Done() + second}, true, false, ""},
    };
    for (const Case& c : cases) {
        const auto broken = Check(c.holdsChanged ? changed_ : made_, {c.go});
        ASSERT_EQ(broken.size(), c.broken ? 1u : 0u) << c.name;
        if (c.broken) {
            EXPECT_NE(broken[0].what.find(c.says), std::string::npos) << c.name << ": " << broken[0].what;
        }
    }
}

// Killed before the change, started again after it: the disc the killed run burned is held to
// its GO (before the change), one burned after the restart's GO to the changed image.
TEST_F(BytesPromise, AfterARestartHoldsEachDiscToTheGoOfTheRunThatBurnedIt) {
    const std::int64_t second = 1000000;
    const GoWindow first{Began() - 20 * second, Began() - 19 * second};
    const GoWindow again{Done() + second, Done() + 2 * second};
    EXPECT_TRUE(Check(changed_, {first, again}).empty()) << "burned after the restart's GO";
    EXPECT_TRUE(Check(made_, {first, again}, true).empty()) << "burned before the kill";
    const auto broken = Check(changed_, {first, again}, true);
    ASSERT_EQ(broken.size(), 1u) << "the changed image burned before the kill";
    EXPECT_NE(broken[0].what.find("not as it was at its unit's GO (as made)"), std::string::npos)
        << broken[0].what;
}

// The image written through a shared mapping another program held since before GO: no stat
// field moved, yet it is a version of its own, and a disc holding it whose GO came before the
// write breaks the promise as any changed image does.
TEST_F(BytesPromise, AWriteThroughASharedMappingIsAVersionOfItsOwn) {
    JobSource mapped(JobKind::IsoImage, root_ / "mapped");
    std::string error;
    ASSERT_TRUE(mapped.Make(&error)) << error;
    const auto image = root_ / "mapped" / "image.iso";
    mapped.Snapshot(true);
    const auto made = root_ / "mapped-made.iso", written = root_ / "mapped-written.iso";
    std::filesystem::copy_file(image, made);
    struct stat before {};
    struct stat after {};
    ASSERT_EQ(::stat(image.c_str(), &before), 0);
    mapped.Change(SourceChange::MappedWrite);
    ASSERT_EQ(::stat(image.c_str(), &after), 0);
    EXPECT_TRUE(SameStatFields(before, after));
    std::filesystem::copy_file(image, written);
    ASSERT_EQ(mapped.Versions(), 2u);
    const std::int64_t second = 1000000;
    const GoWindow go{mapped.ChangeBegan(1) - 2 * second, mapped.ChangeBegan(1) - second};
    EXPECT_TRUE(Check(mapped, made, {go}).empty());
    const auto broken = Check(mapped, written, {go});
    ASSERT_EQ(broken.size(), 1u);
    EXPECT_NE(
        broken[0].what.find("holds the source after change 1, not as it was at its unit's GO (as made)"),
        std::string::npos)
        << broken[0].what;
}

TEST(ButtonPresses, TakesEachPresssLastTraceLine) {
    const std::string trace =
        "1000:7:CSpindlecastApp::InitInstance\r\n"
        "2000:7:CSpindlecastDlg::OnOK\r\n2000:7:CSpindlecastDlg::OnOK\r\n"
        "2500:9:CSpindlecastDlg::RunGoThread\r\n"
        "3001:7:CSpindlecastDlg::OnOK\r\n3002:7:CSpindlecastDlg::OnOK\r\n";
    const std::int64_t now = 4000 * 1000;
    EXPECT_EQ(ButtonPresses(trace, 2, now), (std::vector<std::int64_t>{2000 * 1000, 3002 * 1000}));
    // Three presses cannot have written four lines alike: nothing is known.
    EXPECT_TRUE(ButtonPresses(trace, 3, now).empty());
    EXPECT_TRUE(ButtonPresses("", 1, now).empty());
    // The trace's milliseconds wrap at 2^32: a line just before the wrap, read just after it.
    const std::int64_t wrapped = (std::int64_t{1} << 32) + 10;
    EXPECT_EQ(ButtonPresses("4294967290:7:CSpindlecastDlg::OnOK\r\n", 1, wrapped * 1000),
              (std::vector<std::int64_t>{4294967290LL * 1000}));
}

}  // namespace
}  // namespace brisquel::test::checker
