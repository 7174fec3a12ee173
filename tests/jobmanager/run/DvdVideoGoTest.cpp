// A DVD-video job at GO: what the image maker could not burn as it is (a file this process
// cannot read, a pipe, a device) is refused with every such entry named before a blank moves,
// and GO's record holds the files of VIDEO_TS and AUDIO_TS alone: what lies beside them is
// not the job's, while a file put into them later is a change.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include "jobmanager/projects/SourcesAtGo.h"
#include "jobmanager/run/GoValidation.h"
#include "tests/jobmanager/run/RunFakes.h"
#include "tests/support/NoReadOverride.h"
#include "tests/support/TempRoot.h"

namespace brisquel::jobmanager::test {
namespace {

namespace fs = std::filesystem;

const AudioTrackCheck kNoTracks = [](const std::string&) -> AudioTrackFile { return {}; };

class DvdVideoGoTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(videoTs);
        fs::create_directories(root / "movie" / "AUDIO_TS");
        std::ofstream(videoTs / "VIDEO_TS.IFO") << "manager";
        std::ofstream(videoTs / "VTS_01_1.VOB") << "film";
        std::ofstream(root / "movie" / "notes.txt") << "beside the film";
    }

    // GO on one DVD-video row naming `folder`: its refusal, and the row as GO left it.
    std::optional<std::string> Go(const fs::path& folder, bool queueMode = true) {
        FakeQueue queue;
        JobRecord job = NewJobRecord();
        job.JobMode = kJobDvdVideoBurn;
        job.VideoTsFolder = folder.string();
        JobRecord* row = queue.Append(job);
        std::optional<std::string> refused;
        {
            const brisquel::test::NoReadOverride asAUser;
            refused = ValidateForGo(queue, queueMode, kNoTracks);
        }
        row_ = *row;
        return refused;
    }

    brisquel::test::TempRoot root;
    const fs::path videoTs = root / "movie" / "VIDEO_TS";
    JobRecord row_;
};

TEST_F(DvdVideoGoTest, WhatCannotBeBurnedIsRefusedWithEveryEntryNamed) {
    const fs::path vob = videoTs / "VTS_01_1.VOB";
    const fs::path pipe = videoTs / "VTS_01_2.VOB";
    const fs::path device = videoTs / "VTS_01_3.VOB";
    const struct {
        const char* name;
        std::function<void()> make;
        std::string queueMessage;  // empty: passes
        std::string singleStart;
    } cases[] = {
        {"as it is", [] {}, "", ""},
        {"unreadable VOB", [&] { ASSERT_EQ(::chmod(vob.c_str(), 0), 0); },
         "One of the selected jobs has a DVD-video folder whose files cannot all be burned:\r\n" +
             vob.string() + " cannot be read: Permission denied",
         "The job has a DVD-video folder"},
        {"pipe and device",
         [&] {
             ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
             fs::create_symlink("/dev/null", device);
         },
         "One of the selected jobs has a DVD-video folder whose files cannot all be burned:\r\n" +
             pipe.string() + " is not a regular file\r\n" + device.string() + " is not a regular file",
         "The job has a DVD-video folder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(pipe);
        fs::remove(device);
        ASSERT_EQ(::chmod(vob.c_str(), 0644), 0);
        c.make();
        // The folder chosen in the job panel and the one above it, as job files written before
        // name it, are one source.
        for (const fs::path& given : {videoTs, videoTs.parent_path()}) {
            const auto refused = Go(given);
            if (c.queueMessage.empty()) {
                EXPECT_EQ(refused, std::nullopt);
                ASSERT_TRUE(row_.TrackSourcesAtGo);
                EXPECT_EQ(row_.TrackSourcesAtGo->Count(), 2u);
                continue;
            }
            EXPECT_EQ(refused, c.queueMessage);
            EXPECT_FALSE(row_.TrackSourcesAtGo);
            EXPECT_TRUE(Go(given, false).value_or("").starts_with(c.singleStart));
        }
    }
}

TEST_F(DvdVideoGoTest, AFolderWithoutVideoTsIsRefused) {
    fs::create_directories(root / "empty");
    EXPECT_EQ(Go(root / "empty"),
              "One of the selected jobs has a DVD-video folder whose files cannot all be burned:\r\n"
              "There is no VIDEO_TS folder in " +
                  (root / "empty").string() + "/");
}

TEST_F(DvdVideoGoTest, TheRecordHoldsVideoTsAndAudioTsAloneAndAFileAddedLaterIsAChange) {
    std::ofstream(root / "movie" / "AUDIO_TS" / "ATS_01_1.AOB") << "sound";
    ASSERT_EQ(Go(videoTs.parent_path()), std::nullopt);
    ASSERT_TRUE(row_.TrackSourcesAtGo);
    const SourcesAtGo& record = *row_.TrackSourcesAtGo;
    EXPECT_EQ(record.Count(), 3u);
    // A note beside VIDEO_TS is not burned: editing it changes nothing of the job's.
    std::ofstream(root / "movie" / "notes.txt", std::ios::app) << " edited";
    EXPECT_EQ(record.FirstChange(), "");
    std::ofstream(videoTs / "VTS_01_2.VOB") << "put there after GO";
    EXPECT_EQ(record.FirstChange(),
              "The source (not among the job's files at its start) changed since the job "
              "started: " +
                  (videoTs / "VTS_01_2.VOB").string());
    fs::remove(videoTs / "VTS_01_2.VOB");
    ASSERT_EQ(::mkfifo((videoTs / "VTS_01_2.VOB").c_str(), 0600), 0);
    EXPECT_EQ(record.FirstChange(), (videoTs / "VTS_01_2.VOB").string() + " is not a regular file");
}

}  // namespace
}  // namespace brisquel::jobmanager::test
