// A DVD-video job's folder through the job manager on the virtual unit, three discs a row:
// a VOB the burning process cannot read and a pipe in VIDEO_TS are refused at GO with the
// file named, before the robot moves; a file put into VIDEO_TS after GO stops the run before
// the next blank, named, and the disc made holds the folder as GO found it. The blanks not
// used stay in the basket.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <ostream>
#include <thread>

#include "tests/e2e/E2eSupport.h"
#include "tests/e2e/IsoFiles.h"
#include "tests/e2e/OneUnitRun.h"
#include "tests/e2e/VideoTsFolder.h"
#include "tests/support/SharedMappingWriter.h"
#include "tests/support/TmpfsFolder.h"

namespace brisquel::test::dvdvideosources {
namespace {

namespace fs = std::filesystem;

std::string Bytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class DvdVideoSourcesRun : public OneUnitRun {
protected:
    // A film of one title set in work_/movie/VIDEO_TS (or `movie`/VIDEO_TS) and its three-disc
    // queue file.
    fs::path MakeJob(const fs::path& movie = {}) {
        videoTs_ = MakeVideoTsFolder(movie.empty() ? work_ / "movie" : movie, 1500);
        const auto queue = work_ / "queue.vkq";
        int status = -1;
        RunProgram(Bin() / "mkqueue",
                   {"--dvd-video", videoTs_.string(), "--volume-label", "MOVIE", "--quantity", "3", "--label",
                    label_.string(), queue.string()},
                   &status);
        EXPECT_EQ(status, 0);
        return queue;
    }

    // The job manager as a site runs it: as a user, or as root without the read override, so
    // that a file's mode counts for the burning process as it does for any user's.
    DriveRun DriveAsAUser(const fs::path& queue) {
        const std::vector<std::string> args = {"--queue", "1", queue.string()};
        if (::geteuid() != 0) return DriveJobManager(Bin(), work_, args);
        std::vector<std::string> dropped = {"--bounding-set=-dac_override,-dac_read_search",
                                            (Bin() / "trundlebay-drive").string()};
        dropped.insert(dropped.end(), args.begin(), args.end());
        DriveRun run;
        run.lines = RunProgram("/usr/bin/setpriv", dropped, &run.status, 900);
        std::string all;
        for (const auto& line : run.lines) all += line + "\n";
        std::ofstream(work_ / "drive.txt") << all;
        return run;
    }

    fs::path videoTs_;
    DriveRun run_;
};

struct Refusal {
    const char* name;
    std::function<fs::path(const fs::path& videoTs)> make;  // gives the file named
    const char* reason;
};

void PrintTo(const Refusal& refusal, std::ostream* out) {
    *out << refusal.name;
}

class DvdVideoRefusedAtGo : public DvdVideoSourcesRun, public ::testing::WithParamInterface<Refusal> {};

TEST_P(DvdVideoRefusedAtGo, BeforeTheRobotMovesWithTheFileNamed) {
    const Refusal& refusal = GetParam();
    StartUnit("", 3);
    const fs::path queue = MakeJob();
    const fs::path named = refusal.make(videoTs_);
    const DriveRun run = DriveAsAUser(queue);
    EXPECT_EQ(run.status, 2) << ReadText(work_ / "drive.txt");
    EXPECT_EQ(run.Starting("refused="), std::vector<std::string>{"refused=1"});
    const auto messages = run.Starting("message=");
    ASSERT_EQ(messages.size(), 1u) << ReadText(work_ / "drive.txt");
    EXPECT_NE(messages[0].find(named.string() + refusal.reason), std::string::npos) << messages[0];
    for (const UnitDisc& disc : Discs()) {
        EXPECT_EQ(disc.place, "left") << "disc " << disc.id;
        EXPECT_EQ(disc.mediumBytes, 0) << "disc " << disc.id;
    }
}

const Refusal kRefusals[] = {
    {"UnreadableVob",
     [](const fs::path& videoTs) {
         const fs::path vob = videoTs / "VTS_01_1.VOB";
         EXPECT_EQ(::chmod(vob.c_str(), 0), 0);
         return vob;
     },
     " cannot be read: Permission denied"},
    {"PipeInVideoTs",
     [](const fs::path& videoTs) {
         const fs::path pipe = videoTs / "VTS_01_2.VOB";
         EXPECT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
         return pipe;
     },
     " is not a regular file"},
};

INSTANTIATE_TEST_SUITE_P(Rows, DvdVideoRefusedAtGo, ::testing::ValuesIn(kRefusals),
                         [](const ::testing::TestParamInfo<Refusal>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(DvdVideoSourcesRun, AFileAddedToVideoTsAfterGoStopsTheRunBeforeTheNextBlank) {
    StartUnit("", 3);
    const fs::path queue = MakeJob();
    const std::string vob = Bytes(videoTs_ / "VTS_01_1.VOB");
    const fs::path added = videoTs_ / "VTS_01_2.VOB";
    ASSERT_TRUE(DriveChangingDuringTheFirstBurn(
        queue, [&] { std::ofstream(added) << "put there after GO"; }, run_))
        << ReadText(work_ / "drive.txt");

    EXPECT_EQ(run_.status, 1) << ReadText(work_ / "drive.txt");
    // The row names the file, as the job's record made at GO finds it now.
    EXPECT_EQ(
        run_.Status("1.1"),
        "Stopped: Failed to read files. The source (not among the job's files at its start) changed since "
        "the job started: " +
            added.string());
    EXPECT_TRUE(Logged("The source (not among the job's files at its start) changed since the job started: " +
                       added.string()));
    const auto [output, left] = Baskets();
    ASSERT_EQ(output.size(), 1u);
    EXPECT_EQ(left, 2);
    for (const UnitDisc& disc : output)
        EXPECT_EQ(Bytes(disc.medium), Bytes(output.front().medium)) << "disc " << disc.id;
    // The disc holds the film as GO found it, and nothing put there since.
    std::string error;
    const auto files = ReadIsoFiles(output.front().medium, &error);
    ASSERT_TRUE(files) << error;
    ASSERT_TRUE(files->contains("VIDEO_TS/VTS_01_1.VOB"));
    EXPECT_TRUE(files->at("VIDEO_TS/VTS_01_1.VOB") == vob) << "the disc does not hold the film as it was";
    EXPECT_FALSE(files->contains("VIDEO_TS/VTS_01_2.VOB"));
}

// An extra file whose name the image maker shortens (ISO 9660 names it BONUS_EX.DAT), on tmpfs,
// written through a shared mapping after disc 1, which moves no stat field: it is found in each
// disc's image by the name its UDF records keep and held to the first disc's bytes like the
// title set's files, so the next disc fails with the file named and no disc in the output
// basket holds other bytes than GO's.
TEST_F(DvdVideoSourcesRun, ARenamedFileWrittenThroughAMappingAfterDiscOneIsHeldByItsBytes) {
    StartUnit("", 3);
    const TmpfsFolder sources(work_);
    ASSERT_FALSE(sources.path().empty());
    const fs::path queue = MakeJob(sources.path() / "movie");
    const fs::path bonus = videoTs_ / "Bonus_extra_long_name.dat";
    const std::string original = RandomBytes(300'000, 11);
    std::ofstream(bonus, std::ios::binary) << original;
    constexpr std::uint64_t kAt = 200'000;
    SharedMappingWriter writer;
    ASSERT_TRUE(writer.Start(bonus, kAt, 4096));
    ASSERT_TRUE(DriveChangingDuringTheFirstBurn(
        queue,
        [&] {
            struct stat before {};
            ASSERT_EQ(::stat(bonus.c_str(), &before), 0);
            ASSERT_TRUE(writer.Write(kAt, "other bytes"));
            struct stat after {};
            ASSERT_EQ(::stat(bonus.c_str(), &after), 0);
            ASSERT_TRUE(SameStatFields(before, after)) << "the kernel wrote the page back meanwhile";
        },
        run_))
        << ReadText(work_ / "drive.txt");

    EXPECT_EQ(run_.status, 1) << ReadText(work_ / "drive.txt");
    EXPECT_EQ(
        run_.Status("1.1"),
        "Stopped: Failed to read files. The source (its bytes differ from the first disc's) changed since "
        "the job started: " +
            bonus.string());
    EXPECT_TRUE(Logged("The source (its bytes differ from the first disc's) changed while it was burned: " +
                       bonus.string()));
    const auto [output, left] = Baskets();
    ASSERT_EQ(output.size(), 1u) << "a disc holding the new bytes was counted made";
    EXPECT_EQ(left, 1) << "a further blank was taken";
    for (const UnitDisc& disc : output) {
        std::string error;
        const auto files = ReadIsoFiles(disc.medium, &error);
        ASSERT_TRUE(files) << error;
        const auto found = std::find_if(files->begin(), files->end(), [](const auto& file) {
            return file.first.starts_with("VIDEO_TS/BONUS");
        });
        ASSERT_NE(found, files->end());
        EXPECT_TRUE(found->second == original) << "disc " << disc.id << " holds other bytes than GO's";
    }
}

}  // namespace
}  // namespace brisquel::test::dvdvideosources
