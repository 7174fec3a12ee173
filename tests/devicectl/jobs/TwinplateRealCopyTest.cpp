// One real disc-to-disc copy: the robot link on the simulated controller, the external drive
// on a bin/cue image and burner 0 on a libburn pseudo-drive (a "stdio:" file), both through
// the Linux burning kit. The copy's track must equal the source's.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "common/ManualClock.h"
#include "devicectl/burner/ExternalDrive.h"
#include "devicectl/jobs/CPrinterData.h"
#include "devicectl/jobs/ExternalSourceDrive.h"
#include "platform/burnkit/LinuxBurnKit.h"
#include "platform/burnkit/StdioTray.h"
#include "sim/robot/RobotController.h"
#include "sim/robot/SimulatedRobotPort.h"
#include "tests/devicectl/jobs/JobFakes.h"
#include "tests/support/TempRoot.h"

namespace jobtest {
namespace {

namespace fs = std::filesystem;

constexpr std::int32_t kDevice = 1;
constexpr std::uintptr_t kContext = 0x2727;
constexpr std::int32_t kSourceEntry = 6;

std::vector<std::uint8_t> ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// MODE1/2352 sectors around 2048-byte blocks (sync and header; no error codes).
std::vector<std::uint8_t> DataSectors(const std::vector<std::uint8_t>& data) {
    std::vector<std::uint8_t> out;
    for (std::size_t block = 0; block * 2048 < data.size(); ++block) {
        std::vector<std::uint8_t> sector(2352, 0);
        std::fill(sector.begin() + 1, sector.begin() + 11, 0xFF);
        const std::size_t lba = block + 150;
        auto bcd = [](std::size_t v) { return static_cast<std::uint8_t>((v / 10) << 4 | v % 10); };
        sector[12] = bcd(lba / 75 / 60);
        sector[13] = bcd(lba / 75 % 60);
        sector[14] = bcd(lba % 75);
        sector[15] = 1;
        std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(block * 2048), 2048, sector.begin() + 16);
        out.insert(out.end(), sector.begin(), sector.end());
    }
    return out;
}

struct CopyRig {
    brisquel::test::TempRoot root;
    brisquel::ManualClock clock;
    brisquel::ManualClock burnerClock;
    brisquel::sim::RobotController robot{clock};
    brisquel::burnkit::LinuxBurnKit kit;
    DriveRecord burner0;
    DriveRecord sourceRecord;
    std::unique_ptr<ExternalDrive> external;
    Timeline timeline;
    Caller caller{timeline};
    std::mutex logMutex;
    std::vector<std::string> log;

    CopyRig() {
        EXPECT_TRUE(kit.Start());
        robot.SetActionTime(0);
        robot.SetBaskets(1, 0);
        fs::create_directories(root / "burner0");
        // A tray beside the pseudo-disc, so that burner 0 opens and closes as a real one.
        EXPECT_TRUE(brisquel::burnkit::WriteStdioTray(root / "burner0", false));
        std::ofstream(root / "burner0" / "disc.img");  // the blank the robot puts in
        // The disc leaves burner 0 with the move to the output basket, as the run checks
        // before it ends.
        robot.SetActionObserver([this](const brisquel::sim::RobotController::CompletedAction& done) {
            if (done.action == 15 && !done.moves.empty())
                fs::rename(root / "burner0" / "disc.img", root / "output.img");
        });
        burner0.deviceName = "stdio:" + (root / "burner0" / "disc.img").string();
        burner0.path = burner0.deviceName;
        burner0.writeModes = {1, 1, 1, 0};
        auto logger = [this](int, std::string_view text) {
            std::lock_guard guard(logMutex);
            log.emplace_back(text);
        };
        UnitSetup setup;
        setup.printerName = "SimPrinter";
        setup.robotPort = "/dev/ttyUSB-sim";
        setup.burnerCount = 1;
        setup.driveListIndex[0] = 0;
        setup.drives[0] = &burner0;
        setup.port = std::make_unique<brisquel::sim::SimulatedRobotPort>(robot, clock);
        setup.clock = &clock;
        setup.burnerClock = &burnerClock;
        setup.kit = &kit;
        setup.log = logger;
        Unit().Install(kDevice, std::move(setup));

        BurnerEnvironment environment;
        environment.kit = &kit;
        environment.clock = &burnerClock;
        environment.log = logger;
        // No CDDB service: a closed local port.
        environment.cddbOptions = [] {
            return brisquel::cddb::CddbOptions{"127.0.0.1", 9, "/~cddb/cddb.cgi", 300, 2000, {}, {}};
        };
        external = std::make_unique<ExternalDrive>(std::move(environment));

        caller.expectedDevice = kDevice;
        caller.expectedContext = kContext;
        caller.answer = [](std::uint32_t kind, std::uint32_t, int) {
            return kind == RobotEventKind::ActionFailed ? CallbackAnswer::InputEmpty : 1u;
        };
    }
    ~CopyRig() {
        UnitSetup plain;
        plain.log = [](int, std::string_view) {};
        Unit().Install(kDevice, std::move(plain));
    }
    static CPrinterData& Unit() { return Units()[kDevice]; }

    // A bin/cue image of one data track, with a tray beside it.
    std::string CueImage(const std::vector<std::uint8_t>& data) {
        const auto dir = root / "source";
        fs::create_directories(dir);
        const auto sectors = DataSectors(data);
        std::ofstream(dir / "disc.bin", std::ios::binary)
            .write(reinterpret_cast<const char*>(sectors.data()),
                   static_cast<std::streamsize>(sectors.size()));
        EXPECT_TRUE(brisquel::burnkit::WriteStdioTray(dir, false));
        std::ofstream(dir / "disc.cue")
            << "FILE \"disc.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n";
        return (dir / "disc.cue").string();
    }
};

TEST(TwinplateRealCopy, BurnedTrackEqualsTheSource) {
    CopyRig rig;
    ASSERT_NE(CopyRig::Unit().ReConnect(), 0u);
    std::vector<std::uint8_t> data(2048 * 40);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 7 + i / 2048);
    const std::string cue = rig.CueImage(data);
    rig.sourceRecord.deviceName = "cue:" + cue;
    rig.sourceRecord.path = cue;
    ExternalSourceDrive source(
        *rig.external,
        [&rig](std::int32_t entry) -> DriveRecord* {
            return entry == kSourceEntry ? &rig.sourceRecord : nullptr;
        },
        kDevice);

    TwinplateArguments args;
    args.job.context = kContext;
    args.job.bufferSize = 4;
    args.job.quantity = 1;
    args.job.burn = {0, 1, 0, 0, 0, 0, 0, 0, 0};
    args.job.robot = rig.caller.Robot();
    args.job.disc = rig.caller.Disc();
    args.sourceDrive = kSourceEntry;
    args.grabTarget = (rig.root / "grab").string() + "/";
    fs::create_directories(args.grabTarget);

    ASSERT_EQ(CopyRig::Unit().Twinplate(args, source), JobResult::Completed);

    // The grab's file went to burner 0's track table and from there onto the disc.
    const auto& track = CopyRig::Unit().Burner(0).Tracks().Entry(1);
    EXPECT_TRUE(track.file.starts_with(args.grabTarget)) << track.file;
    EXPECT_EQ(track.size, data.size());
    const auto burned = ReadAll(rig.root / "output.img");
    ASSERT_GE(burned.size(), data.size());
    EXPECT_TRUE(std::equal(data.begin(), data.end(), burned.begin()));
    EXPECT_EQ(rig.robot.OutputBasket(), 1);
    EXPECT_FALSE(CopyRig::Unit().ExternalBusy().load());
    EXPECT_FALSE(rig.external->Burner().IsCreated());
    EXPECT_EQ(rig.external->User(), -1);
    // The grab reported as the external drive, the burn job as the unit.
    const auto events = rig.timeline.Entries();
    const auto insert = std::find(events.begin(), events.end(), "d92");
    ASSERT_NE(insert, events.end());
    const auto& devices = rig.caller.devices;
    EXPECT_GT(std::count(devices.begin(), devices.end(), kExternalDevice), 2);
    EXPECT_EQ(events.back(), "d89");
    EXPECT_EQ(devices.back(), kDevice);
}

// The external drive has one drive object and one worker for every unit: while another unit's
// job uses it, a copy fails before it touches the drive or moves a disc, says which unit holds
// it, and leaves that unit's drive object and worker alone.
TEST(TwinplateRealCopy, ExternalDriveInUseByAnotherUnitFailsTheCopyBeforeItTouchesTheDrive) {
    CopyRig rig;
    ASSERT_NE(CopyRig::Unit().ReConnect(), 0u);
    constexpr std::int32_t kOtherUnit = 3;
    ASSERT_TRUE(rig.external->Claim(kOtherUnit));
    int lookups = 0;
    std::vector<std::string> log;
    ExternalSourceDrive source(
        *rig.external,
        [&](std::int32_t) -> DriveRecord* {
            ++lookups;
            return &rig.sourceRecord;
        },
        kDevice, [&log](std::string_view text) { log.emplace_back(text); });

    TwinplateArguments args;
    args.job.context = kContext;
    args.job.quantity = 1;
    args.job.robot = rig.caller.Robot();
    args.job.disc = rig.caller.Disc();
    args.sourceDrive = kSourceEntry;
    args.grabTarget = (rig.root / "grab").string() + "/";

    EXPECT_EQ(CopyRig::Unit().Twinplate(args, source), JobResult::Failed);
    EXPECT_EQ(lookups, 0);
    EXPECT_EQ(log,
              std::vector<std::string>{"The external drive is in use by the disc-to-disc job of unit 3: this "
                                       "job's source disc cannot be read now."});
    const auto events = rig.timeline.Entries();
    EXPECT_NE(std::find(events.begin(), events.end(), "d76"), events.end());
    EXPECT_EQ(std::find(events.begin(), events.end(), "d92"), events.end());
    EXPECT_EQ(rig.external->User(), kOtherUnit);
    EXPECT_EQ(rig.robot.OutputBasket(), 0);
    EXPECT_EQ(rig.robot.LeftBasket(), 1);

    rig.external->Release(kOtherUnit);
    EXPECT_TRUE(rig.external->Claim(kDevice));
    rig.external->Release(kDevice);
    EXPECT_EQ(rig.external->User(), -1);
}

}  // namespace
}  // namespace jobtest
