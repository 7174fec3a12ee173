/*
 * Runs the unit search on a scripted device tree, simulated robot controllers, a fake scheduler
 * and a manual clock, and checks its result, callback events, trace and unit records. A test first
 * arranges the nodes, queues, controller state and callback answers, then calls Search, which
 * returns the number of units or a much larger failure code. GetNextPrinter afterwards hands out
 * the units of that search one by one. The node function is given the number of bridge restarts so
 * far, so a test can let the hardware change in the middle of a search.
 */
#include <gtest/gtest.h>

#include "tests/devicectl/hardware/StartupRig.h"

namespace {

using namespace hardwaretest;
using namespace rondelinectrl;
using Names = std::vector<std::string>;

// Unit a keeps the layout's default product and drive count, which the tests rely on to match the
// one-burner model. Unit b's product 5200 is the model without burners in kUnitsText, so it needs
// no drive.
const UnitLayout kA{.name = "a", .serial = "SER-A"};
const UnitLayout kB{.name = "b", .product = "5200", .drives = 0, .serial = "SER-B"};

// A rig with unit a (one burner) and its queue.
struct OneUnit : StartupRig {
    // Setting these after the base constructor has run is early enough: the rig calls `nodes` when
    // a tree is made and shares the spooler by pointer. The unit's own queue is added last because
    // the no_queue_of_the_unit case removes it with pop_back.
    OneUnit() {
        nodes = [](std::size_t) { return Nodes({kA}); };
        spooler->Add("Other", "ipp://elsewhere/printers/x");
        spooler->Add("Unit A", "qovas://usb/SER-A");
    }
};

TEST(Startup, NoUnitReportsEachInterfaceAndGivesZero) {
    StartupRig rig;
    // Neither 9999 nor 9998 is a product in kUnitsText, so both interfaces pass without a unit and
    // leave just their progress values 0 and 1.
    rig.nodes = [](std::size_t) {
        return Nodes(
            {UnitLayout{.name = "p", .product = "9999"}, UnitLayout{.name = "q", .product = "9998"}});
    };
    EXPECT_EQ(rig.Search(), 0u);
    EXPECT_EQ(rig.caller.Names(), (Names{"START", "PROGRESS 0", "PROGRESS 1", "PROGRESS 100", "CLOSE"}));
    EXPECT_EQ(rig.startup->UnitCount(), 0);
}

TEST(Startup, OneUnitIsFoundTiedToItsQueueAndHandedOutOnce) {
    OneUnit rig;
    EXPECT_EQ(rig.Search(), 1u);
    EXPECT_EQ(rig.caller.Names(), (Names{"START", "FOUNDAUTOPRINTER", "FOUNDCOMPORT", "FOUNDDRIVE",
                                         "PROGRESS 0", "PROGRESS 100", "CLOSE"}));
    // The single unit has index 0, and every event of its search carries that index.
    for (const auto& e : rig.caller.events) EXPECT_EQ(e.device, 0);
    CPrinterData& unit = rig.units[0];
    EXPECT_EQ(unit.Device(), 0);
    EXPECT_EQ(unit.PrinterName(), "Unit A");
    EXPECT_EQ(unit.Printer().GetDriveType(), 3);
    EXPECT_EQ(unit.BurnerCount(), 1);
    EXPECT_EQ(unit.Robot().DevicePath(), TtyPath(kA));
    EXPECT_EQ(unit.Burner(0).DriveListIndex(), 0);
    EXPECT_EQ(unit.Burner(0).Drive().deviceName, DrivePath(kA, 0));
    EXPECT_TRUE(rig.resets.empty());
    for (const char* line :
         {"1 printers installed", "2 printer drivers installed", "Searching for Instance ID SER-A",
          "Other Instance ID is ", "Unit A Instance ID is SER-A"})
        EXPECT_EQ(rig.TraceCount(line), 1u) << line;

    // The robot reports the ink button (127): kind 33 with the unit's index; answer 0 asks
    // for the ink change.
    rig.robots[0]->SetInkByte(127);
    // A second recorder keeps the robot's event apart from the start-up events that rig.caller has
    // already collected.
    Caller robot;
    robot.answer = [](const Caller::Event&) { return 0u; };
    std::string name = "untouched";
    std::int32_t type = -1;
    EXPECT_TRUE(rig.startup->GetNextPrinter(&name, &type, 77, robot.Record()));
    EXPECT_EQ(name, "Unit A");
    EXPECT_EQ(type, 3);
    EXPECT_EQ(robot.Names(), (Names{"kind 33"}));
    EXPECT_TRUE(unit.Robot().IsChangeInk());

    // Both outputs are given marker values again, to show that a call with no unit left changes
    // neither of them.
    name = "untouched";
    type = -1;
    EXPECT_FALSE(rig.startup->GetNextPrinter(&name, &type, 77, robot.Record()));
    EXPECT_EQ(name, "untouched");
    EXPECT_EQ(type, -1);
}

TEST(Startup, TwoUnitsAreNumberedInInterfaceOrder) {
    StartupRig rig;
    rig.nodes = [](std::size_t) { return Nodes({kA, kB}); };
    // The queues are added in the reverse order of the units, so the numbering checked below
    // cannot come from the scheduler's list.
    rig.spooler->Add("Queue B", "qovas://usb/SER-B");
    rig.spooler->Add("Queue A", "qovas://usb/SER-A");
    rig.robots[1]->SetInkByte(5);
    EXPECT_EQ(rig.Search(), 2u);
    // Unit b brings no FOUNDDRIVE, as its model has no burner. PROGRESS carries the index of the
    // interface just finished, then 100 at the end.
    EXPECT_EQ(rig.caller.Names(),
              (Names{"START", "FOUNDAUTOPRINTER", "FOUNDCOMPORT", "FOUNDDRIVE", "PROGRESS 0",
                     "FOUNDAUTOPRINTER", "FOUNDCOMPORT", "PROGRESS 1", "PROGRESS 100", "CLOSE"}));
    EXPECT_EQ(rig.units[1].Robot().DevicePath(), TtyPath(kB));

    Caller robot;
    std::vector<std::pair<std::string, std::int32_t>> handed;
    std::string name;
    std::int32_t type = 0;
    while (rig.startup->GetNextPrinter(&name, &type, 77, robot.Record())) handed.emplace_back(name, type);
    // The type goes with the unit's drives here: 3 for unit a with its one drive, 0 for unit b
    // without any.
    EXPECT_EQ(handed, (std::vector<std::pair<std::string, std::int32_t>>{{"Queue A", 3}, {"Queue B", 0}}));
    EXPECT_TRUE(robot.events.empty());  // no ink button on either
}

TEST(Startup, SixthUnitIsLeftOutWithATraceLine) {
    StartupRig rig;
    // Builds units u0 to u5 with serials S0 to S5. The rig has five unit records and five
    // controllers, and its equip function takes the next controller on each call, so the sixth
    // unit must be dropped before it is equipped.
    rig.nodes = [](std::size_t) {
        std::vector<DeviceNode> nodes;
        for (int i = 0; i < 6; ++i) {
            UnitLayout layout{.product = "5200", .drives = 0};
            layout.name = "u";
            layout.name += std::to_string(i);
            layout.serial = "S";
            layout.serial += std::to_string(i);
            AddUnit(nodes, layout);
        }
        return nodes;
    };
    for (int i = 0; i < 6; ++i)
        rig.spooler->Add("Q" + std::to_string(i), "qovas://usb/S" + std::to_string(i));
    EXPECT_EQ(rig.Search(), 5u);
    EXPECT_EQ(rig.TraceCount("More than 5 units: the unit of printer S5 is left out"), 1u);
    // Units S0 to S4 fill the records 0 to 4 in order, so the last record belongs to Q4 and S5 is
    // the one left out.
    EXPECT_EQ(rig.units[4].PrinterName(), "Q4");
}

// Variations of one unit: what the caller sees and the result.
struct Case {
    const char* name;
    // Runs on a fresh rig before the search and changes just what the case is about; the rest
    // stays as OneUnit made it.
    std::function<void(OneUnit&)> arrange;
    Names events;
    // A failure code. For a failed update the lower half tells the step as well: 0x0500 when
    // loading the utility fails, 0x0600 when erasing does.
    std::uint32_t result;
};

std::vector<Case> Cases() {
    const Names found{"START", "FOUNDAUTOPRINTER", "FOUNDCOMPORT"};
    // Takes both lists by value, so `found` stays unchanged and can begin several rows.
    auto with = [](Names head, Names tail) {
        head.insert(head.end(), tail.begin(), tail.end());
        return head;
    };
    // The count is captured by value at both levels, because the inner functions are called long
    // after this one has returned.
    auto drives = [](int count) {
        return [count](OneUnit& rig) {
            rig.nodes = [count](std::size_t) {
                UnitLayout a = kA;
                a.drives = count;
                return Nodes({a});
            };
        };
    };
    // The rig's controllers start with 0x182, which passes. 0x129 and 1 end the search without an
    // offer, while 0 and 0x200 in the rows below lead to UPDATEAVAILABLE.
    auto version = [](std::uint16_t v) { return [v](OneUnit& rig) { rig.robots[0]->SetVersion(v); }; };
    return {
        {"declined_start",
         [](OneUnit& rig) { rig.caller.answer = [](const Caller::Event&) { return 0u; }; },
         {"START"},
         0xFFFF0000},
        {"model_of_one_burner_without_drive", drives(0), {"START", "FOUNDAUTOPRINTER", "CLOSE"}, 0xFFFE0000},
        {"model_of_one_burner_with_three_drives",
         drives(3),
         {"START", "FOUNDAUTOPRINTER", "CLOSE"},
         0xFFFD0000},
        {"firmware_0x129", version(0x129), with(found, {"CLOSE"}), 0xFFFB0000},
        {"firmware_1", version(1), with(found, {"CLOSE"}), 0xFFFB0000},
        {"firmware_0_update_declined",
         [](OneUnit& rig) {
             rig.robots[0]->SetVersion(0);
             rig.caller.answer = [](const Caller::Event&) { return 1u; };  // yes is not the acceptance
         },
         with(found, {"UPDATEAVAILABLE"}), 0xFFF90000},
        {"update_fails_loading_utility",
         [](OneUnit& rig) {
             rig.robots[0]->SetVersion(0x200);
             // The loader's reply to this step is left out altogether, so the accepted update
             // breaks off before UPDATECOMPLETE.
             rig.robots[0]->SpoilLoaderReply(brisquel::sim::RobotController::LoaderStep::LoadInvite, 0,
                                             brisquel::sim::RobotController::Spoil::Omit);
             rig.caller.answer = [](const Caller::Event&) { return CallbackAnswer::AcceptFirmwareUpdate; };
         },
         with(found, {"UPDATEAVAILABLE", "CLOSE"}), 0xFFF80500},
        {"update_fails_erasing",
         [](OneUnit& rig) {
             rig.robots[0]->SetVersion(0);
             rig.robots[0]->SpoilLoaderReply(brisquel::sim::RobotController::LoaderStep::EraseStart, 0);
             rig.caller.answer = [](const Caller::Event&) { return CallbackAnswer::AcceptFirmwareUpdate; };
         },
         with(found, {"UPDATEAVAILABLE", "CLOSE"}), 0xFFF80600},
        {"firmware_still_wrong_after_update",
         [](OneUnit& rig) {
             // Nothing sets another version when the update completes, so the second reading,
             // after the repeated FOUNDCOMPORT, still finds 0 and the search ends.
             rig.robots[0]->SetVersion(0);
             rig.caller.answer = [](const Caller::Event&) { return CallbackAnswer::AcceptFirmwareUpdate; };
         },
         with(found, {"UPDATEAVAILABLE", "UPDATECOMPLETE", "FOUNDCOMPORT", "CLOSE"}), 0xFFFA0000},
        {"no_queue_of_the_unit", [](OneUnit& rig) { rig.spooler->printers.pop_back(); },
         with(found, {"FOUNDDRIVE", "PROGRESS 0", "PROGRESS 100", "CLOSE"}), 0xFFF40000},
        {"scheduler_unreachable", [](OneUnit& rig) { rig.spooler->unreachable = true; },
         with(found, {"FOUNDDRIVE", "PROGRESS 0", "PROGRESS 100", "CLOSE"}), 0xFFF50000},
    };
}

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Case.
// Without it a failing case would be printed as raw bytes.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class StartupCase : public ::testing::TestWithParam<Case> {};

TEST_P(StartupCase, EventsAndResult) {
    OneUnit rig;
    GetParam().arrange(rig);
    EXPECT_EQ(rig.Search(), GetParam().result);
    EXPECT_EQ(rig.caller.Names(), GetParam().events);
    // A search that fails hands out no unit.
    if (GetParam().result > 5) {
        // A count cannot exceed the rig's five unit records, so any result above 5 is a failure
        // code.
        std::string name;
        std::int32_t type = 0;
        EXPECT_FALSE(rig.startup->GetNextPrinter(&name, &type, 77, {}));
    }
}

// The case name becomes part of the test name, so it must be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Table, StartupCase, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// The bridge's port shows only after `restarts` restarts of the bridge (unit b beside it is
// never touched); four lookups in all.
class LateBridge : public ::testing::TestWithParam<int> {};

TEST_P(LateBridge, IsFoundAfterRestartsOfExactlyThatBridge) {
    const int restarts = GetParam();
    OneUnit rig;
    // `done` counts the restarts made so far. With restarts = 3 the port is missing at 0, 1 and 2
    // and present at 3, the last of the four lookups.
    rig.nodes = [restarts](std::size_t done) {
        UnitLayout a = kA;
        a.tty = static_cast<int>(done) >= restarts;
        return Nodes({a, kB});
    };
    rig.spooler->Add("Unit B", "qovas://usb/SER-B");
    const bool found = restarts <= 3;
    EXPECT_EQ(rig.Search(), found ? 2u : 0xFFFC0000u);
    // For 4 the list stops at three restarts, since the search gives up then. Unit b's bridge must
    // not appear in it.
    EXPECT_EQ(rig.resets,
              std::vector<std::string>(static_cast<std::size_t>(std::min(restarts, 3)), "a/bridge"));
    // One lookup before the first restart and one after each: 1 gives 2 + 1 = 3 lines, 3 gives 4 +
    // 1 = 5, and 4 gives 4, because the search ends before it reaches unit b.
    EXPECT_EQ(rig.TraceCount("CHardware::FindDevicePath"),
              static_cast<std::size_t>(std::min(restarts, 3) + 1) + (found ? 1u : 0u));  // + unit b's lookup
    if (found)
        EXPECT_EQ(rig.units[0].Robot().DevicePath(), TtyPath(kA));
    else
        EXPECT_EQ(rig.caller.Names(), (Names{"START", "FOUNDAUTOPRINTER", "CLOSE"}));
}

// One restart, the highest number that still succeeds, and the first that fails.
INSTANTIATE_TEST_SUITE_P(Restarts, LateBridge, ::testing::Values(1, 3, 4));

TEST(Startup, AcceptedUpdateIsWrittenReportedAndFollowedByACalibration) {
    OneUnit rig;
    // Unit b replaces unit a, so no drive events come between the update and the end. Unit a's
    // queue stays in the list unmatched.
    rig.nodes = [](std::size_t) { return Nodes({kB}); };
    rig.spooler->Add("Unit B", "qovas://usb/SER-B");
    rig.robots[0]->SetVersion(0);
    // The answer depends on the event, because acceptance is a value of its own and the new
    // version may show only once the update has completed; set earlier, it would prevent the
    // offer.
    rig.caller.answer = [&rig](const Caller::Event& e) -> std::uint32_t {
        const std::string name = Caller::Name(e);
        if (name == "UPDATEAVAILABLE") return CallbackAnswer::AcceptFirmwareUpdate;
        // The new program answers with the current version.
        if (name == "UPDATECOMPLETE") rig.robots[0]->SetVersion(0x182);
        if (e.kind == RobotEventKind::CalibrateAsk) return CallbackAnswer::No;  // calibrate now
        return 1;
    };
    EXPECT_EQ(rig.Search(), 1u);
    std::vector<std::uint32_t> progress;
    // Names moves the PROGRESS values between UPDATEAVAILABLE and UPDATECOMPLETE into `progress`,
    // so the list holds just the search's own 0 and 100.
    EXPECT_EQ(rig.caller.Names(&progress),
              (Names{"START", "FOUNDAUTOPRINTER", "FOUNDCOMPORT", "UPDATEAVAILABLE", "UPDATECOMPLETE",
                     "FOUNDCOMPORT", "kind 57", "kind 59", "PROGRESS 0", "PROGRESS 100", "CLOSE"}));
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), 100u);
    const auto flash = rig.robots[0]->Flash();
    // The same call as in FillFirmware makes the program again, to be compared with what the
    // update wrote at the start of the flash.
    const auto program = brisquel::tools::SyntheticCode(8 * 128, 3);
    EXPECT_TRUE(std::equal(program.begin(), program.end(), flash.begin()));
}

// A unit that answers nothing as the search reaches it (it hangs) has reported no version:
// it is never offered a firmware update. Its status is waited for with the link's time-out
// events; a unit that answers again after 40 s is read anew and found, and a caller that gives
// the wait up ends the search with its own result.
TEST(Startup, AUnitThatDoesNotAnswerIsWaitedForAndNeverOfferedAnUpdate) {
    for (const bool answersAgain : {true, false}) {
        SCOPED_TRACE(answersAgain ? "answers after 40 s" : "the caller gives up after 60 s");
        OneUnit rig;
        rig.robots[0]->SetSilent(true);
        std::uint32_t waited = 0;
        rig.caller.answer = [&](const Caller::Event& e) -> std::uint32_t {
            // Other events get a plain 1, so the search runs on. For the time-out the value is the
            // time waited so far in milliseconds: 40000 is the 40 s after which the unit speaks
            // again.
            if (e.kind != RobotEventKind::LinkTimeout || e.code != 3) return 1;
            waited = e.value;
            if (answersAgain && e.value >= 40000) rig.robots[0]->SetSilent(false);
            return !answersAgain && e.value >= 60000 ? 0 : 1;
        };
        const std::uint32_t result = rig.Search();
        Names names = rig.caller.Names();
        // The time-out events appear as "kind 28". They are removed because the test fixes how
        // long the wait lasts, not how many events it takes.
        std::erase(names, "kind 28");
        EXPECT_GE(waited, answersAgain ? 40000u : 60000u);
        if (answersAgain) {
            EXPECT_EQ(result, 1u);
            EXPECT_EQ(names, (Names{"START", "FOUNDAUTOPRINTER", "FOUNDCOMPORT", "FOUNDDRIVE", "PROGRESS 0",
                                    "PROGRESS 100", "CLOSE"}));
        } else {
            EXPECT_EQ(result, StartupResult::UnitSilent);
            // FOUNDCOMPORT is missing here: a unit that stays silent is not reported as having a
            // port, though CLOSE still comes.
            EXPECT_EQ(names, (Names{"START", "FOUNDAUTOPRINTER", "CLOSE"}));
        }
    }
}

// A unit that answers its status but never its version is read again and again; after
// kVersionSeconds of that it is left out, named in the trace and the event log, and the unit
// beside it still starts, under the index the first one would have had.
TEST(Startup, AUnitThatAnswersItsStatusButNeverItsVersionIsLeftOutNamed) {
    StartupRig rig;
    rig.nodes = [](std::size_t) { return Nodes({kA, kB}); };
    rig.spooler->Add("Queue B", "qovas://usb/SER-B");
    rig.robots[0]->SetVersionUnanswered(true);
    // The time is read from the manual clock, so the long wait costs the test no real time.
    const std::uint64_t start = rig.clock.NowMs();
    EXPECT_EQ(rig.Search(), 1u);
    const std::uint64_t waited = rig.clock.NowMs() - start;
    // The wait has to last the full limit but less than twice that, so the unit is not given a
    // second whole period.
    EXPECT_GE(waited, UnitStartup::kVersionSeconds * 1000u);
    EXPECT_LT(waited, 2 * UnitStartup::kVersionSeconds * 1000u);
    // Unit a ends with PROGRESS 0 and no FOUNDCOMPORT. Progress counts interfaces, so unit b
    // reports 1 although it takes unit index 0.
    EXPECT_EQ(rig.caller.Names(), (Names{"START", "FOUNDAUTOPRINTER", "PROGRESS 0", "FOUNDAUTOPRINTER",
                                         "FOUNDCOMPORT", "PROGRESS 1", "PROGRESS 100", "CLOSE"}));
    const std::string named = "The unit of printer SER-A (robot port " + TtyPath(kA) +
                              ") answered its status but not its version for 30 s: it is left out and did "
                              "not start";
    EXPECT_EQ(rig.log, (Names{named}));
    EXPECT_EQ(rig.TraceCount(named), 1u);
    // Record 0 now belongs to unit b, but it talks to robots[1]: the rig hands out controllers by
    // the order of equipping, so the fault set on robots[0] does not follow the index.
    EXPECT_EQ(rig.units[0].Robot().DevicePath(), TtyPath(kB));
    EXPECT_EQ(rig.units[0].PrinterName(), "Queue B");
    std::string name;
    std::int32_t type = -1;
    EXPECT_TRUE(rig.startup->GetNextPrinter(&name, &type, 77, {}));
    EXPECT_EQ(name, "Queue B");
    EXPECT_FALSE(rig.startup->GetNextPrinter(&name, &type, 77, {}));
}

TEST(Startup, DriveThatCameBackUnderAnotherNameIsNotInTheList) {
    // Unit a's bridge needs a restart, after which unit c's drive shows under a new id.
    const UnitLayout c{.name = "c", .serial = "SER-C"};
    OneUnit rig;
    // With no restart made, unit a has no port, which forces one. The next tree has the port, but
    // the id of c's drive ends in "-new", so a list taken from the earlier tree does not hold it.
    rig.nodes = [c](std::size_t done) {
        UnitLayout a = kA;
        a.tty = done > 0;
        auto nodes = Nodes({a, c});
        if (done > 0)
            for (auto& node : nodes) {
                if (node.id == DriveId(c, 0)) node.id += "-new";
            }
        return nodes;
    };
    // The failure of the second unit decides the whole search, although unit a had already got as
    // far as PROGRESS 0.
    EXPECT_EQ(rig.Search(), 0xFFF70000u);
    EXPECT_EQ(rig.caller.Names(), (Names{"START", "FOUNDAUTOPRINTER", "FOUNDCOMPORT", "FOUNDDRIVE",
                                         "PROGRESS 0", "FOUNDAUTOPRINTER", "FOUNDCOMPORT", "CLOSE"}));
}

TEST(Startup, PortThatNeverOpensEndsAfterThreeRounds) {
    OneUnit rig;
    // The unit's port is unplugged from the start: every open fails.
    StartupParts parts;
    // The rig's equip function has moved into its UnitStartup, so another one needs a new set of
    // parts. They share the rig's hardware, drives and unit records.
    parts.hardware = &rig.hardware;
    parts.drives = &rig.drives;
    parts.units = &rig.units;
    parts.loadModels = [] { return ParseUnitModels(kUnitsText); };
    parts.spooler = rig.spooler;
    parts.trace = rig.tracer;
    parts.equip = [&rig](std::int32_t index, UnitSetup& setup) {
        auto port = std::make_unique<brisquel::sim::SimulatedRobotPort>(*rig.robots[index], rig.clock);
        // Unplugged before the port is handed over, so that even the first open fails.
        port->SetUnplugged(true);
        setup.port = std::move(port);
        setup.clock = &rig.clock;
        setup.log = [](int, std::string_view) {};
    };
    rig.startup = std::make_unique<UnitStartup>(std::move(parts));
    EXPECT_EQ(rig.Search(), 0xFFFC0000u);
    EXPECT_EQ(rig.caller.Names(), (Names{"START", "FOUNDAUTOPRINTER", "CLOSE"}));
    // Three rounds with a restart between them make two: open, restart, open, restart, open.
    EXPECT_EQ(rig.resets, (std::vector<std::string>{"a/bridge", "a/bridge"}));
    EXPECT_EQ(rig.robots[0]->ReceivedCommands().size(), 0u);
}

TEST(Startup, SystemWideSearchIsUsedOnlyWithOneBridge) {
    // The system-wide model's drive is anywhere on the PC: with one bridge it is found there.
    OneUnit rig;
    // Product 5301 has discovery=system in kUnitsText. With drives = 0 nothing lies below the
    // unit's hub, so the only drive is the separate node sr7, whose model begins with the
    // "Virtual" of the [drives] section.
    rig.nodes = [](std::size_t) {
        UnitLayout s = kA;
        s.product = "5301";
        s.drives = 0;
        auto nodes = Nodes({s});
        nodes.push_back({.id = "ata/sr7",
                         .subsystem = "block",
                         .devnode = "/dev/sr7",
                         .properties = {{"ID_CDROM", "1"}, {"ID_MODEL", "Virtual DVD"}}});
        return nodes;
    };
    EXPECT_EQ(rig.Search(), 1u);
    EXPECT_EQ(rig.units[0].Burner(0).Drive().deviceName, "/dev/sr7");

    // With a second unit's bridge on the PC, the system-wide flag falls back to the hub.
    OneUnit two;
    two.nodes = [](std::size_t) { return Nodes({kA, kB}); };
    two.spooler->Add("Unit B", "qovas://usb/SER-B");
    // Neither of these models asks for a system-wide search; the argument 1 does. The refusal is
    // traced once for each of the two units.
    EXPECT_EQ(two.Search(1), 2u);
    EXPECT_EQ(two.TraceCount("Not exactly one bridge on the PC: the unit is searched below its hub"), 2u);
    // Each unit must get the port below its own hub, which a search over the whole PC could mix
    // up.
    EXPECT_EQ(two.units[0].Robot().DevicePath(), TtyPath(kA));
    EXPECT_EQ(two.units[1].Robot().DevicePath(), TtyPath(kB));
}

}  // namespace
