// The source files a saved project names, against what is on disc: the first one that has
// gone is found for each kind of project, by its extension in any case.
#include <gtest/gtest.h>

#include <fstream>

#include "jobmanager/projects/CAudioProjectFile.h"
#include "jobmanager/projects/CDataProjectFile.h"
#include "jobmanager/projects/CMixedProjectFile.h"
#include "jobmanager/projects/ProjectSources.h"
#include "tests/support/TempRoot.h"

namespace brisquel::jobmanager::test {
namespace {

// Gives a test its own temporary folder with four small files and a subfolder. Trees and albums
// name the files by full path, so removing one from root makes a saved project's source go
// missing.
class ProjectSourcesTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"a.txt", "b.txt", "one.wav", "two.wav"})
            std::ofstream(root / name) << "bytes";
        std::filesystem::create_directory(root / "folder");
    }
    std::string Path(const char* name) { return (root / name).string(); }
    // Puts a.txt inside a folder and b.txt at the root. When both are gone, a.txt is the one
    // reported.
    DataTree Tree() {
        DataTree tree;
        const auto folder = tree.AddFolder(DataTree::kRoot, "docs");
        EXPECT_TRUE(folder && tree.AddFile(*folder, "a.txt", Path("a.txt")));
        EXPECT_TRUE(tree.AddFile(DataTree::kRoot, "b.txt", Path("b.txt")));
        return tree;
    }
    void Tracks(AudioAlbum& album) {
        for (const char* name : {"one.wav", "two.wav"})
            EXPECT_TRUE(album.AddTrack(name, "0:00:01", "", "", "1KB", Path(name)));
    }

    brisquel::test::TempRoot root;
};

TEST_F(ProjectSourcesTest, FirstMissingSourceOfEachKind) {
    std::string error;
    ASSERT_TRUE(CDataProjectFile::SaveFile(root / "DATA.VKD", Tree(), &error)) << error;
    CAudioProjectFile audio;
    Tracks(audio);
    ASSERT_TRUE(audio.SaveFile(root / "songs.vka", &error)) << error;
    CMixedProjectFile mixed;
    // The mixed project gets two.wav as its one track, so its data part and its audio part can
    // each lose a source.
    ASSERT_TRUE(mixed.AddTrack("two.wav", "0:00:01", "", "", "1KB", Path("two.wav")));
    ASSERT_TRUE(mixed.SaveFile(root / "mix.vkm", Tree(), &error)) << error;

    // No result here means that nothing is missing, but a file that is no project gives the same
    // answer. The checks after the removals show that these projects are really read.
    for (const char* project : {"DATA.VKD", "songs.vka", "mix.vkm"}) {
        SCOPED_TRACE(project);
        EXPECT_EQ(FirstMissingSource(root / project), std::nullopt);
    }
    std::filesystem::remove(root / "b.txt");
    std::filesystem::remove(root / "two.wav");
    EXPECT_EQ(FirstMissingSource(root / "DATA.VKD"), Path("b.txt"));
    EXPECT_EQ(FirstMissingSource(root / "songs.vka"), Path("two.wav"));
    // Both b.txt and two.wav are gone by now, and the mixed project names both. The file of the
    // data part is reported before the track.
    EXPECT_EQ(FirstMissingSource(root / "mix.vkm"), Path("b.txt"));
    std::filesystem::remove(root / "a.txt");
    EXPECT_EQ(FirstMissingSource(root / "DATA.VKD"), Path("a.txt"));  // in the project's order

    // Not a project, or a project that cannot be read: nothing to say here.
    EXPECT_EQ(FirstMissingSource(root / "one.wav"), std::nullopt);
    EXPECT_EQ(FirstMissingSource(root / "gone.vkd"), std::nullopt);
}

TEST_F(ProjectSourcesTest, OnlyARegularFileIsThere) {
    EXPECT_TRUE(SourceExists(Path("a.txt")));
    EXPECT_FALSE(SourceExists(Path("folder")));
    EXPECT_FALSE(SourceExists(Path("gone.txt")));
    EXPECT_FALSE(SourceExists(""));
}

}  // namespace
}  // namespace brisquel::jobmanager::test
