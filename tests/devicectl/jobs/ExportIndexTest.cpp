// Every export of a unit and of its burners, called with an index that names no unit, a unit
// start-up has not set up, or a burner out of range: the family's failure result, no event,
// nothing sent to the controller and every output as it was.

#include <gtest/gtest.h>

#include <cstring>

#include "devicectl/exports/ExportCatalogue.h"
#include "tests/devicectl/jobs/ExportUnit.h"

namespace exporttest {
namespace {

constexpr std::uintptr_t kContext = 0x1F3;
constexpr std::int32_t kUnused = 4;  // never installed in this program

// One variable of each type an export writes to, each with a value that no failure result or
// cleared output would leave there. A refused call must not even empty a text.
struct Outputs {
    char text[16] = "untouched";
    std::int32_t integer = 0x5A5A;
    std::uint32_t word = 0x5A5A;
    std::uint64_t wide = 0x5A5A;
    std::uint8_t byte = 0x5A;
    double level = 55.5;
    std::uintptr_t node = 0x5A5A;
    bool Untouched() const {
        return std::strcmp(text, "untouched") == 0 && integer == 0x5A5A && word == 0x5A5A && wide == 0x5A5A &&
               byte == 0x5A && level == 55.5 && node == 0x5A5A;
    }
};

// The result is widened to 64 bits so that signed and unsigned failures share one field. An
// unsigned 0x80000000 arrives as 2147483648 and a signed -1 stays -1, so a row also fails if its
// export gives the right bits with the wrong sign.
struct Case {
    const char* name;
    bool burnerExport;
    std::int64_t failure;
    // Rows for exports of a whole unit ignore the burner, and each row uses only the outputs and
    // callbacks its export takes.
    std::function<std::int64_t(std::int32_t device, std::int32_t burner, Outputs& o, Recorder& r)> call;
};

// A new export needs a row here, with its failure result, to be covered by the test below. The
// table is built once, on the first call.
const std::vector<Case>& Cases() {
    using O = Outputs;
    using R = Recorder;
    static const std::vector<Case> cases = {
        {"dllLoadStart", false, 0, [](int d, int, O&, R&) { return dllLoadStart(d); }},
        {"dllEjectStart", false, 0, [](int d, int, O&, R&) { return dllEjectStart(d); }},
        {"dllTrayFinish", false, 0x80000000, [](int d, int, O&, R&) { return dllTrayFinish(d); }},
        {"dllGetStatus", false, 0x80000000,
         [](int d, int, O&, R& r) { return dllGetStatus(d, kContext, r.Robot()); }},
        {"dllAction", false, 0,
         [](int d, int, O&, R& r) {
             // The export returns nothing, so the row supplies the 0 it is compared with; what
             // counts for such rows is that no event, command or output follows.
             dllAction(d, kContext, 9, r.Robot());
             return 0;
         }},
        {"dllWait", false, 0,
         [](int d, int, O&, R& r) {
             dllWait(d, kContext, r.Robot());
             return 0;
         }},
        {"dllPark", false, 0, [](int d, int, O&, R& r) { return dllPark(d, kContext, r.Robot()); }},
        {"dllReConnect", false, 0, [](int d, int, O&, R&) { return dllReConnect(d); }},
        {"dllGetLastRetVal", false, 0x80000000, [](int d, int, O&, R&) { return dllGetLastRetVal(d); }},
        {"dllGetLastError", false, 0,
         [](int d, int, O& o, R&) { return dllGetLastError(d, o.text, sizeof o.text); }},
        {"dllEnableBuzzer", false, 0, [](int d, int, O&, R&) { return dllEnableBuzzer(d, 1); }},
        {"dllGetDeviceInfo", false, 0,
         [](int d, int, O& o, R&) { return dllGetDeviceInfo(d, o.text, sizeof o.text); }},
        {"dllGetSettings", false, 0,
         [](int d, int, O& o, R&) {
             // Seven outputs share one byte, which is enough: a write through any of them changes
             // it.
             return dllGetSettings(d, &o.byte, &o.byte, &o.byte, &o.byte, &o.byte, &o.byte, &o.byte, &o.word);
         }},
        {"dllSetSettings", false, 0, [](int d, int, O&, R&) { return dllSetSettings(d, 1, 2, 3, 4, 5, 6, 7, 8); }},
        {"dllTestCDDetect", false, -1, [](int d, int, O&, R&) { return dllTestCDDetect(d); }},
        {"dllCheckInk", false, -1, [](int d, int, O&, R&) { return dllCheckInk(d); }},
        {"dllClearInk", false, 0, [](int d, int, O&, R&) { return dllClearInk(d); }},
        {"dllOpenInk", false, 0, [](int d, int, O&, R&) { return dllOpenInk(d); }},
        {"dllUpdateFirmware", false, 0x100, [](int d, int, O&, R& r) { return dllUpdateFirmware(d, r.Robot()); }},
        {"dllGetDriveCount", false, 0, [](int d, int, O&, R&) { return dllGetDriveCount(d); }},
        {"dllGetInkLevels", false, 0,
         [](int d, int, O& o, R&) {
             return dllGetInkLevels(d, o.text, sizeof o.text, o.text, sizeof o.text, &o.level, &o.level, &o.level,
                                    &o.level);
         }},
        {"dllNeedAlign", false, 0, [](int d, int, O&, R&) { return dllNeedAlign(d); }},
        {"dllGetJobStatus", false, 0xFFFFFFFF, [](int d, int, O&, R&) { return dllGetJobStatus(d, 3); }},
        {"dllPrintPRNFile", false, -1, [](int d, int, O&, R&) { return dllPrintPRNFile(d, "/nonexistent.prn"); }},
        {"dllSendPrint", false, 0,
         [](int d, int, O&, R&) { return dllSendPrint(d, "ExportPrinter", "/nonexistent.prn"); }},
        {"dllPrintSent", false, 0, [](int d, int, O&, R&) { return dllPrintSent(d, 7); }},
        {"dllCheckPrint", false, 0, [](int d, int, O&, R&) { return dllCheckPrint(d); }},
        {"dllCreateBurner", true, 0, [](int d, int b, O&, R&) { return dllCreateBurner(d, b, 4096); }},
        {"dllLoadBurner", true, 0,
         [](int d, int b, O&, R& r) {
             dllLoadBurner(d, b, kContext, r.Disc());
             return 0;
         }},
        {"dllEjectBurner", true, 0,
         [](int d, int b, O&, R& r) {
             dllEjectBurner(d, b, kContext, r.Disc());
             return 0;
         }},
        {"dllGetInsertedDiscType", true, 0, [](int d, int b, O&, R&) { return dllGetInsertedDiscType(d, b); }},
        {"dllGetBurnerStatus", true, 255, [](int d, int b, O&, R&) { return dllGetBurnerStatus(d, b); }},
        {"dllGetDiscInfo", true, 0,
         [](int d, int b, O& o, R&) {
             // The five text buffers are all the same one, and the first and last numbers share
             // the integer, so a single look at the outputs covers every pointer passed.
             dllGetDiscInfo(d, b, &o.integer, &o.word, o.text, sizeof o.text, o.text, sizeof o.text, &o.wide, o.text,
                            sizeof o.text, o.text, sizeof o.text, o.text, sizeof o.text, &o.integer);
             return 0;
         }},
        {"dllGetTrackInfo", true, 0,
         [](int d, int b, O& o, R&) {
             dllGetTrackInfo(d, b, o.text, sizeof o.text, o.text, sizeof o.text, o.text, sizeof o.text, 1, &o.integer,
                             &o.integer, &o.wide);
             return 0;
         }},
        {"dllSetTrackInfo", true, 0,
         [](int d, int b, O&, R&) {
             // Names track 1, the entry that the last line of the test reads from burner 0.
             dllSetTrackInfo(d, b, "/a.wav", "", "", 1, 0, 1, 4, 0);
             return 0;
         }},
        {"dllSetDriveSpeeds", true, 0, [](int d, int b, O&, R&) { return dllSetDriveSpeeds(d, b, 1, 2, 3, 4, 5, 6); }},
        {"dllCancelBurnGrab", true, 0, [](int d, int b, O&, R&) { return dllCancelBurnGrab(d, b); }},
        {"dllGetDiscLastRetVal", true, 0x40000, [](int d, int b, O&, R&) { return dllGetDiscLastRetVal(d, b); }},
        {"dllTreeAdd", true, 0,
         [](int d, int b, O& o, R&) { return dllTreeAdd(d, b, nullptr, "folder", 0, &o.node); }},
        {"dllTreeBuildImage", true, 0, [](int d, int b, O&, R&) { return dllTreeBuildImage(d, b, "L", "", "", 0); }},
        {"dllSessionAtOnce", true, 0,
         [](int d, int b, O&, R& r) {
             // With a valid index this would store its options and raise a starting event, so the
             // empty recorder shows that the index is checked before the burn is set up.
             dllSessionAtOnce(d, b, kContext, 1, "/image.mds", 0, 0, 0, 0, 0, r.Disc());
             return 0;
         }},
        {"dllBurnFromFile", true, 0,
         [](int d, int b, O&, R& r) {
             dllBurnFromFile(d, b, kContext, 1, 0, 0, 0, 0, 0, 0, 0, r.Disc());
             return 0;
         }},
        {"dllBurnFromTree", true, 0,
         [](int d, int b, O&, R& r) {
             dllBurnFromTree(d, b, kContext, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, r.Disc());
             return 0;
         }},
        {"dllBurnMixed", true, 0,
         [](int d, int b, O&, R& r) {
             dllBurnMixed(d, b, kContext, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, r.Disc());
             return 0;
         }},
        {"dllEnableAIN", true, 0,
         [](int d, int b, O&, R&) {
             dllEnableAIN(d, b);
             return 0;
         }},
        {"dllDisableAIN", true, 0,
         [](int d, int b, O&, R&) {
             dllDisableAIN(d, b);
             return 0;
         }},
        {"dllGetCurrentAIN", true, 0, [](int d, int b, O&, R&) { return dllGetCurrentAIN(d, b); }},
        {"dllBurnAndPrint", false, 0,
         [](int d, int, O&, R& r) {
             return dllBurnAndPrint(d, kContext, 4096, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, r.Robot(),
                                    r.Disc());
         }},
        {"dllDVDVideoBurnAndPrint", false, 0,
         [](int d, int, O&, R& r) {
             return dllDVDVideoBurnAndPrint(d, kContext, 4096, "/video", "L", "P", "A", 1, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                            0, r.Robot(), r.Disc());
         }},
        {"dllAutoInsertAndPrint", false, 0,
         [](int d, int, O&, R& r) { return dllAutoInsertAndPrint(d, kContext, 1, 0, 0, 0, r.Robot(), r.Disc()); }},
    };
    return cases;
}

TEST(ExportIndexes, OutOfRangeOrUnusedUnitsAndBurnersTouchNothing) {
    ExportUnit unit;
    // The unit has a place in the list but no device number yet. If it were set up, the calls on
    // it would act and the expected failures would be wrong.
    ASSERT_EQ(Units()[kUnused].Device(), -1);
    struct Target {
        std::int32_t device, burner;
    };
    // One below the range, one past the last place, the place that isn't set up, and the largest
    // 32-bit value, which would overflow careless index arithmetic. Burner 0 is valid, so only the
    // unit can be the reason for the refusal.
    const Target unitTargets[] = {{-1, 0}, {5, 0}, {kUnused, 0}, {0x7FFFFFFF, 0}};
    // The unit here is a working one, so the refusal must come from the burner check. Burners run
    // from 0 to 3, which makes 4 the first past the end.
    const Target burnerTargets[] = {{ExportUnit::kDevice, -1}, {ExportUnit::kDevice, 4}};
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        std::vector<Target> targets(std::begin(unitTargets), std::end(unitTargets));
        // Only exports that take a burner get these targets. The others ignore the burner, so on a
        // working unit they would really run and move the robot or print.
        if (c.burnerExport) targets.insert(targets.end(), std::begin(burnerTargets), std::end(burnerTargets));
        for (const Target& t : targets) {
            SCOPED_TRACE(std::to_string(t.device) + "/" + std::to_string(t.burner));
            // New for every call, so a change made by one target isn't reported again for the
            // next.
            Outputs outputs;
            Recorder recorder;
            // Commands left from setting up the unit or from the call before must not count
            // against this one.
            unit.robot.ClearReceived();
            EXPECT_EQ(c.call(t.device, t.burner, outputs, recorder), c.failure);
            EXPECT_TRUE(outputs.Untouched());
            EXPECT_TRUE(recorder.Events().empty());
            EXPECT_TRUE(unit.robot.ReceivedCommands().empty());
        }
    }
    // These last checks look for effects that raise no event and send no command: a drive made by
    // dllCreateBurner, the 7 prints reported to dllPrintSent, and the track stored by
    // dllSetTrackInfo. They look at the working unit, where a bad index that was clamped or
    // wrapped would have landed.
    EXPECT_FALSE(unit.kit.Called("CreateDrive"));
    EXPECT_EQ(unit.Unit().HandOff().PrintsSent(), 0);
    EXPECT_EQ(unit.Unit().Burner(0).Tracks().Entry(1).file, "");
}

}  // namespace
}  // namespace exporttest
