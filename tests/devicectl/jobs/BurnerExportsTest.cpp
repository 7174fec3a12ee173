// The exports of a unit's burners called in process: burn starts, the track table, disc
// facts, tray workers, speeds, the auto-run policy, and a tree burn whose tree the caller
// fills from inside disc event 85.

#include <gtest/gtest.h>

#include <cstring>

#include "devicectl/burner/SpeedTable.h"
#include "devicectl/exports/ExportCatalogue.h"
#include "platform/burnkit/LinuxBurnKit.h"
#include "platform/settings/Key.h"
#include "tests/devicectl/burner/BurnStartCases.h"
#include "tests/devicectl/jobs/ExportUnit.h"

namespace exporttest {
namespace {

using rondelinectrl::test::BurnArgs;
constexpr std::int32_t kDevice = ExportUnit::kDevice;
// A burner other than 0, so that a call which falls back to the first burner shows up; the track
// table test also checks that burner 0 stays empty.
constexpr std::int32_t kBurner = 1;
constexpr std::uintptr_t kContext = 0x1F3;

// Every start event names the unit, the burner and the context.
void ExpectAddressed(const Recorder& recorder, std::size_t starts) {
    // The count is exact: a start that raised no event, or one that raised a second event after
    // the caller's 0, fails here.
    const auto events = recorder.Events();
    EXPECT_EQ(events.size(), starts);
    for (const Event& e : events) {
        EXPECT_TRUE(e.disc);
        EXPECT_EQ(e.kind, DiscEventKind::WorkerStarting);
        EXPECT_EQ(e.device, kDevice);
        EXPECT_EQ(e.burner, kBurner);
        EXPECT_EQ(e.context, kContext);
    }
}

TEST(BurnerExports, BurnStartsStoreEveryValueInItsPlace) {
    ExportUnit unit;
    // The caller declines every worker: the table is about the values the starts store.
    unit.caller.answer = [](const Event&) { return 0u; };
    // One record serves all the starts below; the table's rows change the values, never the
    // callbacks.
    const DiscCallbackRecord disc = unit.caller.Disc();
    // Each entry turns one table row into a call of one export, in that export's own argument
    // order. The orders differ: the file start takes no tree values, the tree start has the XA
    // flag but no capacity check, and the mixed start has the capacity check but neither XA nor
    // leave-open.
    rondelinectrl::test::BurnStartCalls calls;
    calls.file = [&](const BurnArgs& a) {
        dllBurnFromFile(kDevice, kBurner, kContext, a.ejectAfter, a.testWrite, a.leaveOpen, a.verifyAfter,
                        a.verifyOnly, a.checkCapacity, a.discAtOnce, a.safeReadingFixed, disc);
    };
    calls.tree = [&](const BurnArgs& a) {
        dllBurnFromTree(kDevice, kBurner, kContext, a.ejectAfter, a.treeValue1, a.treeValue2, a.treeFlag,
                        a.xaFlag, a.testWrite, a.leaveOpen, a.verifyAfter, a.verifyOnly, a.discAtOnce,
                        a.safeReadingFixed, disc);
    };
    calls.mixed = [&](const BurnArgs& a) {
        dllBurnMixed(kDevice, kBurner, kContext, a.ejectAfter, a.treeValue1, a.treeValue2, a.treeFlag,
                     a.testWrite, a.verifyAfter, a.verifyOnly, a.checkCapacity, a.discAtOnce,
                     a.safeReadingFixed, disc);
    };
    rondelinectrl::test::CheckBurnStarts(ExportUnit::Unit().Burner(kBurner), calls);
    // Every row goes through the file, tree and mixed starts once, and a declined start raises
    // just its starting event, hence three events a row. This has to come before the extra burn
    // below, which adds another event.
    ExpectAddressed(unit.caller, 3 * rondelinectrl::test::BurnRows().size());
    // The burn the issue names: eject 3, tree values 5 and 7, tree flag 11, XA 13, test write 17.
    dllBurnFromTree(kDevice, kBurner, kContext, 3, 5, 7, 11, 13, 17, 0, 0, 0, 19, 23, disc);
    const auto& burner = ExportUnit::Unit().Burner(kBurner);
    // XA comes first and keeps its 13, the tree values stay 5 and 7, and the tree flag 11 is
    // stored as 1. The distinct numbers make any two swapped arguments visible.
    EXPECT_EQ(burner.StoredTreeOptions(), (CDVDBurnerGrabber::TreeOptions{13, 5, 7, 1}));
    // Eject 3 and test write 17 become true and the last two values stay 19 and 23 as passed. The
    // flags between are false: the call passes 0 for leave-open, verify-after and verify-only, and
    // has no capacity argument.
    EXPECT_EQ(burner.StoredBurnOptions(),
              (CDVDBurnerGrabber::BurnOptions{true, true, false, false, false, false, 19, 23}));
    // An answer of 0 to the starting event leaves no worker behind, though the values of the
    // refused burn stay stored.
    EXPECT_FALSE(ExportUnit::Unit().Frames().Burner(kBurner).IsRunning());
}

TEST(BurnerExports, SessionAtOnceStoresItsSevenValues) {
    ExportUnit unit;
    unit.caller.answer = [](const Event&) { return 0u; };
    const auto& burner = ExportUnit::Unit().Burner(kBurner);
    using Sao = CDVDBurnerGrabber::SaoOptions;
    // The two inputs that end up as flags, beside the whole option set expected from them; the
    // other five arguments are the same for both rows.
    struct Case {
        int ejectAfter, testWrite;
        Sao stored;
    };
    // Just one of eject and test write is nonzero in each row, so storing them in each other's
    // place fails both rows. 3 and 17 both become true, while 5, 7, 11 and 13 are kept as numbers
    // in the order passed.
    const Case cases[] = {
        {3, 0, {true, false, "/images/disc.mds", 5, 7, 11, 13}},
        {0, 17, {false, true, "/images/disc.mds", 5, 7, 11, 13}},
    };
    for (const Case& c : cases) {
        dllSessionAtOnce(kDevice, kBurner, kContext, c.ejectAfter, "/images/disc.mds", c.testWrite, 5, 7, 11,
                         13, unit.caller.Disc());
        EXPECT_EQ(burner.StoredSaoOptions(), c.stored);
    }
    ExpectAddressed(unit.caller, 2);
}

TEST(BurnerExports, TrackTableRoundTrip) {
    ExportUnit unit;
    // The numbers are track 7, mode 2, session 3, then the low and the high 32 bits of the size:
    // 0x13 shifted up by 32 plus 0x11 gives 0x1300000011. Each accented letter in the path takes
    // two bytes in UTF-8, which the cut further down relies on.
    dllSetTrackInfo(kDevice, kBurner, "/music/\xC3\xA9t\xC3\xA9.wav", "Artist", "Title", 7, 2, 3, 0x11, 0x13);
    const TrackEntry& entry = ExportUnit::Unit().Burner(kBurner).Tracks().Entry(7);
    EXPECT_EQ(entry.session, 3);
    EXPECT_EQ(entry.mode, 2);
    EXPECT_EQ(entry.size, 0x1300000011ull);
    EXPECT_EQ(entry.cdTextArtist, "Artist");
    EXPECT_EQ(entry.cdTextTitle, "Title");
    EXPECT_EQ(ExportUnit::Unit().Burner(0).Tracks().Entry(7).file, "");  // only the burner named

    // The text buffers and numbers start with values other than the expected ones, so an output
    // the call leaves alone is noticed.
    char file[64], second[8] = "x", third[8] = "x";
    std::int32_t mode = -1, session = -1;
    std::uint64_t size = 0;
    dllGetTrackInfo(kDevice, kBurner, file, sizeof file, second, sizeof second, third, sizeof third, 7, &mode,
                    &session, &size);
    EXPECT_STREQ(file, "/music/\xC3\xA9t\xC3\xA9.wav");
    // The second and third texts come back empty although the entry holds an artist and a title; a
    // caller can't read the CD text back through these two buffers.
    EXPECT_STREQ(second, "");
    EXPECT_STREQ(third, "");
    EXPECT_EQ(mode, 2);
    EXPECT_EQ(session, 3);
    EXPECT_EQ(size, 0x1300000011ull);

    // A buffer that ends inside a character gets the text up to the character before it.
    char cut[9];
    // The path's first seven bytes are /music/ and the accented letter fills bytes eight and nine.
    // Nine bytes of room leave eight for text, which would split the letter, so the text stops
    // after seven. The fill of x makes a missing terminator show.
    std::memset(cut, 'x', sizeof cut);
    // The outputs not wanted are null with a capacity of 0, and the call still fills the one that
    // is given.
    dllGetTrackInfo(kDevice, kBurner, cut, sizeof cut, nullptr, 0, nullptr, 0, 7, nullptr, nullptr, nullptr);
    EXPECT_STREQ(cut, "/music/");
    // Entry 100 can be read, and is empty; past it nothing is there either.
    for (const std::int32_t track : {100, 101, -1}) {
        // On the first pass file and mode still hold what track 7 gave, so the empty text and the
        // 0 show that the call clears its outputs and doesn't just return early.
        dllGetTrackInfo(kDevice, kBurner, file, sizeof file, nullptr, 0, nullptr, 0, track, &mode, nullptr,
                        nullptr);
        EXPECT_STREQ(file, "") << track;
        EXPECT_EQ(mode, 0) << track;
    }
}

TEST(BurnerExports, DriveFactsOfACreatedBurner) {
    ExportUnit unit;
    EXPECT_EQ(dllGetBurnerStatus(kDevice, kBurner), 255u);  // no drive object yet
    // A nonzero last argument makes the drive object and gives 1; the 0 at the end of this test
    // takes it away again. Everything between needs the object, so the test stops here if there is
    // none.
    ASSERT_EQ(dllCreateBurner(kDevice, kBurner, 4096), 1);
    EXPECT_TRUE(unit.kit.Called("CreateDrive(" + unit.drives[kBurner].deviceName + ")"));
    unit.kit.Script().trayOpen = true;
    unit.kit.Script().discPresent = true;
    EXPECT_EQ(dllGetBurnerStatus(kDevice, kBurner), 3u);
    unit.kit.Script().trayOpen = false;
    EXPECT_EQ(dllGetInsertedDiscType(kDevice, kBurner), brisquel::burnkit::DiscType::CdR);

    // The first four indexes go through the CD speed table and the last two through the DVD one.
    // All six differ, so a speed stored in the wrong slot or looked up in the wrong table is
    // caught.
    EXPECT_EQ(dllSetDriveSpeeds(kDevice, kBurner, 2, 3, 5, 7, 11, 13), 1u);
    const auto& speeds = ExportUnit::Unit().Burner(kBurner).DriveSpeeds();
    EXPECT_EQ(speeds[0], CdSpeedFromIndex(2));
    EXPECT_EQ(speeds[1], CdSpeedFromIndex(3));
    EXPECT_EQ(speeds[2], CdSpeedFromIndex(5));
    EXPECT_EQ(speeds[3], CdSpeedFromIndex(7));
    EXPECT_EQ(speeds[4], DvdSpeedFromIndex(11));
    EXPECT_EQ(speeds[5], DvdSpeedFromIndex(13));

    // A blank disc: no data, its free space, and the drive's whole path (a Linux drive has no
    // letter).
    std::int32_t hasData = 7, tracks = 7;
    // The numbers start at 7 because a blank disc reports zeros: a 0 left from the start would
    // look just like one the call had written.
    std::uint32_t serial = 7;
    std::uint64_t bytes = 0;
    char path[128], label[16] = "x", stamp[32], artist[8] = "x", title[8] = "x";
    dllGetDiscInfo(kDevice, kBurner, &hasData, &serial, path, sizeof path, label, sizeof label, &bytes, stamp,
                   sizeof stamp, artist, sizeof artist, title, sizeof title, &tracks);
    EXPECT_EQ(hasData, 0);
    EXPECT_EQ(serial, 0u);
    EXPECT_STREQ(path, unit.drives[kBurner].path.c_str());
    EXPECT_STREQ(label, "");
    // 359847 free sectors of 2048 bytes make 736966656 bytes, more than enough to show that the
    // sector count is turned into bytes.
    EXPECT_EQ(bytes, 359847ull * 2048);
    // The buffer isn't set beforehand, so the length is right only if the call wrote both the
    // fourteen characters and their terminator.
    EXPECT_EQ(std::strlen(stamp), 14u);
    EXPECT_STREQ(artist, "");
    EXPECT_STREQ(title, "");
    EXPECT_EQ(tracks, 0);
    // Null outputs are skipped; a short buffer keeps to its capacity.
    char shortPath[4];
    dllGetDiscInfo(kDevice, kBurner, nullptr, nullptr, shortPath, sizeof shortPath, nullptr, 0, nullptr,
                   nullptr, 0, nullptr, 0, nullptr, 0, nullptr);
    // Four bytes hold three characters of the path and the terminator.
    EXPECT_STREQ(shortPath, "std");

    // Tray workers on the burner named, then the drive object goes.
    dllEjectBurner(kDevice, kBurner, kContext, unit.caller.Disc());
    // The eject runs on a worker thread. Without this wait the check below could look before the
    // kit was called, and the load would be started while the eject still ran.
    ExportUnit::Unit().Frames().Burner(kBurner).WaitForWorker();
    EXPECT_TRUE(unit.kit.Called("Eject"));
    dllLoadBurner(kDevice, kBurner, kContext, unit.caller.Disc());
    ExportUnit::Unit().Frames().Burner(kBurner).WaitForWorker();
    EXPECT_TRUE(unit.kit.Called("Load"));
    // One finish event for each of the two tray workers, both already waited for, so the count
    // can't change any more.
    EXPECT_EQ(unit.caller.Count(DiscEventKind::WorkerFinished), 2u);
    EXPECT_EQ(dllGetDiscLastRetVal(kDevice, kBurner), 0u);
    // No fixed value is expected: the export has to give whatever the burner's own method gives.
    EXPECT_EQ(dllCancelBurnGrab(kDevice, kBurner), ExportUnit::Unit().Burner(kBurner).CancelBurnGrab());
    // Without the drive object the status goes back to the 255 it had before the burner was
    // created.
    EXPECT_EQ(dllCreateBurner(kDevice, kBurner, 0), 0);
    EXPECT_EQ(dllGetBurnerStatus(kDevice, kBurner), 255u);
}

TEST(BurnerExports, AutoRunPolicyOfTheBurnersDrive) {
    ExportUnit unit;
    EXPECT_EQ(dllGetCurrentAIN(kDevice, kBurner), 0);
    brisquel::settings::Key key(brisquel::settings::Hive::User, AutoRunPolicy::kKey);
    // The policy is kept for each user, in a value named after the drive's whole path. A 1 there
    // means auto-run is off, so the export reads 1 until auto-run is enabled again.
    ASSERT_TRUE(key.SetDword(unit.drives[kBurner].path, 1));
    EXPECT_EQ(dllGetCurrentAIN(kDevice, kBurner), 1);
    EXPECT_EQ(dllGetCurrentAIN(kDevice, 0), 0);  // another drive
    dllEnableAIN(kDevice, kBurner);
    EXPECT_EQ(dllGetCurrentAIN(kDevice, kBurner), 0);
    // Turning it off asks first; nobody here says yes.
    dllDisableAIN(kDevice, kBurner);
    // The value is still 0 from the enable above, which shows that an unconfirmed disable writes
    // nothing.
    EXPECT_EQ(dllGetCurrentAIN(kDevice, kBurner), 0);
}

// The caller fills the tree from inside disc event 85 through the exports, on the burner
// that asked.
class TreeFiller {
public:
    // The answer installed here holds a pointer to this object, so the filler has to outlive the
    // burn's worker. BurnTree sees to that by waiting for the worker while its filler is still in
    // scope.
    explicit TreeFiller(ExportUnit& unit) : unit_(unit) {
        source_ = (unit.root / "notes.txt").string();
        std::FILE* f = std::fopen(source_.c_str(), "w");
        std::fputs("notes for the disc\n", f);
        std::fclose(f);
        unit.caller.answer = [this](const Event& e) -> std::uint32_t {
            // A finish event gets its own code back, a fill event gets the outcome of the fill,
            // and anything else gets 1, which lets the worker go on where the 0 of the earlier
            // tests stopped it.
            if (e.disc && e.kind == DiscEventKind::WorkerFinished) return e.code;
            if (e.disc && e.kind == DiscEventKind::FillDataTree) return Fill(e);
            return 1;
        };
    }
    int fills = 0;

private:
    // Takes the unit and burner from the event rather than from the constants, so the tree lands
    // on the burner that asked. A step that fails ends the fill with 0, and the image is built
    // last because it is made from the nodes added before it.
    std::uint32_t Fill(const Event& e) {
        ++fills;
        std::uintptr_t folder = 0;
        // A null source makes a folder, and parent 0 puts it at the top of the tree. The node that
        // comes back is the parent of the file added next; if it were 0, the file would land
        // beside the folder instead of in it.
        if (!dllTreeAdd(e.device, e.burner, nullptr, "Docs", 0, &folder) || folder == 0) return 0;
        if (!dllTreeAdd(e.device, e.burner, source_.c_str(), "notes.txt", folder, nullptr)) return 0;
        // The code of the fill event is passed on to the image build; on the blank disc of the
        // fake kit it arrives there as 0.
        return dllTreeBuildImage(e.device, e.burner, "EXPORTS", "Brisquel", "Tests", e.code) ? 1 : 0;
    }
    ExportUnit& unit_;
    std::string source_;
};

// Shared by the fake kit and the libburn tests. A failed ASSERT leaves only this function, so the
// calling test still runs its own checks afterwards.
void BurnTree(ExportUnit& unit, std::int32_t burner) {
    TreeFiller filler(unit);
    ASSERT_EQ(dllCreateBurner(kDevice, burner, 4096), 1);
    // Verify-after is the one switch set, beside the two tree values of 1; it is what brings the
    // check that follows the write.
    dllBurnFromTree(kDevice, burner, kContext, 0, 1, 1, 0, 0, 0, 0, 1, 0, 0, 0, unit.caller.Disc());
    ExportUnit::Unit().Frames().Burner(burner).WaitForWorker();
    // Read only after the wait, since the worker's thread does the counting. One burn must ask for
    // its tree exactly once.
    EXPECT_EQ(filler.fills, 1);
    EXPECT_EQ(dllGetDiscLastRetVal(kDevice, burner), 0u);
}

TEST(BurnerExports, TreeBurnFilledThroughTheExportsOnTheFakeKit) {
    ExportUnit unit;
    BurnTree(unit, kBurner);
    const auto calls = unit.kit.Calls();
    // Finds the first such call. One that never came gives the end of the list, which is less than
    // nothing, so it fails the line where it stands on the left.
    const auto at = [&](const std::string& call) { return std::find(calls.begin(), calls.end(), call); };
    // Tree, then image (blank disc: start address 0), then the write, then the check.
    EXPECT_LT(at("CreateTree"), at("TreeAdd(Docs)"));
    EXPECT_LT(at("TreeAdd(Docs)"), at("TreeAdd(notes.txt)"));
    EXPECT_LT(at("TreeAdd(notes.txt)"), at("TreeBuildImage(EXPORTS,0,2,0)"));
    EXPECT_LT(at("TreeBuildImage(EXPORTS,0,2,0)"), at("DiscAtOncePQFromTree(tree)"));
    EXPECT_LT(at("DiscAtOncePQFromTree(tree)"), at("VerifyTree(0)"));
    dllCreateBurner(kDevice, kBurner, 0);
}

TEST(BurnerExports, TreeBurnFilledThroughTheExportsOnALibburnDrive) {
    brisquel::burnkit::LinuxBurnKit kit;
    // The kit has to be running before a unit is given its address.
    ASSERT_TRUE(kit.Start());
    {
        // The inner block ends the unit, which uses the kit, before the kit is shut down.
        ExportUnit unit(&kit);
        BurnTree(unit, kBurner);
        // libburn names a drive backed by a plain file with stdio: before its path; dropping those
        // six characters leaves the file that stands for the disc.
        const auto disc = unit.drives[kBurner].deviceName.substr(6);
        // The file must have grown past 32768 bytes, so the burn really wrote to it.
        EXPECT_GT(std::filesystem::file_size(disc), 16u * 2048);
        // What is on the disc now, read back through the export.
        std::int32_t hasData = 0, tracks = 0;
        char path[256], label[32] = "";
        dllGetDiscInfo(kDevice, kBurner, &hasData, nullptr, path, sizeof path, label, sizeof label, nullptr,
                       nullptr, 0, nullptr, 0, nullptr, 0, &tracks);
        EXPECT_EQ(hasData, 1);
        EXPECT_STREQ(path, unit.drives[kBurner].path.c_str());
        // The label given to the image build inside the fill event, now read from the disc: the
        // tree filled by the caller is the one that was burned.
        EXPECT_STREQ(label, "EXPORTS");
        EXPECT_EQ(tracks, 1);
        dllCreateBurner(kDevice, kBurner, 0);
    }
    kit.Shutdown();
}

}  // namespace
}  // namespace exporttest
