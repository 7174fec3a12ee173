// Every copy of a job is the first copy, through the job manager on the virtual unit: a
// source that changes (or is made unreadable) after the first disc of three was burned stops
// the run before the next blank is loaded, with the file named; the disc made stays counted
// and the blanks stay in the basket. A project edited between discs changes no disc: every
// disc is made of the tree GO read. A source changed after GO but before the run's first blank
// (while GO's reset runs) ends the run before a blank moves; one changed while the first blank
// goes in stops the run at that first disc, which is not made. What GO can know of the sources
// (a WAV cut short of its header, a file larger than a DVD's file system holds, a pipe, a file
// the job manager cannot read) it refuses before the robot moves.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <thread>

#include "devicectl/jobs/ActionByte.h"
#include "jobmanager/projects/CAudioProjectFile.h"
#include "jobmanager/projects/CDataProjectFile.h"
#include "jobmanager/projects/CMixedProjectFile.h"
#include "jobmanager/projects/DataTree.h"
#include "tests/e2e/CdImageDisc.h"
#include "tests/e2e/E2eSupport.h"
#include "tests/e2e/IsoFiles.h"
#include "tests/e2e/OneSourceJobs.h"
#include "tests/e2e/OneUnitRun.h"
#include "tests/e2e/SineTracks.h"
#include "tests/e2e/VideoTsFolder.h"
#include "tests/support/UnreadableFile.h"

namespace brisquel::test::sourcesatgo {
namespace {

namespace fs = std::filesystem;

constexpr const char* kStopped = "Stopped: Failed to read files.";

// One kind of job and the change made to its source once the first disc has been burned.
struct Kind {
    const char* name;
    const char* media;  // "cd-r" or the drives' own DVDs
    // Makes the job's sources in `work`: the mkqueue arguments of the job and the file that
    // changes.
    std::function<std::vector<std::string>(const fs::path& work, fs::path& source)> make;
    std::function<void(const fs::path& source)> change;
    // Where the first disc shows the source: its file in the disc's file system, "" for an
    // image burned as it is, nullptr for audio (its samples are read back elsewhere).
    const char* onDisc;
    // The change leaves the file as it was but unreadable: named as such, not as a change.
    bool unreadable = false;
};

void PrintTo(const Kind& kind, std::ostream* out) {
    *out << kind.name;
}

std::vector<std::string> DataJob(const fs::path& work, fs::path& source) {
    return PayloadDataJob(work, source);
}

std::vector<std::string> AudioJob(const fs::path& work, fs::path& source) {
    return OneTrackAudioJob(work, source);
}

std::vector<std::string> ImageJob(const fs::path& work, fs::path& source) {
    source = work / "image.iso";
    WriteRandom(source, 3 * 1024 * 1024, 7);
    return {"--burn", source.string()};
}

std::vector<std::string> DvdVideoJob(const fs::path& work, fs::path& source) {
    const fs::path videoTs = MakeVideoTsFolder(work / "movie", 1500);
    source = videoTs / "VTS_01_1.VOB";
    return {"--dvd-video", videoTs.string(), "--volume-label", "MOVIE"};
}

void Cut(const fs::path& source) {
    ASSERT_EQ(::truncate(source.c_str(), static_cast<off_t>(fs::file_size(source) / 2)), 0);
}

const Kind kKinds[] = {
    {"DataCut", "", DataJob, Cut, "payload.bin"},
    {"DataGrown", "", DataJob,
     [](const fs::path& source) { std::ofstream(source, std::ios::app) << "grown"; }, "payload.bin"},
    {"DataRenamedOver", "", DataJob,
     [](const fs::path& source) {
         WriteRandom(source.string() + ".new", fs::file_size(source), 6);
         fs::rename(source.string() + ".new", source);
     },
     "payload.bin"},
    {"DataReplacedByAPipe", "", DataJob,
     [](const fs::path& source) {
         fs::remove(source);
         ASSERT_EQ(::mkfifo(source.c_str(), 0600), 0);
     },
     "payload.bin"},
    {"WavCut", "cd-r", AudioJob, Cut, nullptr},
    {"DvdVideoVobCut", "", DvdVideoJob, Cut, "VIDEO_TS/VTS_01_1.VOB"},
    {"IsoImageCut", "", ImageJob, Cut, ""},
    {"DataMadeUnreadable", "", DataJob,
     [](const fs::path& source) { ASSERT_TRUE(brisquel::test::MakeUnreadable(source)); }, "payload.bin",
     true},
};

// Runs whose source is changed once the first of three discs was burned.
class ChangedAfterTheFirstBurn : public OneUnitRun {
protected:
    // Makes the job, three discs, and runs it, changing the source during the first burn (see
    // DriveChangingDuringTheFirstBurn): nothing after that disc's write (the tray that opens,
    // the next move) goes on before the change. False when the run ended before that.
    bool RunChangingAfterTheFirstBurn(const std::vector<std::string>& job,
                                      const std::function<void()>& change) {
        const auto queue = work_ / "queue.vkq";
        std::vector<std::string> args = job;
        args.insert(args.end(), {"--quantity", "3", "--label", label_.string(), queue.string()});
        int status = -1;
        RunProgram(Bin() / "mkqueue", args, &status);
        EXPECT_EQ(status, 0);
        return DriveChangingDuringTheFirstBurn(queue, change, run_);
    }

    DriveRun run_;
};

class SourceChangedBetweenDiscs : public ChangedAfterTheFirstBurn,
                                  public ::testing::WithParamInterface<Kind> {};

TEST_P(SourceChangedBetweenDiscs, StopsBeforeTheNextBlankWithTheFileNamed) {
    const Kind& kind = GetParam();
    StartUnit(kind.media, 3);
    fs::path source;
    const std::vector<std::string> job = kind.make(work_, source);
    const std::string original = ReadText(source);
    ASSERT_FALSE(original.empty());

    ASSERT_TRUE(RunChangingAfterTheFirstBurn(job, [&] { kind.change(source); }))
        << ReadText(work_ / "drive.txt");

    EXPECT_EQ(run_.status, 1) << ReadText(work_ / "drive.txt");
    // The row says why, with the file.
    EXPECT_TRUE(run_.Status("1.1").starts_with(kStopped)) << run_.Status("1.1");
    EXPECT_NE(run_.Status("1.1").find(source.string()), std::string::npos) << run_.Status("1.1");
    if (kind.unreadable)
        EXPECT_TRUE(Logged(source.string() + " cannot be read: Permission denied"));
    else
        EXPECT_TRUE(Logged("changed since the job started: " + source.string()));
    EXPECT_FALSE(Logged("changed while it was burned")) << "the first disc's burn saw the change";

    // The first disc is made; no blank was loaded after it.
    const auto [output, left] = Baskets();
    ASSERT_EQ(output.size(), 1u);
    EXPECT_EQ(left, 2);
    for (const UnitDisc& disc : output) {
        EXPECT_FALSE(disc.picture.empty()) << "disc " << disc.id << " is not printed";
        EXPECT_EQ(ReadText(disc.medium), ReadText(output.front().medium)) << "disc " << disc.id;
    }
    // And it holds the source as the job started with it.
    if (kind.onDisc && *kind.onDisc) {
        std::string error;
        const auto files = ReadIsoFiles(output.front().medium, &error);
        ASSERT_TRUE(files) << error;
        const auto file = files->find(kind.onDisc);
        ASSERT_NE(file, files->end());
        EXPECT_TRUE(file->second == original) << "the disc does not hold the source as it was";
    } else if (kind.onDisc) {
        EXPECT_TRUE(ReadText(output.front().medium).starts_with(original))
            << "the disc does not hold the image";
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, SourceChangedBetweenDiscs, ::testing::ValuesIn(kKinds),
                         [](const ::testing::TestParamInfo<Kind>& info) {
                             return std::string(info.param.name);
                         });

// A data or mixed project edited once the first disc of three was burned: every disc is made
// of the tree GO read, so the run makes three discs alike, each holding the files as GO found
// them, and the blanks it did not need stay in the basket (none here).
struct ProjectEdit {
    const char* name;
    bool mixed;
    // Edits the project's tree: `payload` is the file GO found in it, `other` a file beside it.
    void (*edit)(jobmanager::DataTree& tree, const fs::path& payload, const fs::path& other);
};

void PrintTo(const ProjectEdit& edit, std::ostream* out) {
    *out << edit.name;
}

class ProjectEditedBetweenDiscs : public ChangedAfterTheFirstBurn,
                                  public ::testing::WithParamInterface<ProjectEdit> {};

TEST_P(ProjectEditedBetweenDiscs, ChangesNoDiscOfTheJob) {
    const ProjectEdit& edit = GetParam();
    StartUnit(edit.mixed ? "cd-r" : "", 3);
    const fs::path payload = work_ / "payload.bin", other = work_ / "other.bin";
    WriteRandom(payload, 300'000, 5);
    WriteRandom(other, 300'000, 6);
    jobmanager::DataTree tree;
    ASSERT_TRUE(tree.SetRootText("PAYLOAD"));
    ASSERT_TRUE(tree.AddFile(jobmanager::DataTree::kRoot, "payload.bin", payload.string()));
    jobmanager::CMixedProjectFile album;
    const fs::path project = work_ / (edit.mixed ? "payload.vkm" : "payload.vkd");
    const auto save = [&](const jobmanager::DataTree& what) {
        std::string error;
        if (edit.mixed)
            EXPECT_TRUE(album.SaveFile(project, what, &error)) << error;
        else
            EXPECT_TRUE(jobmanager::CDataProjectFile::SaveFile(project, what, &error)) << error;
    };
    if (edit.mixed) {
        const fs::path track = work_ / "track.wav";
        ASSERT_TRUE(WriteSine(track, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, 44100 * 5, 440.0, 0.5));
        ASSERT_TRUE(album.AddTrack("track.wav", "0:00:05", "Title", "Author",
                                   std::to_string(fs::file_size(track) / 1024), track.string()));
    }
    save(tree);
    const std::vector<std::string> job = {edit.mixed ? "--mixed" : "--burn", project.string()};

    ASSERT_TRUE(RunChangingAfterTheFirstBurn(job, [&] {
        jobmanager::DataTree edited;
        EXPECT_TRUE(edited.SetRootText("EDITED"));
        edit.edit(edited, payload, other);
        save(edited);
    })) << ReadText(work_ / "drive.txt");

    EXPECT_EQ(run_.status, 0) << ReadText(work_ / "drive.txt");
    EXPECT_EQ(run_.Status("1.1"), "Finished");
    std::vector<UnitDisc> output;
    for (const UnitDisc& disc : Discs()) {
        EXPECT_NE(disc.place, "left") << "disc " << disc.id << " was not burned";
        if (disc.place == "output") output.push_back(disc);
    }
    ASSERT_EQ(output.size(), 3u);
    // Each disc's file system as it reads back: the first's, which holds the payload as it was.
    std::optional<std::map<std::string, std::string>> first;
    for (const UnitDisc& disc : output) {
        SCOPED_TRACE("disc " + std::to_string(disc.id));
        std::string error;
        std::optional<std::map<std::string, std::string>> files;
        if (edit.mixed) {
            const auto cd = ReadCdImage(disc.medium, work_ / ("read-" + std::to_string(disc.id)), &error);
            ASSERT_TRUE(cd) << error;
            ASSERT_EQ(cd->tracks.size(), 2u);
            files = ReadTrackFiles(cd->tracks.back(), work_ / ("blocks-" + std::to_string(disc.id)), &error);
        } else {
            files = ReadIsoFiles(disc.medium, &error);
        }
        ASSERT_TRUE(files) << error;
        if (!first) {
            first = files;
            ASSERT_EQ(first->count("payload.bin"), 1u);
            EXPECT_TRUE(first->at("payload.bin") == ReadText(payload)) << "the first disc lacks the payload";
            EXPECT_EQ(first->count("other.bin"), 0u);
        }
        EXPECT_TRUE(*files == *first) << "the disc differs from the first";
    }
}

const ProjectEdit kEdits[] = {
    {"DataEntryRemoved", false, [](jobmanager::DataTree&, const fs::path&, const fs::path&) {}},
    {"DataEntryPointedAtAnotherFile", false,
     [](jobmanager::DataTree& tree, const fs::path&, const fs::path& other) {
         EXPECT_TRUE(tree.AddFile(jobmanager::DataTree::kRoot, "payload.bin", other.string()));
     }},
    {"DataEntryAdded", false,
     [](jobmanager::DataTree& tree, const fs::path& payload, const fs::path& other) {
         EXPECT_TRUE(tree.AddFile(jobmanager::DataTree::kRoot, "payload.bin", payload.string()));
         EXPECT_TRUE(tree.AddFile(jobmanager::DataTree::kRoot, "other.bin", other.string()));
     }},
    {"MixedEntryPointedAtAnotherFile", true,
     [](jobmanager::DataTree& tree, const fs::path&, const fs::path& other) {
         EXPECT_TRUE(tree.AddFile(jobmanager::DataTree::kRoot, "payload.bin", other.string()));
     }},
};

INSTANTIATE_TEST_SUITE_P(Edits, ProjectEditedBetweenDiscs, ::testing::ValuesIn(kEdits),
                         [](const ::testing::TestParamInfo<ProjectEdit>& info) {
                             return std::string(info.param.name);
                         });

// A job whose source is rewritten in place, its size kept, while the robot's first move of
// the job (the blank into the burner) is held: the job took its sources at GO, before that.
struct FirstBurnKind {
    const char* name;
    const char* media;
    std::vector<std::string> (*make)(const fs::path& work, fs::path& source);
};

void PrintTo(const FirstBurnKind& kind, std::ostream* out) {
    *out << kind.name;
}

class SourceChangedBeforeTheFirstBurn : public OneUnitRun {
protected:
    // The source is rewritten while the unit holds `held`, the first time it is sent; the row
    // then reads `row`, and `loaded` blanks have left the basket, none of them written.
    void RunRewrittenBeforeTheFirstBurn(
        const FirstBurnKind& kind, rondelinectrl::ActionByte held = rondelinectrl::ActionByte::LeftToBurner,
        const std::string& row = kStopped, int loaded = 1);
};

TEST_F(SourceChangedBeforeTheFirstBurn, StopsAtTheFirstDiscWithTheFileNamed) {
    RunRewrittenBeforeTheFirstBurn({"DataFile", "", DataJob});
}

// An album's track and a disc image reach the library only as each disc asks for its track
// list; they too are taken as the job starts.
class TrackChangedBeforeTheFirstBurn : public SourceChangedBeforeTheFirstBurn,
                                       public ::testing::WithParamInterface<FirstBurnKind> {};

TEST_P(TrackChangedBeforeTheFirstBurn, StopsAtTheFirstDiscWithTheFileNamed) {
    RunRewrittenBeforeTheFirstBurn(GetParam());
}

// Rewritten while the unit's reset at GO runs (its end of run held): between GO's record of
// the sources and the library's run, which takes its own only after the reset. The run asks
// for its sources to be held against GO's record before its first blank, and ends there: no
// blank is taken, and the row says which file changed.
class TrackChangedWhileGoResetsTheUnit : public TrackChangedBeforeTheFirstBurn {};

TEST_P(TrackChangedWhileGoResetsTheUnit, EndsTheJobBeforeItsFirstBlank) {
    RunRewrittenBeforeTheFirstBurn(GetParam(), rondelinectrl::ActionByte::EndOfRun, kStopped, 0);
}

const FirstBurnKind kTrackKinds[] = {{"WavTrack", "cd-r", AudioJob}, {"IsoImage", "", ImageJob}};

INSTANTIATE_TEST_SUITE_P(Kinds, TrackChangedBeforeTheFirstBurn, ::testing::ValuesIn(kTrackKinds),
                         [](const ::testing::TestParamInfo<FirstBurnKind>& info) {
                             return std::string(info.param.name);
                         });
// A DVD-Video folder's files are taken by the library as its run starts too.
const FirstBurnKind kStartKinds[] = {{"WavTrack", "cd-r", AudioJob},
                                     {"IsoImage", "", ImageJob},
                                     {"DvdVideoVob", "", DvdVideoJob},
                                     {"DataFile", "", DataJob}};

INSTANTIATE_TEST_SUITE_P(Kinds, TrackChangedWhileGoResetsTheUnit, ::testing::ValuesIn(kStartKinds),
                         [](const ::testing::TestParamInfo<FirstBurnKind>& info) {
                             return std::string(info.param.name);
                         });

void SourceChangedBeforeTheFirstBurn::RunRewrittenBeforeTheFirstBurn(const FirstBurnKind& kind,
                                                                     rondelinectrl::ActionByte held,
                                                                     const std::string& row, int loaded) {
    StartUnit(kind.media, 3);
    fs::path source;
    const std::vector<std::string> job = kind.make(work_, source);
    const std::string original = ReadText(source);
    const auto queue = work_ / "queue.vkq";
    std::vector<std::string> args = job;
    args.insert(args.end(), {"--quantity", "3", "--label", label_.string(), queue.string()});
    int status = -1;
    RunProgram(Bin() / "mkqueue", args, &status);
    ASSERT_EQ(status, 0);

    const auto load = std::to_string(static_cast<int>(held));
    ASSERT_EQ(rig_->UnitRequest(0, "fault hold " + load + " 300"), "{\"ok\":true}");
    DriveRun run;
    std::atomic<bool> ended{false};
    std::thread driver([&] {
        run = DriveJobManager(Bin(), work_, {"--queue", "1", queue.string()});
        ended = true;
    });
    const std::string held = "{\"fault\":\"hold\",\"value\":" + load + ",\"fired\":true}";
    bool reached = false;
    while (!ended && !(reached = rig_->UnitRequest(0, "state").find(held) != std::string::npos))
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(reached) << "the run ended before the unit held action " << load;
    {
        // The second half only: an audio track keeps its header, and reads as audio still.
        std::string rewritten = original;
        std::reverse(rewritten.begin() + static_cast<std::ptrdiff_t>(rewritten.size() / 2), rewritten.end());
        std::ofstream(source, std::ios::binary | std::ios::in | std::ios::out) << rewritten;
    }
    ASSERT_EQ(fs::file_size(source), original.size());
    EXPECT_EQ(rig_->UnitRequest(0, "release"), "{\"ok\":true}");
    driver.join();

    EXPECT_EQ(run.status, 1) << ReadText(work_ / "drive.txt");
    EXPECT_TRUE(run.Status("1.1").starts_with(row)) << run.Status("1.1");
    EXPECT_NE(run.Status("1.1").find(source.string()), std::string::npos) << run.Status("1.1");
    EXPECT_TRUE(
        Logged("The source (its modification time) changed since the job started: " + source.string()));
    // The job ended before anything was written; no disc counts good and the other blanks are
    // still in the basket.
    int left = 0;
    for (const UnitDisc& disc : Discs()) {
        EXPECT_NE(disc.place, "output") << "disc " << disc.id << " counted good";
        EXPECT_EQ(disc.mediumBytes, 0) << "disc " << disc.id << " was written";
        left += disc.place == "left" ? 1 : 0;
    }
    EXPECT_EQ(left, 3 - loaded);
}

class GoRefusesSources : public OneUnitRun {};

// Each refused at GO with its message naming the file; no disc leaves the basket.
TEST_F(GoRefusesSources, AShortWavAFileTooLargeForADvdAPipeAndAnUnreadableFile) {
    StartUnit("dvd+r", 2);
    const fs::path wav = work_ / "short.wav";
    ASSERT_TRUE(WriteSine(wav, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, 44100 * 10, 440.0, 0.5));
    const auto half = static_cast<off_t>(fs::file_size(wav) / 2);
    ASSERT_EQ(::truncate(wav.c_str(), half), 0);
    const std::string held = std::to_string(half - 44);  // after its 44-byte header
    jobmanager::CAudioProjectFile album;
    ASSERT_TRUE(album.AddTrack("short.wav", "0:00:10", "Title", "Author", "1722", wav.string()));
    ASSERT_TRUE(album.SaveFile(work_ / "album.vka"));

    const fs::path large = work_ / "large.bin";  // 4.4 GB, sparse: nothing of it is written
    std::ofstream(large).close();
    ASSERT_EQ(::truncate(large.c_str(), static_cast<off_t>(4'400'000'000)), 0);
    const fs::path pipe = work_ / "pipe";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const fs::path unreadable = work_ / "unreadable.bin";
    WriteRandom(unreadable, 1000, 3);
    ASSERT_TRUE(brisquel::test::MakeUnreadable(unreadable));
    const auto project = [&](const fs::path& file, const std::string& name) {
        jobmanager::DataTree tree;
        EXPECT_TRUE(tree.AddFile(jobmanager::DataTree::kRoot, file.filename().string(), file.string()));
        EXPECT_TRUE(jobmanager::CDataProjectFile::SaveFile(work_ / name, tree));
        return (work_ / name).string();
    };

    struct Case {
        const char* name;
        std::vector<std::string> job;
        std::vector<std::string> says;
    };
    const Case cases[] = {
        {"short WAV",
         {"--audio", (work_ / "album.vka").string()},
         {"a track whose samples are fewer than its header gives (1764000 bytes given, " + held +
              " in the file)",
          wav.string()}},
        {"4.4 GB file",
         {"--burn", project(large, "large.vkd")},
         {"a file of 4400000000 bytes, larger than the disc's file system holds", "at most 4294967295 bytes",
          large.string()}},
        {"pipe", {"--burn", project(pipe, "pipe.vkd")}, {pipe.string() + " is not a regular file"}},
        {"unreadable file",
         {"--burn", project(unreadable, "unreadable.vkd")},
         {unreadable.string() + " cannot be read: Permission denied"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto queue = work_ / "queue.vkq";
        std::vector<std::string> args = c.job;
        args.insert(args.end(), {"--quantity", "2", "--label", label_.string(), queue.string()});
        int status = -1;
        RunProgram(Bin() / "mkqueue", args, &status);
        ASSERT_EQ(status, 0);
        const DriveRun run = DriveJobManager(Bin(), work_, {"--queue", "1", queue.string()});
        EXPECT_EQ(run.status, 2) << ReadText(work_ / "drive.txt");
        EXPECT_EQ(run.Starting("refused="), std::vector<std::string>{"refused=1"});
        const auto messages = run.Starting("message=");
        ASSERT_EQ(messages.size(), 1u) << ReadText(work_ / "drive.txt");
        for (const std::string& part : c.says)
            EXPECT_NE(messages[0].find(part), std::string::npos) << messages[0];
        EXPECT_EQ(messages[0].find("does not exist"), std::string::npos) << messages[0];
        for (const UnitDisc& disc : Discs()) EXPECT_EQ(disc.place, "left");
    }
}

}  // namespace
}  // namespace brisquel::test::sourcesatgo
