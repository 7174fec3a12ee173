// A source that changes while its disc is burned, through the job manager on the virtual unit
// (trundlebay's queue driven by trundlebay-drive): the disc fails with the file named, the run
// ends there with the reason on the row (the source is every blank's), and no disc in the
// output basket holds anything in place of the source's bytes.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <random>
#include <thread>

#include "jobmanager/projects/CAudioProjectFile.h"
#include "jobmanager/projects/CDataProjectFile.h"
#include "jobmanager/projects/DataTree.h"
#include "tests/e2e/CdImageDisc.h"
#include "tests/e2e/E2eSupport.h"
#include "tests/e2e/IsoFiles.h"
#include "tests/e2e/OneUnitRun.h"
#include "tests/e2e/SineTracks.h"

namespace brisquel::test::sourcechanged {
namespace {

constexpr const char* kStopped = "Stopped: Failed to read files.";

class SourceChangedRun : public OneUnitRun {
protected:
    // Runs the burn-and-print job of `job` with the demo label on its own thread; while the
    // burner's disc is being written (its medium file holds bytes), `change` is made. False
    // when the run ended before any disc was written.
    bool RunChangingWhileBurning(const std::vector<std::string>& job, const std::function<void()>& change) {
        const auto queue = work_ / "queue.vkq";
        std::vector<std::string> args = job;
        args.insert(args.end(), {"--label", label_.string(), queue.string()});
        int status = -1;
        RunProgram(Bin() / "mkqueue", args, &status);
        EXPECT_EQ(status, 0);
        std::atomic<bool> ended{false};
        std::thread driver([&] {
            run_ = DriveJobManager(Bin(), work_, {"--queue", "1", queue.string()});
            ended = true;
        });
        bool changed = false;
        while (!ended && !changed) {
            for (const UnitDisc& disc : Discs()) {
                std::error_code failure;
                if (disc.place == "burner" && !disc.medium.empty() &&
                    std::filesystem::file_size(disc.medium, failure) > 0 && !failure) {
                    change();
                    changed = true;
                    changedDisc_ = disc.id;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        driver.join();
        return changed;
    }

    std::vector<UnitDisc> InOutput() const {
        std::vector<UnitDisc> out;
        for (const UnitDisc& disc : Discs())
            if (disc.place == "output") out.push_back(disc);
        return out;
    }
    std::string Places() const {
        std::string text;
        for (const UnitDisc& disc : Discs())
            text +=
                std::to_string(disc.id) + ":" + disc.place + "(" + std::to_string(disc.mediumBytes) + ") ";
        return text;
    }

    // Where the disc is that was burned while its source changed.
    std::string PlaceOfChangedDisc() const {
        for (const UnitDisc& disc : Discs())
            if (disc.id == changedDisc_) return disc.place;
        return {};
    }

    DriveRun run_;
    int changedDisc_ = 0;
};

// A data job of three whose one 200 MB file is cut to 50 MB while the first disc is burned.
TEST_F(SourceChangedRun, DataFileCutDuringTheBurnFailsItsDiscAndEndsTheRun) {
    StartUnit("", 3);
    constexpr std::size_t kBytes = 200'000'000, kCut = 50'000'000;
    const auto payload = work_ / "payload.bin";
    {
        // No zero byte: zeros on a disc can only stand in for the file's bytes.
        std::string chunk(1 << 20, '\0');
        std::mt19937 random(5);
        for (auto& c : chunk) c = static_cast<char>(random() | 1);
        std::ofstream out(payload, std::ios::binary);
        for (std::size_t done = 0; done < kBytes; done += chunk.size())
            out.write(chunk.data(), static_cast<std::streamsize>(std::min(chunk.size(), kBytes - done)));
    }
    jobmanager::DataTree tree;
    ASSERT_TRUE(tree.SetRootText("PAYLOAD"));
    ASSERT_TRUE(tree.AddFile(jobmanager::DataTree::kRoot, "payload.bin", payload.string()));
    const auto project = work_ / "payload.vkd";
    ASSERT_TRUE(jobmanager::CDataProjectFile::SaveFile(project, tree));

    ASSERT_TRUE(RunChangingWhileBurning({"--burn", project.string(), "--quantity", "3"}, [&] {
        ASSERT_EQ(::truncate(payload.c_str(), static_cast<off_t>(kCut)), 0);
    })) << ReadText(work_ / "drive.txt");

    EXPECT_EQ(run_.status, 1) << ReadText(work_ / "drive.txt");  // the row stopped
    // The row says why, naming the file as the job's record made at GO finds it now.
    EXPECT_EQ(run_.Status("1.1"), std::string(kStopped) + " The source (size " + std::to_string(kBytes) +
                                      " bytes, now " + std::to_string(kCut) +
                                      ") changed since the job started: " + payload.string());
    EXPECT_TRUE(Logged("changed while it was burned: " + payload.string()));
    EXPECT_NE(PlaceOfChangedDisc(), "output") << "the failed disc counted good: " << Places();

    const auto discs = Discs();
    EXPECT_TRUE(std::any_of(discs.begin(), discs.end(), [](const UnitDisc& d) { return d.place == "left"; }))
        << "the run went on past the next blank: " << Places();
    for (const UnitDisc& disc : InOutput()) {
        SCOPED_TRACE("disc " + std::to_string(disc.id));
        std::string error;
        const auto files = ReadIsoFiles(disc.medium, &error);
        ASSERT_TRUE(files) << error;
        const auto file = files->find("payload.bin");
        ASSERT_NE(file, files->end());
        EXPECT_EQ(file->second.find('\0'), std::string::npos) << "zeros where the file had data";
    }
}

// An audio job of two whose second track is cut to a second while the disc is burned.
TEST_F(SourceChangedRun, AudioTrackCutDuringTheBurnFailsItsDisc) {
    StartUnit("cd-r", 2);
    const std::vector<std::pair<std::filesystem::path, std::uint32_t>> tracks{
        {work_ / "long.wav", 44100 * 360}, {work_ / "second.wav", 44100 * 120}};
    jobmanager::CAudioProjectFile album;
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        const auto& [path, frames] = tracks[i];
        ASSERT_TRUE(
            WriteSine(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, frames, 300.0 * (i + 1), 0.5));
        const auto kilobytes = std::to_string(std::filesystem::file_size(path) / 1024);
        ASSERT_TRUE(
            album.AddTrack(path.filename().string(), "0:04:00", "Title", "Author", kilobytes, path.string()));
    }
    const auto project = work_ / "album.vka";
    ASSERT_TRUE(album.SaveFile(project));
    const auto& second = tracks[1].first;

    ASSERT_TRUE(RunChangingWhileBurning({"--audio", project.string(), "--quantity", "2"}, [&] {
        ASSERT_EQ(::truncate(second.c_str(), 44 + 44100 * 4), 0);
    })) << ReadText(work_ / "drive.txt");

    EXPECT_EQ(run_.status, 1) << ReadText(work_ / "drive.txt");
    EXPECT_TRUE(run_.Status("1.1").starts_with(kStopped)) << run_.Status("1.1");
    EXPECT_NE(run_.Status("1.1").find(second.string()), std::string::npos) << run_.Status("1.1");
    EXPECT_TRUE(Logged("changed while it was burned: " + second.string()));
    EXPECT_NE(PlaceOfChangedDisc(), "output") << "the failed disc counted good: " << Places();

    // Whatever counted good holds every track's samples: no sector of silence stands in for them.
    for (const UnitDisc& disc : InOutput()) {
        SCOPED_TRACE("disc " + std::to_string(disc.id));
        std::string error;
        const auto cd = ReadCdImage(disc.medium, work_ / ("read-" + std::to_string(disc.id)), &error);
        ASSERT_TRUE(cd) << error;
        for (const CdTrack& track : cd->tracks) {
            const auto samples = CdSamples(track.bytes);
            constexpr std::size_t kSector = 588 * 2;
            for (std::size_t at = 0; at + 2 * kSector <= samples.size(); at += kSector)
                ASSERT_FALSE(std::all_of(samples.begin() + static_cast<std::ptrdiff_t>(at),
                                         samples.begin() + static_cast<std::ptrdiff_t>(at + kSector),
                                         [](std::int16_t s) { return s == 0; }))
                    << "silence at sample " << at;
        }
    }
}

}  // namespace
}  // namespace brisquel::test::sourcechanged
