/*
 * Checks the conversions between what the job panel shows and what a job record holds, and how a
 * command line is recognised as a job or queue file. The position in the job type list gives the
 * mode, and the mode decides which record field the panel's single file text belongs to. The flag
 * passed to the conversions picks the advanced or the simple layout of that list.
 */
#include "jobmanager/jobs/JobFilePath.h"
#include "jobmanager/jobs/JobPanelValues.h"
#include "jobmanager/jobs/JobTypes.h"

#include <gtest/gtest.h>

namespace brisquel::jobmanager {
namespace {

TEST(JobTypes, PositionsAndModesBothWays) {
    const std::int32_t advanced[] = {0, 1, 3, 4, 5, 6, 7, 8, 9};
    // The layouts differ only at positions 5 and 6, where modes 6 and 7 change places. Mode 2 is
    // in neither list.
    const std::int32_t simple[] = {0, 1, 3, 4, 5, 7, 6, 8, 9};
    for (int position = 0; position < kJobTypePositions; ++position) {
        EXPECT_EQ(ConvertToMode(position, true), advanced[position]);
        EXPECT_EQ(ConvertToMode(position, false), simple[position]);
        EXPECT_EQ(ConvertToJobType(advanced[position], true), position);
        EXPECT_EQ(ConvertToJobType(simple[position], false), position);
    }
    for (int position : {-1, 9, 100}) EXPECT_EQ(ConvertToMode(position, true), -1);
    // The way back is not one to one: this mode is shown at position 1, which itself converts to
    // mode 1.
    EXPECT_EQ(ConvertToJobType(kJobDataProjectBurn, false), 1);
    for (std::int32_t mode : {-1, 10}) EXPECT_EQ(ConvertToJobType(mode, true), -1);
}

TEST(JobPanel, FileFieldGoesToTheModesFieldAsTyped) {
    struct Case {
        int position;  // simple layout
        std::string JobRecord::*field;
    };
    // Positions 5, 6 and 7 share ImageFolder. Position 0 takes no file and is covered by the next
    // test.
    const Case cases[] = {
        {1, &JobRecord::BurnFile},      {2, &JobRecord::AudioProject},    {3, &JobRecord::MixedProject},
        {4, &JobRecord::VideoTsFolder}, {5, &JobRecord::ImageFolder},     {6, &JobRecord::ImageFolder},
        {7, &JobRecord::ImageFolder},   {8, &JobRecord::ExternalCommand},
    };
    for (const auto& c : cases) {
        JobPanelValues panel;
        panel.jobTypePosition = c.position;
        panel.fileText = "/Home/Jo/My Files/Disc.ISO";
        panel.labelFile = "/Labels/Front.QLB";
        panel.quantity = 25;
        panel.untilEmpty = true;
        panel.media = 2;
        panel.sourceDrive = 1;
        panel.executeOncePer = 1;
        JobRecord job = NewJobRecord();
        ScreenToJob(panel, false, &job);
        EXPECT_EQ(job.*c.field, "/Home/Jo/My Files/Disc.ISO") << c.position;
        EXPECT_EQ(job.LabelFile, "/Labels/Front.QLB");
        EXPECT_EQ(job.Quantity, 25);
        EXPECT_EQ(job.UntilEmpty, 1);
        EXPECT_EQ(job.Media, 2);

        // back starts with default values, so a field that JobToScreen fails to fill shows up as a
        // difference from panel.
        JobPanelValues back;
        JobToScreen(job, false, &back);
        EXPECT_EQ(back, panel) << c.position;
    }
}

TEST(JobPanel, PrintOnlyTakesNoFileAndDvdTextsFollowOnlyDvdJobs) {
    JobPanelValues panel;
    panel.jobTypePosition = 0;
    panel.fileText = "/ignored";
    panel.volumeLabel = "Film";
    JobRecord job = NewJobRecord();
    ScreenToJob(panel, true, &job);
    EXPECT_EQ(job.JobMode, kJobPrintOnly);
    EXPECT_EQ(job.BurnFile, "");
    // The panel says "Film", but a print job leaves the record's new-row label alone.
    EXPECT_EQ(job.VolumeLabel, "DVDVideo");

    // Same panel and record; only the job type changes, and now the label is taken over.
    panel.jobTypePosition = 4;
    ScreenToJob(panel, true, &job);
    EXPECT_EQ(job.JobMode, kJobDvdVideoBurn);
    EXPECT_EQ(job.VolumeLabel, "Film");

    // The other direction: a data job must not overwrite the label already on the screen.
    JobPanelValues shown;
    shown.volumeLabel = "kept";
    JobToScreen(NewJobRecord(), true, &shown);
    EXPECT_EQ(shown.volumeLabel, "kept");
    EXPECT_EQ(shown.jobTypePosition, 1);
}

TEST(JobFilePath, CommandLinesNameQueueOrJobFiles) {
    struct Case {
        std::string_view text;
        JobFileKind kind;
        std::string_view path;
    };
    // Quotes and the blank after them are stripped. The extension decides the kind whatever its
    // case, while the path keeps its own. A bare ".vkq" already counts as a queue.
    const Case cases[] = {
        {"\"/Home/Jo/Daily.VKQ\" ", JobFileKind::kQueue, "/Home/Jo/Daily.VKQ"},
        {"/Home/Jo/One.vkj", JobFileKind::kJob, "/Home/Jo/One.vkj"},
        {"/Home/Jo/Label.qlb", JobFileKind::kOther, "/Home/Jo/Label.qlb"},
        {"", JobFileKind::kOther, ""},
        {"\"\"", JobFileKind::kOther, ""},
        {".vkq", JobFileKind::kQueue, ".vkq"},
    };
    for (const auto& c : cases) {
        std::string path;
        EXPECT_EQ(ParseJobFileArgument(c.text, &path), c.kind) << c.text;
        EXPECT_EQ(path, c.path);
    }
}

}  // namespace
}  // namespace brisquel::jobmanager
