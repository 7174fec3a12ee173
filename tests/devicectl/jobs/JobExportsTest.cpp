// The burn-and-print exports called in process on a unit installed as start-up installs it,
// with the job engine driving the scripted robot and burner: every argument has to reach
// its place in the run.

#include <gtest/gtest.h>

#include <algorithm>

#include "common/ManualClock.h"
#include "devicectl/exports/ExportCatalogue.h"
#include "devicectl/jobs/CPrinterData.h"
#include "platform/burnkit/FakeBurnKit.h"
#include "tests/devicectl/jobs/JobFakes.h"

namespace jobtest {
namespace {

// Runs each export on unit 3 against fakes that finish their work inside the start call, so when
// an export returns, the whole run can be read back. The proof that an argument arrived comes from
// three places: the set-up strings the fake burner collects, the action words the fake robot
// collects, and the shared timeline of events, moves and burner starts. InstalledUnit puts the
// fakes into the global unit table and takes them out again, so each test or case needs a fresh
// one.
constexpr std::int32_t kDevice = 3;
constexpr std::uintptr_t kContext = 0xABCD;

// The timeline is declared before the robot, burner and caller because all three hold a reference
// to it. Clock, kit, robot and burner go into the unit as plain pointers, so this object must stay
// alive and in place while they are installed.
struct InstalledUnit {
    brisquel::ManualClock clock;
    brisquel::burnkit::FakeBurnKit kit;
    Timeline timeline;
    FakeRobot robot{timeline};
    FakeBurner burner{timeline};
    Caller caller{timeline};

    // The caller expects device 2 and another context by default; without the last two assignments
    // every event would count as misaddressed.
    InstalledUnit() {
        UnitSetup setup;
        setup.printerName = "Unit3Printer";
        setup.robotPort = "/dev/null-robot";
        setup.burnerCount = 1;
        setup.clock = &clock;
        setup.kit = &kit;
        setup.log = [](int, std::string_view) {};
        setup.jobRobot = &robot;
        setup.jobBurners = {&burner, nullptr, nullptr, nullptr};
        Units()[kDevice].Install(kDevice, std::move(setup));
        caller.expectedDevice = kDevice;
        caller.expectedContext = kContext;
    }
    // The record outlives the test: it gives back the test's parts before they go.
    ~InstalledUnit() {
        UnitSetup plain;
        plain.log = [](int, std::string_view) {};
        Units()[kDevice].Install(kDevice, std::move(plain));
    }
    // Returns a copy, so iterators must come from one stored snapshot, not from two calls.
    std::vector<std::string> Events() { return timeline.Entries(); }
    // Matches whole entries: "67" finds that kind only with code and value both zero, not "67:1".
    bool Has(const std::string& entry) {
        const auto events = Events();
        return std::find(events.begin(), events.end(), entry) != events.end();
    }
};

// The values are all different, so a swapped pair shows up in the set-up string. Finalize arrives
// inverted as InitBurn's third value: 12 gives 0, and 0 gives 1. Mode 3 zeroes the places of 13
// and 14, and mode 2 that of 19. The value 17 appears in no expected set-up.
TEST(JobExports, BurnValuesReachTheBurnSetUpByMode) {
    struct Case {
        std::int32_t mode;
        std::int32_t finalize;
        const char* question;  // disc event before the burn, or ""
        const char* burn;
        // Compared as a whole list, so InitTree has to come before InitBurn.
        std::vector<std::string> setups;
    };
    // B1..B9 = 11, finalize, 13, 14, 15, 16, 17, 18, 19; safe grabbing 21.
    const Case cases[] = {
        {1, 12, "d86:1", "b:BurnFromFile", {"InitBurn 1,11,0,13,14,15,19,21"}},
        {1, 0, "d86:1", "b:BurnFromFile", {"InitBurn 1,11,1,13,14,15,19,21"}},
        {2, 12, "", "b:BurnFromTree", {"InitTree 18,0,16,1", "InitBurn 1,11,0,13,14,15,0,21"}},
        {3, 12, "d87:1", "b:BurnFromFile", {"InitBurn 1,11,0,0,0,15,19,21"}},
        {4, 0, "d88:1", "b:BurnMixed", {"InitTree 1,0,16,1", "InitBurn 1,11,1,13,14,15,19,21"}},
        {7, 12, "", "b:BurnFromFile", {"InitBurn 1,11,0,13,14,15,19,21"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        InstalledUnit unit;
        const std::uint32_t result =
            dllBurnAndPrint(kDevice, kContext, 8192, c.mode, 1, 0, 11, c.finalize, 13, 14, 15, 16, 17, 18, 19,
                            0, 0, 21, unit.caller.Robot(), unit.caller.Disc());
        EXPECT_EQ(result, JobResult::Completed);
        // The fake's Destroy resets this to 0, so the check also shows that the burner still
        // exists when the export returns.
        EXPECT_EQ(unit.burner.createdWith, 8192u);
        EXPECT_EQ(unit.burner.setups, c.setups);
        EXPECT_TRUE(unit.Has(c.burn));
        EXPECT_EQ(unit.Has("67"), c.mode != 7);  // disc to disc's print run has no start kind
        // With an empty expected question, none of the three may appear.
        for (const char* question : {"d86:1", "d87:1", "d88:1"}) {
            EXPECT_EQ(unit.Has(question), std::string(question) == c.question) << question;
        }
        EXPECT_EQ(unit.caller.misaddressed, 0);
    }
}

TEST(JobExports, UnknownModeEndsTheJob) {
    InstalledUnit unit;
    EXPECT_EQ(dllBurnAndPrint(kDevice, kContext, 8192, 5, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                              unit.caller.Robot(), unit.caller.Disc()),
              JobResult::Failed);
    EXPECT_TRUE(unit.burner.setups.empty());
}

// Each block sets one argument apart from the others and looks for its trace in the events or
// robot actions.
TEST(JobExports, RunArgumentsReachTheRun) {
    {
        SCOPED_TRACE("quantity and kiosk");
        InstalledUnit unit;
        EXPECT_EQ(dllBurnAndPrint(kDevice, kContext, 1, 1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0,
                                  unit.caller.Robot(), unit.caller.Disc()),
                  JobResult::Completed);
        EXPECT_TRUE(unit.Has("80:1:2") && unit.Has("80:3:2"));
        // Compares full action words, flags included; with quantity 2 and the kiosk argument set,
        // both discs leave by the eject ramp.
        EXPECT_EQ(std::count(unit.robot.actions.begin(), unit.robot.actions.end(),
                             ActionWord(ActionByte::PrinterToEject, ActionFlags::Counted)),
                  2);
    }
    {
        SCOPED_TRACE("eject bad discs");
        InstalledUnit unit;
        // Only the first burn fails. Its result comes back as the code of the label event, and the
        // job still ends as Completed with the disc printed and ejected.
        unit.burner.burnResults = {0x20000};
        EXPECT_EQ(dllBurnAndPrint(kDevice, kContext, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0,
                                  unit.caller.Robot(), unit.caller.Disc()),
                  JobResult::Completed);
        EXPECT_TRUE(unit.Has("81:0x20000") && unit.Has("Print/3") && unit.Has("PrinterToEject/3"));
        EXPECT_EQ(unit.Events().back(), "d89:1");
    }
    {
        SCOPED_TRACE("continuous");
        InstalledUnit unit;
        // One blank lets the run end: the second pick finds the basket empty and raises kind 41,
        // and the scripted answer turns that into "input empty". The default answer of 1 would
        // make the pick end as cancelled instead.
        unit.robot.left = 1;
        unit.caller.answer = [](std::uint32_t kind, std::uint32_t, int) {
            return kind == 41 ? CallbackAnswer::InputEmpty : 1u;
        };
        // The quantity of 7 must give way to the continuous argument, so the start event carries
        // 0xFFFFFFFF.
        EXPECT_EQ(dllBurnAndPrint(kDevice, kContext, 1, 1, 7, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                  unit.caller.Robot(), unit.caller.Disc()),
                  JobResult::Completed);
        EXPECT_TRUE(unit.Has("80:1:0xFFFFFFFF") && unit.Has("LeftToBurner/C"));
    }
}

// The four strings must reach InitDVDVideo in call order, ahead of InitBurn. Finalize 0 again
// becomes 1, the seventh InitBurn value is 0, and 16 shows up in neither set-up.
TEST(JobExports, DvdVideoBurnAndPrint) {
    InstalledUnit unit;
    EXPECT_EQ(dllDVDVideoBurnAndPrint(kDevice, kContext, 4096, "/media/video", "HOLIDAY", "Publisher",
                                      "Authoring", 1, 0, 11, 0, 13, 14, 15, 16, 0, 0, 21, unit.caller.Robot(),
                                      unit.caller.Disc()),
              JobResult::Completed);
    EXPECT_EQ(unit.burner.setups,
              (std::vector<std::string>{"InitDVDVideo /media/video,HOLIDAY,Publisher,Authoring",
                                        "InitBurn 1,11,1,13,14,15,0,21"}));
    EXPECT_EQ(unit.Events().front(), "69");
    EXPECT_TRUE(unit.Has("b:BurnDVDVideo"));
    EXPECT_EQ(unit.caller.misaddressed, 0);
}

// This export takes no buffer size or burn values: the burner is created with 1 and gets no set-up
// call, yet its worker starts once for each of the two discs.
TEST(JobExports, AutoInsertAndPrint) {
    InstalledUnit unit;
    EXPECT_EQ(dllAutoInsertAndPrint(kDevice, kContext, 2, 0, 0, 0, unit.caller.Robot(), unit.caller.Disc()),
              JobResult::Completed);
    EXPECT_EQ(unit.burner.createdWith, 1u);
    EXPECT_TRUE(unit.burner.setups.empty());
    EXPECT_EQ(unit.Events().front(), "74");
    const auto events = unit.Events();
    EXPECT_EQ(std::count(events.begin(), events.end(), "b:AutoInsert"), 2);
    EXPECT_EQ(unit.caller.misaddressed, 0);
}

// The external device and a negative index both give an empty name.
TEST(JobExports, InstalledUnitIsNamedByItsPrinter) {
    InstalledUnit unit;
    EXPECT_EQ(Units()[kDevice].Device(), kDevice);
    EXPECT_EQ(UnitName(kDevice), "Unit3Printer");
    EXPECT_EQ(UnitName(kExternalDevice), "");
    EXPECT_EQ(UnitName(-1), "");
}

// Index 5 and index -1 both return 0. The empty timeline shows that neither the caller nor the
// fakes of unit 3 were reached.
TEST(JobExports, BadDeviceIndexFailsAndTouchesNothing) {
    InstalledUnit unit;
    EXPECT_EQ(dllBurnAndPrint(5, kContext, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                              unit.caller.Robot(), unit.caller.Disc()),
              0u);
    EXPECT_EQ(dllAutoInsertAndPrint(-1, kContext, 1, 0, 0, 0, unit.caller.Robot(), unit.caller.Disc()), 0u);
    EXPECT_TRUE(unit.Events().empty());
}

}  // namespace
}  // namespace jobtest
