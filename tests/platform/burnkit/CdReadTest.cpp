// Reads of a disc image made here: a bin/cue pair with a data track and an audio track.
#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/burnkit/LinuxBurnKit.h"
#include "tests/support/TempRoot.h"

namespace brisquel::burnkit {
namespace {

// The sheet written in SetUp gives the audio's start as the literal 00:00:20, which is 20 frames
// at 75 to the second, so kDataBlocks cannot change without that text.
constexpr int kDataBlocks = 20;
constexpr int kAudioBlocks = 30;

std::vector<std::uint8_t> ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// `context` must point at an int whenever progress is reported, as it is written through with no
// null check. Every callback number is answered with 1, whether it is counted or not.
std::int32_t CountReads(std::int32_t number, void* context, void*, void*) {
    if (number == KitCallbackNumber::ReadProgress) ++*static_cast<int*>(context);
    return 1;
}

class CdReadTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(kit.Start());
        // Track 1: MODE1/2352 sectors (sync, header, 2048 bytes of data, no error codes).
        std::vector<std::uint8_t> bin;
        // Each sector is 12 sync bytes, 4 header bytes and 2048 data bytes; the remaining 288 stay
        // zero.
        for (int block = 0; block < kDataBlocks; ++block) {
            std::vector<std::uint8_t> sector(2352, 0);
            // The sync pattern is ten 0xFF bytes between two zeros, so bytes 0 and 11 keep the
            // zero they were made with.
            std::fill(sector.begin() + 1, sector.begin() + 11, 0xFF);
            // Header addresses run 150 frames (two seconds) ahead of block numbers: block 0 is
            // stamped 00:02:00.
            const int lba = block + 150;
            // Minute, second and frame are binary-coded decimal, tens in the high four bits. Block
            // 19 has lba 169, which is 2 seconds and 19 frames, so its bytes are 0x00, 0x02, 0x19.
            sector[12] = static_cast<std::uint8_t>(((lba / 75 / 60) / 10) << 4 | (lba / 75 / 60) % 10);
            sector[13] = static_cast<std::uint8_t>(((lba / 75 % 60) / 10) << 4 | (lba / 75 % 60) % 10);
            sector[14] = static_cast<std::uint8_t>(((lba % 75) / 10) << 4 | (lba % 75) % 10);
            sector[15] = 1;
            // The block number shifts the pattern, so each of the 20 blocks starts with a
            // different byte (0, 31, 62 and so on, modulo 256) and a block read from the wrong
            // place shows in the comparison.
            for (int i = 0; i < 2048; ++i) sector[16 + i] = static_cast<std::uint8_t>(block * 31 + i);
            data.insert(data.end(), sector.begin() + 16, sector.begin() + 16 + 2048);
            bin.insert(bin.end(), sector.begin(), sector.end());
        }
        // Adding the sector number keeps the sectors apart here as well: sector 1 starts with 113,
        // where sector 0 starts with 0.
        for (int i = 0; i < kAudioBlocks * 2352; ++i)
            audio.push_back(static_cast<std::uint8_t>(i * 13 + i / 2352));
        bin.insert(bin.end(), audio.begin(), audio.end());
        // The stream is a temporary, closed and flushed at the end of the statement, so the image
        // is complete on disk before CreateDrive opens it.
        std::ofstream(root / "disc.bin", std::ios::binary)
            .write(reinterpret_cast<const char*>(bin.data()), static_cast<std::streamsize>(bin.size()));
        std::ofstream(root / "disc.cue") << "FILE \"disc.bin\" BINARY\n"
                                         << "  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n"
                                         << "  TRACK 02 AUDIO\n    INDEX 01 00:00:20\n";
        KitError error;
        ASSERT_EQ(
            kit.CreateDrive("cue:" + (root / "disc.cue").string(), 1, &CountReads, &reads, drive, error),
            kExceptionNone)
            << error.text;
    }

    // Members are destroyed in reverse order: the drive goes before the kit that made it, and both
    // before the folder that holds the image.
    brisquel::test::TempRoot root;
    LinuxBurnKit kit;
    std::unique_ptr<KitDrive> drive;
    std::vector<std::uint8_t> data;
    std::vector<std::uint8_t> audio;
    int reads = 0;
};

TEST_F(CdReadTest, TableOfContents) {
    TocInformation toc;
    KitError error;
    ASSERT_EQ(drive->GetTOCInformation(toc, error), kExceptionNone) << error.text;
    ASSERT_EQ(toc.tracks.size(), 2u);
    EXPECT_FALSE(toc.tracks[0].audio);
    EXPECT_TRUE(toc.tracks[1].audio);
    // Track addresses count from 0 and leave out the 150 frames that the sector headers include.
    EXPECT_EQ(toc.tracks[0].startAddress, 0u);
    EXPECT_EQ(toc.tracks[1].startAddress, static_cast<std::uint32_t>(kDataBlocks));
    // The sheet states no length for the last track; the 30 blocks are what disc.bin holds after
    // the data track.
    EXPECT_EQ(toc.tracks[1].blocks, static_cast<std::uint32_t>(kAudioBlocks));
    DiscInformation info;
    ASSERT_EQ(drive->GetDiscInformation(info, error), kExceptionNone);
    EXPECT_EQ(info.discStatus, kDiscComplete);
}

TEST_F(CdReadTest, DataTrackToIsoAndAudioTrackToWav) {
    // Both passes write to the same two names, so the second also shows that an existing target is
    // replaced as a whole.
    for (const bool safe : {false, true}) {
        kit.SetSafeGrabbing(safe);
        KitError error;
        ASSERT_EQ(drive->GrabTrack(1, (root / "track1.iso").string(), error), kExceptionNone) << error.text;
        EXPECT_EQ(ReadAll(root / "track1.iso"), data);
        ASSERT_EQ(drive->GrabTrack(2, (root / "track2.wav").string(), error), kExceptionNone) << error.text;
        const auto wav = ReadAll(root / "track2.wav");
        // A 44-byte header and 30 * 2352 bytes of samples make 70604 bytes. The samples must
        // follow the header unchanged, with neither swapped bytes nor a shift.
        ASSERT_EQ(wav.size(), 44 + audio.size()) << safe;
        EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
        EXPECT_EQ(std::string(wav.begin() + 8, wav.begin() + 16), "WAVEfmt ");
        EXPECT_TRUE(std::equal(audio.begin(), audio.end(), wav.begin() + 44)) << safe;
    }
    EXPECT_GT(reads, 0);
}

TEST_F(CdReadTest, MissingTrackAndWritesAreRefused) {
    KitError error;
    EXPECT_NE(drive->GrabTrack(3, (root / "track3.iso").string(), error), kExceptionNone);
    // A refused grab must leave no empty or partial file behind.
    EXPECT_FALSE(std::filesystem::exists(root / "track3.iso"));
    const WriteEntry entry{(root / "disc.bin").string(), nullptr};
    EXPECT_EQ(drive->SessionAtOnce(std::span(&entry, 1), false, false, false, 1, 5, error),
              kExceptionNotSupported);
}

TEST_F(CdReadTest, WholeDiscWithAudioIsEveryRawSector) {
    KitError error;
    const auto target = root / "disc.img";
    ASSERT_EQ(drive->GrabCD(target.string(), {1, 1, 1, 0, 1, 1}, error), kExceptionNone) << error.text;
    // With an audio track on the disc the copy keeps all 2352 bytes of each sector, the data
    // track's sync and headers included: 50 sectors, 117600 bytes.
    EXPECT_EQ(ReadAll(target), ReadAll(root / "disc.bin"));
    EXPECT_GT(reads, 0);
    // A target that cannot be made is the system's error, not a quiet success.
    EXPECT_EQ(drive->GrabCD((root / "no" / "disc.img").string(), {}, error), kExceptionSystem);
}

TEST_F(CdReadTest, WholeDataDiscIsItsBlocks) {
    // The data track alone, as a disc of its own (libcdio finds the image beside the sheet
    // by the sheet's name).
    std::filesystem::create_directory(root / "data");
    const auto bin = ReadAll(root / "disc.bin");
    // Cutting after 20 * 2352 = 47040 bytes leaves exactly the data track, as the audio was
    // appended straight after it.
    std::ofstream(root / "data" / "disc.bin", std::ios::binary)
        .write(reinterpret_cast<const char*>(bin.data()), kDataBlocks * 2352);
    std::ofstream(root / "data" / "disc.cue")
        << "FILE \"disc.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n";
    std::unique_ptr<KitDrive> dataDrive;
    KitError error;
    // This drive has no callback, so the grab below must also work with nobody to report progress
    // to.
    ASSERT_EQ(kit.CreateDrive("cue:" + (root / "data" / "disc.cue").string(), 1, nullptr, nullptr, dataDrive,
                              error),
              kExceptionNone);
    TocInformation toc;
    ASSERT_EQ(dataDrive->GetTOCInformation(toc, error), kExceptionNone) << error.text;
    const auto target = root / "data.iso";
    ASSERT_EQ(dataDrive->GrabDVD(target.string(), {1024, 1, 1, 0, 1}, error), kExceptionNone) << error.text;
    const auto image = ReadAll(target);
    // Unlike the raw copy of the mixed disc, this image holds only the 2048 data bytes of each
    // block, 40960 in all.
    EXPECT_EQ(image, data);
}

TEST_F(CdReadTest, TrackInformationComesFromTheSheet) {
    struct Case {
        std::uint8_t track;
        bool ok;
        std::uint8_t mode;
        std::uint32_t start, size;
    };
    // The int constants fit the unsigned fields in braces only because they are constexpr and not
    // negative; a plain int variable would be a narrowing error.
    for (const Case c : {Case{1, true, 4, 0, kDataBlocks}, Case{2, true, 0, kDataBlocks, kAudioBlocks},
                         Case{3, false, 0, 0, 0}}) {
        SCOPED_TRACE(int(c.track));
        std::array<std::uint8_t, 40> reply{};
        // The track asked for goes in byte 5, and the 40 in byte 8 matches the size of `reply`;
        // change the two together.
        const std::uint8_t command[10]{0x52, 1, 0, 0, 0, c.track, 0, 0, 40};
        KitError error;
        const auto result = drive->ExecuteGeneric(command, reply, DataDirection::Read, error);
        ASSERT_EQ(result == kExceptionNone, c.ok);
        // A refused command has no reply to look at, so the zeros in the third case are never
        // compared.
        if (!c.ok) {
            EXPECT_EQ(result, kExceptionCommand);
            continue;
        }
        EXPECT_EQ(reply[2], c.track);
        EXPECT_EQ(reply[5] & 0x0F, c.mode);
        // Numbers in the reply are big-endian, and the two low bytes are enough for values this
        // small: track 2 starts at 20, so bytes 10 and 11 are 0 and 20.
        EXPECT_EQ((std::uint32_t{reply[10]} << 8) | reply[11], c.start);
        EXPECT_EQ((std::uint32_t{reply[26]} << 8) | reply[27], c.size);
    }
}

TEST(StdioGrabTest, WholeDiscIsTheFile) {
    brisquel::test::TempRoot root;
    LinuxBurnKit kit;
    ASSERT_TRUE(kit.Start());
    std::vector<std::uint8_t> bytes(2048 * 37);
    // i * 7 alone repeats every 256 bytes and would make all 2048-byte blocks alike. With i / 2048
    // added, block n starts with the byte n, so a repeated or swapped block is noticed.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 2048);
    std::ofstream(root / "disc.iso", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    std::unique_ptr<KitDrive> drive;
    KitError error;
    int reads = 0;
    // A plain file serves as the disc here, with no sheet and no sector headers, so the copy must
    // equal it byte for byte.
    ASSERT_EQ(kit.CreateDrive("stdio:" + (root / "disc.iso").string(), 1, &CountReads, &reads, drive, error),
              kExceptionNone)
        << error.text;
    ASSERT_EQ(drive->GrabDVD((root / "copy.iso").string(), {1024, 1, 1, 0, 1}, error), kExceptionNone)
        << error.text;
    EXPECT_EQ(ReadAll(root / "copy.iso"), bytes);
    EXPECT_GT(reads, 0);
}

}  // namespace
}  // namespace brisquel::burnkit
