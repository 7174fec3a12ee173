// A source written through a shared mapping once the first disc of three was burned, through
// the job manager on the virtual unit. Another program holds the file mapped and wrote its page
// before GO (the same bytes: the page is dirty, GO's look sees the file as it is then); after
// the first disc it writes other bytes into that page, which moves no stat field at all. Only
// the bytes tell: the next disc's read of the file differs from the first disc's, so that disc
// fails with the file named, no further blank is taken, and the one disc made holds the source
// as GO found it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/e2e/E2eSupport.h"
#include "tests/e2e/OneSourceJobs.h"
#include "tests/e2e/OneUnitRun.h"
#include "tests/support/ReadPosition.h"
#include "tests/support/SharedMappingWriter.h"
#include "tests/support/TmpfsFolder.h"

namespace brisquel::test::mappedsource {
namespace {

namespace fs = std::filesystem;

constexpr const char* kStopped = "Stopped: Failed to read files.";
constexpr std::size_t kWritten = 4096;

// One kind of source: how its job is made, where in the source the mapped bytes are written,
// and how a disc of it is read back against the source's bytes as GO found them.
struct Kind {
    const char* name;
    const char* media;  // "cd-r" or the drives' own DVDs
    std::function<std::vector<std::string>(const fs::path& work, fs::path& source, std::uint64_t& at)> make;
    DiscHolds holds;
};

void PrintTo(const Kind& kind, std::ostream* out) {
    *out << kind.name;
}

const Kind kKinds[] = {
    {"DataFile", "",
     [](const fs::path& work, fs::path& source, std::uint64_t& at) {
         at = 1024 * 1024;
         return PayloadDataJob(work, source);
     },
     HoldsFile("payload.bin")},
    {"IsoImage", "",
     [](const fs::path& work, fs::path& source, std::uint64_t& at) {
         std::vector<std::string> job = IsoImageJob(work, source, at);
         at += 128 * 1024;  // inside inner.bin
         return job;
     },
     HoldsImage},
    {"WavSamples", "cd-r",
     [](const fs::path& work, fs::path& source, std::uint64_t& at) {
         at = kWavHeader + 512 * 1024;  // samples only
         return OneTrackAudioJob(work, source);
     },
     HoldsSamples},
};

class SourceWrittenThroughAMapping : public OneUnitRun, public ::testing::WithParamInterface<Kind> {};

TEST_P(SourceWrittenThroughAMapping, FailsTheNextDiscWithTheFileNamedAndTakesNoFurtherBlank) {
    const Kind& kind = GetParam();
    StartUnit(kind.media, 3);
    fs::path source;
    std::uint64_t at = 0;
    std::vector<std::string> job = kind.make(work_, source, at);
    const std::string original = ReadText(source);
    ASSERT_GE(original.size(), at + kWritten);
    const auto queue = work_ / "queue.vkq";
    job.insert(job.end(), {"--quantity", "3", "--label", label_.string(), queue.string()});
    int status = -1;
    RunProgram(Bin() / "mkqueue", job, &status);
    ASSERT_EQ(status, 0);

    // Before GO: the page is written as it is, through the mapping another process holds.
    SharedMappingWriter writer;
    ASSERT_TRUE(writer.Start(source, at, kWritten));
    ASSERT_EQ(ReadText(source), original);

    DriveRun run;
    ASSERT_TRUE(DriveChangingDuringTheFirstBurn(
        queue,
        [&] {
            struct stat before {};
            ASSERT_EQ(::stat(source.c_str(), &before), 0);
            std::string bytes = original.substr(at, kWritten);
            for (char& c : bytes) c = static_cast<char>(c ^ 0x55);
            ASSERT_TRUE(writer.Write(at, bytes));
            struct stat after {};
            ASSERT_EQ(::stat(source.c_str(), &after), 0);
            // Size, modification and change times, device and inode: nothing moved.
            ASSERT_TRUE(SameStatFields(before, after)) << "the kernel wrote the page back meanwhile";
            ASSERT_NE(ReadText(source), original);
        },
        run))
        << ReadText(work_ / "drive.txt");

    EXPECT_EQ(run.status, 1) << ReadText(work_ / "drive.txt");
    // The row names the file and why, as the library found it.
    EXPECT_EQ(run.Status("1.1"), std::string(kStopped) +
                                     " The source (its bytes differ from the first disc's) changed since the "
                                     "job started: " +
                                     source.string());
    EXPECT_TRUE(Logged("The source (its bytes differ from the first disc's) changed while it was burned: " +
                       source.string()));

    // The first disc is made, the second failed on the bytes it read; the third blank stays.
    const auto [output, left] = Baskets();
    ASSERT_EQ(output.size(), 1u);
    EXPECT_EQ(left, 1) << "a further blank was taken";
    for (const UnitDisc& disc : output) {
        SCOPED_TRACE("disc " + std::to_string(disc.id));
        kind.holds(disc.medium, work_ / ("read-" + std::to_string(disc.id)), original);
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, SourceWrittenThroughAMapping, ::testing::ValuesIn(kKinds),
                         [](const ::testing::TestParamInfo<Kind>& info) {
                             return std::string(info.param.name);
                         });

// A write through the mapping while the first disc reads a 150 MB source on tmpfs, into a page
// already read and one not yet read (a third of the file read, as the read's position shows):
// that disc would hold a file that never was (its first page as at GO, its last page new). It fails with the
// file named, before its last bytes go out, and the run takes no further blank: no disc in the output basket,
// none holding a torn file.
TEST_F(OneUnitRun, AWriteDuringTheFirstDiscsReadFailsThatDisc) {
    StartUnit("", 3);
    const TmpfsFolder sources(work_);
    ASSERT_FALSE(sources.path().empty());
    fs::path source;
    std::vector<std::string> job = PayloadDataJob(work_, source, sources.path(), 150'000'000);
    const std::string original = ReadText(source);
    const std::uint64_t read = 100, unread = original.size() - 100;
    const auto queue = work_ / "queue.vkq";
    job.insert(job.end(), {"--quantity", "3", "--label", label_.string(), queue.string()});
    int status = -1;
    RunProgram(Bin() / "mkqueue", job, &status);
    ASSERT_EQ(status, 0);
    SharedMappingWriter writer;
    ASSERT_TRUE(writer.Start(source, 0, original.size()));

    // A third of the file read: its first page was read, its last not yet (the read is still
    // short of it once both are written).
    const ReadPosition position(source);
    bool unreadAfter = false;
    DriveRun run;
    ASSERT_TRUE(DriveChangingAsAReadPasses(
        queue, source, original.size() / 3,
        [&] {
            struct stat before {};
            ASSERT_EQ(::stat(source.c_str(), &before), 0);
            ASSERT_TRUE(writer.Write(read, "torn"));
            ASSERT_TRUE(writer.Write(unread, "torn"));
            const auto now = position.Now();
            unreadAfter = now && *now < unread;
            struct stat after {};
            ASSERT_EQ(::stat(source.c_str(), &after), 0);
            ASSERT_TRUE(SameStatFields(before, after)) << "the kernel wrote the page back meanwhile";
        },
        run))
        << ReadText(work_ / "drive.txt");
    ASSERT_TRUE(unreadAfter) << "the read had come to the last page before it was written";

    EXPECT_EQ(run.status, 1) << ReadText(work_ / "drive.txt");
    EXPECT_EQ(run.Status("1.1"), std::string(kStopped) +
                                     " The source (its bytes changed while the first disc read them) changed "
                                     "since the job started: " +
                                     source.string());
    const std::string named =
        "The source (its bytes changed while the first disc read them) changed while it was burned: " +
        source.string();
    EXPECT_FALSE(Logged("its bytes differ from the first disc's")) << "a later disc was blamed";
    // The event log tells disc 1 as the one that failed: its burn, the run's only one, names
    // the file.
    const auto log = EventLogLines(machine_);
    std::vector<std::size_t> starts;
    std::size_t failure = log.size();
    for (std::size_t i = 0; i < log.size(); ++i) {
        if (log[i].find(":Starting ") != std::string::npos) starts.push_back(i);
        if (log[i].find(named) != std::string::npos && failure == log.size()) failure = i;
    }
    EXPECT_EQ(starts.size(), 1u) << "a burn after the first began";
    EXPECT_TRUE(!starts.empty() && starts.front() < failure && failure < log.size()) << [&] {
        std::string all;
        for (const auto& l : log) all += l + "\n";
        return all;
    }();
    const auto [output, left] = Baskets();
    EXPECT_TRUE(output.empty()) << "a disc of the torn read was counted made";
    EXPECT_EQ(left, 2) << "a further blank was taken";
}

}  // namespace
}  // namespace brisquel::test::mappedsource
