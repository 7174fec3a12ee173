// Audio and mixed CDs at the edges, through the job manager on the virtual unit (trundlebay's
// queue driven by trundlebay-drive), read back by libcdio and libisofs: a CD-audio WAV in the
// extensible format goes on as it is; a mixed CD pays for its second session (the gap between
// the sessions and the data track's shortest length), so one that no CD-R holds is refused
// before a sector is written and one that fits reads back as two sessions; and a burn every
// blank would refuse ends the run at the first blank instead of taking the whole quantity.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <fstream>

#include "jobmanager/projects/CAudioProjectFile.h"
#include "jobmanager/projects/CMixedProjectFile.h"
#include "jobmanager/projects/DataTree.h"
#include "platform/burnkit/WavFormat.h"
#include "tests/e2e/CdImageDisc.h"
#include "tests/e2e/E2eSupport.h"
#include "tests/e2e/IsoFiles.h"
#include "tests/e2e/OneUnitRun.h"
#include "tests/e2e/SineTracks.h"

namespace brisquel::test::audioedges {
namespace {

constexpr std::uint32_t kSessionGap = 6750 + 4500 + 150;  // lead-out, lead-in, pause

// A CD-audio WAV file of `seconds` of silence that takes no room: its samples are a hole.
void WriteSparseCdWav(const std::filesystem::path& path, std::uint32_t seconds) {
    const std::uint32_t bytes = seconds * 176400;
    const auto header = burnkit::CdAudioWavHeader(bytes);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(header.data()), static_cast<std::streamsize>(header.size()));
    std::filesystem::resize_file(path, header.size() + bytes);
}

std::string StatusOf(const std::vector<std::string>& lines, const std::string& row) {
    for (const auto& line : lines)
        if (line.starts_with("row=" + row + ":")) return line.substr(line.rfind(" | ") + 3);
    return "(no row " + row + ")";
}

class AudioEdgesRun : public OneUnitRun {
protected:
    // Runs the job of `job` with the quantity; the row's status after the run. The driver
    // exits 0 for a row that finished (with or without failed discs), 1 for one that stopped.
    std::string RunQueue(const std::vector<std::string>& job, int quantity, int exitStatus = 0) {
        const auto queue = work_ / "queue.vkq";
        std::vector<std::string> args = job;
        args.insert(args.end(),
                    {"--label", label_.string(), "--quantity", std::to_string(quantity), queue.string()});
        int status = -1;
        RunProgram(Bin() / "mkqueue", args, &status);
        EXPECT_EQ(status, 0);
        const auto lines =
            RunProgram(Bin() / "trundlebay-drive", {"--queue", "1", queue.string()}, &status, 900);
        std::string all;
        for (const auto& line : lines) all += line + "\n";
        std::ofstream(work_ / "drive.txt") << all;
        EXPECT_EQ(status, exitStatus) << all;
        return StatusOf(lines, "1.1");
    }

    std::filesystem::path AudioProject(const std::string& name,
                                       const std::vector<std::filesystem::path>& tracks,
                                       const std::string& time) {
        jobmanager::CAudioProjectFile project;
        EXPECT_TRUE(project.SetAlbumTitle("Edges"));
        for (const auto& path : tracks) {
            const auto kilobytes = std::to_string(std::filesystem::file_size(path) / 1024);
            EXPECT_TRUE(project.AddTrack(path.filename().string(), time, "Title", "Author", kilobytes,
                                         path.string()));
        }
        const auto file = work_ / name;
        EXPECT_TRUE(project.SaveFile(file));
        return file;
    }

    // A mixed project of the tracks and a small data tree (three files, under 300 sectors).
    std::filesystem::path MixedProject(const std::string& name,
                                       const std::vector<std::filesystem::path>& tracks,
                                       const std::string& time, std::filesystem::path* dataFolder) {
        jobmanager::CMixedProjectFile project;
        EXPECT_TRUE(project.SetAlbumTitle("Edges"));
        for (const auto& path : tracks) {
            const auto kilobytes = std::to_string(std::filesystem::file_size(path) / 1024);
            EXPECT_TRUE(project.AddTrack(path.filename().string(), time, "Title", "Author", kilobytes,
                                         path.string()));
        }
        jobmanager::DataTree tree;
        EXPECT_TRUE(tree.SetRootText("EDGES"));
        *dataFolder = work_ / ("data-" + name);
        std::filesystem::create_directories(*dataFolder);
        for (const auto& [file, bytes] :
             {std::pair{"readme.txt", 700}, {"notes.txt", 5000}, {"cover.bin", 20000}}) {
            std::string data(static_cast<std::size_t>(bytes), '\0');
            for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 31 + bytes);
            std::ofstream(*dataFolder / file, std::ios::binary) << data;
            EXPECT_TRUE(tree.AddFile(jobmanager::DataTree::kRoot, file, (*dataFolder / file).string()));
        }
        const auto file = work_ / name;
        std::string error;
        EXPECT_TRUE(project.SaveFile(file, tree, &error)) << error;
        return file;
    }
};

// A 44.1 kHz 16-bit stereo WAV written by libsndfile in the extensible format (a PCM
// sub-format) at 0.4 of full scale: the disc holds its very samples, unnormalised, and the
// file is left as it was.
TEST_F(AudioEdgesRun, ExtensibleCdAudioWavIsBurnedAsItIs) {
    StartUnit("cd-r", 1);
    const auto wav = work_ / "master.wav";
    ASSERT_TRUE(WriteSine(wav, SF_FORMAT_WAVEX | SF_FORMAT_PCM_16, 44100, 2, 44100 * 9 / 2, 1000, 0.4));
    const std::string before = ReadText(wav);
    ASSERT_EQ(static_cast<unsigned char>(before[20]) | (static_cast<unsigned char>(before[21]) << 8), 0xFFFE)
        << "not the extensible format";
    const auto source = ReadShorts(wav);
    ASSERT_TRUE(source);

    EXPECT_EQ(RunQueue({"--audio", AudioProject("master.vka", {wav}, "0:00:04").string()}, 1), "Finished");
    int burned = 0;
    for (const UnitDisc& disc : Discs()) {
        if (disc.mediumBytes == 0) continue;
        ++burned;
        std::string error;
        const auto cd = ReadCdImage(disc.medium, work_ / "read", &error);
        ASSERT_TRUE(cd) << error;
        ASSERT_EQ(cd->tracks.size(), 1u);
        const auto read = CdSamples(cd->tracks[0].bytes);
        ASSERT_GE(read.size(), source->size());
        EXPECT_TRUE(std::equal(source->begin(), source->end(), read.begin())) << "the samples were changed";
        const auto peak = std::max_element(read.begin(), read.end(),
                                           [](auto a, auto b) { return std::abs(a) < std::abs(b); });
        EXPECT_LE(std::abs(*peak), 13108) << "normalised";
    }
    EXPECT_EQ(burned, 1);
    EXPECT_EQ(ReadText(wav), before);
    EXPECT_FALSE(std::filesystem::exists(wav.string() + ".bak"));
}

// 79 minutes of audio leave 1 minute of a CD-R: not enough for the gap between the sessions
// and a data track. The disc is refused before a sector is written and the run ends there.
TEST_F(AudioEdgesRun, MixedCdThatNoCdRHoldsIsRefusedBeforeWriting) {
    StartUnit("cd-r", 2);
    std::vector<std::filesystem::path> album;
    for (int i = 1; i <= 5; ++i) {
        album.push_back(work_ / ("part" + std::to_string(i) + ".wav"));
        WriteSparseCdWav(album.back(), 79 * 60 / 5);
    }
    std::filesystem::path data;
    const auto project = MixedProject("long.vkm", album, "0:15:48", &data);
    EXPECT_EQ(RunQueue({"--mixed", project.string()}, 2, 1),
              "Stopped: Disc capacity is smaller than the size of data to burn.");
    int taken = 0;
    for (const UnitDisc& disc : Discs()) {
        EXPECT_EQ(disc.mediumBytes, 0) << "disc " << disc.id << " was written";
        if (disc.place != "left") ++taken;
    }
    EXPECT_EQ(taken, 1);
}

// A mixed CD that fits: the audio session, then the data session past the gap between the
// sessions, its track at least 300 sectors; the files read back from it.
TEST_F(AudioEdgesRun, MixedCdThatFitsReadsBackAsTwoSessions) {
    StartUnit("cd-r", 1);
    std::vector<std::filesystem::path> album;
    for (int i = 1; i <= 2; ++i) {
        album.push_back(work_ / ("song" + std::to_string(i) + ".wav"));
        ASSERT_TRUE(
            WriteSine(album.back(), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, 44100 * 5, 300.0 * i, 0.5));
    }
    std::filesystem::path data;
    const auto project = MixedProject("fits.vkm", album, "0:00:05", &data);
    EXPECT_EQ(RunQueue({"--mixed", project.string()}, 1), "Finished");
    int burned = 0;
    for (const UnitDisc& disc : Discs()) {
        if (disc.mediumBytes == 0) continue;
        ++burned;
        std::string error;
        const auto cd = ReadCdImage(disc.medium, work_ / "read", &error);
        ASSERT_TRUE(cd) << error;
        ASSERT_EQ(cd->tracks.size(), 3u);
        for (std::size_t i = 0; i < 2; ++i) {
            SCOPED_TRACE(i);
            EXPECT_TRUE(cd->tracks[i].audio);
            EXPECT_EQ(cd->tracks[i].session, 1);
            EXPECT_EQ(cd->tracks[i].sectors, 5u * 75);
            const auto source = ReadShorts(album[i]);
            ASSERT_TRUE(source);
            const auto read = CdSamples(cd->tracks[i].bytes);
            EXPECT_TRUE(std::equal(source->begin(), source->end(), read.begin()));
        }
        const CdTrack& track = cd->tracks[2];
        EXPECT_FALSE(track.audio);
        EXPECT_EQ(track.session, 2);
        EXPECT_EQ(track.start, 2u * 5 * 75 + kSessionGap);
        EXPECT_GE(track.sectors, 300u);
        const auto files = ReadTrackFiles(track, work_ / "blocks", &error);
        ASSERT_TRUE(files) << error;
        EXPECT_TRUE(*files == ReadFolderFiles(data)) << files->size() << " entries";
    }
    EXPECT_EQ(burned, 1);
}

// An album longer than the medium, and an audio job on DVD blanks: every blank would be
// refused the same way, so a quantity of 3 takes one blank, refuses it with the reason on the
// row and the event log, and leaves the other blanks in the basket.
TEST_F(AudioEdgesRun, RefusalEveryBlankWouldMeetTakesOneBlankOfThree) {
    struct Case {
        const char* media;
        int minutes;
        const char* reason;
    };
    const Case cases[] = {
        {"cd-r", 85, "Disc capacity is smaller than the size of data to burn."},
        {"", 1, "Incorrect media type.  Expected CD-R/RW."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        StartUnit(c.media, 3);
        std::vector<std::filesystem::path> album;
        for (int i = 1; i <= 5; ++i) {
            album.push_back(work_ / ("long" + std::to_string(i) + ".wav"));
            WriteSparseCdWav(album.back(), static_cast<std::uint32_t>(c.minutes * 60 / 5));
        }
        const auto project = AudioProject("album.vka", album, "0:17:00");
        EXPECT_EQ(RunQueue({"--audio", project.string()}, 3, 1), std::string("Stopped: ") + c.reason);
        EXPECT_TRUE(Logged(c.reason));
        int taken = 0;
        for (const UnitDisc& disc : Discs()) {
            EXPECT_EQ(disc.mediumBytes, 0) << "disc " << disc.id << " was written";
            if (disc.place != "left") ++taken;
        }
        EXPECT_EQ(taken, 1);
    }
}

}  // namespace
}  // namespace brisquel::test::audioedges
