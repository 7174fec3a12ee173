// A source rewritten in place once the first disc of three was burned, its size, inode and
// modification time kept (written into the same inode, its times put back as a copy that keeps
// times leaves them), through the job manager on the virtual unit: only its change time tells,
// and that is enough. The run stops before the next blank with the file named, no other blank
// leaves the basket, and the one disc made holds the source as GO found it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/e2e/E2eSupport.h"
#include "tests/e2e/OneSourceJobs.h"
#include "tests/e2e/OneUnitRun.h"
#include "tests/e2e/VideoTsFolder.h"
#include "tests/support/InPlaceRewrite.h"

namespace brisquel::test::inplacerewrite {
namespace {

namespace fs = std::filesystem;

constexpr const char* kStopped = "Stopped: Failed to read files.";
constexpr std::size_t kRewritten = 64 * 1024;

// One kind of source: how its job is made, where in the source its bytes are rewritten, and
// how a disc of it is read back against the source's bytes as GO found them.
struct Kind {
    const char* name;
    const char* media;  // "cd-r" or the drives' own DVDs
    // Makes the job's sources in `work`: the mkqueue arguments, the file that is rewritten and
    // the offset of the bytes rewritten in it.
    std::function<std::vector<std::string>(const fs::path& work, fs::path& source, std::uint64_t& at)> make;
    // Whether the disc `medium` holds `original`, the source's bytes at GO (a failure says why).
    DiscHolds holds;
};

void PrintTo(const Kind& kind, std::ostream* out) {
    *out << kind.name;
}

std::vector<std::string> DataJob(const fs::path& work, fs::path& source, std::uint64_t& at) {
    at = 1024 * 1024;
    return PayloadDataJob(work, source);
}

std::vector<std::string> AudioJob(const fs::path& work, fs::path& source, std::uint64_t& at) {
    at = kWavHeader + 512 * 1024;  // samples only: the header is kept
    return OneTrackAudioJob(work, source);
}

std::vector<std::string> ImageJob(const fs::path& work, fs::path& source, std::uint64_t& at) {
    std::vector<std::string> job = IsoImageJob(work, source, at);
    at += 128 * 1024;  // inside inner.bin
    return job;
}

std::vector<std::string> DvdVideoJob(const fs::path& work, fs::path& source, std::uint64_t& at) {
    const fs::path videoTs = MakeVideoTsFolder(work / "movie", 1500);
    source = videoTs / "VTS_01_1.VOB";
    at = 1024 * 1024;
    return {"--dvd-video", videoTs.string(), "--volume-label", "MOVIE"};
}

const Kind kKinds[] = {
    {"DataFile", "", DataJob, HoldsFile("payload.bin")},
    {"WavSamples", "cd-r", AudioJob, HoldsSamples},
    {"FileInsideAnIsoImage", "", ImageJob, HoldsImage},
    {"DvdVideoVob", "", DvdVideoJob, HoldsFile("VIDEO_TS/VTS_01_1.VOB")},
};

class SourceRewrittenInPlace : public OneUnitRun, public ::testing::WithParamInterface<Kind> {};

TEST_P(SourceRewrittenInPlace, StopsBeforeTheNextBlankWithTheFileNamed) {
    const Kind& kind = GetParam();
    StartUnit(kind.media, 3);
    fs::path source;
    std::uint64_t at = 0;
    std::vector<std::string> job = kind.make(work_, source, at);
    const std::string original = ReadText(source);
    ASSERT_GE(original.size(), at + kRewritten);
    const auto queue = work_ / "queue.vkq";
    job.insert(job.end(), {"--quantity", "3", "--label", label_.string(), queue.string()});
    int status = -1;
    RunProgram(Bin() / "mkqueue", job, &status);
    ASSERT_EQ(status, 0);

    DriveRun run;
    ASSERT_TRUE(DriveChangingDuringTheFirstBurn(
        queue,
        [&] {
            struct stat before {};
            ASSERT_EQ(::stat(source.c_str(), &before), 0);
            std::string bytes = original.substr(at, kRewritten);
            for (char& c : bytes) c = static_cast<char>(c ^ 0x55);
            ASSERT_TRUE(RewriteInPlace(source, at, bytes));
            struct stat after {};
            ASSERT_EQ(::stat(source.c_str(), &after), 0);
            // Everything but the change time is as it was.
            ASSERT_EQ(after.st_size, before.st_size);
            ASSERT_EQ(after.st_ino, before.st_ino);
            ASSERT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
            ASSERT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
            ASSERT_NE(ReadText(source), original);
        },
        run))
        << ReadText(work_ / "drive.txt");

    EXPECT_EQ(run.status, 1) << ReadText(work_ / "drive.txt");
    EXPECT_EQ(run.Status("1.1"),
              std::string(kStopped) +
                  " The source (its change time) changed since the job started: " + source.string());
    EXPECT_FALSE(Logged("changed while it was burned")) << "the first disc's burn saw the change";

    // The first disc is made; no other blank left the basket, none is on the ramp.
    const auto [output, left] = Baskets();
    ASSERT_EQ(output.size(), 1u);
    EXPECT_EQ(left, 2);
    for (const UnitDisc& disc : Discs()) EXPECT_NE(disc.place, "ramp") << "disc " << disc.id;
    for (const UnitDisc& disc : output) {
        SCOPED_TRACE("disc " + std::to_string(disc.id));
        EXPECT_FALSE(disc.picture.empty()) << "not printed";
        kind.holds(disc.medium, work_ / ("read-" + std::to_string(disc.id)), original);
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, SourceRewrittenInPlace, ::testing::ValuesIn(kKinds),
                         [](const ::testing::TestParamInfo<Kind>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace brisquel::test::inplacerewrite
