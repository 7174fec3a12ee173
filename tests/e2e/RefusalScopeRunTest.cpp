// Refusals through the job manager on the virtual unit (trundlebay's queue driven by
// trundlebay-drive), each judged by what it is about: a used disc without room for the
// project fails alone and the run goes on; a source lost or changed after the first disc of
// an "Until Empty" run ends the run at the next blank with the reason on the row; a DVD-video
// job on CD-R blanks writes nothing and names the media it wants.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <thread>

#include "devicectl/jobs/ActionByte.h"
#include "jobmanager/projects/CAudioProjectFile.h"
#include "jobmanager/projects/CDataProjectFile.h"
#include "jobmanager/projects/CMixedProjectFile.h"
#include "jobmanager/projects/DataTree.h"
#include "tests/e2e/E2eSupport.h"
#include "tests/e2e/OneUnitRun.h"
#include "tests/e2e/SineTracks.h"
#include "tests/e2e/VideoTsFolder.h"

namespace brisquel::test::refusalscope {
namespace {

constexpr const char* kFailedToRead = "Failed to read files.";

class RefusalScopeRun : public OneUnitRun {
protected:
    // Runs the burn-and-print job of `job` (its kind, quantity or "Until Empty") with the
    // demo label.
    DriveRun RunQueue(const std::vector<std::string>& job) {
        const auto queue = work_ / "queue.vkq";
        std::vector<std::string> args = job;
        args.insert(args.end(), {"--label", label_.string(), queue.string()});
        int status = -1;
        RunProgram(Bin() / "mkqueue", args, &status);
        EXPECT_EQ(status, 0);
        return DriveJobManager(Bin(), work_, {"--queue", "1", queue.string()});
    }

    // Discs the run took out of the input basket.
    int Taken() const {
        const auto discs = Discs();
        return static_cast<int>(
            std::count_if(discs.begin(), discs.end(), [](const UnitDisc& d) { return d.place != "left"; }));
    }
    int Written() const {
        const auto discs = Discs();
        return static_cast<int>(
            std::count_if(discs.begin(), discs.end(), [](const UnitDisc& d) { return d.mediumBytes > 0; }));
    }
};

// Two CD-R blanks, the top one (picked first) used and still open: the project fits a blank
// but not the room after the used disc's session. That disc is refused untouched and fails on
// its own; the run goes on and burns the other blank.
TEST_F(RefusalScopeRun, UsedDiscWithoutRoomFailsAloneAndTheRunGoesOn) {
    StartUnit("cd-r", 2);
    constexpr int kUsed = 2;
    ASSERT_NE(rig_->UnitRequest(0, "fault appendable " + std::to_string(kUsed)).find("\"ok\":true"),
              std::string::npos);
    std::uint64_t usedBytes = 0;
    for (const UnitDisc& disc : Discs())
        if (disc.id == kUsed) usedBytes = std::filesystem::file_size(disc.medium);
    ASSERT_GT(usedBytes, 0u);
    // A CD-R holds 360,000 sectors; the used one's next session starts after its earlier one,
    // at a multiple of 16 sectors. The project's one file is a sector more than that room.
    const std::uint64_t nextSession = ((usedBytes + 2047) / 2048 + 15) / 16 * 16;
    const std::uint64_t projectBytes = (360000 - nextSession + 1) * 2048;
    const auto big = work_ / "big.bin";
    std::ofstream(big, std::ios::binary).put('x');
    std::filesystem::resize_file(big, projectBytes);  // a hole: it takes no room here
    jobmanager::DataTree tree;
    ASSERT_TRUE(tree.SetRootText("BIG"));
    ASSERT_TRUE(tree.AddFile(jobmanager::DataTree::kRoot, "big.bin", big.string()));
    const auto project = work_ / "big.vkd";
    ASSERT_TRUE(jobmanager::CDataProjectFile::SaveFile(project, tree));

    const DriveRun run = RunQueue({"--burn", project.string(), "--quantity", "2"});
    ASSERT_EQ(run.status, 0) << ReadText(work_ / "drive.txt");
    EXPECT_EQ(run.Status("1.1"), "Finished, 1 discs failed") << "used disc " << usedBytes << " bytes";
    EXPECT_TRUE(Logged("Disc capacity is smaller than the size of data to burn."));
    for (const UnitDisc& disc : Discs()) {
        SCOPED_TRACE("disc " + std::to_string(disc.id));
        EXPECT_NE(disc.place, "left");
        if (disc.id == kUsed) {
            EXPECT_EQ(std::filesystem::file_size(disc.medium), usedBytes) << "the used disc was written";
        } else {
            EXPECT_EQ(disc.place, "output");
            EXPECT_GE(static_cast<std::uint64_t>(disc.mediumBytes), projectBytes);
        }
    }
}

// "Until Empty" on four CD-R blanks: after the first disc is burned (the robot's swap that
// takes it out is held meanwhile) a source is deleted or changed. The next blank is refused
// before a sector is written, the run ends there with the reason on the row, and the other
// blanks stay in the basket.
TEST_F(RefusalScopeRun, SourceLostAfterTheFirstDiscEndsTheRunAtTheNextBlank) {
    struct Case {
        const char* name;
        bool mixed;
        const char* logged;
    };
    const Case cases[] = {
        {"a track deleted", false, "Track file missing: "},
        {"a track changed to 48 kHz", false, "Not CD audio (44.1 kHz, 16-bit stereo PCM): "},
        {"a data file of a mixed disc deleted", true, "Cannot add cover.bin"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartUnit("cd-r", 4);
        std::vector<std::filesystem::path> album;
        for (int i = 1; i <= 2; ++i) {
            album.push_back(work_ / ("song" + std::to_string(i) + ".wav"));
            ASSERT_TRUE(WriteSine(album.back(), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, 44100 * 5,
                                  300.0 * i, 0.5));
        }
        const auto data = work_ / "data";
        std::filesystem::path project;
        std::function<void()> change;
        if (c.mixed) {
            jobmanager::CMixedProjectFile mixed;
            jobmanager::DataTree tree;
            ASSERT_TRUE(tree.SetRootText("EDGES"));
            std::filesystem::create_directories(data);
            for (const char* file : {"readme.txt", "cover.bin"}) {
                std::ofstream(data / file) << "bytes of " << file;
                ASSERT_TRUE(tree.AddFile(jobmanager::DataTree::kRoot, file, (data / file).string()));
            }
            for (const auto& path : album)
                ASSERT_TRUE(mixed.AddTrack(path.filename().string(), "0:00:05", "Title", "Author", "861",
                                           path.string()));
            project = work_ / "album.vkm";
            std::string error;
            ASSERT_TRUE(mixed.SaveFile(project, tree, &error)) << error;
            change = [&] { std::filesystem::remove(data / "cover.bin"); };
        } else {
            jobmanager::CAudioProjectFile audio;
            for (const auto& path : album)
                ASSERT_TRUE(audio.AddTrack(path.filename().string(), "0:00:05", "Title", "Author", "861",
                                           path.string()));
            project = work_ / "album.vka";
            ASSERT_TRUE(audio.SaveFile(project));
            if (std::string(c.logged).starts_with("Track file missing"))
                change = [&] { std::filesystem::remove(album[1]); };
            else
                change = [&] {
                    ASSERT_TRUE(
                        WriteSine(album[1], SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000, 2, 48000 * 5, 600, 0.5));
                };
        }

        const auto swap = std::to_string(static_cast<int>(rondelinectrl::ActionByte::SwapLeft));
        ASSERT_EQ(rig_->UnitRequest(0, "fault hold " + swap + " 300"), "{\"ok\":true}");
        DriveRun run;
        std::atomic<bool> ended{false};
        std::thread driver([&] {
            run = RunQueue({c.mixed ? "--mixed" : "--audio", project.string(), "--until-empty"});
            ended = true;
        });
        // The program starts and burns the first disc first: on a loaded machine that may take
        // a while, so the wait is the run's own.
        const std::string held = "{\"fault\":\"hold\",\"value\":" + swap + ",\"fired\":true}";
        bool reached = false;
        while (!ended && !(reached = rig_->UnitRequest(0, "state").find(held) != std::string::npos))
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_TRUE(reached) << "the run ended before its first swap";
        change();
        EXPECT_EQ(rig_->UnitRequest(0, "release"), "{\"ok\":true}");
        driver.join();

        EXPECT_EQ(run.status, 1) << ReadText(work_ / "drive.txt");  // the row stopped
        // The row names the track, as the job's record made at GO finds it now.
        EXPECT_TRUE(run.Status("1.1").starts_with(std::string("Stopped: ") + kFailedToRead))
            << run.Status("1.1");
        const auto changed = c.mixed ? data / "cover.bin" : album[1];
        EXPECT_NE(run.Status("1.1").find(changed.string()), std::string::npos) << run.Status("1.1");
        EXPECT_TRUE(Logged(c.logged));
        EXPECT_TRUE(Logged(kFailedToRead));
        EXPECT_EQ(Taken(), 2) << "the first disc and the one refused";
        EXPECT_EQ(Written(), 1);
    }
}

// A DVD-video job on CD-R blanks: the first blank is refused before anything is made or
// written, the run ends there with the reason on the row, and the other blanks stay.
TEST_F(RefusalScopeRun, DvdVideoJobOnCdRBlanksWritesNothing) {
    StartUnit("cd-r", 3);
    const auto videoTs = MakeVideoTsFolder(work_ / "movie", 300);
    const DriveRun run =
        RunQueue({"--dvd-video", videoTs.string(), "--volume-label", "MOVIE", "--quantity", "3"});
    EXPECT_EQ(run.status, 1) << ReadText(work_ / "drive.txt");
    EXPECT_EQ(run.Status("1.1"), "Stopped: Incorrect media type.  Expected DVD+-R.");
    EXPECT_TRUE(Logged("Incorrect media type.  Expected DVD+-R."));
    EXPECT_EQ(Written(), 0);
    EXPECT_EQ(Taken(), 1);
}

}  // namespace
}  // namespace brisquel::test::refusalscope
