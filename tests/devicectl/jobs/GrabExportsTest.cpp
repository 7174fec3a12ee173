// The grabbing exports called in process on a unit installed as start-up installs it, with
// burner 1 on the fake burning kit.
#include <gtest/gtest.h>

#include <fstream>
#include <mutex>

#include "common/ManualClock.h"
#include "devicectl/exports/BurnerResultText.h"
#include "devicectl/exports/CallbackProtocol.h"
#include "devicectl/exports/ExportCatalogue.h"
#include "devicectl/jobs/CPrinterData.h"
#include "platform/burnkit/FakeBurnKit.h"
#include "tests/support/TempRoot.h"

namespace rondelinectrl {
namespace {

namespace fs = std::filesystem;
namespace kit = brisquel::burnkit;

// Indexes the unit table that the whole process shares, so the constructor and destructor of
// GrabUnit must install on this same slot.
constexpr std::int32_t kDevice = 2;
constexpr std::int32_t kBurner = 1;
// An arbitrary marker handed to the exports. Finish checks that every report brings it back
// unchanged.
constexpr std::uintptr_t kContext = 0x5150;

struct Report {
    std::int32_t device, burner;
    std::uint32_t kind, code;
    std::uintptr_t context;
};

// The installed unit holds plain pointers to the drive, the clocks and the kit here, so this
// object must outlive any worker it starts. Each test therefore ends its job with Finish before
// the unit goes out of scope.
struct GrabUnit {
    brisquel::test::TempRoot root;
    brisquel::ManualClock clock;
    brisquel::ManualClock burnerClock;
    kit::FakeBurnKit kit;
    DriveRecord drive;
    std::mutex mutex;
    std::vector<Report> reports;

    GrabUnit() {
        kit.Start();
        drive.deviceName = "stdio:/virtual";
        drive.writeModes = {1, 1, 1, 0};
        UnitSetup setup;
        setup.printerName = "Unit2Printer";
        setup.robotPort = "/dev/null-robot";
        setup.burnerCount = 2;
        // Slot 0 is left without a drive although the count is 2. The valid burner indexes are 0
        // and 1, and only burner 1 is created.
        setup.drives[kBurner] = &drive;
        setup.clock = &clock;
        setup.burnerClock = &burnerClock;
        setup.kit = &kit;
        setup.log = [](int, std::string_view) {};
        Units()[kDevice].Install(kDevice, std::move(setup));
        EXPECT_TRUE(Units()[kDevice].CreateBurner(kBurner, 4096));
    }
    // The body runs before the members are destroyed, so the plain setup replaces the pointers to
    // them while they still exist.
    ~GrabUnit() {
        UnitSetup plain;
        plain.log = [](int, std::string_view) {};
        Units()[kDevice].Install(kDevice, std::move(plain));
    }

    std::uint32_t OnDisc(std::int32_t device, std::int32_t burner, std::uint32_t kind, std::uint32_t code,
                         std::uint32_t, std::uintptr_t context) {
        // Reports can arrive on the worker's thread while the test's thread uses the list, so both
        // take the mutex.
        std::lock_guard lock(mutex);
        reports.push_back({device, burner, kind, code, context});
        return kind == DiscEventKind::WorkerFinished ? code : 1;
    }
    DiscCallbackRecord Disc() { return MakeDiscCallback<&GrabUnit::OnDisc>(*this); }

    // Waits for the burner's worker; its result.
    std::uint32_t Finish() {
        // Waiting comes before the lock: a worker still reporting needs the mutex in OnDisc, and
        // would never end if this thread held it.
        Units()[kDevice].Frames().Burner(kBurner).WaitForWorker();
        std::lock_guard lock(mutex);
        for (const auto& r : reports) {
            EXPECT_EQ(r.device, kDevice);
            // Slow-step events carry burner 0; the worker's own carry this burner.
            if (r.kind == DiscEventKind::WorkerFinished) {
                EXPECT_EQ(r.burner, kBurner);
            }
            EXPECT_EQ(r.context, kContext);
        }
        EXPECT_FALSE(reports.empty());
        // The last report's code counts as the result, which relies on the worker's end report
        // coming last. Without reports the value is nonzero, so a test expecting 0 fails as well.
        return reports.empty() ? 0xFFFFFFFF : reports.back().code;
    }

    // Must run before the export, whose worker reads the disc. Tracks lie end to end, 20 apart:
    // two tracks give entries at 0 and 20.
    void DataDisc(int tracks) {
        auto& s = kit.Script();
        s.discStatus = kit::kDiscComplete;
        s.toc.clear();
        for (int t = 0; t < tracks; ++t) s.toc.push_back({false, 1, static_cast<std::uint32_t>(t) * 20, 20});
    }
    CDVDBurnerGrabber& Burner() { return Units()[kDevice].Burner(kBurner); }
};

TEST(GrabExports, GrabTracksRipsIntoTheFolderGiven) {
    GrabUnit unit;
    unit.DataDisc(2);
    const std::string folder = unit.root.path().string() + "/";
    dllGrabTracks(kDevice, kBurner, kContext, folder.c_str(), 1, unit.Disc());
    EXPECT_EQ(unit.Finish(), 0u);
    EXPECT_EQ(unit.Burner().RipFolder(), folder);
    ASSERT_EQ(unit.Burner().Tracks().Count(), 2);
    // The track table counts from 1, unlike the loop in DataDisc.
    for (int t = 1; t <= 2; ++t) {
        const auto& file = unit.Burner().Tracks().Entry(t).file;
        EXPECT_TRUE(file.starts_with(folder) && file.ends_with("_Track" + std::to_string(t) + ".iso"))
            << file;
        EXPECT_TRUE(fs::exists(file));
    }
    EXPECT_TRUE(unit.kit.Called("Eject"));
}

TEST(GrabExports, GrabDiscWritesOneImage) {
    GrabUnit unit;
    unit.DataDisc(1);
    // 20 * 2048 = 40960 bytes, matching the single track of length 20.
    unit.kit.Script().discImage.assign(20 * 2048, 0x5A);
    const std::string folder = unit.root.path().string() + "/";
    dllGrabDisc(kDevice, kBurner, kContext, folder.c_str(), 0, unit.Disc());
    EXPECT_EQ(unit.Finish(), 0u);
    // The text stops after the folder, leaving the image's file name open.
    EXPECT_EQ(unit.kit.CountCalls("GrabCD(" + folder), 1u);
}

TEST(GrabExports, StreamingBurnsABlankDiscWithTheGivenChecks) {
    GrabUnit unit;
    const auto file = unit.root / "track.iso";
    // The temporary stream closes at the end of this statement, so the data is on disk before the
    // burn starts.
    std::ofstream(file) << "data";
    unit.Burner().Tracks().SetTrackInfo(file.string(), 1, 4, 1, 4, 0);
    // A blank disc: the table is burnt, then checked (verify after), and the disc ejected.
    dllStreaming(kDevice, kBurner, kContext, "", 1, 1, 0, unit.Disc());
    EXPECT_EQ(unit.Finish(), 0u);
    // Either write method passes; the test does not fix which one the burner picks.
    EXPECT_TRUE(unit.kit.Called("SessionAtOnce") || unit.kit.Called("DiscAtOnce"));
    EXPECT_TRUE(unit.kit.Called("VerifyFile"));
    EXPECT_TRUE(unit.kit.Called("Eject"));
    EXPECT_TRUE(unit.Burner().RipFolder().empty());
}

TEST(GrabExports, BadIndexesStartNothing) {
    GrabUnit unit;
    dllGrabTracks(7, kBurner, kContext, "/tmp/", 0, unit.Disc());
    dllGrabDisc(kDevice, 4, kContext, "/tmp/", 0, unit.Disc());
    dllStreaming(-1, 0, kContext, "/tmp/", 0, 0, 0, unit.Disc());
    // Finish is not used here because it expects at least one report.
    EXPECT_TRUE(unit.reports.empty());
    EXPECT_FALSE(unit.kit.Called("Load"));
}

}  // namespace
}  // namespace rondelinectrl
