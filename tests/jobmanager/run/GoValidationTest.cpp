#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "jobmanager/projects/CAudioProjectFile.h"
#include "jobmanager/projects/CDataProjectFile.h"
#include "jobmanager/projects/CMixedProjectFile.h"
#include "jobmanager/run/GoValidation.h"
#include "jobmanager/run/QueueRefresh.h"
#include "tests/jobmanager/run/RunFakes.h"
#include "tests/support/TempRoot.h"

namespace brisquel::jobmanager::test {
namespace {

namespace fs = std::filesystem;

// The library's answer for a track: files named "*.cd.wav" are CD audio of as many bytes as
// the file holds, "*.cut.wav" cannot be read as audio, any other file needs converting.
const AudioTrackCheck kCdAudio = [](const std::string& path) -> AudioTrackFile {
    // The cut suffix has to be tested first: "x.cut.wav" does not end in ".cd.wav" either, so the
    // next line would report it as a file that only needs converting.
    if (path.ends_with(".cut.wav")) return {AudioTrackFile::Kind::kUnreadable};
    if (!path.ends_with(".cd.wav")) return {AudioTrackFile::Kind::kNeedsConversion};
    // The size is what the 4-second limit is held against. This form of file_size throws when the
    // file is missing, so a test has to write its ".cd.wav" files before it calls GO.
    return {AudioTrackFile::Kind::kCdAudio, fs::file_size(path)};
};

// Gives each test a folder with one file or folder for the outcomes the tests need. GoogleTest
// makes a new fixture object and runs SetUp again for each test, so a test may rename, delete or
// overwrite files at will.
class GoValidationTest : public ::testing::Test {
protected:
    void SetUp() override {
        // An empty file passes GO as a data project; the capitals in its name are there for the
        // test of how the extension is matched.
        std::ofstream(root / "BACKUP.VKD") << "";
        std::ofstream(root / "disc.iso") << "image";
        // This file exists but does not hold a project, so an audio job naming it fails for its
        // content and not for a missing file.
        std::ofstream(root / "broken.vka") << "not a project";
        // Stays empty: a test below checks that GO leaves nothing behind in an image folder.
        fs::create_directory(root / "Images");
        fs::create_directory(root / "VIDEO_TS");
    }
    // Sets the mode alone. The paths stay as NewJobRecord leaves them, which is what the cases
    // called "empty" rely on.
    JobRecord Job(std::int32_t mode) {
        JobRecord job = NewJobRecord();
        job.JobMode = mode;
        return job;
    }
    // Returns the full path as text. Expected messages are built from it too, so they match the
    // path GO prints character for character.
    std::string Path(const char* name) { return (root / name).string(); }

    brisquel::test::TempRoot root;
};

// A macro and not a constant, because the compiler joins neighbouring string literals: the first
// line of a message and this advice become one const char* that a Case can hold.
#define AUTO_INSERT_ADVICE                                                                               \
    "Job and queue files do not keep it: enter the command in the job's File field (or Select File...) " \
    "before GO."

// Holds each job mode to its exact wording. A case is judged twice, with "Queue" on and off, as
// the sole row of a new queue. DVD, image and streaming jobs word their failure alike in both
// modes; data, audio, mixed and Auto Insert jobs and the invalid flag have a wording for each.
TEST_F(GoValidationTest, EachModeFailsWithItsMessage) {
    struct Case {
        const char* name;
        JobRecord job;
        const char* queueMessage;  // "Queue" on; nullptr: passes
        // "Queue" off; nullptr in the same cases as queueMessage.
        const char* singleMessage;
    };
    // Makes a job of the given mode, lets the caller change it and returns it by value, so a case
    // can be written as one expression in the table.
    auto with = [this](std::int32_t mode, auto&& change) {
        JobRecord job = Job(mode);
        change(job);
        return job;
    };
    // An empty path is not judged alike in all modes: it passes for an audio burn and for disc to
    // disc, but stops a DVD burn and a disc to image job. For a data burn it is not enough that
    // the path exists, since a folder is refused. A streaming job with a missing folder gets the
    // disc to image wording.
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
        // Job and queue files do not hold the command: a row loaded from one has none.
        {"auto insert, no command", Job(kJobAutoInsert),
         "One of the selected Auto Insert jobs has no command to run.\r\n" AUTO_INSERT_ADVICE,
         "The Auto Insert job has no command to run.\r\n" AUTO_INSERT_ADVICE},
        {"auto insert, blanks", with(kJobAutoInsert, [](JobRecord& j) { j.ExternalCommand = " \t "; }),
         "One of the selected Auto Insert jobs has no command to run.\r\n" AUTO_INSERT_ADVICE,
         "The Auto Insert job has no command to run.\r\n" AUTO_INSERT_ADVICE},
        {"auto insert, command", with(kJobAutoInsert, [](JobRecord& j) { j.ExternalCommand = "/bin/true"; }),
         nullptr, nullptr},
        {"invalid flag", with(kJobPrintOnly, [](JobRecord& j) { j.Invalid = 1; }),
         "One of the selected jobs is invalid.", "The current jobs is invalid."},
    };
    for (const Case& c : cases) {
        for (bool queueMode : {true, false}) {
            SCOPED_TRACE(testing::Message() << c.name << (queueMode ? " queue" : " single"));
            // A new queue for each pass, filled from the const case, so nothing GO writes into the
            // row with "Queue" on can reach the pass with it off.
            FakeQueue queue;
            queue.Append(c.job);
            auto message = ValidateForGo(queue, queueMode, kCdAudio);
            const char* expected = queueMode ? c.queueMessage : c.singleMessage;
            // The two outcomes need separate branches because a std::string must not be built from
            // a null pointer.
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
    // The file is there while the project is built and saved and goes only afterwards. The project
    // itself therefore reads well, and the one thing wrong is the file it names.
    std::ofstream(root / "deleted.txt") << "deleted";
    DataTree tree;
    ASSERT_TRUE(tree.AddFile(DataTree::kRoot, "deleted.txt", Path("deleted.txt")));
    ASSERT_TRUE(CDataProjectFile::SaveFile(root / "files.vkd", tree));
    std::filesystem::remove(root / "deleted.txt");
    for (const bool queueMode : {true, false}) {
        FakeQueue queue;
        JobRecord job = Job(kJobDataBurn);
        job.BurnFile = Path("files.vkd");
        // The pointer leads to the queue's own row, not to the local job, so the flag GO sets can
        // be read through it below.
        JobRecord* row = queue.Append(job);
        const auto message = ValidateForGo(queue, queueMode, kCdAudio);
        ASSERT_TRUE(message);
        EXPECT_EQ(*message, std::string(queueMode ? "One of the selected jobs" : "The job") +
                                " names a file that does not exist:\r\n" + Path("deleted.txt"));
        // GO marks the row as well as returning the message, with "Queue" on or off.
        EXPECT_EQ(row->Invalid, 1);
    }
}

// GO tells a project from an image by the extension, whatever its case, and rewrites the row's
// mode to match. The path must keep its capitals: on a file system that tells case apart,
// "backup.vkd" would be another file.
TEST_F(GoValidationTest, DataProjectInCapitalsBecomesAProjectBurnWithItsPathUnchanged) {
    FakeQueue queue;
    JobRecord job = Job(kJobDataBurn);
    job.BurnFile = Path("BACKUP.VKD");
    JobRecord* row = queue.Append(job);
    EXPECT_EQ(ValidateForGo(queue, true, kCdAudio), std::nullopt);
    EXPECT_EQ(row->JobMode, kJobDataProjectBurn);
    EXPECT_EQ(row->BurnFile, Path("BACKUP.VKD"));
}

TEST_F(GoValidationTest, DisabledRowsAndRowsWithoutJobAreSkippedAndFoldersGetASeparator) {
    FakeQueue queue;
    // Were this row judged, GO would answer "One of the selected jobs is invalid.", as the table
    // of messages above shows. The nullopt below therefore proves that the unticked row was passed
    // over.
    JobRecord bad = Job(kJobPrintOnly);
    bad.Invalid = 1;
    queue.Append(bad, false);
    queue.AppendWithoutRecord();
    JobRecord image = Job(kJobDiscToImage);
    image.ImageFolder = Path("Images");
    JobRecord* row = queue.Append(image);
    EXPECT_EQ(ValidateForGo(queue, true, kCdAudio), std::nullopt);
    // The separator is written into the row itself, so "Images" comes out as "Images/".
    EXPECT_EQ(row->ImageFolder, Path("Images") + "/");
    EXPECT_TRUE(fs::is_empty(root / "Images"));
}

// A row GO passed stays read as long as its kind and file are the ones GO read, whatever the
// panel writes back at GO (a data project's position as 1, a folder without its separator) or
// changes besides; another kind or file makes it a row to read at its start. A row not ticked
// keeps nothing of an earlier GO.
TEST_F(GoValidationTest, ARowStaysReadWhileItsKindAndFileAreTheOnesGoRead) {
    struct Case {
        const char* name;
        std::int32_t mode;
        // The path field that the mode reads, as a pointer to member, so one loop can fill
        // BurnFile or VideoTsFolder.
        std::string JobRecord::*field;
        const char* file;
        // What happens to the row between GO and the moment it is read.
        std::function<void(JobRecord&)> after;
        bool readAsItIs;
    };
    // GO changes rows itself: the BACKUP.VKD row goes in as kJobDataBurn and comes out as
    // kJobDataProjectBurn. Setting kJobDataBurn again afterwards therefore does change the mode,
    // yet must still count as the kind GO read.
    const Case cases[] = {
        {"unchanged", kJobDataBurn, &JobRecord::BurnFile, "BACKUP.VKD", [](JobRecord&) {}, true},
        {"data position written back", kJobDataBurn, &JobRecord::BurnFile, "BACKUP.VKD",
         [](JobRecord& j) { j.JobMode = kJobDataBurn; }, true},
        {"quantity and label", kJobDataBurn, &JobRecord::BurnFile, "disc.iso",
         [](JobRecord& j) { j.Quantity = 9, j.LabelFile = "other.prn"; }, true},
        {"folder written back without its separator", kJobDvdVideoBurn, &JobRecord::VideoTsFolder, "VIDEO_TS",
         [this](JobRecord& j) { j.VideoTsFolder = Path("VIDEO_TS"); }, true},
        {"another file", kJobDataBurn, &JobRecord::BurnFile, "disc.iso",
         [this](JobRecord& j) { j.BurnFile = Path("BACKUP.VKD"); }, false},
        {"another kind", kJobDataBurn, &JobRecord::BurnFile, "disc.iso",
         [](JobRecord& j) { j.JobMode = kJobPrintOnly; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeQueue queue;
        JobRecord job = Job(c.mode);
        job.*c.field = Path(c.file);
        JobRecord* row = queue.Append(job);
        // Before the first GO nothing has been read, so a row must not pass for one that has.
        EXPECT_FALSE(ReadAsItIs(*row));
        ASSERT_EQ(ValidateForGo(queue, true, kCdAudio), std::nullopt);
        ASSERT_TRUE(ReadAsItIs(*row));
        c.after(*row);
        EXPECT_EQ(ReadAsItIs(*row), c.readAsItIs);

        // GO runs again with the row unticked. It passes, having no row to judge, and must still
        // clear what the first GO left in this one, also where the case has changed the row since.
        queue.SetCheck(0, false);
        ASSERT_EQ(ValidateForGo(queue, true, kCdAudio), std::nullopt);
        EXPECT_FALSE(ReadAsItIs(*row));
        // One expression for all three records: it fails if any of them is still set.
        EXPECT_FALSE(row->TrackSourcesAtGo || row->ProjectReadAtGo || row->DataSourcesAtGo);
    }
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

    // Renamed and not deleted, so that the very same file can come back under its old name.
    fs::rename(root / "restored.txt", root / "away.txt");
    // The refresh finds the file missing and sets Invalid. That stale 1 is what the next GO has to
    // look past.
    UpdateQueue(0, row, true, false, nullptr);
    ASSERT_EQ(row->Invalid, 1);
    fs::rename(root / "away.txt", root / "restored.txt");
    EXPECT_EQ(ValidateForGo(queue, true, kCdAudio), std::nullopt);
    // GO does more than ignore the old flag: it writes its own finding into the row.
    EXPECT_EQ(row->Invalid, 0);

    fs::remove(root / "label.qlb");
    UpdateQueue(0, row, true, false, nullptr);
    ASSERT_EQ(row->Invalid, 1);
    // A missing label gets the general message, without the file's name, unlike a missing file of
    // a project.
    EXPECT_EQ(ValidateForGo(queue, true, kCdAudio),
              std::optional<std::string>("One of the selected jobs is invalid."));
    EXPECT_EQ(row->Invalid, 1);
    std::ofstream(root / "label.qlb") << "label";
    // No refresh runs after the label returns, so it is GO itself that gets past the flag still
    // standing at 1.
    EXPECT_EQ(ValidateForGo(queue, true, kCdAudio), std::nullopt);
}

// An album GO lets through fits a CD: no more tracks than a CD holds (one fewer beside a
// mixed CD's data track), each CD audio as it is and at least 4 seconds (705,600 bytes) long;
// the message names the track.
TEST_F(GoValidationTest, AlbumThatNoCdHoldsStopsGoNamingWhy) {
    // Writes a file of exactly this many zero bytes. The content does not matter, since kCdAudio
    // looks at name and size alone.
    auto track = [this](const char* name, std::size_t bytes) {
        std::ofstream(root / name, std::ios::binary) << std::string(bytes, '\0');
        return Path(name);
    };
    // CD audio takes 44,100 samples x 2 channels x 2 bytes = 176,400 bytes a second, and four
    // seconds of it are 705,600. This file sits exactly on the limit and passes; the next is one
    // byte under it and fails.
    const std::string good = track("good.cd.wav", 705600);
    const std::string tooShort = track("short.cd.wav", 705599);
    // Longer than the limit, so that its format is the only thing that can stop it.
    const std::string studio = track("studio.wav", 800000);
    struct Case {
        const char* name;
        std::int32_t mode;
        std::vector<std::string> tracks;
        const char* message;  // the start of GO's message (queue wording); nullptr: passes
        const char* names;    // what the message ends with
    };
    // Each limit is tried from both sides: 99 and 100 tracks for an audio CD, 98 and 99 for a
    // mixed one. The same good file may fill all the places. The faulty track comes second in one
    // case and first in another, so GO has to look beyond the first track.
    const Case cases[] = {
        {"99 tracks", kJobAudioBurn, std::vector<std::string>(99, good), nullptr, ""},
        {"100 tracks", kJobAudioBurn, std::vector<std::string>(100, good),
         "One of the selected jobs has 100 audio tracks: a CD holds at most 99.", ""},
        {"mixed, 98 tracks", kJobMixedBurn, std::vector<std::string>(98, good), nullptr, ""},
        {"mixed, 99 tracks", kJobMixedBurn, std::vector<std::string>(99, good),
         "One of the selected jobs has 99 audio tracks: a mixed CD holds at most 98 beside its data track.",
         ""},
        {"48 kHz track",
         kJobAudioBurn,
         {good, studio},
         "One of the selected jobs has a track that is not CD audio (44.1 kHz, 16-bit stereo PCM):\r\n",
         "studio.wav"},
        {"mixed, 48 kHz track",
         kJobMixedBurn,
         {studio},
         "One of the selected jobs has a track that is not CD audio",
         "studio.wav"},
        {"short track",
         kJobAudioBurn,
         {tooShort, good},
         "One of the selected jobs has a track shorter than 4 seconds, the shortest a CD track plays:\r\n",
         "short.cd.wav"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JobRecord job = Job(c.mode);
        if (c.mode == kJobAudioBurn) {
            CAudioProjectFile album;
            // Each track is entered as "0:00:04", the short one too. GO refuses that one all the
            // same, so it goes by the bytes in the file and not by the length the project states.
            for (const auto& path : c.tracks)
                ASSERT_TRUE(album.AddTrack("t", "0:00:04", "", "", "690", path));
            ASSERT_TRUE(album.SaveFile(root / "album.vka"));
            job.AudioProject = Path("album.vka");
        } else {
            CMixedProjectFile album;
            for (const auto& path : c.tracks)
                ASSERT_TRUE(album.AddTrack("t", "0:00:04", "", "", "690", path));
            std::string error;
            ASSERT_TRUE(album.SaveFile(root / "album.vkm", DataTree(), &error)) << error;
            job.MixedProject = Path("album.vkm");
        }
        FakeQueue queue;
        queue.Append(job);
        const auto message = ValidateForGo(queue, true, kCdAudio);
        if (!c.message) {
            EXPECT_EQ(message, std::nullopt);
            continue;
        }
        ASSERT_TRUE(message);
        // Only the start is compared, because the message goes on with the path and, for a wrong
        // format, with advice. The next test compares such messages whole.
        EXPECT_TRUE(message->starts_with(c.message)) << *message;
        EXPECT_NE(message->find(c.names), std::string::npos) << *message;
    }
    // The single-job wording.
    CAudioProjectFile album;
    ASSERT_TRUE(album.AddTrack("t", "0:00:04", "", "", "690", studio));
    ASSERT_TRUE(album.SaveFile(root / "one.vka"));
    FakeQueue queue;
    JobRecord job = Job(kJobAudioBurn);
    job.AudioProject = Path("one.vka");
    queue.Append(job);
    const auto message = ValidateForGo(queue, false, kCdAudio);
    ASSERT_TRUE(message);
    EXPECT_TRUE(message->starts_with("The job has a track that is not CD audio")) << *message;
}

// GO's advice for a track that is not CD audio is what the project editor can do with it: a
// file it converts is to be added again; one that nothing reads as audio (a cut header, a
// format chunk the library does not know) is named as such, as the editor names it.
TEST_F(GoValidationTest, TrackAdviceIsWhatTheProjectEditorCanDo) {
    // The bytes are not audio in either file. The names decide: "studio.wav" counts as needing
    // conversion, "broken.cut.wav" as unreadable.
    std::ofstream(root / "studio.wav") << std::string(800000, 'x');
    std::ofstream(root / "broken.cut.wav") << "RIFF";
    // The full message is one of the two starts, then a colon, the path on its own line and the
    // advice on the next. Only the start depends on the mode.
    struct Case {
        const char* file;
        const char* queueStart;
        const char* singleStart;
        const char* advice;
    };
    const Case cases[] = {
        {"studio.wav",
         "One of the selected jobs has a track that is not CD audio (44.1 kHz, 16-bit stereo PCM)",
         "The job has a track that is not CD audio (44.1 kHz, 16-bit stereo PCM)",
         "Remove it from the project and add it again: the project editor converts it when it saves the "
         "project."},
        {"broken.cut.wav", "One of the selected jobs has a track that is not a supported audio format",
         "The job has a track that is not a supported audio format",
         "The project editor cannot read it either: remove it from the project."},
    };
    for (const Case& c : cases) {
        CAudioProjectFile album;
        ASSERT_TRUE(album.AddTrack("t", "0:00:04", "", "", "690", Path(c.file)));
        ASSERT_TRUE(album.SaveFile(root / "album.vka"));
        JobRecord job = Job(kJobAudioBurn);
        job.AudioProject = Path("album.vka");
        for (const bool queueMode : {true, false}) {
            SCOPED_TRACE(std::string(c.file) + (queueMode ? " queue" : " single"));
            FakeQueue queue;
            queue.Append(job);
            // An optional equals a string only if it holds one, so a GO that passed would fail
            // here too.
            EXPECT_EQ(ValidateForGo(queue, queueMode, kCdAudio),
                      std::string(queueMode ? c.queueStart : c.singleStart) + ":\r\n" + Path(c.file) +
                          "\r\n" + c.advice);
        }
    }
}

}  // namespace
}  // namespace brisquel::jobmanager::test
