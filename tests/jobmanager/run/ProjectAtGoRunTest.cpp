// An audio or mixed job burns its project as GO read it: the album (tracks, order, CD-Text,
// sizes) and the mixed project's tree, whatever the project file says by the time the job
// starts (after the unit's reset, or hours later in a queue). A job GO did not read has
// nothing to burn and ends the run with its message.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "common/ReadFileBytes.h"
#include "jobmanager/projects/CAudioProjectFile.h"
#include "jobmanager/projects/CMixedProjectFile.h"
#include "jobmanager/projects/ProjectAtGo.h"
#include "jobmanager/run/QueueRefresh.h"
#include "tests/jobmanager/run/RunScenario.h"
#include "tests/support/TempRoot.h"

namespace brisquel::jobmanager::test {
namespace {

namespace fs = std::filesystem;
using fakedevicelib::FakeCall;
using fakedevicelib::FindArg;

struct Track {
    std::string title;
    std::string path;
};

// What a job's disc is made of, as the library's question for the track list sees it.
struct AlbumSeen {
    std::string title;
    std::vector<std::string> tracks;  // "title path"
    std::string treeText;
    bool operator==(const AlbumSeen&) const = default;
    friend void PrintTo(const AlbumSeen& seen, std::ostream* out) {
        *out << "title '" << seen.title << "', tracks:";
        for (const std::string& track : seen.tracks) *out << " [" << track << "]";
        *out << ", tree of " << seen.treeText.size() << " bytes";
    }
};

class ProjectAtGoRun : public RunScenario {
protected:
    void SetUp() override {
        RunScenario::SetUp();
        for (const char* name : {"one.wav", "two.wav", "three.wav"}) {
            std::ofstream(root / name, std::ios::binary) << "samples of " << name;
            tracks.push_back({name, (root / name).string()});
        }
        std::ofstream(root / "data.bin", std::ios::binary) << "data";
        ASSERT_TRUE(tree.SetRootText("MIX"));
        ASSERT_TRUE(tree.AddFile(DataTree::kRoot, "data.bin", (root / "data.bin").string()));
        settings.WriteInt("Queue", 1);
    }

    // Every track CD audio of ten seconds, as the library would answer for it at GO.
    void AnswerTracksAsCdAudio() {
        fake->SetResult("dllIsAudioFileSupported", 1);
        fake->SetHandler("dllGetAudioFileSize", [](const FakeCall& call) -> std::uint64_t {
            *static_cast<std::uint32_t*>(*FindArg<void*>(call)) = 10 * 44100 * 4;
            return 1;
        });
    }

    void Save(const fs::path& project, const std::string& title, const std::vector<Track>& list) {
        const bool mixed = project.extension() == ".vkm";
        CMixedProjectFile mix;
        CAudioProjectFile audio;
        AudioAlbum& album = mixed ? static_cast<AudioAlbum&>(mix) : audio;
        ASSERT_TRUE(album.SetAlbumTitle(title));
        for (const Track& t : list)
            ASSERT_TRUE(album.AddTrack(t.title, "0:10", t.title, "Band", "1723KB", t.path));
        ASSERT_TRUE(mixed ? mix.SaveFile(project, tree) : audio.SaveFile(project));
    }

    JobRecord Burn(std::int32_t mode, const fs::path& project) {
        JobRecord job = PrintJob(1);
        job.JobMode = mode;
        job.LabelFile.clear();
        (mode == kJobAudioBurn ? job.AudioProject : job.MixedProject) = project.string();
        return job;
    }

    static AlbumSeen Seen(const JobRecord& job) {
        AlbumSeen seen;
        if (!job.Project) return seen;
        seen.title = job.Project->GetAlbumTitle();
        for (const TRACKINFO& t : job.Project->Tracks()) seen.tracks.push_back(t.title + " " + t.path);
        if (job.JobMode == kJobMixedBurn && job.ProjectReadAtGo) seen.treeText = job.ProjectReadAtGo->Text();
        return seen;
    }

    brisquel::test::TempRoot root;
    std::vector<Track> tracks;
    DataTree tree;
};

TEST_F(ProjectAtGoRun, EveryJobOfTheQueueBurnsItsProjectAsGoReadIt) {
    const fs::path audio = root / "album.vka";
    const fs::path mixed = root / "mix.vkm";
    Save(audio, "Album", tracks);
    Save(mixed, "Mix", tracks);
    AlbumSeen audioAtGo{"Album", {}, ""};
    AlbumSeen mixedAtGo{"Mix", {}, ""};
    for (const Track& t : tracks) {
        audioAtGo.tracks.push_back(t.title + " " + t.path);
        mixedAtGo.tracks.push_back(t.title + " " + t.path);
    }
    ASSERT_TRUE(ReadFileBytes(mixed, &mixedAtGo.treeText));
    queue.Append(Burn(kJobAudioBurn, audio));
    queue.Append(Burn(kJobMixedBurn, mixed));
    AnswerTracksAsCdAudio();

    // Right after GO (the unit's reset): the album loses its second track, the mixed project
    // has its first two swapped and a data file more. While the first job runs, the second
    // job's project changes again.
    const std::vector<Track> lost = {tracks[0], tracks[2]};
    const std::vector<Track> swapped = {tracks[1], tracks[0], tracks[2]};
    fake->SetHandler("dllResetMachine", [&](const FakeCall&) -> std::uint64_t {
        Save(audio, "Edited", lost);
        tree.AddFile(DataTree::kRoot, "late.bin", (root / "data.bin").string());
        Save(mixed, "Edited", swapped);
        return 1;
    });
    std::mutex lock;
    std::vector<AlbumSeen> seen;
    fake->SetHandler("dllBurnOnly", [&](const FakeCall& call) -> std::uint64_t {
        const auto* job = reinterpret_cast<const JobRecord*>(static_cast<std::uintptr_t>(IntArg(call, 1)));
        std::lock_guard<std::mutex> held(lock);
        seen.push_back(Seen(*job));
        if (seen.size() == 1) Save(mixed, "Later", lost);
        return 1;
    });
    RunQueue();
    EXPECT_TRUE(ui.messages.empty());
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], audioAtGo);
    EXPECT_EQ(seen[1], mixedAtGo);
    EXPECT_EQ(StatusText(*queue.GetRowData(0), false), "Finished");
    EXPECT_EQ(StatusText(*queue.GetRowData(1), false), "Finished");
}

// A row GO did not check (ticked only while the queue ran) has no reading of its project: it
// is not burned from the file as it is then; the run ends at it with the job start's message.
TEST_F(ProjectAtGoRun, ARowEnabledAfterGoIsNotBurnedFromItsFile) {
    struct Case {
        std::int32_t mode;
        const char* project;
        const char* message;
    };
    for (const Case& c : {Case{kJobAudioBurn, "album.vka", "Audio Project File is Invalid."},
                          Case{kJobMixedBurn, "mix.vkm", "Mixed Project File is Invalid."}}) {
        SCOPED_TRACE(c.project);
        FakeQueue rows;
        Save(root / c.project, "Album", tracks);
        rows.Append(PrintJob(11));
        rows.Append(Burn(c.mode, root / c.project), false);
        supervisor->SetQueue(0, &rows);
        ui.messages.clear();
        ui.buttonTexts.clear();
        ScriptDefaults();
        AnswerTracksAsCdAudio();
        fake->SetHandler("dllPrintOnly", [&](const FakeCall&) -> std::uint64_t {
            sink.Post([&rows] { rows.SetCheck(1, true); });
            return 1;
        });
        RunQueue();
        EXPECT_EQ(ui.messages, std::vector<std::string>{c.message});
        EXPECT_TRUE(fake->CallsOf("dllBurnOnly").empty());
        EXPECT_EQ(rows.Quantities(), (std::vector<int>{1, 11}));
        EXPECT_EQ(rows.RunningRow(), -1);
        supervisor->SetQueue(0, &queue);
    }
}

}  // namespace
}  // namespace brisquel::jobmanager::test
