/*
 * Fills drive, disc and track records through burner and compares them with what a scripted fake
 * drive was told to answer. A test sets the script or stores an answer, runs the query and then
 * checks the filled record, the kit's calls or the log. Apart from QueryDevice, the kit queries
 * need Create first. The hold test also runs a worker thread, so it has to wait for that worker
 * before reading the result.
 */
#include <thread>

#include "BurnerFixture.h"

namespace rondelinectrl::test {
namespace {

namespace kit = brisquel::burnkit;

using DriveInfoTest = BurnerFixture;

TEST_F(DriveInfoTest, QueryDeviceFillsTheRecordAndReleasesTheDrive) {
    kit.Script().writeModes = {1, 1, 0, 1};
    EXPECT_TRUE(burner->QueryDevice(3, "\\\\?\\stdio:/dev/null", "F:"));
    // The kit is given the name without its long path prefix, while the record keeps the name as
    // it was passed in.
    EXPECT_EQ(kit.LastDeviceName(), "stdio:/dev/null");
    EXPECT_EQ(record.deviceName, "\\\\?\\stdio:/dev/null");
    EXPECT_EQ(record.path, "F:");
    EXPECT_EQ(record.vendor, "BRISQUEL");
    EXPECT_EQ(record.product, "VIRTUAL BURNER");
    EXPECT_EQ(record.bufferSize, 2048u);
    EXPECT_EQ(record.writeModes, (std::array<std::uint8_t, 4>{1, 1, 0, 1}));
    EXPECT_EQ(record.mediaFormats[0], 1);
    EXPECT_FALSE(burner->IsCreated());
    EXPECT_EQ(burner->DriveListIndex(), 3);

    // With the kit stopped the query fails, yet the record already carries the new path.
    kit.SetStarted(false);
    EXPECT_FALSE(burner->QueryDevice(3, "x", "G:"));
    EXPECT_EQ(record.path, "G:");
}

TEST_F(DriveInfoTest, BlankDvdReportsItsFreeSpaceAsSixtyFourBits) {
    ASSERT_TRUE(burner->Create(4, 0));
    kit.Script().dvd = true;
    // 2295104 blocks of 2048 bytes make 4,700,372,992 bytes. Cut to 32 bits that would read
    // 405,405,696.
    kit.Script().freeBlocks = 2295104;
    // A leftover entry for track 1, which reading the blank disc has to clear.
    burner->Tracks().SetTrackInfo("old.wav", 1, 0, 1, 1, 0);
    DiscInfo info;
    burner->GetDiscInfo(info);
    EXPECT_EQ(info.hasData, 0);
    EXPECT_EQ(info.sizeBytes, 2295104ull * 2048);
    EXPECT_EQ(info.path, "E:");
    EXPECT_EQ(info.timeStamp, "21562520261213");
    EXPECT_TRUE(burner->Tracks().Entry(1).file.empty());
}

TEST_F(DriveInfoTest, TrackInformationSummaryFromTheAnswer) {
    ASSERT_TRUE(burner->Create(4, 0));
    // The fake drive answers a read with the data of the last write.
    std::array<std::uint8_t, 40> answer{};
    answer[2] = 2;
    answer[3] = 1;
    // 0x34 splits into bit 5 for damage, bit 4 for copy and the low four bits for mode 4.
    answer[5] = 0x34;  // damage, copy, mode 4
    answer[6] = 0x51;  // blank, fixed packet, data mode 1
    answer[7] = 1;
    // Numbers are stored high byte first, so 0x10 in the last byte of a field is 0x10, while 0x01
    // in byte 14, one before the last, is 0x100.
    answer[11] = 0x10;
    answer[14] = 0x01;
    answer[19] = 0x20;
    answer[27] = 0x99;
    ASSERT_TRUE(burner->ModeSelect(answer));
    TrackSummary summary;
    std::uint32_t size = 0;
    ASSERT_TRUE(burner->GetTrackInformationEx(2, summary, &size));
    EXPECT_TRUE(summary.valid);
    EXPECT_EQ(summary.track, 2);
    EXPECT_EQ(summary.session, 1);
    EXPECT_EQ(summary.trackMode, 4);
    EXPECT_EQ(summary.copy, 1);
    EXPECT_EQ(summary.damage, 1);
    EXPECT_EQ(summary.dataMode, 1);
    EXPECT_EQ(summary.fixedPacket, 1);
    EXPECT_EQ(summary.blank, 1);
    EXPECT_EQ(summary.nwaValid, 1);
    EXPECT_EQ(summary.startAddress, 0x10u);
    EXPECT_EQ(summary.nextWritable, 0x100u);
    EXPECT_EQ(summary.freeBlocks, 0x20u);
    EXPECT_EQ(size, 0x99u);
}

TEST_F(DriveInfoTest, HoldDelaysStepsAndTheHandleIsRebuiltAfterIt) {
    ASSERT_TRUE(burner->Create(8, 0));
    kit.Script().trayOpen = false;
    burner->RaiseHold();
    // Destroy leaves the handle in place while the hold is up.
    burner->Destroy(1);
    EXPECT_TRUE(burner->IsCreated());
    ASSERT_EQ(burner->StartWorker(Record(), 7, &CDVDBurnerGrabber::RunEjectThread), WorkerStart::Started);
    // The worker waits out the hold before it touches the drive: it waits on the clock.
    const std::uint64_t started = clock.NowMs();
    // The real-time limit makes the test fail, not hang, if the worker does not advance the clock.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (clock.NowMs() == started && std::chrono::steady_clock::now() < limit) std::this_thread::yield();
    EXPECT_GT(clock.NowMs(), started);
    EXPECT_FALSE(kit.Called("Eject"));
    ASSERT_TRUE(burner->Create(burner->CacheSize(), 1));
    burner->LowerHold();
    frame.WaitForWorker();
    EXPECT_EQ(burner->GetLastRetVal(), 0u);
    EXPECT_TRUE(kit.Called("Eject"));
    EXPECT_EQ(burner->CacheSize(), 8u);
}

TEST_F(DriveInfoTest, KitQueriesNeedACreatedDriveAndLogFailures) {
    std::array<std::uint8_t, 5> rpc{};
    std::uint8_t mask = 0;
    EXPECT_FALSE(burner->GetRPC(rpc));
    ASSERT_TRUE(burner->Create(4, 0));
    EXPECT_TRUE(burner->GetRPC(rpc));
    EXPECT_EQ(rpc, (std::array<std::uint8_t, 5>{0, 4, 5, 0xFF, 1}));
    // Faults are keyed by the name of the kit call, and the same name opens the log line.
    kit.Script().faults["GetDVDRegionMask"] = kit::kExceptionFailed;
    EXPECT_FALSE(burner->GetDVDRegionMask(mask));
    EXPECT_TRUE(Logged("GetDVDRegionMask failed (injected)"));
    // A blank disc answers the track read with an invalid field: no line for that.
    kit::TrackInformation info;
    EXPECT_FALSE(burner->GetTrackInformation(7, info));
    EXPECT_FALSE(Logged("Invalid track"));
}

}  // namespace
}  // namespace rondelinectrl::test
