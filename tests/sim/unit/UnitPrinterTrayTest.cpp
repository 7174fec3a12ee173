// The printer tray holds one disc: a disc the robot drops onto another there is a fault of the
// run, on the unit's error list, though the robot's own flag cannot show it.
#include <memory>
#include <string>
#include <vector>

#include "tests/sim/unit/UnitFixture.h"

namespace brisquel::sim::test {
namespace {

using UnitPrinterTrayTest = UnitFixture;

TEST_F(UnitPrinterTrayTest, ADiscDroppedOntoADiscOnThePrinterTrayIsOnTheErrorList) {
    struct Case {
        const char* name;
        bool ejectFalselyDone;  // the move to the eject ramp reports done having moved nothing
        std::vector<int> onTray;
        std::vector<std::string> errors;
    };
    const Case cases[] = {
        {"the first disc went to the ramp", false, {1}, {}},
        {"the first disc stayed",
         true,
         {2, 1},
         {"disc model: action 0x03 drops disc 1 onto disc 2 on the printer tray"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A unit of its own for each case.
        unit_.reset();
        unit_ = std::make_unique<VirtualUnit>(
            VirtualUnit::Options{.folder = root_ / c.name, .burners = 1, .actionMs = kActionMs}, clock_);
        ASSERT_TRUE(unit_->Start(false));
        ASSERT_TRUE(Unit().LoadBlanks(Place::LeftBasket, 2));
        Act(3);  // the top blank (disc 2) onto the printer tray
        if (c.ejectFalselyDone) Unit().FaultAction(20, RobotController::ActionFault::FalselyDone);
        Act(20);
        Act(3);  // disc 1 onto the printer tray
        EXPECT_EQ(Discs().At(Place::PrinterTray), c.onTray);
        EXPECT_EQ(Unit().Errors(), c.errors);
    }
}

}  // namespace
}  // namespace brisquel::sim::test
