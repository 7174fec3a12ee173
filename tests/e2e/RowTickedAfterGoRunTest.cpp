// A row of the queue not ticked at GO and ticked while the first row runs, through the job
// manager's window on the virtual unit in queue mode: it is checked and read at its own start,
// as GO checks a row. A valid project (audio, data) runs to "Finished", every disc holding the
// project as it was read then, however it is edited once its job has started; an invalid one
// gets GO's words for it before any of its moves, and ends the run there. No blank is spent on
// a refusal.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "devicectl/jobs/ActionByte.h"
#include "jobmanager/jobs/JobFileFormat.h"
#include "jobmanager/jobs/JobRecord.h"
#include "jobmanager/projects/CAudioProjectFile.h"
#include "jobmanager/projects/CDataProjectFile.h"
#include "jobmanager/projects/DataTree.h"
#include "tests/e2e/CdImageDisc.h"
#include "tests/e2e/E2eSupport.h"
#include "tests/e2e/IsoFiles.h"
#include "tests/e2e/OneUnitRun.h"
#include "tests/e2e/SineTracks.h"

namespace brisquel::test::rowtickedaftergo {
namespace {

namespace fs = std::filesystem;
using rondelinectrl::ActionByte;

constexpr std::uint32_t kFrames = 44100 * 4;  // the shortest a CD track plays
constexpr int kDiscs = 2;                     // of the row ticked after GO

// The second row's project as it is when the row is ticked.
struct Case {
    const char* name;
    bool audio;
    bool valid;
    const char* message;  // GO's words for an invalid project (without the file named)
};

void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

class RowTickedAfterGo : public OneUnitRun, public ::testing::WithParamInterface<Case> {
protected:
    void MakeSources() {
        for (const char* name : {"one.wav", "two.wav"})
            ASSERT_TRUE(WriteSine(work_ / name, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, kFrames,
                                  name[0] == 'o' ? 440 : 660, 0.5));
        WriteRandom(work_ / "first.bin", 200'000, 3);
        WriteRandom(work_ / "payload.bin", 200'000, 5);
        WriteRandom(work_ / "other.bin", 200'000, 6);
    }

    // A data project of files of the work folder at the disc's root, each under its own name
    // or the one before its '=' ("payload.bin=other.bin").
    fs::path SaveData(const std::string& name, const std::vector<std::string>& entries) {
        jobmanager::DataTree tree;
        EXPECT_TRUE(tree.SetRootText("DATA"));
        for (const std::string& entry : entries) {
            const auto equals = entry.find('=');
            const std::string onDisc = equals == std::string::npos ? entry : entry.substr(0, equals);
            const std::string file = equals == std::string::npos ? entry : entry.substr(equals + 1);
            EXPECT_TRUE(tree.AddFile(jobmanager::DataTree::kRoot, onDisc, (work_ / file).string()));
        }
        const fs::path project = work_ / name;
        std::string error;
        EXPECT_TRUE(jobmanager::CDataProjectFile::SaveFile(project, tree, &error)) << error;
        return project;
    }

    fs::path SaveAlbum(const std::string& title, const std::vector<const char*>& names) {
        jobmanager::CAudioProjectFile album;
        EXPECT_TRUE(album.SetAlbumTitle(title));
        for (const char* name : names) {
            const fs::path path = work_ / name;
            EXPECT_TRUE(album.AddTrack(name, "0:00:04", name, "Band",
                                       std::to_string(fs::file_size(path) / 1024), path.string()));
        }
        const fs::path project = work_ / "album.vka";
        std::string error;
        EXPECT_TRUE(album.SaveFile(project, &error)) << error;
        return project;
    }

    jobmanager::JobRecord Job(bool audio, const fs::path& project, int quantity) {
        jobmanager::JobRecord job = jobmanager::NewJobRecord();
        job.JobMode = audio ? jobmanager::kJobAudioBurn : jobmanager::kJobDataBurn;
        (audio ? job.AudioProject : job.BurnFile) = project.string();
        job.LabelFile = label_.string();
        job.Quantity = quantity;
        return job;
    }

    // Holds the unit at `action` the next time it is sent; `then` runs while it holds. False
    // when the run ended first.
    bool AtNext(ActionByte action, const std::atomic<bool>& ended, const std::function<void()>& then) {
        const auto value = std::to_string(static_cast<int>(action));
        EXPECT_EQ(rig_->UnitRequest(0, "fault hold " + value + " 300"), "{\"ok\":true}");
        const std::string fired = "{\"fault\":\"hold\",\"value\":" + value + ",\"fired\":true}";
        bool reached = false;
        while (!ended && !(reached = rig_->UnitRequest(0, "state").find(fired) != std::string::npos))
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (reached) then();
        EXPECT_EQ(rig_->UnitRequest(0, "release"), "{\"ok\":true}");
        return reached;
    }
};

TEST_P(RowTickedAfterGo, IsReadAtItsStartAsGoReadsARow) {
    const Case& c = GetParam();
    StartUnit("cd-r", 1 + kDiscs + 1);
    MakeSources();
    const fs::path first = SaveData("first.vkd", {"first.bin"});
    // The second row's project at GO, which GO does not read (the row is not ticked), and as it
    // is when the row is ticked: valid, or not.
    const fs::path second = c.audio ? SaveAlbum("AtGo", {"two.wav", "one.wav"})
                                    : SaveData("second.vkd", {"payload.bin=other.bin"});
    const auto writeAtTick = [&] {
        if (c.valid && c.audio)
            SaveAlbum("AtStart", {"one.wav", "two.wav"});
        else if (c.valid)
            SaveData("second.vkd", {"payload.bin"});
        else if (c.audio)
            std::ofstream(second) << "not an audio project";
        else
            SaveData("second.vkd", {"payload.bin", "gone.bin"});
    };
    const fs::path queue = work_ / "queue.vkq";
    std::string error;
    ASSERT_TRUE(
        jobmanager::SaveQueue(queue, std::vector{Job(false, first, 1), Job(c.audio, second, kDiscs)}, &error))
        << error;

    DriveRun run;
    std::atomic<bool> ended{false};
    const fs::path tick = work_ / "tick";
    std::thread driver([&] {
        run = DriveJobManager(Bin(), work_,
                              {"--queue", "1", queue.string(), "--untick", "1.2", "--tick-when",
                               tick.string(), "--timeout", "600"});
        ended = true;
    });
    // The first row's blank goes in: the second row's project is written and the row ticked.
    const bool ticked = AtNext(ActionByte::LeftToBurner, ended, [&] {
        writeAtTick();
        std::ofstream(tick).close();
        while (!ended && fs::exists(tick)) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    });
    // The second row's first blank goes in, its project read: edited now, it changes no disc.
    bool edited = false;
    if (ticked && c.valid) {
        edited = AtNext(ActionByte::LeftToBurner, ended, [&] {
            if (c.audio)
                SaveAlbum("Edited", {"two.wav"});
            else
                SaveData("second.vkd", {"payload.bin=other.bin", "other.bin"});
        });
    }
    driver.join();
    SCOPED_TRACE(ReadText(work_ / "drive.txt"));
    ASSERT_TRUE(ticked);
    EXPECT_EQ(run.Starting("ticked="), std::vector<std::string>{"ticked=1.2"});
    const auto [output, left] = Baskets();
    for (const UnitDisc& disc : Discs())
        EXPECT_TRUE(disc.place == "output" || disc.place == "left")
            << "disc " << disc.id << " on " << disc.place;

    if (!c.valid) {
        // GO's words, and nothing of the row moved: the first row's disc made, the rest blanks.
        const auto messages = run.Starting("message=");
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_NE(messages[0].find(c.message), std::string::npos) << messages[0];
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.Status("1.2"), "Finished") << "the first row, moved to the end";
        EXPECT_EQ(output.size(), 1u);
        EXPECT_EQ(left, kDiscs + 1);
        return;
    }
    EXPECT_TRUE(edited);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.Starting("message="), std::vector<std::string>{});
    EXPECT_EQ(run.Status("1.1"), "Finished");
    EXPECT_EQ(run.Status("1.2"), "Finished");
    ASSERT_EQ(output.size(), 1u + kDiscs);
    EXPECT_EQ(left, 1);
    // One disc is the first row's; every other holds the second row's project as it was read
    // at its start.
    int firsts = 0;
    for (const UnitDisc& disc : output) {
        SCOPED_TRACE("disc " + std::to_string(disc.id));
        const std::string scratch = "read-" + std::to_string(disc.id);
        // A data CD may be written as its ISO image alone, an audio CD has its cue sheet.
        std::optional<CdDisc> cd;
        if (fs::exists(disc.medium.string() + ".cue")) {
            cd = ReadCdImage(disc.medium, work_ / scratch, &error);
            ASSERT_TRUE(cd && !cd->tracks.empty()) << error;
        }
        if (!cd || !cd->tracks.front().audio) {
            const auto files = cd ? ReadTrackFiles(cd->tracks.front(), work_ / ("blocks-" + scratch), &error)
                                  : ReadIsoFiles(disc.medium, &error);
            ASSERT_TRUE(files) << error;
            if (files->count("first.bin")) {
                ++firsts;
                continue;
            }
            ASSERT_FALSE(c.audio);
            EXPECT_EQ(files->size(), 1u);
            ASSERT_EQ(files->count("payload.bin"), 1u);
            EXPECT_TRUE(files->at("payload.bin") == ReadText(work_ / "payload.bin")) << "not the payload";
            continue;
        }
        ASSERT_TRUE(c.audio);
        EXPECT_EQ(cd->title, "AtStart");
        ASSERT_EQ(cd->tracks.size(), 2u);
        for (std::size_t t = 0; t < 2; ++t) {
            const auto source = ReadShorts(work_ / (t == 0 ? "one.wav" : "two.wav"));
            ASSERT_TRUE(source);
            const auto samples = CdSamples(cd->tracks[t].bytes);
            ASSERT_GE(samples.size(), source->size());
            EXPECT_TRUE(std::equal(source->begin(), source->end(), samples.begin())) << "track " << t + 1;
        }
    }
    EXPECT_EQ(firsts, 1);
}

const Case kCases[] = {
    {"Audio", true, true, nullptr},
    {"Data", false, true, nullptr},
    {"InvalidAudio", true, false, "One of the selected Audio Burn Project Files is invalid."},
    {"DataNamingAMissingFile", false, false, "One of the selected jobs names a file that does not exist:"},
};

INSTANTIATE_TEST_SUITE_P(Cases, RowTickedAfterGo, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace brisquel::test::rowtickedaftergo
