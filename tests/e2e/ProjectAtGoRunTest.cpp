// An audio or mixed job burns its project as GO read it, through the job manager on the virtual
// unit: a project that loses a track or has two tracks swapped right after GO's read (while GO's
// reset of the unit runs), or a later job's project edited while the queue's first job runs,
// changes no disc: every disc holds the album (tracks, order, CD-Text) as GO read it.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "devicectl/jobs/ActionByte.h"
#include "jobmanager/jobs/JobFileFormat.h"
#include "jobmanager/jobs/JobRecord.h"
#include "jobmanager/projects/CAudioProjectFile.h"
#include "jobmanager/projects/CMixedProjectFile.h"
#include "jobmanager/projects/DataTree.h"
#include "tests/e2e/CdImageDisc.h"
#include "tests/e2e/E2eSupport.h"
#include "tests/e2e/IsoFiles.h"
#include "tests/e2e/OneUnitRun.h"
#include "tests/e2e/SineTracks.h"

namespace brisquel::test::projectatgo {
namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t kFrames = 44100 * 4;  // the shortest a CD track plays
struct SourceTrack {
    const char* name;
    const char* title;
    double hertz;
};
const SourceTrack kTracks[] = {
    {"one.wav", "First", 440}, {"two.wav", "Second", 660}, {"three.wav", "Third", 880}};
const std::vector<int> kAtGo = {0, 1, 2};

class ProjectAtGoRun : public OneUnitRun {
protected:
    void MakeSources() {
        for (const SourceTrack& t : kTracks)
            ASSERT_TRUE(
                WriteSine(work_ / t.name, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, kFrames, t.hertz, 0.5));
        std::ofstream(work_ / "notes.txt") << "the data session";
        ASSERT_TRUE(tree_.SetRootText("MIXED"));
        ASSERT_TRUE(tree_.AddFile(jobmanager::DataTree::kRoot, "notes.txt", (work_ / "notes.txt").string()));
    }

    // The project of `mixed` kind with the tracks of `order`, under `title`.
    fs::path Save(bool mixed, const std::vector<int>& order, const std::string& title) {
        jobmanager::CAudioProjectFile audio;
        jobmanager::CMixedProjectFile mix;
        jobmanager::AudioAlbum& album = mixed ? static_cast<jobmanager::AudioAlbum&>(mix) : audio;
        EXPECT_TRUE(album.SetAlbumTitle(title));
        EXPECT_TRUE(album.SetAlbumAuthor("Band"));
        for (const int i : order) {
            const fs::path path = work_ / kTracks[i].name;
            EXPECT_TRUE(album.AddTrack(kTracks[i].name, "0:00:04", kTracks[i].title, "Band",
                                       std::to_string(fs::file_size(path) / 1024), path.string()));
        }
        const fs::path project = work_ / (mixed ? "mixed.vkm" : "album.vka");
        std::string error;
        EXPECT_TRUE(mixed ? mix.SaveFile(project, tree_, &error) : audio.SaveFile(project, &error)) << error;
        return project;
    }

    jobmanager::JobRecord Job(bool mixed, int quantity) {
        jobmanager::JobRecord job = jobmanager::NewJobRecord();
        job.JobMode = mixed ? jobmanager::kJobMixedBurn : jobmanager::kJobAudioBurn;
        (mixed ? job.MixedProject : job.AudioProject) = Save(mixed, kAtGo, "Album").string();
        job.LabelFile = label_.string();
        job.Quantity = quantity;
        return job;
    }

    fs::path Queue(const std::vector<jobmanager::JobRecord>& jobs) {
        const fs::path queue = work_ / "queue.vkq";
        std::string error;
        EXPECT_TRUE(jobmanager::SaveQueue(queue, jobs, &error)) << error;
        return queue;
    }

    // Drives the queue; `change` is made while the unit holds `held`, the first time it is sent.
    DriveRun DriveChangingAt(const fs::path& queue, rondelinectrl::ActionByte held,
                             const std::function<void()>& change) {
        const auto action = std::to_string(static_cast<int>(held));
        EXPECT_EQ(rig_->UnitRequest(0, "fault hold " + action + " 300"), "{\"ok\":true}");
        DriveRun run;
        std::atomic<bool> ended{false};
        std::thread driver([&] {
            run = DriveJobManager(Bin(), work_, {"--queue", "1", queue.string()});
            ended = true;
        });
        const std::string fired = "{\"fault\":\"hold\",\"value\":" + action + ",\"fired\":true}";
        bool reached = false;
        while (!ended && !(reached = rig_->UnitRequest(0, "state").find(fired) != std::string::npos))
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_TRUE(reached) << "the run ended before the unit held action " << action;
        if (reached) change();
        EXPECT_EQ(rig_->UnitRequest(0, "release"), "{\"ok\":true}");
        driver.join();
        return run;
    }

    // The disc holds the album as GO read it: its three tracks in their order, with their
    // CD-Text and samples, and for a mixed disc the data session after them.
    void ExpectAlbumAtGo(const UnitDisc& disc, bool mixed) {
        SCOPED_TRACE("disc " + std::to_string(disc.id));
        std::string error;
        const auto cd = ReadCdImage(disc.medium, work_ / ("read-" + std::to_string(disc.id)), &error);
        ASSERT_TRUE(cd) << error;
        EXPECT_EQ(cd->title, "Album");
        ASSERT_EQ(cd->tracks.size(), std::size(kTracks) + (mixed ? 1 : 0));
        for (std::size_t i = 0; i < std::size(kTracks); ++i) {
            const CdTrack& track = cd->tracks[i];
            EXPECT_TRUE(track.audio) << i;
            EXPECT_EQ(track.title, kTracks[i].title);
            const auto source = ReadShorts(work_ / kTracks[i].name);
            ASSERT_TRUE(source);
            const auto samples = CdSamples(track.bytes);
            ASSERT_GE(samples.size(), source->size());
            EXPECT_TRUE(std::equal(source->begin(), source->end(), samples.begin()))
                << "track " << i + 1 << " does not hold " << kTracks[i].name;
        }
        if (!mixed) return;
        const CdTrack& data = cd->tracks.back();
        EXPECT_FALSE(data.audio);
        const auto files = ReadTrackFiles(data, work_ / ("blocks-" + std::to_string(disc.id)), &error);
        ASSERT_TRUE(files) << error;
        EXPECT_EQ(files->count("notes.txt"), 1u);
    }

    jobmanager::DataTree tree_;
};

// The edit made to the project right after GO read it.
struct Edit {
    const char* name;
    bool mixed;
    std::vector<int> order;
};

void PrintTo(const Edit& edit, std::ostream* out) {
    *out << edit.name;
}

class ProjectEditedAsGoIsPressed : public ProjectAtGoRun, public ::testing::WithParamInterface<Edit> {};

TEST_P(ProjectEditedAsGoIsPressed, EveryDiscHoldsTheAlbumAsGoReadIt) {
    const Edit& edit = GetParam();
    StartUnit("cd-r", 3);
    MakeSources();
    const fs::path queue = Queue({Job(edit.mixed, 3)});
    const DriveRun run = DriveChangingAt(queue, rondelinectrl::ActionByte::EndOfRun,
                                         [&] { Save(edit.mixed, edit.order, "Edited"); });

    ASSERT_EQ(run.status, 0) << ReadText(work_ / "drive.txt");
    EXPECT_EQ(run.Status("1.1"), "Finished");
    const auto [output, left] = Baskets();
    ASSERT_EQ(output.size(), 3u);
    EXPECT_EQ(left, 0);
    for (const UnitDisc& disc : output) ExpectAlbumAtGo(disc, edit.mixed);
}

const Edit kEdits[] = {
    {"AudioLosesItsSecondTrack", false, {0, 2}},
    {"AudioHasTwoTracksSwapped", false, {1, 0, 2}},
    {"MixedLosesItsSecondTrack", true, {0, 2}},
    {"MixedHasTwoTracksSwapped", true, {1, 0, 2}},
};

INSTANTIATE_TEST_SUITE_P(Edits, ProjectEditedAsGoIsPressed, ::testing::ValuesIn(kEdits),
                         [](const ::testing::TestParamInfo<Edit>& info) {
                             return std::string(info.param.name);
                         });

// In a queue every checked row is read at GO: the second job's project, edited while the first
// job loads its first blank (a track lost, the others swapped), is burned as GO read it.
TEST_F(ProjectAtGoRun, ALaterJobsProjectEditedWhileTheFirstRunsIsBurnedAsGoReadIt) {
    StartUnit("cd-r", 4);
    MakeSources();
    const fs::path queue = Queue({Job(false, 2), Job(true, 2)});
    const DriveRun run = DriveChangingAt(queue, rondelinectrl::ActionByte::LeftToBurner, [&] {
        Save(true, {2, 0}, "Edited");
    });

    ASSERT_EQ(run.status, 0) << ReadText(work_ / "drive.txt");
    EXPECT_EQ(run.Status("1.1"), "Finished");
    EXPECT_EQ(run.Status("1.2"), "Finished");
    const auto [output, left] = Baskets();
    ASSERT_EQ(output.size(), 4u);
    int mixed = 0;
    for (const UnitDisc& disc : output) {
        std::string error;
        const auto cd = ReadCdImage(disc.medium, work_ / ("kind-" + std::to_string(disc.id)), &error);
        ASSERT_TRUE(cd) << error;
        const bool isMixed = !cd->tracks.empty() && !cd->tracks.back().audio;
        mixed += isMixed ? 1 : 0;
        ExpectAlbumAtGo(disc, isMixed);
    }
    EXPECT_EQ(mixed, 2);
}

}  // namespace
}  // namespace brisquel::test::projectatgo
