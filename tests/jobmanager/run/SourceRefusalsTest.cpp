// What GO can know of a project's sources it refuses before a blank moves, naming the file: a
// pipe in a file's place (no file, not a missing one), a data file larger than the disc's
// file system holds, and a WAV track whose samples disagree with its header.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "jobmanager/projects/CAudioProjectFile.h"
#include "jobmanager/projects/CDataProjectFile.h"
#include "jobmanager/run/GoValidation.h"
#include "jobmanager/run/SourceRefusals.h"
#include "tests/jobmanager/run/RunFakes.h"
#include "tests/support/TempRoot.h"

namespace brisquel::jobmanager::test::sourcerefusals {
namespace {

namespace fs = std::filesystem;

// Stands in for the real track check: whatever the path, it answers CD audio with the size on
// disk. It reads no header, so a refusal over samples in these tests comes from ValidateForGo's
// own look at the file.
const AudioTrackCheck kCdAudio = [](const std::string& path) -> AudioTrackFile {
    return {AudioTrackFile::Kind::kCdAudio, fs::file_size(path)};
};

// Lowest byte first whatever the host's byte order, as RIFF fields need: 44100 (0xAC44) goes out
// as 44 AC 00 00.
void PutLe32(std::string& bytes, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>(value >> (8 * i)));
}

// A CD-audio WAV file whose data chunk gives `given` bytes, followed by `held` bytes of samples
// and then `after` (more chunks, or bytes the header does not count).
void WriteWav(const fs::path& file, std::uint32_t given, std::uint32_t held, const std::string& after = {}) {
    std::string bytes = "RIFF";
    // The RIFF size leaves out its own first 8 bytes: 4 for WAVE, 24 for the fmt chunk and 8 for
    // the data chunk's head make 36, plus the samples the header claims.
    PutLe32(bytes, 36 + given);
    bytes += "WAVEfmt ";
    PutLe32(bytes, 16);
    // PCM, two channels. The explicit length keeps the zero bytes, at which a plain literal would
    // end.
    bytes += std::string("\x01\x00\x02\x00", 4);
    PutLe32(bytes, 44100);
    PutLe32(bytes, 44100 * 4);
    // 4 bytes a frame (two channels of 16 bits), then 16 bits a sample.
    bytes += std::string("\x04\x00\x10\x00", 4);
    bytes += "data";
    PutLe32(bytes, given);
    // Written from `held`, not `given`, which is how a case makes the header and the samples
    // disagree.
    bytes += std::string(held, '\x11');
    bytes += after;
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

// 4 seconds of 44100 frames at 4 bytes each: 705600 bytes, in step with the 0:00:04 that
// GoWithTrack gives its track.
constexpr std::uint32_t kFourSeconds = 4 * 44100 * 4;

// A whole chunk of 12 bytes: its name, a size of 4 and the 4 bytes that size counts.
std::string ListChunk() {
    std::string chunk = "LIST";
    PutLe32(chunk, 4);
    return chunk + "INFO";
}

class SourceRefusalsTest : public ::testing::Test {
protected:
    // Saves a data project of this one file and returns GO's refusal, or nothing when GO goes on.
    // The project is written anew at each call, so a test may call it more than once.
    std::optional<std::string> GoWithData(const fs::path& file) {
        DataTree tree;
        EXPECT_TRUE(tree.AddFile(DataTree::kRoot, "file", file.string()));
        EXPECT_TRUE(CDataProjectFile::SaveFile(root / "files.vkd", tree));
        JobRecord job = NewJobRecord();
        job.JobMode = kJobDataBurn;
        job.BurnFile = (root / "files.vkd").string();
        FakeQueue queue;
        queue.Append(job);
        return ValidateForGo(queue, false, kCdAudio);
    }
    std::optional<std::string> GoWithTrack(const fs::path& file) {
        CAudioProjectFile album;
        EXPECT_TRUE(album.AddTrack("t", "0:00:04", "", "", "690", file.string()));
        EXPECT_TRUE(album.SaveFile(root / "album.vka"));
        JobRecord job = NewJobRecord();
        job.JobMode = kJobAudioBurn;
        job.AudioProject = (root / "album.vka").string();
        FakeQueue queue;
        queue.Append(job);
        return ValidateForGo(queue, false, kCdAudio);
    }

    brisquel::test::TempRoot root;
};

TEST_F(SourceRefusalsTest, APipeInAFilesPlaceIsNoRegularFileNotAMissingOne) {
    const fs::path pipe = root / "pipe";
    // A blocking open of a pipe for reading waits for a writer and this one has none, so a check
    // that opened the path before looking at its kind would hang here.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const auto data = GoWithData(pipe);
    ASSERT_TRUE(data);
    EXPECT_EQ(*data, "The job has a source that is not a regular file (a pipe, a device or a folder):\r\n" +
                         pipe.string() + " is not a regular file");
    const auto track = GoWithTrack(pipe);
    ASSERT_TRUE(track);
    EXPECT_TRUE(track->ends_with(pipe.string() + " is not a regular file")) << *track;
}

// Sparse files: nothing of them is written to the disk.
TEST_F(SourceRefusalsTest, ADataFileLargerThanTheFileSystemHoldsIsRefusedWithTheLimit) {
    const fs::path largest = root / "largest.bin", larger = root / "larger.bin";
    std::ofstream(largest).close();
    std::ofstream(larger).close();
    ASSERT_EQ(::truncate(largest.c_str(), static_cast<off_t>(kLargestDiscFileBytes)), 0);
    // One byte past the limit, 4294967296, which no longer fits in 32 bits; the size must be
    // carried in a wider type to be seen as too large.
    ASSERT_EQ(::truncate(larger.c_str(), static_cast<off_t>(kLargestDiscFileBytes + 1)), 0);
    // The limit itself is still allowed.
    EXPECT_FALSE(GoWithData(largest));
    const auto message = GoWithData(larger);
    ASSERT_TRUE(message);
    EXPECT_EQ(*message,
              "The job has a file of 4294967296 bytes, larger than the disc's file system holds (ISO 9660 at "
              "levels 1 and 2: at most 4294967295 bytes, 4 GiB less one byte, a file):\r\n" +
                  larger.string());
}

TEST_F(SourceRefusalsTest, AWavTrackWhoseSamplesDisagreeWithItsHeaderIsRefused) {
    struct Case {
        const char* name;
        std::uint32_t given, held;
        std::string after;
        const char* refusal;  // empty: GO goes on
    };
    // The cut case claims 4 * 705600 = 2822400 bytes and holds 705600. The last case appends 1000
    // bytes of 0x22, which make no chunk: read as one, they would claim a size of 0x22222222.
    const Case cases[] = {
        {"as its header gives", kFourSeconds, kFourSeconds, "", ""},
        {"a tag chunk after the samples", kFourSeconds, kFourSeconds, ListChunk(), ""},
        {"cut", 4 * kFourSeconds, kFourSeconds, "",
         "The job has a track whose samples are fewer than its header gives (2822400 bytes given, 705600 "
         "in the file):\r\n"},
        {"samples appended", kFourSeconds, kFourSeconds, std::string(1000, '\x22'),
         "The job has a track with more samples than its header gives (705600 bytes given, 1000 more after "
         "them):\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path track = root / "track.wav";
        WriteWav(track, c.given, c.held, c.after);
        const auto message = GoWithTrack(track);
        if (*c.refusal == '\0') {
            EXPECT_FALSE(message) << *message;
        } else {
            // Leaves the test when GO did not refuse, so the next line never reads an empty
            // optional.
            ASSERT_TRUE(message);
            EXPECT_EQ(*message, c.refusal + track.string());
        }
    }
}

}  // namespace
}  // namespace brisquel::jobmanager::test::sourcerefusals
