#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "jobmanager/projects/CDataProjectFile.h"
#include "jobmanager/run/GoValidation.h"
#include "jobmanager/run/QueueRefresh.h"
#include "tests/jobmanager/run/RunFakes.h"
#include "tests/support/TempRoot.h"

namespace brisquel::jobmanager::test {
namespace {

namespace fs = std::filesystem;

class GoValidationTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::ofstream(root / "BACKUP.VKD") << "";
        std::ofstream(root / "disc.iso") << "image";
        std::ofstream(root / "broken.vka") << "not a project";
        fs::create_directory(root / "Images");
        fs::create_directory(root / "VIDEO_TS");
    }
    JobRecord Job(std::int32_t mode) {
        JobRecord job = NewJobRecord();
        job.JobMode = mode;
        return job;
    }
    std::string Path(const char* name) { return (root / name).string(); }

    brisquel::test::TempRoot root;
};

TEST_F(GoValidationTest, EachModeFailsWithItsMessage) {
    struct Case {
        const char* name;
        JobRecord job;
        const char* queueMessage;  // "Queue" on; nullptr: passes
        const char* singleMessage;
    };
    auto with = [this](std::int32_t mode, auto&& change) {
        JobRecord job = Job(mode);
        change(job);
        return job;
    };
    const Case cases[] = {
        {"data burn, missing", with(kJobDataBurn, [&](JobRecord& j) { j.BurnFile = Path("gone.iso"); }),
         "One of the selected Data Burn Project Files is invalid.", "The Data Burn Project File is invalid."},
        {"data burn, a folder", with(kJobDataBurn, [&](JobRecord& j) { j.BurnFile = Path("Images"); }),
         "One of the selected Data Burn Project Files is invalid.", "The Data Burn Project File is invalid."},
        {"data burn, image", with(kJobDataBurn, [&](JobRecord& j) { j.BurnFile = Path("disc.iso"); }),
         nullptr, nullptr},
        {"audio, unreadable", with(kJobAudioBurn, [&](JobRecord& j) { j.AudioProject = Path("broken.vka"); }),
         "One of the selected Audio Burn Project Files is invalid.",
         "The Audio Burn Project File is invalid."},
        {"audio, empty path", Job(kJobAudioBurn), nullptr, nullptr},
        {"mixed, missing", with(kJobMixedBurn, [&](JobRecord& j) { j.MixedProject = Path("gone.vkm"); }),
         "One of the selected Mixed Burn Project Files is invalid.",
         "The Mixed Burn Project File is invalid."},
        {"dvd, empty", Job(kJobDvdVideoBurn), "One of the selected DVDVideo burn jobs is invalid.",
         "One of the selected DVDVideo burn jobs is invalid."},
        {"dvd, missing", with(kJobDvdVideoBurn, [&](JobRecord& j) { j.VideoTsFolder = Path("NONE"); }),
         "One of the selected DVDVideo burn jobs is invalid.",
         "One of the selected DVDVideo burn jobs is invalid."},
        {"dvd, folder", with(kJobDvdVideoBurn, [&](JobRecord& j) { j.VideoTsFolder = Path("VIDEO_TS"); }),
         nullptr, nullptr},
        {"image, empty", Job(kJobDiscToImage), "One of the selected Disc to Image jobs is invalid.",
         "One of the selected Disc to Image jobs is invalid."},
        {"image, missing", with(kJobDiscToImage, [&](JobRecord& j) { j.ImageFolder = Path("none"); }),
         "One of the selected Disc to Image job folders is invalid.",
         "One of the selected Disc to Image job folders is invalid."},
        {"disc to disc, empty folder", Job(kJobDiscToDisc), nullptr, nullptr},
        {"streaming, missing", with(kJobStreaming, [&](JobRecord& j) { j.ImageFolder = Path("none"); }),
         "One of the selected Disc to Image job folders is invalid.",
         "One of the selected Disc to Image job folders is invalid."},
        {"invalid flag", with(kJobPrintOnly, [](JobRecord& j) { j.Invalid = 1; }),
         "One of the selected jobs is invalid.", "The current jobs is invalid."},
    };
    for (const Case& c : cases) {
        for (bool queueMode : {true, false}) {
            SCOPED_TRACE(testing::Message() << c.name << (queueMode ? " queue" : " single"));
            FakeQueue queue;
            queue.Append(c.job);
            auto message = ValidateForGo(queue, queueMode);
            const char* expected = queueMode ? c.queueMessage : c.singleMessage;
            if (expected) {
                EXPECT_EQ(message, std::optional<std::string>(expected));
            } else {
                EXPECT_EQ(message, std::nullopt);
            }
        }
    }
}

// A file deleted after the row was last refreshed still stops GO, which names it.
TEST_F(GoValidationTest, ProjectNamingADeletedFileStopsGo) {
    std::ofstream(root / "deleted.txt") << "deleted";
    DataTree tree;
    ASSERT_TRUE(tree.AddFile(DataTree::kRoot, "deleted.txt", Path("deleted.txt")));
    ASSERT_TRUE(CDataProjectFile::SaveFile(root / "files.vkd", tree));
    std::filesystem::remove(root / "deleted.txt");
    for (const bool queueMode : {true, false}) {
        FakeQueue queue;
        JobRecord job = Job(kJobDataBurn);
        job.BurnFile = Path("files.vkd");
        JobRecord* row = queue.Append(job);
        const auto message = ValidateForGo(queue, queueMode);
        ASSERT_TRUE(message);
        EXPECT_EQ(*message, std::string(queueMode ? "One of the selected jobs" : "The job") +
                                " names a file that does not exist:\r\n" + Path("deleted.txt"));
        EXPECT_EQ(row->Invalid, 1);
    }
}

TEST_F(GoValidationTest, DataProjectInCapitalsBecomesAProjectBurnWithItsPathUnchanged) {
    FakeQueue queue;
    JobRecord job = Job(kJobDataBurn);
    job.BurnFile = Path("BACKUP.VKD");
    JobRecord* row = queue.Append(job);
    EXPECT_EQ(ValidateForGo(queue, true), std::nullopt);
    EXPECT_EQ(row->JobMode, kJobDataProjectBurn);
    EXPECT_EQ(row->BurnFile, Path("BACKUP.VKD"));
}

TEST_F(GoValidationTest, DisabledRowsAndRowsWithoutJobAreSkippedAndFoldersGetASeparator) {
    FakeQueue queue;
    JobRecord bad = Job(kJobPrintOnly);
    bad.Invalid = 1;
    queue.Append(bad, false);
    queue.AppendWithoutRecord();
    JobRecord image = Job(kJobDiscToImage);
    image.ImageFolder = Path("Images");
    JobRecord* row = queue.Append(image);
    EXPECT_EQ(ValidateForGo(queue, true), std::nullopt);
    EXPECT_EQ(row->ImageFolder, Path("Images") + "/");
    EXPECT_TRUE(fs::is_empty(root / "Images"));
}

// GO judges the files as they are now, not by what the row's last refresh found: a missing
// file restored since lets the row run; one still missing keeps it from running.
TEST_F(GoValidationTest, GoChecksTheFilesAsTheyAreNowNotAsTheLastRefreshFoundThem) {
    std::ofstream(root / "restored.txt") << "back again";
    DataTree tree;
    ASSERT_TRUE(tree.AddFile(DataTree::kRoot, "restored.txt", Path("restored.txt")));
    ASSERT_TRUE(CDataProjectFile::SaveFile(root / "files.vkd", tree));
    std::ofstream(root / "label.qlb") << "label";

    FakeQueue queue;
    JobRecord job = Job(kJobDataBurn);
    job.BurnFile = Path("files.vkd");
    job.LabelFile = Path("label.qlb");
    JobRecord* row = queue.Append(job);

    fs::rename(root / "restored.txt", root / "away.txt");
    UpdateQueue(0, row, true, false, nullptr);
    ASSERT_EQ(row->Invalid, 1);
    fs::rename(root / "away.txt", root / "restored.txt");
    EXPECT_EQ(ValidateForGo(queue, true), std::nullopt);
    EXPECT_EQ(row->Invalid, 0);

    fs::remove(root / "label.qlb");
    UpdateQueue(0, row, true, false, nullptr);
    ASSERT_EQ(row->Invalid, 1);
    EXPECT_EQ(ValidateForGo(queue, true), std::optional<std::string>("One of the selected jobs is invalid."));
    EXPECT_EQ(row->Invalid, 1);
    std::ofstream(root / "label.qlb") << "label";
    EXPECT_EQ(ValidateForGo(queue, true), std::nullopt);
}

}  // namespace
}  // namespace brisquel::jobmanager::test
