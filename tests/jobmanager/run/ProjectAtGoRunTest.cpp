// An audio or mixed job burns its project as GO read it: the album (tracks, order, CD-Text,
// sizes) and the mixed project's tree, whatever the project file says by the time the job
// starts (after the unit's reset, or hours later in a queue). A job GO did not read as it is
// is read at its own start, as GO reads a row.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "common/ReadFileBytes.h"
#include "jobmanager/projects/CAudioProjectFile.h"
#include "jobmanager/projects/CDataProjectFile.h"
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

// A row GO did not read as it is now (ticked while the queue runs, or its job changed in the
// panel after GO) is checked and read at its own start, exactly as GO checks a row: read, it
// burns its project as it was then (nothing said) and the queue goes on; refused, it gets GO's
// words for it, runs nothing and ends the run there.
TEST_F(ProjectAtGoRun, ARowNotReadAtGoIsReadAtItsStart) {
    enum class After { kTicked, kOtherProject };
    struct Case {
        const char* name;
        std::int32_t mode;
        After after;
        const char* project;  // at its start: written while the first row runs
        bool valid;
        const char* message;  // GO's words for an invalid project; nullptr: runs
    };
    const Case cases[] = {
        {"audio ticked", kJobAudioBurn, After::kTicked, "album.vka", true, nullptr},
        {"mixed ticked", kJobMixedBurn, After::kTicked, "mix.vkm", true, nullptr},
        {"data ticked", kJobDataProjectBurn, After::kTicked, "files.vkd", true, nullptr},
        {"audio changed in the panel", kJobAudioBurn, After::kOtherProject, "other.vka", true, nullptr},
        {"audio invalid", kJobAudioBurn, After::kTicked, "broken.vka", false,
         "One of the selected Audio Burn Project Files is invalid."},
        {"data naming a missing file", kJobDataProjectBurn, After::kTicked, "broken.vkd", false,
         "One of the selected jobs names a file that does not exist:\r\n"},
        {"audio changed to an invalid one", kJobAudioBurn, After::kOtherProject, "broken.vka", false,
         "One of the selected Audio Burn Project Files is invalid."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path atGo = root / (c.mode == kJobMixedBurn   ? "go.vkm"
                                      : c.mode == kJobAudioBurn ? "go.vka"
                                                                : "go.vkd");
        const fs::path atStart = root / c.project;
        const auto save = [&](const fs::path& project, const std::string& title) {
            const bool broken = !c.valid && project == atStart;
            if (broken && c.mode != kJobDataProjectBurn) {
                std::ofstream(project) << "not a project";
            } else if (c.mode == kJobDataProjectBurn) {
                DataTree data;
                ASSERT_TRUE(data.SetRootText(title));
                ASSERT_TRUE(data.AddFile(DataTree::kRoot, "data.bin", (root / "data.bin").string()));
                if (broken) {
                    ASSERT_TRUE(data.AddFile(DataTree::kRoot, "gone.bin", (root / "gone.bin").string()));
                }
                ASSERT_TRUE(CDataProjectFile::SaveFile(project, data));
            } else {
                Save(project, title, tracks);
            }
        };
        save(atGo, "AtGo");
        fs::remove(atStart);
        JobRecord burn = PrintJob(1);
        burn.JobMode = c.mode;
        burn.LabelFile.clear();
        (c.mode == kJobAudioBurn   ? burn.AudioProject
         : c.mode == kJobMixedBurn ? burn.MixedProject
                                   : burn.BurnFile) = atGo.string();
        FakeQueue rows;
        rows.Append(PrintJob(11));
        JobRecord* row = rows.Append(burn, c.after != After::kTicked);
        rows.Append(PrintJob(12));
        supervisor->SetQueue(0, &rows);
        ui.messages.clear();
        ui.buttonTexts.clear();
        ScriptDefaults();
        AnswerTracksAsCdAudio();
        std::string textAtStart;
        // While the first row runs: the project is written as the row will name it at its
        // start, and the row is ticked or pointed at it.
        fake->SetHandler("dllPrintOnly", [&](const FakeCall& call) -> std::uint64_t {
            if (IntArg(call, 2) != 11) return 1;
            save(atStart, "AtStart");
            EXPECT_TRUE(ReadFileBytes(atStart, &textAtStart));
            sink.Post([&rows, row, &c, atStart] {
                if (c.after == After::kTicked) {
                    std::string& field = c.mode == kJobAudioBurn   ? row->AudioProject
                                         : c.mode == kJobMixedBurn ? row->MixedProject
                                                                   : row->BurnFile;
                    field = atStart.string();
                    rows.SetCheck(1, true);
                } else {
                    row->AudioProject = atStart.string();
                }
            });
            return 1;
        });
        std::vector<AlbumSeen> seen;
        std::string treeAtStart;
        bool dataRecorded = false;
        fake->SetHandler("dllBurnOnly", [&](const FakeCall& call) -> std::uint64_t {
            const auto* job =
                reinterpret_cast<const JobRecord*>(static_cast<std::uintptr_t>(IntArg(call, 1)));
            seen.push_back(Seen(*job));
            if (job->ProjectReadAtGo) treeAtStart = job->ProjectReadAtGo->Text();
            dataRecorded = job->DataSourcesAtGo != nullptr;
            // Edited once the job has started: none of its discs changes.
            save(atStart, "Later");
            return 1;
        });
        RunQueue();
        if (c.message) {
            const std::string named = c.mode == kJobDataProjectBurn ? (root / "gone.bin").string() : "";
            EXPECT_EQ(ui.messages, std::vector<std::string>{c.message + named});
            EXPECT_TRUE(fake->CallsOf("dllBurnOnly").empty());
            EXPECT_EQ(PrintedQuantities(), std::vector<int>{11}) << "the run ends at the refused row";
            EXPECT_EQ(ResetFlags(), std::vector<std::int64_t>{0});
            EXPECT_EQ(rows.Quantities(), (std::vector<int>{1, 12, 11}));
            EXPECT_EQ(rows.RunningRow(), -1);
            EXPECT_FALSE(row->CheckedAs);
        } else {
            EXPECT_TRUE(ui.messages.empty());
            ASSERT_EQ(seen.size(), 1u);
            EXPECT_EQ(PrintedQuantities(), (std::vector<int>{11, 12}));
            if (c.mode == kJobDataProjectBurn) {
                EXPECT_EQ(treeAtStart, textAtStart);
                EXPECT_TRUE(dataRecorded);
            } else {
                AlbumSeen expected{"AtStart", {}, c.mode == kJobMixedBurn ? textAtStart : ""};
                for (const Track& t : tracks) expected.tracks.push_back(t.title + " " + t.path);
                EXPECT_EQ(seen[0], expected);
            }
            EXPECT_EQ(StatusText(*row, false), "Finished");
        }
        supervisor->SetQueue(0, &queue);
    }
}

// A row not ticked at GO keeps nothing of an earlier GO's reading: ticked while the queue
// runs, it burns its project as it is at its start, not as an earlier GO read it.
TEST_F(ProjectAtGoRun, ARowUntickedAtGoForgetsAnEarlierReading) {
    const fs::path album = root / "album.vka";
    Save(album, "First", tracks);
    queue.Append(PrintJob(11));
    JobRecord* row = queue.Append(Burn(kJobAudioBurn, album));
    AnswerTracksAsCdAudio();
    RunQueue();
    ASSERT_FALSE(queue.GetCheck(1)) << "a queue run clears the box of each row it ran";

    Save(album, "Second", tracks);
    queue.SetCheck(0, true);
    ScriptDefaults();
    AnswerTracksAsCdAudio();
    std::string burned;
    fake->SetHandler("dllPrintOnly", [&](const FakeCall&) -> std::uint64_t {
        sink.Post([this] { queue.SetCheck(1, true); });
        return 1;
    });
    fake->SetHandler("dllBurnOnly", [&](const FakeCall& call) -> std::uint64_t {
        const auto* job = reinterpret_cast<const JobRecord*>(static_cast<std::uintptr_t>(IntArg(call, 1)));
        if (job->Project) burned = job->Project->GetAlbumTitle();
        return 1;
    });
    ui.buttonTexts.clear();
    RunQueue();
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_EQ(burned, "Second");
    EXPECT_EQ(StatusText(*row, false), "Finished");
}

}  // namespace
}  // namespace brisquel::jobmanager::test
