#include "tests/e2e/OneSourceJobs.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include "jobmanager/projects/CAudioProjectFile.h"
#include "jobmanager/projects/CDataProjectFile.h"
#include "jobmanager/projects/DataTree.h"
#include "tests/e2e/E2eSupport.h"
#include "tests/e2e/SineTracks.h"

namespace brisquel::test {

std::vector<std::string> PayloadDataJob(const std::filesystem::path& work, std::filesystem::path& source) {
    source = work / "payload.bin";
    WriteRandom(source, 3'000'000, 5);
    jobmanager::DataTree tree;
    EXPECT_TRUE(tree.SetRootText("PAYLOAD"));
    EXPECT_TRUE(tree.AddFile(jobmanager::DataTree::kRoot, "payload.bin", source.string()));
    const auto project = work / "payload.vkd";
    EXPECT_TRUE(jobmanager::CDataProjectFile::SaveFile(project, tree));
    return {"--burn", project.string()};
}

std::vector<std::string> OneTrackAudioJob(const std::filesystem::path& work, std::filesystem::path& source) {
    source = work / "track.wav";
    EXPECT_TRUE(WriteSine(source, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, 44100 * 10, 440.0, 0.5));
    jobmanager::CAudioProjectFile album;
    EXPECT_TRUE(album.AddTrack("track.wav", "0:00:10", "Title", "Author",
                               std::to_string(std::filesystem::file_size(source) / 1024), source.string()));
    const auto project = work / "album.vka";
    EXPECT_TRUE(album.SaveFile(project));
    return {"--audio", project.string()};
}

}  // namespace brisquel::test
