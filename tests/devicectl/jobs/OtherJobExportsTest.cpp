// The print-only, one-disc-at-a-time and disc-to-disc exports called in process on a unit
// installed as start-up installs it, with the engine driving the scripted robot and burner:
// every argument has to reach its place in the run.

#include <gtest/gtest.h>

#include <algorithm>

#include "common/ManualClock.h"
#include "devicectl/exports/ExportCatalogue.h"
#include "devicectl/jobs/CPrinterData.h"
#include "platform/burnkit/FakeBurnKit.h"
#include "tests/devicectl/jobs/EngineScenario.h"

namespace jobtest {
namespace {

// Index into Units() and the first argument of every export call on the installed unit. The table
// outlives each test, so InstalledUnit has to put the slot back.
constexpr std::int32_t kDevice = 2;
constexpr std::uintptr_t kContext = 0xC0FFEE;
constexpr std::int32_t kUnused = 4;  // never installed in this program

// Puts the scripted devices into slot kDevice for one test. The timeline is declared before robot,
// burner and caller because each is built on a reference to it, and so they all write into one
// common order of events.
struct InstalledUnit {
    brisquel::ManualClock clock;
    brisquel::burnkit::FakeBurnKit kit;
    Timeline timeline;
    FakeRobot robot{timeline};
    FakeBurner burner{timeline};
    Caller caller{timeline};

    // With driveType 0 a job runs without touching the burner, although burnerCount is 1 and slot
    // 0 is filled; 1 brings the drive in.
    explicit InstalledUnit(int driveType = 0) {
        UnitSetup setup;
        setup.printerName = "Unit2Printer";
        setup.robotPort = "/dev/null-robot";
        setup.driveType = driveType;
        setup.burnerCount = 1;
        setup.clock = &clock;
        setup.kit = &kit;
        setup.log = [](int, std::string_view) {};
        setup.jobRobot = &robot;
        setup.jobBurners = {&burner, nullptr, nullptr, nullptr};
        Units()[kDevice].Install(kDevice, std::move(setup));
    }
    // The slot holds raw pointers to this object's clock, kit, robot and burner. The destructor
    // body runs before the members are destroyed, so installing a plain setup here drops those
    // pointers while they still point at live objects.
    ~InstalledUnit() {
        UnitSetup plain;
        plain.log = [](int, std::string_view) {};
        Units()[kDevice].Install(kDevice, std::move(plain));
    }
    std::vector<std::string> Events() { return timeline.Entries(); }
};

TEST(OtherJobExports, PrintOnlyArguments) {
    InstalledUnit unit;
    unit.robot.left = 1;
    unit.caller.answer = AnswerByKind({{41, CallbackAnswer::InputEmpty}});
    // Continuous kiosk run of a unit without a drive.
    EXPECT_EQ(dllPrintOnly(kDevice, kContext, 9, 1, 1, unit.caller.Robot(), unit.caller.Disc()), 1u);
    // The 9 passed in shows nowhere: a continuous run reports its total as 0xFFFFFFFF. With one
    // disc in the left basket, the second pick raises 41, and the answer InputEmpty ends the run,
    // still with result 1. PrinterToEject is the kiosk routing.
    EXPECT_EQ(unit.Events(),
              Words("65 | 32 79:1:0xFFFFFFFF 78 PickLeftToPrinter/C 81 26 83 tf 78 Print/3 84 26"
                    " PrinterToEject/3 26 tf | 79:2:0xFFFFFFFF 78 PickLeftToPrinter/C 41 81 26 Clear/- 26 82"
                    " | ls EndOfRun/3 26 tf"));
    EXPECT_EQ(unit.caller.misaddressed, 0);
    EXPECT_EQ(Units()[kDevice].HandOff().PrintsSent(), -1);
}

// A quantity of 0 leaves only the start and end sequences, so the two b:Load entries around them
// come from the drive alone; the run above, with driveType 0, has none.
TEST(OtherJobExports, PrintOnlyUsesTheDriveThePrinterReports) {
    InstalledUnit unit(1);
    EXPECT_EQ(dllPrintOnly(kDevice, kContext, 0, 0, 0, unit.caller.Robot(), unit.caller.Disc()), 1u);
    EXPECT_EQ(unit.Events(), Words("b:Load 65 ls EndOfRun/3 26 b:Load tf"));
    EXPECT_EQ(unit.burner.createdWith, 1u);
}

TEST(OtherJobExports, OneDiscJobArguments) {
    struct Case {
        const char* name;
        // Takes the unit so that a case can script its burner before it calls the export.
        std::function<std::uint32_t(InstalledUnit&)> call;
        const char* start;  // the start kind, the work and the routing of the one disc
        std::vector<std::string> setups;
        std::uint32_t buffer;
    };
    const Case cases[] = {
        {"burn only, mode 3, eject bad discs",
         [](InstalledUnit& u) {
             // A failed burn is needed to make the eject-bad argument visible: the disc goes to
             // the eject ramp and kind 89 counts 1. The numbers 11 to 19 and 21 all differ, so a
             // value landing in the wrong place changes the InitBurn line; here 11, 15, 19 and 21
             // arrive.
             u.burner.burnResults = {BurnerResult::KitCallFailed};
             return dllBurnOnly(kDevice, kContext, 8192, 3, 1, 0, 11, 12, 13, 14, 15, 16, 17, 18, 19, 0, 1,
                                21, u.caller.Robot(), u.caller.Disc());
         },
         "66 d87:1 b:BurnFromFile PickFromBurner/3 HeldToEject/3 d89:1",
         {"InitBurn 1,11,0,0,0,15,19,21"},
         8192},
        {"DVD-video",
         [](InstalledUnit& u) {
             // The 0 between 11 and 13 arrives inverted, as the 1 in third place of InitBurn. In
             // the burn-only case the 12 in that position arrives as 0.
             return dllDVDVideoBurnOnly(kDevice, kContext, 4096, "/video", "LABEL", "Pub", "App", 1, 0, 11, 0,
                                        13, 14, 15, 16, 0, 0, 21, u.caller.Robot(), u.caller.Disc());
         },
         "68 b:BurnDVDVideo BurnerToOutput/3 d89",
         {"InitDVDVideo /video,LABEL,Pub,App", "InitBurn 1,11,1,13,14,15,0,21"},
         4096},
        {"rip: ripMode is no-grab, kiosk is eject-after",
         [](InstalledUnit& u) {
             // Without a grab the burner gets no InitRip, so neither the folder nor the 21 shows;
             // the next case checks both.
             return dllRipDisc(kDevice, kContext, 2048, 1, 0, 1, "/rips", 1, 21, u.caller.Robot(),
                               u.caller.Disc());
         },
         "70 PickFromBurner/3 HeldToEject/3 d89",
         {},
         2048},
        {"rip with a grab",
         [](InstalledUnit& u) {
             return dllRipDisc(kDevice, kContext, 2048, 1, 0, 0, "/rips", 0, 21, u.caller.Robot(),
                               u.caller.Disc());
         },
         "70 b:GrabTracks BurnerToOutput/3 d89",
         {"InitRip /rips,21"},
         2048},
        {"stream: verify after and check capacity are the stream values",
         [](InstalledUnit& u) {
             // 31 and 32 land in fourth and sixth place of InitBurn, while 21 closes both set-up
             // lines.
             return dllStreamDisc(kDevice, kContext, 1024, 1, 0, "/s.iso", 31, 32, 0, 0, 21, u.caller.Robot(),
                                  u.caller.Disc());
         },
         "71 b:Streaming BurnerToOutput/3 d89",
         {"InitRip /s.iso,21", "InitBurn 1,0,0,31,0,32,0,21"},
         1024},
        {"auto insert, kiosk",
         [](InstalledUnit& u) {
             // This export takes no buffer size; the burner is created with 1.
             return dllAutoInsert(kDevice, kContext, 1, 0, 1, 0, u.caller.Robot(), u.caller.Disc());
         },
         "73 b:AutoInsert PickFromBurner/3 HeldToEject/3 d89",
         {},
         1},
    };
    // What the comparison keeps: start kinds, questions, works, routing moves and kind 89.
    auto kept = [](const std::string& e) {
        // Start kinds are listed one by one, so a case with a new start kind needs it added here,
        // or the entry is dropped before the comparison. The prefix d8 covers the questions 86 and
        // 87 as well as 89.
        return e == "66" || e == "68" || e == "70" || e == "71" || e == "73" || e.starts_with("d8") ||
               (e.starts_with("b:") && e != "b:Eject" && e != "b:Load") || e.starts_with("PickFromBurner") ||
               e.starts_with("HeldToEject") || e.starts_with("BurnerToOutput");
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new unit for each case keeps set-ups and burn results from carrying over into the
        // next.
        InstalledUnit unit;
        EXPECT_EQ(c.call(unit), 1u);
        std::vector<std::string> got;
        for (const auto& e : unit.Events()) {
            if (kept(e)) got.push_back(e);
        }
        EXPECT_EQ(got, Words(c.start));
        EXPECT_EQ(unit.burner.setups, c.setups);
        EXPECT_EQ(unit.burner.createdWith, c.buffer);
        EXPECT_EQ(unit.caller.misaddressed, 0);
    }
}

// Unit kDevice stays installed throughout, so a call that wrongly ended up on it would leave
// entries in its timeline.
TEST(OtherJobExports, UnitsThatAreNotSetUpTouchNothing) {
    InstalledUnit unit;
    // A Device() of -1 marks a slot never installed. If another test had set it up, the zeros
    // expected below would prove nothing, so the test stops here.
    ASSERT_EQ(Units()[kUnused].Device(), -1);
    for (const std::int32_t device : {-1, 5, kUnused, 0x7FFFFFFF}) {
        SCOPED_TRACE(device);
        const auto r = unit.caller.Robot();
        const auto d = unit.caller.Disc();
        EXPECT_EQ(dllPrintOnly(device, kContext, 1, 0, 0, r, d), 0u);
        EXPECT_EQ(dllBurnOnly(device, kContext, 4096, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, r, d), 0u);
        EXPECT_EQ(dllDVDVideoBurnOnly(device, kContext, 4096, "/v", "L", "P", "A", 1, 0, 0, 0, 0, 0, 0, 0, 0,
                                      0, 0, r, d),
                  0u);
        EXPECT_EQ(dllRipDisc(device, kContext, 4096, 1, 0, 0, "/r", 0, 0, r, d), 0u);
        EXPECT_EQ(dllStreamDisc(device, kContext, 4096, 1, 0, "/s", 0, 0, 0, 0, 0, r, d), 0u);
        EXPECT_EQ(dllAutoInsert(device, kContext, 1, 0, 0, 0, r, d), 0u);
        EXPECT_EQ(dllTwinplate(device, kContext, 4096, 0, 1, "/img", 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                               r, d),
                  0u);
    }
    EXPECT_TRUE(unit.Events().empty());
    EXPECT_TRUE(unit.robot.actions.empty());
}

}  // namespace
}  // namespace jobtest
