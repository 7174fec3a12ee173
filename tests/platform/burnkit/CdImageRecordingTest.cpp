// A pseudo-drive records audio and mixed discs as a CD holds them: raw sectors in its file and
// a cue sheet beside it, read back through the CD reader as any bin/cue image would be.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/burnkit/CdImageFormat.h"
#include "platform/burnkit/LinuxBurnKit.h"
#include "platform/burnkit/StdioMedia.h"
#include "tests/support/TempRoot.h"

namespace brisquel::burnkit {
namespace {

std::vector<std::uint8_t> ImageBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string ImageText(const std::filesystem::path& path) {
    const auto bytes = ImageBytes(path);
    return {bytes.begin(), bytes.end()};
}

void PutLe(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// A CD-audio WAV file (44.1 kHz, 16 bits, stereo) with an extra chunk before its samples, so
// that the header is not a fixed 44 bytes; the samples are returned.
std::vector<std::uint8_t> WriteCdWav(const std::filesystem::path& path, std::uint32_t frames, int seed) {
    std::vector<std::uint8_t> samples;
    for (std::uint32_t i = 0; i < frames * 4; ++i)
        samples.push_back(static_cast<std::uint8_t>(i * seed + i / 7));
    std::vector<std::uint8_t> file;
    auto tag = [&](const char* t) { file.insert(file.end(), t, t + 4); };
    tag("RIFF");
    PutLe(file, 4 + 8 + 16 + 8 + 4 + 8 + static_cast<std::uint32_t>(samples.size()), 4);
    tag("WAVE");
    tag("fmt ");
    PutLe(file, 16, 4);
    PutLe(file, 1, 2);
    PutLe(file, 2, 2);
    PutLe(file, 44100, 4);
    PutLe(file, 44100 * 4, 4);
    PutLe(file, 4, 2);
    PutLe(file, 16, 2);
    tag("LIST");
    PutLe(file, 4, 4);
    tag("INFO");
    tag("data");
    PutLe(file, static_cast<std::uint32_t>(samples.size()), 4);
    file.insert(file.end(), samples.begin(), samples.end());
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    return samples;
}

class CdImageRecordingTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The drive's discs are CD-R blanks.
        std::ofstream(root / kStdioMediaFile) << "cd-r\n";
        ASSERT_TRUE(kit.Start());
        KitError error;
        ASSERT_EQ(kit.CreateDrive("stdio:" + disc.string(), 4, nullptr, nullptr, drive, error),
                  kExceptionNone)
            << error.text;
    }

    brisquel::test::TempRoot root;
    std::filesystem::path disc = root / "disc";
    LinuxBurnKit kit;
    std::unique_ptr<KitDrive> drive;
};

TEST_F(CdImageRecordingTest, MixedDiscHoldsItsAudioSessionCdTextAndDataTrack) {
    // 1000 frames do not fill whole sectors (588 frames each): the last sector is padded.
    const auto first = WriteCdWav(root / "one.wav", 1000, 3);
    const auto second = WriteCdWav(root / "two.wav", 588 * 3, 5);
    KitError error;
    EXPECT_TRUE(drive->TakesCdText());
    drive->SetCDTextItem(0, "The Band", "Album \"Live\"");
    drive->SetCDTextItem(1, "Singer", "Caf\xC3\xA9");
    drive->SetCDTextItem(2, "", "Second");
    const std::vector<WriteEntry> audio{{(root / "one.wav").string(), nullptr},
                                        {(root / "two.wav").string(), nullptr}};
    ASSERT_EQ(drive->SessionAtOnce(audio, false, false, true, 1, 5, error), kExceptionNone) << error.text;

    // The data session follows the audio session's lead-out and its own lead-in and pause.
    TrackInformation next;
    ASSERT_EQ(drive->GetTrackInformation(kNextWritableTrack, next, error), kExceptionNone);
    const std::uint32_t audioSectors = 2 + 3;
    EXPECT_EQ(next.nextWritableAddress, audioSectors + 6750 + 4500 + 150);
    DiscInformation info;
    ASSERT_EQ(drive->GetDiscInformation(info, error), kExceptionNone);
    EXPECT_EQ(info.discStatus, kDiscAppendable);

    std::unique_ptr<KitTree> tree;
    ASSERT_EQ(kit.CreateTree(nullptr, nullptr, 1, 0, 1, 0, tree, error), kExceptionNone);
    std::ofstream(root / "notes.txt") << "hello, disc";
    const auto notes = (root / "notes.txt").string();
    ASSERT_EQ(tree->Add(notes.c_str(), "notes.txt", 0, nullptr, error), kExceptionNone) << error.text;
    ASSERT_EQ(tree->BuildImage(next.nextWritableAddress, tree->GetLevel(), true, "MIXED", "", "", error),
              kExceptionNone)
        << error.text;
    ASSERT_EQ(drive->TrackAtOnceFromTree(*tree, true, false, false, 1, 5, error), kExceptionNone)
        << error.text;

    EXPECT_EQ(ImageText(root / "disc.cue"),
              "PERFORMER \"The Band\"\nTITLE \"Album 'Live'\"\nFILE \"disc\" BINARY\n"
              "  TRACK 01 AUDIO\n    TITLE \"Caf\xE9\"\n    PERFORMER \"Singer\"\n    INDEX 01 00:00:00\n"
              "  TRACK 02 AUDIO\n    TITLE \"Second\"\n    INDEX 01 00:00:02\n"
              "REM SESSION 02\n"
              "  TRACK 03 MODE1/2352\n    INDEX 00 00:00:05\n    INDEX 01 02:32:05\n");
    // CD-ROM XA was asked for and the data track is Mode 1: the drive says it writes no XA.
    EXPECT_FALSE(drive->WritesCdRomXa());
    TocInformation toc;
    ASSERT_EQ(drive->GetTOCInformation(toc, error), kExceptionNone) << error.text;
    EXPECT_FALSE(toc.dvd);
    ASSERT_EQ(toc.tracks.size(), 3u);
    EXPECT_TRUE(toc.tracks[0].audio);
    EXPECT_TRUE(toc.tracks[1].audio);
    EXPECT_FALSE(toc.tracks[2].audio);
    EXPECT_EQ(toc.tracks[1].startAddress, 2u);
    EXPECT_EQ(toc.tracks[1].blocks, 3u);  // the lead-out and lead-in belong to no track
    EXPECT_EQ(toc.tracks[2].startAddress, next.nextWritableAddress);
    // The small tree is written as a track of a CD's shortest length.
    ASSERT_LT(tree->SizeBytes() / 2048, 300u);
    EXPECT_EQ(toc.tracks[2].blocks, 300u);
    EXPECT_EQ(toc.tracks[1].session, 1);
    EXPECT_EQ(toc.tracks[2].session, 2);
    ASSERT_EQ(drive->GetDiscInformation(info, error), kExceptionNone);
    EXPECT_EQ(info.sessions, 2);

    // The audio tracks read back as their samples, the last sector filled with silence.
    for (const auto& [track, samples] : {std::pair{1u, first}, std::pair{2u, second}}) {
        SCOPED_TRACE(track);
        const auto out = root / ("grab" + std::to_string(track) + ".wav");
        ASSERT_EQ(drive->GrabTrack(track, out.string(), error), kExceptionNone) << error.text;
        const auto grabbed = ImageBytes(out);
        ASSERT_EQ(grabbed.size(), 44 + (samples.size() + 2351) / 2352 * 2352);
        EXPECT_TRUE(std::equal(samples.begin(), samples.end(), grabbed.begin() + 44));
        EXPECT_TRUE(std::all_of(grabbed.begin() + 44 + static_cast<std::ptrdiff_t>(samples.size()),
                                grabbed.end(), [](std::uint8_t b) { return b == 0; }));
    }
    // The data track holds the tree at its address: the volume descriptor and every block.
    std::array<std::uint8_t, 2048> block{};
    const std::uint32_t pvd = next.nextWritableAddress + 16;
    const std::uint8_t read10[10]{
        0x28, 0, 0, 0, static_cast<std::uint8_t>(pvd >> 8), static_cast<std::uint8_t>(pvd), 0, 0, 1};
    ASSERT_EQ(drive->ExecuteGeneric(read10, block, DataDirection::Read, error), kExceptionNone);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(block.data()) + 1, 5), "CD001");
    std::uint32_t last = 0;
    EXPECT_EQ(drive->VerifyTree(*tree, next.nextWritableAddress, last, 1, error), kExceptionNone)
        << error.text;
}

TEST_F(CdImageRecordingTest, AudioTracksGatheredTrackAtOnceMakeOneImage) {
    const auto samples = WriteCdWav(root / "one.wav", 588 * 2, 7);
    WriteCdWav(root / "two.wav", 588, 9);
    KitError error;
    ASSERT_EQ(drive->TrackAtOnceFromFile((root / "one.wav").string(), false, false, false, 1, 5, error),
              kExceptionNone);
    ASSERT_EQ(drive->TrackAtOnceFromFile((root / "two.wav").string(), false, false, false, 1, 5, error),
              kExceptionNone);
    ASSERT_EQ(drive->CloseSession(error), kExceptionNone) << error.text;
    EXPECT_EQ(ImageText(root / "disc.cue"),
              "FILE \"disc\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
              "  TRACK 02 AUDIO\n    INDEX 01 00:00:02\n");
    // The file holds the samples alone, no WAV header: sector for sector what a CD holds.
    const auto image = ImageBytes(disc);
    ASSERT_EQ(image.size(), 3u * 2352);
    EXPECT_TRUE(std::equal(samples.begin(), samples.end(), image.begin()));
    DiscInformation info;
    ASSERT_EQ(drive->GetDiscInformation(info, error), kExceptionNone);
    EXPECT_EQ(info.discStatus, kDiscComplete);
}

TEST_F(CdImageRecordingTest, DataDiscStaysBlocksAndDropsAStaleCueSheet) {
    std::ofstream(root / "disc.cue") << "FILE \"disc\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n";
    std::ofstream(root / "data.bin", std::ios::binary) << std::string(5000, 'd');
    KitError error;
    drive->SetCDTextItem(0, "Nobody", "Nothing");
    const WriteEntry entry{(root / "data.bin").string(), nullptr};
    ASSERT_EQ(
        drive->DiscAtOnceFromFile(DiscAtOnceForm::PQ, std::span(&entry, 1), false, false, 0, 0, 1, 5, error),
        kExceptionNone)
        << error.text;
    EXPECT_FALSE(std::filesystem::exists(root / "disc.cue"));
    std::uint32_t last = 0;
    EXPECT_EQ(drive->VerifyFile((root / "data.bin").string(), 0, last, 1, error), kExceptionNone)
        << error.text;
}

// A blank holds what a blank of its kind holds, and CD audio goes onto a CD only, with no
// file in its session that is not CD audio: each refusal leaves the disc blank.
TEST_F(CdImageRecordingTest, DiscHoldsWhatItsKindHoldsAndTakesCdAudioOnlyOnACd) {
    WriteCdWav(root / "one.wav", 588, 3);
    // A WAV of 48 kHz: a file that is not CD audio.
    auto studio = ImageBytes(root / "one.wav");
    studio[24] = 0x80;
    studio[25] = 0xBB;
    std::ofstream(root / "studio.wav", std::ios::binary)
        .write(reinterpret_cast<const char*>(studio.data()), static_cast<std::streamsize>(studio.size()));
    // 81 minutes of silence, sparse.
    const std::uint32_t longBytes = 81u * 60 * 75 * 2352;
    {
        std::vector<std::uint8_t> header;
        auto tag = [&](const char* t) { header.insert(header.end(), t, t + 4); };
        tag("RIFF");
        PutLe(header, 36 + longBytes, 4);
        tag("WAVE");
        tag("fmt ");
        for (std::uint32_t v : {16u, 0x00020001u, 44100u, 44100u * 4, 0x00100004u}) PutLe(header, v, 4);
        tag("data");
        PutLe(header, longBytes, 4);
        std::ofstream(root / "long.wav", std::ios::binary)
            .write(reinterpret_cast<const char*>(header.data()), static_cast<std::streamsize>(header.size()));
        std::filesystem::resize_file(root / "long.wav", header.size() + longBytes);
    }
    std::ofstream(root / "data.bin", std::ios::binary) << std::string(5000, 'd');
    const std::string one = (root / "one.wav").string(), other = (root / "studio.wav").string();
    struct Case {
        const char* media;
        std::vector<std::string> files;
        std::uint32_t freeBlocks;
        const char* refusal;  // the start of the error text; nullptr: written
    };
    const Case cases[] = {
        {"dvd+r", {one}, 2295104, "CD audio cannot be recorded on the disc in "},
        {"cd-r", {one, other}, 360000, "Not CD audio (44.1 kHz, 16-bit stereo PCM): "},
        {"cd-r",
         {(root / "long.wav").string()},
         360000,
         "Not enough room on the disc: the session needs 364500"},
        // A data file beside CD audio (a mixed-mode session) is no WAV: it stays a data track.
        {"cd-rw", {one, (root / "data.bin").string()}, 360000, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.media) + " " + std::to_string(c.files.size()));
        std::ofstream(root / kStdioMediaFile) << c.media;
        KitError error;
        TrackInformation next;
        ASSERT_EQ(drive->GetTrackInformation(kNextWritableTrack, next, error), kExceptionNone);
        EXPECT_EQ(next.freeBlocks, c.freeBlocks);
        std::vector<WriteEntry> entries;
        for (const auto& file : c.files) entries.push_back({file, nullptr});
        const auto result = drive->SessionAtOnce(entries, false, false, false, 1, 5, error);
        if (!c.refusal) {
            EXPECT_EQ(result, kExceptionNone) << error.text;
            TocInformation toc;
            ASSERT_EQ(drive->GetTOCInformation(toc, error), kExceptionNone) << error.text;
            ASSERT_EQ(toc.tracks.size(), c.files.size());
            EXPECT_TRUE(toc.tracks.front().audio);
            EXPECT_FALSE(toc.tracks.back().audio);
            continue;
        }
        EXPECT_EQ(result, kExceptionFailed);
        EXPECT_TRUE(error.text.starts_with(c.refusal)) << error.text;
        DiscInformation info;
        ASSERT_EQ(drive->GetDiscInformation(info, error), kExceptionNone);
        EXPECT_EQ(info.discStatus, kDiscBlank);
    }
}

TEST(CdImageFormatTest, SectorsTimesAndMovedSheets) {
    std::array<std::uint8_t, 2048> block{};
    block.fill(0x5A);
    std::array<std::uint8_t, 2352> sector{};
    MakeMode1Sector(4500 - 150, block, sector);  // one minute on the disc
    EXPECT_EQ(sector[0], 0);
    EXPECT_EQ(sector[11], 0);
    EXPECT_TRUE(std::all_of(sector.begin() + 1, sector.begin() + 11, [](auto b) { return b == 0xFF; }));
    EXPECT_EQ((std::array<std::uint8_t, 4>{sector[12], sector[13], sector[14], sector[15]}),
              (std::array<std::uint8_t, 4>{0x01, 0x00, 0x00, 0x01}));
    EXPECT_TRUE(std::equal(block.begin(), block.end(), sector.begin() + 16));

    const struct {
        std::uint32_t sectors;
        const char* text;
    } times[] = {{0, "00:00:00"}, {74, "00:00:74"}, {75, "00:01:00"}, {4500 * 79 + 75 * 59 + 74, "79:59:74"}};
    for (const auto& t : times) EXPECT_EQ(CueTime(t.sectors), t.text);

    EXPECT_EQ(CueWithImageName("TITLE \"x\"\nFILE \"disc\" BINARY\n  TRACK 01 AUDIO\n", "disc-7"),
              "TITLE \"x\"\nFILE \"disc-7\" BINARY\n  TRACK 01 AUDIO\n");
}

// The sessions of a cue sheet's tracks, as a sheet from anywhere may name them.
TEST(CdImageFormatTest, SessionsOfTheTracksOfACueSheet) {
    const struct {
        const char* cue;
        std::vector<int> sessions;
    } cases[] = {
        {"FILE \"d\" BINARY\n  TRACK 01 AUDIO\n  TRACK 02 AUDIO\n", {1, 1}},
        {"FILE \"d\" BINARY\n  TRACK 01 AUDIO\nREM SESSION 02\n  TRACK 02 MODE1/2352\n", {1, 2}},
        {"REM SESSION 01\nTRACK 01 AUDIO\n\tREM SESSION 03\r\n\tTRACK 02 AUDIO\r\n", {1, 3}},
        {"REM SESSION 00\n  TRACK 01 AUDIO\nREM SESSION x\n  TRACK 02 AUDIO\n", {1, 1}},
        {"REM SESSION 99999999999999999999\n  TRACK 01 AUDIO\n", {99}},
        {"  TITLE \"TRACK 01\"\n  INDEX 01 00:00:00", {}},
        {"", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(CueTrackSessions(c.cue), c.sessions) << c.cue;
    EXPECT_EQ(CueSession(2), "REM SESSION 02\n");
    EXPECT_EQ(CueTrack(3, false, 11405, "", "", 5),
              "  TRACK 03 MODE1/2352\n    INDEX 00 00:00:05\n    INDEX 01 02:32:05\n");
}

}  // namespace
}  // namespace brisquel::burnkit
