// Grabs with the Linux kit: tracks of bin/cue images ("cue:" drives) and a whole libburn
// pseudo-disc ("stdio:" drive), compared with the bytes they were made of.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>

#include "devicectl/burner/CDVDBurnerGrabber.h"
#include "devicectl/exports/CallbackProtocol.h"
#include "platform/burnkit/LinuxBurnKit.h"
#include "platform/burnkit/StdioTray.h"
#include "tests/support/TempRoot.h"

namespace rondelinectrl::test {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened gives an empty vector, so a missing grab shows up as a size or
// content mismatch.
std::vector<std::uint8_t> ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The temporary stream is closed at the end of the statement, so the file is complete before a
// drive opens it.
void WriteAll(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Tests call Open first, which creates the burner, and then Run, which performs one grab on the
// worker and waits for it. The burner gets pointers to the kit and the drive record, so both are
// members that are declared before it and outlive it.
class RealGrabTest : public ::testing::Test {
protected:
    RealGrabTest() : frame(unitLock, 0, 0) {
        EXPECT_TRUE(kit.Start());
        // The trailing slash matters: file names are appended to this string directly.
        folder = root.path().string() + "/rip/";
        fs::create_directories(folder);
    }

    // A burner on the drive; the drive's path is where CDDB would read the disc from.
    void Open(const std::string& deviceName, const std::string& path) {
        BurnerEnvironment environment;
        environment.kit = &kit;
        environment.log = [this](int, std::string_view text) {
            // Log lines can come from the worker as well as from the test's thread, hence the
            // lock.
            std::lock_guard lock(logMutex);
            log.emplace_back(text);
        };
        // No CDDB service: a closed local port.
        environment.cddbOptions = [] {
            return brisquel::cddb::CddbOptions{"127.0.0.1", 9, "/~cddb/cddb.cgi", 300, 2000, {}, {}};
        };
        burner = std::make_unique<CDVDBurnerGrabber>(environment, frame);
        burner->InitHandler(0, 0);
        record.deviceName = deviceName;
        record.path = path;
        // The record must be filled and handed over before Create, which takes the drive it names.
        burner->SetDriveRecord(0, &record);
        frame.Install(MakeDiscCallback<&RealGrabTest::OnDisc>(*this), 0);
        ASSERT_TRUE(burner->Create(4, 0));
    }

    std::uint32_t OnDisc(std::int32_t, std::int32_t, std::uint32_t kind, std::uint32_t code, std::uint32_t,
                         std::uintptr_t) {
        if (kind == DiscEventKind::ReadProgress) ++readReports;
        // The finishing event is answered with its own code, so the operation's result is handed
        // back unchanged; other events get 1. The report counter has no lock because tests read it
        // only after Run has waited for the worker.
        return kind == DiscEventKind::WorkerFinished ? code : 1;
    }

    std::uint32_t Run(std::uint32_t (CDVDBurnerGrabber::*operation)()) {
        burner->InitRip(folder, 0);
        // An ASSERT cannot be used here, as it needs a function returning void.
        EXPECT_EQ(burner->StartWorker(MakeDiscCallback<&RealGrabTest::OnDisc>(*this), 0, operation),
                  WorkerStart::Started);
        // The result is read only after the worker has ended; before that it could belong to an
        // unfinished grab.
        frame.WaitForWorker();
        return burner->GetLastRetVal();
    }

    // A bin/cue image of the given tracks (raw sectors each), in a folder of its own.
    std::string CueImage(const std::string& name,
                         const std::vector<std::pair<bool, std::vector<std::uint8_t>>>& tracks) {
        const auto dir = root / name;
        fs::create_directories(dir);
        std::vector<std::uint8_t> bin;
        std::string cue = "FILE \"disc.bin\" BINARY\n";
        int track = 1;
        for (const auto& [audio, sectors] : tracks) {
            // The track starts where the image ends so far, so this is taken before its sectors
            // are appended. Lengths must be multiples of 2352 bytes, or the division would drop
            // the rest and shift the index. With 75 frames to a second, a track after 30 sectors
            // starts at 00:00:30.
            const std::size_t frames = bin.size() / 2352;
            char index[64];
            std::snprintf(index, sizeof index, "%02zu:%02zu:%02zu", frames / 75 / 60, frames / 75 % 60,
                          frames % 75);
            // The fixed leading zero gives the two-digit track number only up to track 9.
            cue += "  TRACK 0" + std::to_string(track++) + (audio ? " AUDIO\n" : " MODE1/2352\n") +
                   "    INDEX 01 " + index + "\n";
            bin.insert(bin.end(), sectors.begin(), sectors.end());
        }
        WriteAll(dir / "disc.bin", bin);
        // A tray beside the sheet, so that the grab's eject opens it.
        EXPECT_TRUE(brisquel::burnkit::WriteStdioTray(dir, false));
        std::ofstream(dir / "disc.cue") << cue;
        return (dir / "disc.cue").string();
    }

    // Tones as 16-bit little-endian stereo samples: sound-like, so the careful reader's guess
    // of the byte order is the right one.
    static std::vector<std::uint8_t> Audio(int blocks, int period) {
        std::vector<std::uint8_t> bytes;
        // Four bytes make one stereo sample, so a block holds 588 of them; 30 blocks give 17640
        // samples or 70560 bytes.
        const int samples = blocks * 2352 / 4;
        for (int n = 0; n < samples; ++n) {
            // The two channels differ in loudness, so swapped channels would not compare equal.
            // Both peaks fit into 16 bits.
            for (const double scale : {8000.0, 5000.0}) {
                const auto value =
                    static_cast<std::int16_t>(scale * std::sin(2 * 3.14159265358979 * n / period));
                bytes.push_back(static_cast<std::uint8_t>(value & 0xFF));
                bytes.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
            }
        }
        return bytes;
    }

    // MODE1/2352 sectors around the data (sync, header; no error codes).
    static std::vector<std::uint8_t> DataSectors(const std::vector<std::uint8_t>& data) {
        std::vector<std::uint8_t> out;
        // The data must be a multiple of 2048 bytes, because a full block is copied in every
        // round.
        for (std::size_t block = 0; block * 2048 < data.size(); ++block) {
            std::vector<std::uint8_t> sector(2352, 0);
            // The sync pattern is ten FF bytes between two zero bytes; bytes 0 and 11 keep the
            // zeros from the fill.
            std::fill(sector.begin() + 1, sector.begin() + 11, 0xFF);
            // Header addresses run 150 frames, or two seconds, ahead of the block number: block 0
            // is stamped 00:02:00.
            const std::size_t lba = block + 150;
            // Puts one decimal digit into each half byte, so 25 becomes 0x25. It holds for values
            // up to 99.
            auto bcd = [](std::size_t v) { return static_cast<std::uint8_t>((v / 10) << 4 | v % 10); };
            sector[12] = bcd(lba / 75 / 60);
            sector[13] = bcd(lba / 75 % 60);
            sector[14] = bcd(lba % 75);
            sector[15] = 1;
            // The data takes bytes 16 to 2063; the 288 bytes after it stay zero.
            std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(block * 2048), 2048, sector.begin() + 16);
            out.insert(out.end(), sector.begin(), sector.end());
        }
        return out;
    }

    brisquel::test::TempRoot root;
    std::string folder;
    brisquel::burnkit::LinuxBurnKit kit;
    // Declared before the frame, whose constructor is given this lock.
    std::recursive_mutex unitLock;
    DiscWorkerFrame frame;
    DriveRecord record;
    std::unique_ptr<CDVDBurnerGrabber> burner;
    std::mutex logMutex;
    std::vector<std::string> log;
    int readReports = 0;
};

TEST_F(RealGrabTest, AudioTracksBecomeWavFiles) {
    // Different lengths and periods make swapped tracks or a wrong track border visible.
    const auto first = Audio(30, 100), second = Audio(45, 37);
    const auto cue = CueImage("audio", {{true, first}, {true, second}});
    Open("cue:" + cue, cue);
    ASSERT_EQ(Run(&CDVDBurnerGrabber::RunGrabTracks), 0u);
    ASSERT_EQ(burner->Tracks().Count(), 2);
    for (const auto& [track, pcm] : {std::pair{1, &first}, std::pair{2, &second}}) {
        const auto& entry = burner->Tracks().Entry(track);
        EXPECT_TRUE(entry.file.starts_with(folder));
        EXPECT_TRUE(entry.file.ends_with("_Track" + std::to_string(track) + ".wav")) << entry.file;
        EXPECT_EQ(entry.mode, 0);
        const auto wav = ReadAll(entry.file);
        // Must stop the test on a mismatch, since the comparison below reads as many bytes after
        // the 44-byte header as the track has. The first file is 70560 + 44 = 70604 bytes long.
        ASSERT_EQ(wav.size(), 44 + pcm->size());
        EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
        EXPECT_TRUE(std::equal(pcm->begin(), pcm->end(), wav.begin() + 44));
    }
    EXPECT_GT(readReports, 0);
}

TEST_F(RealGrabTest, DataTrackBecomesAnIsoOfItsBlocks) {
    std::vector<std::uint8_t> data(2048 * 25);
    // The first term alone repeats in every 2048-byte block; adding the block number makes the 25
    // blocks differ, so a repeated or misplaced one is noticed.
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 31 + i / 2048);
    const auto cue = CueImage("data", {{false, DataSectors(data)}});
    Open("cue:" + cue, cue);
    ASSERT_EQ(Run(&CDVDBurnerGrabber::RunGrabTracks), 0u);
    ASSERT_EQ(burner->Tracks().Count(), 1);
    const auto& entry = burner->Tracks().Entry(1);
    EXPECT_TRUE(entry.file.ends_with(".iso")) << entry.file;
    EXPECT_EQ(entry.mode, 4);
    // The size counts data only: 25 blocks give 51200 bytes, not the 58800 of the raw sectors.
    EXPECT_EQ(entry.size, data.size());
    EXPECT_EQ(ReadAll(entry.file), data);
}

TEST_F(RealGrabTest, WholePseudoDiscIsTheFileAndNamedAfterItsLabel) {
    std::vector<std::uint8_t> disc(2048 * 64);
    for (std::size_t i = 0; i < disc.size(); ++i) disc[i] = static_cast<std::uint8_t>(i * 3 + i / 2048);
    // Builds a minimal ISO 9660 volume descriptor in block 16, where a reader looks for the label.
    // The block is zeroed first to remove the test pattern.
    auto* pvd = &disc[16 * 2048];
    std::memset(pvd, 0, 2048);
    pvd[0] = 1;
    std::memcpy(pvd + 1, "CD001", 5);
    // The label field is 32 bytes padded with spaces; the padding must not reach the file name.
    std::memset(pvd + 40, ' ', 32);
    std::memcpy(pvd + 40, "BACKUP", 6);
    // The low byte of the volume size in blocks, matching the 64 blocks of the disc.
    pvd[80] = 64;
    // The second byte of the little-endian block size: 8 * 256 = 2048.
    pvd[129] = 8;
    auto* end = &disc[17 * 2048];
    std::memset(end, 0, 2048);
    // Type 255 ends the list of descriptors.
    end[0] = 255;
    std::memcpy(end + 1, "CD001", 5);
    // The pseudo-drive has a tray (a tray file beside the disc), so the grab's eject opens it.
    fs::create_directories(root / "drive");
    ASSERT_TRUE(brisquel::burnkit::WriteStdioTray(root / "drive", false));
    const auto file = root / "drive" / "disc.iso";
    WriteAll(file, disc);
    Open("stdio:" + file.string(), "stdio:" + file.string());
    ASSERT_EQ(Run(&CDVDBurnerGrabber::RunGrabDiscThread), 0u);
    EXPECT_EQ(ReadAll(folder + "BACKUP"), disc);
    // The tray was written as closed above, so true here shows that the grab opened it.
    EXPECT_EQ(brisquel::burnkit::ReadStdioTray(root / "drive"), true);
    EXPECT_GT(readReports, 0);
}

}  // namespace
}  // namespace rondelinectrl::test
