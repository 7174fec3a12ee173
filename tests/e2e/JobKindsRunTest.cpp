// The other burn kinds through the job manager on the virtual unit, as a user runs them: an
// audio CD, a mixed CD (audio session and data session) and a DVD-video disc, each a
// burn-and-print job of trundlebay's queue (driven by trundlebay-drive). The audio and mixed
// runs use a unit stocked with CD-R blanks. What the burned discs hold is read back by
// libcdio (the CD image and its cue sheet) and libisofs: every track's samples against its
// source, the CD-Text, the data session's files, the DVD's VIDEO_TS files. And the CD's own
// limits: projects written by hand that no CD holds are refused at GO, an album longer than
// the CD-R and an audio job on a DVD are refused by the burn, each with its message.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <sstream>
#include <thread>

#include "devicectl/audio/AudioConverter.h"
#include "jobmanager/projects/CAudioProjectFile.h"
#include "jobmanager/projects/CMixedProjectFile.h"
#include "jobmanager/projects/DataTree.h"
#include "platform/burnkit/WavFormat.h"
#include "tests/e2e/CdImageDisc.h"
#include "tests/e2e/E2eSupport.h"
#include "tests/e2e/IsoFiles.h"
#include "tests/e2e/SineTracks.h"
#include "tests/e2e/VideoTsFolder.h"
#include "tests/e2e/VirtualUnitRig.h"
#include "tests/support/TempRoot.h"

namespace brisquel::test::jobkinds {
namespace {

constexpr unsigned kActionMs = 100;
constexpr std::uint32_t kFramesPerSector = 588;  // 2352 bytes of 16-bit stereo

std::filesystem::path Bin() {
    return BuildDir() / "bin";
}

void WriteBytes(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A CD-audio WAV file (44.1 kHz, 16-bit stereo) of a sine at 0.6 of full scale, as another
// program writes one with tags: an "id3 " chunk of `tagBytes` between "fmt " and "data".
// Gives the samples.
std::vector<std::int16_t> WriteTaggedCdWav(const std::filesystem::path& path, std::uint32_t frames,
                                           double hertz, std::uint32_t tagBytes) {
    std::vector<std::int16_t> samples;
    for (std::uint32_t i = 0; i < frames; ++i) {
        const auto value =
            static_cast<std::int16_t>(std::lround(0.6 * 32767 * std::sin(2 * M_PI * hertz * i / 44100)));
        samples.insert(samples.end(), {value, value});
    }
    const auto header = burnkit::CdAudioWavHeader(static_cast<std::uint32_t>(samples.size() * 2));
    std::vector<std::uint8_t> file(header.begin(), header.begin() + 36);  // RIFF and "fmt "
    const std::uint8_t tag[8] = {'i',
                                 'd',
                                 '3',
                                 ' ',
                                 static_cast<std::uint8_t>(tagBytes),
                                 static_cast<std::uint8_t>(tagBytes >> 8),
                                 static_cast<std::uint8_t>(tagBytes >> 16),
                                 static_cast<std::uint8_t>(tagBytes >> 24)};
    file.insert(file.end(), tag, tag + 8);
    file.resize(file.size() + tagBytes, 0x5A);
    file.insert(file.end(), header.begin() + 36, header.end());  // "data" and its size
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(samples.data());
    file.insert(file.end(), bytes, bytes + samples.size() * 2);
    const std::uint32_t riff = static_cast<std::uint32_t>(file.size() - 8);
    for (int i = 0; i < 4; ++i)
        file[4 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(riff >> (8 * i));
    WriteBytes(path, file);
    return samples;
}

// A CD-audio WAV file of `seconds` of silence that takes no room: its samples are a hole.
void WriteSparseCdWav(const std::filesystem::path& path, std::uint32_t seconds) {
    const std::uint32_t bytes = seconds * 176400;
    const auto header = burnkit::CdAudioWavHeader(bytes);
    WriteBytes(path, header);
    std::filesystem::resize_file(path, header.size() + bytes);
}

// One track of the album: its source file as the user picked it and what the disc should
// then hold.
struct SourceTrack {
    std::string name, title, author;
    int format, rate, channels;
    double seconds, hertz;
    bool converted;  // not CD audio: the project editor converts it in place when saving
};

// A 44.1 kHz 16-bit WAV (burned as it is), a 48 kHz 24-bit WAV and a 32 kHz mono FLAC file
// (both converted to CD audio by the project editor before the project is written); each at
// least the four seconds a CD track takes.
const SourceTrack kTracks[] = {
    {"cd.wav", "First Light", "Ann Example", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, 4.0, 440, false},
    {"studio.wav", "Studio Take", "Bo Sample", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 48000, 2, 4.5, 1000, true},
    {"field.flac", "Field Notes", "", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 32000, 1, 4.0, 600, true},
};
constexpr const char* kAlbumTitle = "Sines and Tones";
constexpr const char* kAlbumAuthor = "The Test Band";

class JobKindsRun : public ::testing::Test {
protected:
    void StartUnit(const std::string& media, int blanks) {
        work_ = root_ / "work";
        std::filesystem::create_directories(work_);
        int status = -1;
        label_ = work_ / "demo.qlb";
        RunProgram(Bin() / "mkdemolabel", {label_.string()}, &status);
        ASSERT_EQ(status, 0);
        VirtualUnitRig::Options options;
        options.folder = root_ / "machine";
        options.buildBin = Bin();
        options.blanks = blanks;
        options.actionMs = kActionMs;
        options.media = media;
        rig_ = std::make_unique<VirtualUnitRig>(options);
        ASSERT_TRUE(rig_->Start()) << rig_->Error();
    }

    // The album's sources, written with libsndfile; then, as the project editor's Save does,
    // every file that is not CD audio converted in place (the source kept as ".bak").
    void MakeAlbum() {
        const auto folder = work_ / "audio";
        std::filesystem::create_directories(folder);
        for (const auto& t : kTracks) {
            const auto path = folder / t.name;
            const auto frames = static_cast<std::uint32_t>(t.seconds * t.rate);
            ASSERT_TRUE(WriteSine(path, t.format, t.rate, t.channels, frames, t.hertz, 0.5)) << path;
            if (!t.converted) continue;
            std::string error;
            ASSERT_EQ(audio::ConvertAudioFile(path, 2, nullptr, &error), audio::ConversionStatus::Done)
                << error;
            ASSERT_TRUE(std::filesystem::exists(path.string() + ".bak"));
        }
    }

    template <typename Album>
    void AddTracks(Album& album) {
        ASSERT_TRUE(album.SetAlbumTitle(kAlbumTitle));
        ASSERT_TRUE(album.SetAlbumAuthor(kAlbumAuthor));
        for (const auto& t : kTracks) {
            const auto path = work_ / "audio" / t.name;
            const auto kilobytes = std::to_string(std::filesystem::file_size(path) / 1024);
            ASSERT_TRUE(album.AddTrack(t.name, "0:00:04", t.title, t.author, kilobytes, path.string()));
        }
    }

    // Three data files of a mixed disc, of a few sectors each.
    std::filesystem::path MakeDataFiles(jobmanager::DataTree& tree) {
        const auto folder = work_ / "data";
        std::filesystem::create_directories(folder);
        const std::pair<const char*, std::size_t> files[] = {
            {"readme.txt", 700}, {"Liner Notes.txt", 5000}, {"cover.bin", 20000}};
        EXPECT_TRUE(tree.SetRootText("MIXED_DISC"));
        for (const auto& [name, bytes] : files) {
            std::string data(bytes, '\0');
            for (std::size_t i = 0; i < bytes; ++i) data[i] = static_cast<char>(i * 31 + bytes);
            std::ofstream(folder / name, std::ios::binary) << data;
            EXPECT_TRUE(tree.AddFile(jobmanager::DataTree::kRoot, name, (folder / name).string()));
        }
        return folder;
    }

    DriveRun RunQueue(const std::vector<std::string>& job, int quantity) {
        const auto queue = work_ / "queue.vkq";
        std::vector<std::string> args = job;
        args.insert(args.end(),
                    {"--label", label_.string(), "--quantity", std::to_string(quantity), queue.string()});
        DriveRun run;
        RunProgram(Bin() / "mkqueue", args, &run.status);
        EXPECT_EQ(run.status, 0);
        if (run.status != 0) return run;
        run.lines =
            RunProgram(Bin() / "trundlebay-drive", {"--queue", "1", queue.string()}, &run.status, 900);
        std::string all;
        for (const auto& line : run.lines) all += line + "\n";
        std::ofstream(work_ / "drive.txt") << all;
        return run;
    }

    // The burned discs in the output basket, each printed; `count` of them.
    std::vector<UnitDisc> BurnedDiscs(std::size_t count) {
        const std::string state = rig_->UnitRequest(0, "state");
        std::vector<UnitDisc> burned;
        for (const UnitDisc& disc : DiscsOfState(state)) {
            if (disc.place != "output") continue;
            EXPECT_FALSE(disc.picture.empty()) << "disc " << disc.id << " is not printed";
            burned.push_back(disc);
        }
        EXPECT_EQ(burned.size(), count) << state;
        EXPECT_NE(state.find("\"errors\":[]"), std::string::npos) << state;
        return burned;
    }

    // The disc's audio tracks (the first three) against their sources, and its CD-Text.
    void ExpectAlbum(const CdDisc& disc) {
        EXPECT_EQ(disc.title, kAlbumTitle);
        EXPECT_EQ(disc.performer, kAlbumAuthor);
        ASSERT_GE(disc.tracks.size(), std::size(kTracks));
        for (std::size_t i = 0; i < std::size(kTracks); ++i) {
            const auto& t = kTracks[i];
            const CdTrack& track = disc.tracks[i];
            SCOPED_TRACE(t.name);
            EXPECT_TRUE(track.audio);
            EXPECT_EQ(track.title, t.title);
            EXPECT_EQ(track.performer, t.author);
            const auto samples = CdSamples(track.bytes);
            // As long as the source: its duration at 44.1 kHz, up to the end of the last sector.
            const auto frames = static_cast<std::size_t>(std::lround(t.seconds * 44100));
            EXPECT_EQ(track.sectors, (frames + kFramesPerSector - 1) / kFramesPerSector);
            ASSERT_GE(samples.size(), frames * 2);
            EXPECT_TRUE(std::all_of(samples.begin() + static_cast<std::ptrdiff_t>(frames * 2), samples.end(),
                                    [](std::int16_t s) { return s == 0; }))
                << "the last sector is not filled up with silence";
            if (!t.converted) {
                // Burned as it is: the very samples of the file.
                const auto source = ReadShorts(work_ / "audio" / t.name);
                ASSERT_TRUE(source);
                EXPECT_TRUE(std::equal(source->begin(), source->end(), samples.begin()));
                continue;
            }
            // Resampled: both channels follow the source's sine, normalised to full scale.
            for (std::size_t channel = 0; channel < 2; ++channel)
                EXPECT_GT(CorrelationWithSine(samples, 2, channel, frames, t.hertz), 0.99)
                    << "channel " << channel;
            const auto peak = std::max_element(samples.begin(), samples.end(),
                                               [](auto a, auto b) { return std::abs(a) < std::abs(b); });
            EXPECT_GT(std::abs(*peak), 32000);
        }
    }

    // The device library's event log of this machine.
    std::vector<std::string> EventLog() const { return EventLogLines(root_ / "machine"); }
    bool Logged(const std::string& text) const {
        const auto log = EventLog();
        return std::any_of(log.begin(), log.end(),
                           [&](const std::string& line) { return line.find(text) != std::string::npos; });
    }

    // An audio project of the tracks, as a program other than the editor may write it: each
    // track's size its file's kilobytes, its time as given.
    std::filesystem::path HandWrittenProject(const std::string& name,
                                             const std::vector<std::filesystem::path>& tracks,
                                             const std::string& time = "0:00:04") {
        jobmanager::CAudioProjectFile project;
        EXPECT_TRUE(project.SetAlbumTitle(kAlbumTitle));
        for (const auto& path : tracks) {
            const auto kilobytes = std::to_string(std::filesystem::file_size(path) / 1024);
            EXPECT_TRUE(project.AddTrack(path.filename().string(), time, "Title", "Author", kilobytes,
                                         path.string()));
        }
        const auto file = work_ / name;
        EXPECT_TRUE(project.SaveFile(file));
        return file;
    }

    TempRoot root_;
    std::filesystem::path work_, label_;
    std::unique_ptr<VirtualUnitRig> rig_;
};

TEST_F(JobKindsRun, AudioCdOfThreeKindsOfFilesBurnsEveryTrackRight) {
    StartUnit("cd-r", 2);
    MakeAlbum();
    jobmanager::CAudioProjectFile project;
    AddTracks(project);
    const auto projectFile = work_ / "album.vka";
    ASSERT_TRUE(project.SaveFile(projectFile));

    const DriveRun run = RunQueue({"--audio", projectFile.string()}, 1);
    ASSERT_EQ(run.status, 0) << ReadText(work_ / "drive.txt");
    EXPECT_EQ(run.Status("1.1"), "Finished");
    EXPECT_EQ(run.Starting("error="), std::vector<std::string>{});
    for (const UnitDisc& disc : BurnedDiscs(1)) {
        std::string error;
        const auto cd = ReadCdImage(disc.medium, work_ / "read", &error);
        ASSERT_TRUE(cd) << error;
        EXPECT_EQ(cd->tracks.size(), std::size(kTracks));
        ExpectAlbum(*cd);
    }
}

TEST_F(JobKindsRun, MixedCdWithTitlesBurnsItsAlbumAndItsDataSession) {
    StartUnit("cd-r", 2);
    MakeAlbum();
    jobmanager::DataTree tree;
    const auto dataFolder = MakeDataFiles(tree);
    jobmanager::CMixedProjectFile project;
    AddTracks(project);
    const auto projectFile = work_ / "mixed.vkm";
    std::string error;
    ASSERT_TRUE(project.SaveFile(projectFile, tree, &error)) << error;

    const DriveRun run = RunQueue({"--mixed", projectFile.string()}, 2);
    ASSERT_EQ(run.status, 0) << ReadText(work_ / "drive.txt");
    EXPECT_EQ(run.Status("1.1"), "Finished");
    EXPECT_EQ(run.Starting("error="), std::vector<std::string>{});
    const auto expected = ReadFolderFiles(dataFolder);
    for (const UnitDisc& disc : BurnedDiscs(2)) {
        SCOPED_TRACE("disc " + std::to_string(disc.id));
        const auto cd = ReadCdImage(disc.medium, work_ / ("read-" + std::to_string(disc.id)), &error);
        ASSERT_TRUE(cd) << error;
        ASSERT_EQ(cd->tracks.size(), std::size(kTracks) + 1);
        ExpectAlbum(*cd);
        // The data session: an ISO 9660 file system from the data track's first block on.
        const CdTrack& data = cd->tracks.back();
        EXPECT_FALSE(data.audio);
        const auto files = ReadTrackFiles(data, work_ / ("blocks-" + std::to_string(disc.id)), &error);
        ASSERT_TRUE(files) << error;
        EXPECT_TRUE(*files == expected) << files->size() << " entries, " << expected.size() << " expected";
    }
}

// The VIDEO_TS folder is kept in a busy folder: an AUDIO_TS folder, a note and a folder of
// other files lie beside it. The disc holds VIDEO_TS and AUDIO_TS at its root, nothing else.
TEST_F(JobKindsRun, DvdVideoFromTheVideoTsFolderBurnsItsFiles) {
    StartUnit("", 2);
    const auto movie = work_ / "movie";
    const auto videoTs = MakeVideoTsFolder(movie, 300);
    std::filesystem::create_directories(movie / "AUDIO_TS");
    std::ofstream(movie / "notes before burning.txt") << "not for the disc";
    std::filesystem::create_directories(movie / "extras");
    std::ofstream(movie / "extras" / "trailer.bin") << "not for the disc either";
    const DriveRun run = RunQueue({"--dvd-video", videoTs.string(), "--volume-label", "MOVIE"}, 1);
    ASSERT_EQ(run.status, 0) << ReadText(work_ / "drive.txt");
    EXPECT_EQ(run.Status("1.1"), "Finished");
    EXPECT_EQ(run.Starting("error="), std::vector<std::string>{});
    auto expected = ReadFolderFiles(movie);
    std::erase_if(expected, [](const auto& entry) {
        return !entry.first.starts_with("VIDEO_TS/") && !entry.first.starts_with("AUDIO_TS/");
    });
    ASSERT_EQ(expected.size(), 7u);  // the two folders and VIDEO_TS's five files
    for (const UnitDisc& disc : BurnedDiscs(1)) {
        std::string error;
        const auto files = ReadIsoFiles(disc.medium, &error);
        ASSERT_TRUE(files) << error;
        EXPECT_TRUE(*files == expected) << files->size() << " entries";
    }
}

// Projects written by hand that no CD holds are refused at GO, with a message that names why
// (and the track), before a disc is taken: a 48 kHz WAV the editor has not converted, 100
// tracks, a track shorter than 4 seconds.
TEST_F(JobKindsRun, GoRefusesAnAlbumNoCdHoldsNamingWhy) {
    StartUnit("cd-r", 1);
    const auto folder = work_ / "audio";
    std::filesystem::create_directories(folder);
    const auto cd = folder / "cd.wav", studio = folder / "studio.wav", jingle = folder / "jingle.wav";
    ASSERT_TRUE(WriteSine(cd, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, 44100 * 4, 440, 0.5));
    ASSERT_TRUE(WriteSine(studio, SF_FORMAT_WAV | SF_FORMAT_PCM_24, 48000, 2, 48000 * 9 / 2, 1000, 0.5));
    ASSERT_TRUE(WriteSine(jingle, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, 44100 * 2, 440, 0.5));
    struct Case {
        const char* name;
        std::vector<std::filesystem::path> tracks;
        std::string says;
    };
    const Case cases[] = {
        {"48 kHz track", {cd, studio}, "is not CD audio (44.1 kHz, 16-bit stereo PCM):\\n" + studio.string()},
        {"100 tracks", std::vector<std::filesystem::path>(100, cd),
         "has 100 audio tracks: a CD holds at most 99."},
        {"2 s track",
         {jingle, cd},
         "shorter than 4 seconds, the shortest a CD track plays:\\n" + jingle.string()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto project = HandWrittenProject("hand.vka", c.tracks);
        const DriveRun run = RunQueue({"--audio", project.string()}, 1);
        EXPECT_EQ(run.status, 2) << ReadText(work_ / "drive.txt");
        EXPECT_EQ(run.Starting("refused="), std::vector<std::string>{"refused=1"});
        const auto messages = run.Starting("message=");
        ASSERT_EQ(messages.size(), 1u) << ReadText(work_ / "drive.txt");
        EXPECT_NE(messages[0].find(c.says), std::string::npos) << messages[0];
    }
    // Nothing was taken from the basket, and the WAV stays as the user made it.
    for (const UnitDisc& disc : DiscsOfState(rig_->UnitRequest(0, "state"))) EXPECT_EQ(disc.place, "left");
    EXPECT_FALSE(std::filesystem::exists(studio.string() + ".bak"));
}

// An auto-insert job loaded from a queue file has no command to run on its discs (job and
// queue files do not hold it): GO refuses it with the message and takes no disc, instead of
// closing a blank into the burner and waiting there in silence.
TEST_F(JobKindsRun, GoRefusesAQueuedAutoInsertJobWithoutItsCommand) {
    StartUnit("", 2);
    const DriveRun run = RunQueue({"--auto-insert"}, 2);
    EXPECT_EQ(run.status, 2) << ReadText(work_ / "drive.txt");
    EXPECT_EQ(run.Starting("refused="), std::vector<std::string>{"refused=1"});
    const auto messages = run.Starting("message=");
    ASSERT_EQ(messages.size(), 1u) << ReadText(work_ / "drive.txt");
    EXPECT_NE(messages[0].find("has no command to run"), std::string::npos) << messages[0];
    EXPECT_NE(messages[0].find("Job and queue files do not keep it"), std::string::npos) << messages[0];
    for (const UnitDisc& disc : DiscsOfState(rig_->UnitRequest(0, "state"))) EXPECT_EQ(disc.place, "left");
}

// On a CD-R (80 minutes): an album of 85 minutes is refused by the capacity check before a
// sector is written, the disc counted failed; then a CD-format WAV with a 100 KiB tag chunk
// before its samples goes onto the next disc as it is, sample for sample, the file untouched.
TEST_F(JobKindsRun, CdRRefusesAnAlbumTooLongAndTakesATaggedWavAsItIs) {
    StartUnit("cd-r", 2);
    const auto folder = work_ / "audio";
    std::filesystem::create_directories(folder);
    std::vector<std::filesystem::path> album;
    for (int i = 1; i <= 5; ++i) {
        album.push_back(folder / ("long" + std::to_string(i) + ".wav"));
        WriteSparseCdWav(album.back(), 17 * 60);
    }
    const DriveRun tooLong =
        RunQueue({"--audio", HandWrittenProject("long.vka", album, "0:17:00").string()}, 1);
    ASSERT_EQ(tooLong.status, 1) << ReadText(work_ / "drive.txt");  // the run stopped
    EXPECT_EQ(tooLong.Status("1.1"), "Stopped: Disc capacity is smaller than the size of data to burn.");
    EXPECT_TRUE(Logged("Disc capacity is smaller than the size of data to burn."));
    for (const UnitDisc& disc : DiscsOfState(rig_->UnitRequest(0, "state"))) {
        if (disc.place != "left") {
            EXPECT_EQ(disc.mediumBytes, 0) << "disc " << disc.id << " was written";
        }
    }

    const auto tagged = folder / "tagged.wav";
    const auto samples = WriteTaggedCdWav(tagged, 44100 * 9 / 2, 1000, 100 * 1024);
    const std::string before = ReadText(tagged);
    const DriveRun run = RunQueue({"--audio", HandWrittenProject("tagged.vka", {tagged}).string()}, 1);
    ASSERT_EQ(run.status, 0) << ReadText(work_ / "drive.txt");
    EXPECT_EQ(run.Status("1.1"), "Finished");
    int burned = 0;
    for (const UnitDisc& disc : DiscsOfState(rig_->UnitRequest(0, "state"))) {
        if (disc.mediumBytes == 0) continue;
        ++burned;
        std::string error;
        const auto cd = ReadCdImage(disc.medium, work_ / "read", &error);
        ASSERT_TRUE(cd) << error;
        ASSERT_EQ(cd->tracks.size(), 1u);
        EXPECT_TRUE(cd->tracks[0].audio);
        const auto read = CdSamples(cd->tracks[0].bytes);
        ASSERT_GE(read.size(), samples.size());
        EXPECT_TRUE(std::equal(samples.begin(), samples.end(), read.begin())) << "the samples were changed";
        EXPECT_TRUE(std::all_of(read.begin() + static_cast<std::ptrdiff_t>(samples.size()), read.end(),
                                [](std::int16_t v) { return v == 0; }));
    }
    EXPECT_EQ(burned, 1);
    EXPECT_EQ(ReadText(tagged), before);
    EXPECT_FALSE(std::filesystem::exists(tagged.string() + ".bak"));
}

// No drive records CD audio on a DVD: the burn refuses it, naming the media it wants, and
// writes nothing to the disc.
TEST_F(JobKindsRun, AudioJobOnADvdIsRefusedNamingTheMedia) {
    StartUnit("", 1);
    const auto folder = work_ / "audio";
    std::filesystem::create_directories(folder);
    const auto cd = folder / "cd.wav";
    ASSERT_TRUE(WriteSine(cd, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, 44100 * 4, 440, 0.5));
    const DriveRun run = RunQueue({"--audio", HandWrittenProject("dvd.vka", {cd}).string()}, 1);
    ASSERT_EQ(run.status, 1) << ReadText(work_ / "drive.txt");  // the run stopped
    EXPECT_EQ(run.Status("1.1"), "Stopped: Incorrect media type.  Expected CD-R/RW.");
    EXPECT_TRUE(Logged("Incorrect media type.  Expected CD-R/RW."));
    for (const UnitDisc& disc : DiscsOfState(rig_->UnitRequest(0, "state"))) {
        EXPECT_EQ(disc.mediumBytes, 0) << "disc " << disc.id << " was written";
        EXPECT_FALSE(std::filesystem::exists(disc.medium.string() + ".cue"));
    }
}

// Burn only and print only, each with a robot whose move fails with a unit error (the robot
// moves nothing; Continue only clears the error) or whose moves take 6 s, Stop pressed as one
// begins.
class UnitErrorAndStop : public JobKindsRun {
protected:
    // A queue of one job for `quantity` discs: print only, or burn only (no label).
    std::filesystem::path KindQueue(bool printOnly, int quantity) {
        std::vector<std::string> args;
        if (printOnly) {
            args = {"--print-only", "--label", label_.string()};
        } else {
            args = {"--burn", MakeDataProject(work_, 12, "BURN_ONLY").string()};
        }
        const auto queue = work_ / "kind.vkq";
        args.insert(args.end(), {"--quantity", std::to_string(quantity), queue.string()});
        int status = -1;
        RunProgram(Bin() / "mkqueue", args, &status);
        EXPECT_EQ(status, 0);
        return queue;
    }
    DriveRun Drive(const std::vector<std::string>& args) { return DriveJobManager(Bin(), work_, args); }
    std::string Places() const {
        std::string text;
        for (const UnitDisc& disc : DiscsOfState(rig_->UnitRequest(0, "state")))
            text += std::to_string(disc.id) + ":" + disc.place + " ";
        return text;
    }
    // Waits (up to kStateWait) for the robot to be moving (its status busy).
    bool RobotMoving() const {
        for (const auto until = std::chrono::steady_clock::now() + kStateWait;
             std::chrono::steady_clock::now() < until;) {
            const std::string state = rig_->UnitRequest(0, "state");
            const std::size_t at = state.find("\"status\":");
            if (at != std::string::npos && (std::stoul(state.substr(at + 9)) & 0x80) != 0) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }

    // A move fails with a unit error, and the user answers Continue: the unit is read, the move
    // the robot had not done is sent again, and the run finishes with every disc counted once
    // and in the output basket (burned once, or printed), with no failed disc.
    void ExpectAUnitErrorContinuedToCountEachDiscOnce(bool printOnly) {
        StartUnit("", 3);
        ASSERT_NE(rig_->UnitRequest(0, "action-ms 300").find("\"ok\":true"), std::string::npos);
        const auto queue = KindQueue(printOnly, 2);
        bool faulted = false;
        std::thread fault([&] {
            // The first disc (3, the top blank) is burning, or lies on the printer tray: the
            // next action is the move that takes it out of the burner, or its print.
            const bool ready = printOnly ? UnitStateHolds(*rig_, 0, "\"printer\":[3]")
                                         : UnitStateHolds(*rig_, 0, "\"burner\":[3]") &&
                                               UnitStateHolds(*rig_, 0, "\"tray\":\"closed\"");
            if (ready)
                faulted = rig_->UnitRequest(0, "fault unit-error").find("\"ok\":true") != std::string::npos;
        });
        const DriveRun run =
            Drive({"--queue", "1", queue.string(), "--continue-attention", "--timeout", "300"});
        fault.join();
        ASSERT_TRUE(faulted) << rig_->UnitRequest(0, "state");
        const std::string all = ReadText(work_ / "drive.txt");
        EXPECT_EQ(run.Status("1.1"), "Finished") << all;
        EXPECT_EQ(run.Starting("error="), std::vector<std::string>{}) << all;
        std::string log;
        for (const auto& line : EventLog()) {
            log += line + "\n";
            EXPECT_EQ(line.find(" failed"), std::string::npos) << line;
            EXPECT_EQ(line.find("not blank"), std::string::npos) << line;
        }
        EXPECT_TRUE(Logged("it was sent again")) << log;
        // The two discs the run counted are both in the output basket, each made once.
        std::size_t output = 0;
        for (const UnitDisc& disc : DiscsOfState(rig_->UnitRequest(0, "state"))) {
            if (disc.place == "left") continue;
            EXPECT_EQ(disc.place, "output") << "disc " << disc.id << "; " << Places();
            if (printOnly) {
                EXPECT_FALSE(disc.picture.empty()) << "disc " << disc.id;
            } else {
                EXPECT_GT(std::filesystem::file_size(disc.medium), 0u) << "disc " << disc.id;
            }
            ++output;
        }
        EXPECT_EQ(output, 2u) << Places();
    }

    // Stop as a move of 6 s begins: a Stop alone finishes the disc already started, so the
    // move under way is waited for, and the run ends as stopped with the unit clear (no disc
    // left on the arm, the printer tray or in the burner) and its first disc made.
    void ExpectStopToClearTheUnit(bool printOnly) {
        StartUnit("", 3);
        ASSERT_NE(rig_->UnitRequest(0, "action-ms 6000").find("\"ok\":true"), std::string::npos);
        const auto queue = KindQueue(printOnly, 2);
        const auto stop = work_ / "stop";
        DriveRun run;
        std::thread drive([&] {
            run = Drive({"--queue", "1", queue.string(), "--stop-when", stop.string(), "--timeout", "300"});
        });
        // A move of the job (not of the reset before it): the first disc out of the burner
        // once it is burned (its tray open again), or the second disc's pick once the first is
        // printed and in the output basket.
        const bool ready = printOnly ? UnitStateHolds(*rig_, 0, "\"output\":[3]") && RobotMoving()
                                     : UnitStateHolds(*rig_, 0, "\"burner\":[3]") &&
                                           UnitStateHolds(*rig_, 0, "\"tray\":\"closed\"") &&
                                           UnitStateHolds(*rig_, 0, "\"tray\":\"open\"") && RobotMoving();
        std::ofstream(stop) << "stop";
        drive.join();
        ASSERT_TRUE(ready) << rig_->UnitRequest(0, "state");
        const std::string all = ReadText(work_ / "drive.txt");
        EXPECT_EQ(run.Starting("stop="), std::vector<std::string>{"stop=1"}) << all;
        EXPECT_TRUE(run.Status("1.1").starts_with("Stopped: 1 of 2 made, 0 failed")) << all;
        std::string messages;
        for (const auto& line : run.Starting("message=")) messages += line + "\n";
        EXPECT_EQ(messages.find("Unable to clear canceled job!"), std::string::npos) << messages;
        EXPECT_FALSE(Logged("The reset ended before the robot had done its action"));
        for (const UnitDisc& disc : DiscsOfState(rig_->UnitRequest(0, "state"))) {
            EXPECT_NE(disc.place, "arm") << "disc " << disc.id << "; " << Places();
            EXPECT_NE(disc.place, "printer") << "disc " << disc.id << "; " << Places();
            EXPECT_NE(disc.place, "burner") << "disc " << disc.id << "; " << Places();
        }
    }
};

TEST_F(UnitErrorAndStop, BurnOnlyCountsEachDiscOnceAfterAUnitErrorAndContinue) {
    ExpectAUnitErrorContinuedToCountEachDiscOnce(false);
}

TEST_F(UnitErrorAndStop, PrintOnlyCountsEachDiscOnceAfterAUnitErrorAndContinue) {
    ExpectAUnitErrorContinuedToCountEachDiscOnce(true);
}

TEST_F(UnitErrorAndStop, BurnOnlyStoppedAtSixSecondsAMoveClearsTheUnit) {
    ExpectStopToClearTheUnit(false);
}

TEST_F(UnitErrorAndStop, PrintOnlyStoppedAtSixSecondsAMoveClearsTheUnit) {
    ExpectStopToClearTheUnit(true);
}

}  // namespace
}  // namespace brisquel::test::jobkinds
