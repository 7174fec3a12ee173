/*
 * Makes the one-source jobs that the end-to-end tests burn, and checks a burned medium against the
 * source's bytes. The job builders write a source file, wrap it in a project where one is needed,
 * and return only the leading mkqueue arguments, to which the caller adds quantity, label and
 * queue path. The checks compare with bytes the caller read beforehand, not with the source path,
 * so a source rewritten during the run leaves the expectation alone. Functions returning a value
 * can use only EXPECT here: a failed step marks the test failed, yet the arguments still come
 * back.
 */
#include "tests/e2e/OneSourceJobs.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <fstream>

#include "jobmanager/projects/CAudioProjectFile.h"
#include "jobmanager/projects/CDataProjectFile.h"
#include "jobmanager/projects/DataTree.h"
#include "tests/e2e/CdImageDisc.h"
#include "tests/e2e/E2eSupport.h"
#include "tests/e2e/IsoFiles.h"
#include "tests/e2e/SineTracks.h"
#include "tests/support/TempRoot.h"

namespace brisquel::test {

std::filesystem::path OneDiscBurnAndPrintQueue(const std::filesystem::path& work,
                                               const std::filesystem::path& label,
                                               const std::string& volume) {
    const auto queue = work / "one.vkq";
    // Starts at -1, so the check below passes only if a status of 0 is really stored.
    int status = -1;
    RunProgram(BuildDir() / "bin" / "mkqueue",
               {"--burn", MakeDataProject(work / "project", 4, volume).string(), "--label", label.string(),
                "--quantity", "1", queue.string()},
               &status);
    EXPECT_EQ(status, 0);
    return queue;
}

std::vector<std::string> PayloadDataJob(const std::filesystem::path& work, std::filesystem::path& source,
                                        const std::filesystem::path& folder, std::size_t bytes) {
    // Only the source moves to `folder` when one is given; the project file stays in `work`.
    source = (folder.empty() ? work : folder) / "payload.bin";
    WriteRandom(source, bytes, 5);
    jobmanager::DataTree tree;
    EXPECT_TRUE(tree.SetRootText("PAYLOAD"));
    EXPECT_TRUE(tree.AddFile(jobmanager::DataTree::kRoot, "payload.bin", source.string()));
    const auto project = work / "payload.vkd";
    EXPECT_TRUE(jobmanager::CDataProjectFile::SaveFile(project, tree));
    return {"--burn", project.string()};
}

std::vector<std::string> OneTrackAudioJob(const std::filesystem::path& work, std::filesystem::path& source) {
    source = work / "track.wav";
    // 44100 * 10 at a rate of 44100 gives the ten seconds that the track's "0:00:10" states.
    EXPECT_TRUE(WriteSine(source, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, 44100 * 10, 440.0, 0.5));
    jobmanager::CAudioProjectFile album;
    EXPECT_TRUE(album.AddTrack("track.wav", "0:00:10", "Title", "Author",
                               std::to_string(std::filesystem::file_size(source) / 1024), source.string()));
    const auto project = work / "album.vka";
    EXPECT_TRUE(album.SaveFile(project));
    return {"--audio", project.string()};
}

namespace fs = std::filesystem;

std::vector<std::string> IsoImageJob(const fs::path& work, fs::path& source, std::uint64_t& inner) {
    const fs::path folder = work / "image-files";
    fs::create_directories(folder);
    const std::string bytes = RandomBytes(1024 * 1024, 7);
    // The unnamed stream closes at the end of this statement, so the bytes are written out before
    // genisoimage reads the folder.
    std::ofstream(folder / "inner.bin", std::ios::binary) << bytes;
    source = work / "image.iso";
    int status = -1;
    RunProgram("/usr/bin/genisoimage", {"-quiet", "-r", "-J", "-o", source.string(), folder.string()},
               &status);
    EXPECT_EQ(status, 0);
    const std::string image = ReadText(source);
    // The first 4096 random bytes are enough to find where inner.bin starts; the caller counts its
    // write position from there.
    const std::size_t found = image.find(bytes.substr(0, 4096));
    EXPECT_NE(found, std::string::npos) << "inner.bin is not in the image";
    inner = found;
    return {"--burn", source.string()};
}

DiscHolds HoldsFile(std::string name) {
    // `name` is captured by copy because the check outlives this call.
    return [name](const fs::path& medium, const fs::path&, const std::string& original) {
        std::string error;
        const auto files = ReadIsoFiles(medium, &error);
        ASSERT_TRUE(files) << error;
        const auto file = files->find(name);
        ASSERT_NE(file, files->end()) << name;
        // EXPECT_TRUE on the comparison keeps the file's whole contents out of a failure message,
        // which EXPECT_EQ would print.
        EXPECT_TRUE(file->second == original) << name << " is not as the job started with it";
    };
}

void HoldsSamples(const fs::path& medium, const fs::path& scratch, const std::string& original) {
    std::string error;
    const auto cd = ReadCdImage(medium, scratch, &error);
    ASSERT_TRUE(cd) << error;
    ASSERT_EQ(cd->tracks.size(), 1u);
    const std::vector<std::uint8_t>& bytes = cd->tracks.front().bytes;
    // The track may be longer than the samples, but not shorter: std::equal below takes its length
    // from `original` alone and would read past the end of `bytes`.
    ASSERT_GE(bytes.size(), original.size() - kWavHeader);
    // The WAV header is skipped, as the track holds samples only. Without the cast, a byte 0xFF in
    // a signed char would compare as -1 against 255.
    EXPECT_TRUE(std::equal(original.begin() + kWavHeader, original.end(), bytes.begin(),
                           [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; }))
        << "the track's samples are not the WAV's as the job started with it";
}

void HoldsImage(const fs::path& medium, const fs::path& scratch, const std::string& original) {
    // A prefix is enough, since the medium may go on after the image.
    EXPECT_TRUE(ReadText(medium).starts_with(original)) << "the disc does not hold the image as it was";
    fs::create_directories(scratch);
    const fs::path atGo = scratch / "at-go.iso";
    std::ofstream(atGo, std::ios::binary) << original;
    std::string error;
    const auto expected = ReadIsoFiles(atGo, &error);
    ASSERT_TRUE(expected) << error;
    // Guards the last comparison: two empty listings would be equal too.
    ASSERT_EQ(expected->count("inner.bin"), 1u);
    const auto files = ReadIsoFiles(medium, &error);
    ASSERT_TRUE(files) << error;
    EXPECT_TRUE(*files == *expected) << "the disc's files are not the image's as the job started with it";
}

}  // namespace brisquel::test
