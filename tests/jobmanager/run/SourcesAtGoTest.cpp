// The data files of a job are taken at GO, and every disc's tree is held against them as the
// job manager hands it to the library: a file changed since GO, even one of the same size,
// is refused with its path and the change, after the library's own add of it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "common/ReadFileBytes.h"
#include "jobmanager/jobs/SourceCheckedTree.h"
#include "jobmanager/jobs/TreeReadChildren.h"
#include "jobmanager/projects/CAudioProjectFile.h"
#include "jobmanager/projects/CDataProjectFile.h"
#include "jobmanager/projects/CMixedProjectFile.h"
#include "jobmanager/projects/LineReader.h"
#include "jobmanager/projects/ProjectAtGo.h"
#include "jobmanager/projects/SourcesAtGo.h"
#include "jobmanager/run/GoValidation.h"
#include "tests/jobmanager/run/RunFakes.h"
#include "tests/support/TempRoot.h"
#include "tests/support/UnreadableFile.h"

namespace brisquel::jobmanager::test {
namespace {

namespace fs = std::filesystem;

const AudioTrackCheck kCdAudio = [](const std::string& path) -> AudioTrackFile {
    return {AudioTrackFile::Kind::kCdAudio, fs::file_size(path)};
};

// The library's side of the tree: takes every entry and remembers the files it was given.
class LibraryTree final : public BurnerTreeFunctions {
public:
    bool TreeAdd(std::int32_t, std::int32_t, const char* sourcePath, const char*, std::uintptr_t,
                 std::uintptr_t* newNode) override {
        if (sourcePath) files.emplace_back(sourcePath);
        if (newNode) *newNode = ++nodes;
        return true;
    }
    std::vector<std::string> files;
    std::uintptr_t nodes = 0;
};

class SourcesAtGoTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directory(root / "sub");
        std::ofstream(root / "a.bin", std::ios::binary) << "first file";
        std::ofstream(root / "sub" / "b.bin", std::ios::binary) << "second file";
        DataTree tree;
        ASSERT_TRUE(tree.SetRootText("DISC"));
        ASSERT_TRUE(tree.AddFile(DataTree::kRoot, "a.bin", Path("a.bin")));
        const auto folder = tree.AddFolder(DataTree::kRoot, "sub");
        ASSERT_TRUE(folder);
        ASSERT_TRUE(tree.AddFile(*folder, "b.bin", Path("sub/b.bin")));
        ASSERT_TRUE(CDataProjectFile::SaveFile(root / "files.vkd", tree));
    }
    std::string Path(const char* name) const { return (root / name).string(); }

    // GO on a queue of the one job; the row as GO left it.
    JobRecord Go(std::int32_t mode, std::string JobRecord::*file, const std::string& project) {
        FakeQueue queue;
        JobRecord job = NewJobRecord();
        job.JobMode = mode;
        job.*file = project;
        JobRecord* row = queue.Append(job);
        EXPECT_EQ(ValidateForGo(queue, true, kCdAudio), std::nullopt);
        return *row;
    }

    // A disc's tree as the disc callback fills it: from the project's text, through the check.
    std::string FillTree(const JobRecord& job, const std::string& project, LibraryTree& library) {
        std::string bytes;
        EXPECT_TRUE(ReadFileBytes(project, &bytes));
        LineReader reader(bytes);
        EXPECT_EQ(reader.ReadLine(), "ROOT");
        EXPECT_TRUE(reader.ReadLine());
        SourceCheckedTree checked(library, *job.DataSourcesAtGo);
        const bool built = TreeReadChildren(checked, 0, 0, reader, 0);
        EXPECT_EQ(built, checked.Refusal().empty());
        return checked.Refusal();
    }

    brisquel::test::TempRoot root;
};

TEST_F(SourcesAtGoTest, GoTakesEveryDataFileAndAnUnchangedTreeIsBuiltWhole) {
    const JobRecord job = Go(kJobDataBurn, &JobRecord::BurnFile, Path("files.vkd"));
    ASSERT_TRUE(job.DataSourcesAtGo);
    EXPECT_EQ(job.DataSourcesAtGo->Count(), 2u);
    for (int disc = 0; disc < 2; ++disc) {
        LibraryTree library;
        EXPECT_EQ(FillTree(job, Path("files.vkd"), library), "");
        EXPECT_EQ(library.files, (std::vector<std::string>{Path("a.bin"), Path("sub/b.bin")}));
    }
}

// Each change made after GO refuses the tree at that file, with the words the library uses
// for its own record of the sources.
TEST_F(SourcesAtGoTest, AFileChangedSinceGoRefusesTheTreeNamingItAndTheChange) {
    const std::string b = Path("sub/b.bin");
    struct Case {
        const char* name;
        std::function<void()> change;
        std::string refusal;
    };
    const Case cases[] = {
        {"rewritten, same size, its time moved on",
         [&] {
             std::ofstream(b, std::ios::binary | std::ios::in | std::ios::out) << "SECOND";
             const timespec times[2] = {{0, UTIME_OMIT}, {2'000'000'000, 5}};
             ASSERT_EQ(::utimensat(AT_FDCWD, b.c_str(), times, 0), 0);
         },
         "The source (its modification time) changed since the job started: " + b},
        {"grown", [&] { std::ofstream(b, std::ios::app) << "+"; },
         "The source (size 11 bytes, now 12) changed since the job started: " + b},
        {"renamed over",
         [&] {
             std::ofstream(b + ".new", std::ios::binary) << "second file";
             fs::rename(b + ".new", b);
         },
         "The source (another file by its name) changed since the job started: " + b},
        {"removed", [&] { fs::remove(b); },
         "The source (it cannot be found: No such file or directory) changed since the job started: " + b},
        {"replaced by a pipe",
         [&] {
             fs::remove(b);
             ASSERT_EQ(::mkfifo(b.c_str(), 0600), 0);
         },
         "The source (it is not a regular file) changed since the job started: " + b},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(b);
        std::ofstream(b, std::ios::binary) << "second file";
        const JobRecord job = Go(kJobDataBurn, &JobRecord::BurnFile, Path("files.vkd"));
        ASSERT_TRUE(job.DataSourcesAtGo);
        c.change();
        LibraryTree library;
        EXPECT_EQ(FillTree(job, Path("files.vkd"), library), c.refusal);
        // The file was checked after the library took it: nothing came after it.
        ASSERT_FALSE(library.files.empty());
        EXPECT_EQ(library.files.back(), b);
    }
}

// GO reads a data or mixed project once: the text it read is the tree of every disc.
TEST_F(SourcesAtGoTest, GoKeepsTheProjectsTextForEveryDisc) {
    std::string atGo;
    ASSERT_TRUE(ReadFileBytes(Path("files.vkd"), &atGo));
    const JobRecord job = Go(kJobDataBurn, &JobRecord::BurnFile, Path("files.vkd"));
    ASSERT_TRUE(job.ProjectReadAtGo);
    EXPECT_EQ(job.ProjectReadAtGo->Text(), atGo);
    DataTree other;
    ASSERT_TRUE(other.AddFile(DataTree::kRoot, "a.bin", Path("a.bin")));
    ASSERT_TRUE(CDataProjectFile::SaveFile(root / "files.vkd", other));
    EXPECT_EQ(job.ProjectReadAtGo->Text(), atGo);
    const JobRecord audio = Go(kJobPrintOnly, &JobRecord::BurnFile, "");
    EXPECT_FALSE(audio.ProjectReadAtGo);
}

// What the burning process cannot open and read, or what is no regular file, is refused at GO
// with the file named and the reason, for a data file, a track and an image alike: never as a
// file that does not exist, an audio format or an invalid project.
TEST_F(SourcesAtGoTest, GoRefusesASourceThatCannotBeReadOrIsNoRegularFile) {
    std::ofstream(root / "t.wav", std::ios::binary) << std::string(705600, '\0');
    std::ofstream(root / "disc.iso", std::ios::binary) << "image";
    CAudioProjectFile audio;
    ASSERT_TRUE(audio.AddTrack("t", "0:00:04", "", "", "690", Path("t.wav")));
    std::string error;
    ASSERT_TRUE(audio.SaveFile(root / "album.vka", &error)) << error;
    struct Case {
        const char* name;
        std::int32_t mode;
        std::string JobRecord::*file;
        std::string project;
        std::string source;
    };
    const Case cases[] = {
        {"data file", kJobDataBurn, &JobRecord::BurnFile, Path("files.vkd"), Path("sub/b.bin")},
        {"track", kJobAudioBurn, &JobRecord::AudioProject, Path("album.vka"), Path("t.wav")},
        {"image", kJobDataBurn, &JobRecord::BurnFile, Path("disc.iso"), Path("disc.iso")},
    };
    for (const Case& c : cases) {
        for (const bool pipe : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (pipe ? ", a pipe" : ", unreadable"));
            const std::string kept = c.source + ".kept";
            fs::copy_file(c.source, kept, fs::copy_options::overwrite_existing);
            if (pipe) {
                fs::remove(c.source);
                ASSERT_EQ(::mkfifo(c.source.c_str(), 0600), 0);
            } else {
                ASSERT_TRUE(brisquel::test::MakeUnreadable(c.source));
            }
            FakeQueue queue;
            JobRecord job = NewJobRecord();
            job.JobMode = c.mode;
            job.*c.file = c.project;
            queue.Append(job);
            const std::optional<std::string> message = ValidateForGo(queue, false, kCdAudio);
            ASSERT_TRUE(message);
            const std::string reason =
                pipe ? c.source + " is not a regular file" : c.source + " cannot be read: Permission denied";
            EXPECT_NE(message->find(reason), std::string::npos) << *message;
            for (const char* wrong : {"does not exist", "audio format", "invalid"})
                EXPECT_EQ(message->find(wrong), std::string::npos) << *message;
            fs::remove(c.source);
            fs::rename(kept, c.source);
        }
    }
}

// A project edited after GO to name another file: that file is no source the job started with.
TEST_F(SourcesAtGoTest, AFileAddedToTheProjectAfterGoIsRefused) {
    const JobRecord job = Go(kJobDataBurn, &JobRecord::BurnFile, Path("files.vkd"));
    std::ofstream(root / "late.bin") << "late";
    DataTree tree;
    ASSERT_TRUE(tree.AddFile(DataTree::kRoot, "late.bin", Path("late.bin")));
    ASSERT_TRUE(CDataProjectFile::SaveFile(root / "files.vkd", tree));
    LibraryTree library;
    EXPECT_EQ(FillTree(job, Path("files.vkd"), library),
              "The source (not among the job's files at its start) changed since the job started: " +
                  Path("late.bin"));
}

// A mixed project's data part is taken as a data project's is, and its tracks too; an image
// burn takes its image, an audio burn its tracks; other jobs have no record.
TEST_F(SourcesAtGoTest, EachBurnTakesItsTreeTracksOrImageOtherJobsNothing) {
    DataTree tree;
    ASSERT_TRUE(tree.AddFile(DataTree::kRoot, "a.bin", Path("a.bin")));
    CMixedProjectFile album;
    std::ofstream(root / "t.wav", std::ios::binary) << std::string(705600, '\0');
    ASSERT_TRUE(album.AddTrack("t", "0:00:04", "", "", "690", Path("t.wav")));
    std::string error;
    ASSERT_TRUE(album.SaveFile(root / "album.vkm", tree, &error)) << error;
    const JobRecord mixed = Go(kJobMixedBurn, &JobRecord::MixedProject, Path("album.vkm"));
    ASSERT_TRUE(mixed.DataSourcesAtGo);
    EXPECT_EQ(mixed.DataSourcesAtGo->Count(), 1u);
    EXPECT_EQ(mixed.DataSourcesAtGo->Change(Path("a.bin")), "");
    ASSERT_TRUE(mixed.TrackSourcesAtGo);
    EXPECT_EQ(mixed.TrackSourcesAtGo->Count(), 1u);
    EXPECT_EQ(mixed.TrackSourcesAtGo->Change(Path("t.wav")), "");

    CAudioProjectFile audio;
    ASSERT_TRUE(audio.AddTrack("t", "0:00:04", "", "", "690", Path("t.wav")));
    ASSERT_TRUE(audio.SaveFile(root / "album.vka", &error)) << error;
    const JobRecord tracks = Go(kJobAudioBurn, &JobRecord::AudioProject, Path("album.vka"));
    EXPECT_FALSE(tracks.DataSourcesAtGo);
    ASSERT_TRUE(tracks.TrackSourcesAtGo);
    EXPECT_EQ(tracks.TrackSourcesAtGo->Count(), 1u);
    EXPECT_EQ(tracks.TrackSourcesAtGo->Change(Path("t.wav")), "");

    std::ofstream(root / "disc.iso") << "image";
    const JobRecord image = Go(kJobDataBurn, &JobRecord::BurnFile, Path("disc.iso"));
    EXPECT_FALSE(image.DataSourcesAtGo);
    ASSERT_TRUE(image.TrackSourcesAtGo);
    EXPECT_EQ(image.TrackSourcesAtGo->Count(), 1u);
    EXPECT_EQ(image.TrackSourcesAtGo->Change(Path("disc.iso")), "");

    fs::create_directories(root / "VIDEO_TS" / "deeper");
    std::ofstream(root / "VIDEO_TS" / "VTS_01_1.VOB") << "video";
    std::ofstream(root / "VIDEO_TS" / "deeper" / "extra.bin") << "extra";
    const JobRecord video = Go(kJobDvdVideoBurn, &JobRecord::VideoTsFolder, Path("VIDEO_TS"));
    ASSERT_TRUE(video.TrackSourcesAtGo);
    EXPECT_EQ(video.TrackSourcesAtGo->Count(), 2u);
    EXPECT_EQ(video.TrackSourcesAtGo->FirstChange(), "");
    std::ofstream(root / "VIDEO_TS" / "deeper" / "extra.bin", std::ios::app) << "+";
    EXPECT_EQ(video.TrackSourcesAtGo->FirstChange(),
              "The source (size 5 bytes, now 6) changed since the job started: " +
                  (root / "VIDEO_TS" / "deeper" / "extra.bin").string());

    const JobRecord data = Go(kJobDataBurn, &JobRecord::BurnFile, Path("files.vkd"));
    EXPECT_FALSE(data.TrackSourcesAtGo);
    const JobRecord print = Go(kJobPrintOnly, &JobRecord::BurnFile, "");
    EXPECT_FALSE(print.DataSourcesAtGo);
    EXPECT_FALSE(print.TrackSourcesAtGo);
}

}  // namespace
}  // namespace brisquel::jobmanager::test
