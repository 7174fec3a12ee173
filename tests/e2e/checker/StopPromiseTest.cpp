// The stop promise on made-up records of a burn-and-print (ISO image) run: a disc that stood on
// the printer tray at Stop with nothing on its medium and no picture, printed at the end. One
// the unit had put into the burner was started (its burn failed writing nothing), and its
// failure label after Stop is the run finishing it; one that never reached the burner was a
// blank, and printing it after Stop is a break.
#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/checker/JobSource.h"
#include "tests/e2e/checker/Promises.h"
#include "tests/support/TempRoot.h"

namespace brisquel::test::checker {
namespace {

std::string Disc(const char* place, const char* picture, bool reachedBurner) {
    return std::string(R"({"id":4,"place":")") + place + R"(","medium":"","mediumBytes":0,"picture":)" +
           picture + R"(,"reachedBurner":)" + (reachedBurner ? "true" : "false") + "}";
}

std::vector<Broken> StopBreaks(bool reachedBurner) {
    TempRoot root;
    JobSource source(JobKind::IsoImage, root / "source");
    std::string error;
    EXPECT_TRUE(source.Make(&error)) << error;
    source.Snapshot();
    RunRecord record;
    record.schedule.kind = JobKind::IsoImage;
    Event stop;
    stop.what = Event::What::Stop;
    record.schedule.events.push_back(stop);
    record.lastRunEnded = true;
    UnitRecord unit;
    unit.loaded = {4};
    unit.rowStatus = "Stopped: 0 of 4 made, 1 failed, 0 left unburned";
    unit.atStop = R"({"discs":[)" + Disc("printer", "null", reachedBurner) +
                  R"(],"status":0,"actionsEnded":7,"actions":[],"errors":[]})";
    unit.atEnd = R"({"discs":[)" + Disc("ramp", R"("reject.png")", reachedBurner) +
                 R"(],"status":0,"actionsEnded":9,"actions":[],"errors":[]})";
    record.units.push_back(unit);
    DiscTally tally;
    std::vector<Broken> stops;
    for (const Broken& b : CheckPromises(record, source, &tally))
        if (b.promise == Promise::Stop) stops.push_back(b);
    return stops;
}

TEST(StopPromise, ADiscOnceInTheBurnerWasStartedWhateverItsMediumHolds) {
    EXPECT_TRUE(StopBreaks(true).empty());
    const std::vector<Broken> blank = StopBreaks(false);
    ASSERT_EQ(blank.size(), 1u);
    EXPECT_EQ(blank[0].disc, 4);
    EXPECT_EQ(blank[0].what, "printed after Stop was confirmed");
}

}  // namespace
}  // namespace brisquel::test::checker
