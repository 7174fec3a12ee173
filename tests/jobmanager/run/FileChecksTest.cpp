/*
 * Checks the small file tests made before a job runs: extension matching, whether a folder can
 * take output or be read, and the last part of a path. They work on real files in a temporary
 * folder, since the answers depend on what is on disc and not on the path text alone.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "jobmanager/run/FileChecks.h"
#include "tests/support/TempRoot.h"

namespace brisquel::jobmanager {
namespace {

namespace fs = std::filesystem;

void Touch(const fs::path& path) {
    std::ofstream(path) << "x";
}

TEST(FileChecksTest, FilesMatchTheirExtensionWithoutRegardToCase) {
    brisquel::test::TempRoot root;
    Touch(root / "BACKUP.VKD");
    Touch(root / "x.vkd.bak");
    Touch(root / "Photo.JPEG");
    fs::create_directory(root / "folder.vkd");
    struct Case {
        // A row can fail for different reasons: the extension is not the last one, the file is
        // absent, the path is a folder, or the file has another extension.
        std::string path;
        const char* extension;
        bool valid;
    } cases[] = {
        {(root / "BACKUP.VKD").string(), ".vkd", true},   {(root / "x.vkd.bak").string(), ".vkd", false},
        {(root / "missing.vkd").string(), ".vkd", false}, {(root / "folder.vkd").string(), ".vkd", false},
        {(root / "BACKUP.VKD").string(), ".iso", false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsValidFile(c.path, c.extension), c.valid) << c.path;
    EXPECT_TRUE(IsValidLabelFile((root / "Photo.JPEG").string()));
    EXPECT_FALSE(IsValidLabelFile((root / "BACKUP.VKD").string()));
    EXPECT_TRUE(EndsWithNoCase("/a/B.VkD", ".vkd"));
    // The text is shorter than the extension, so it cannot match.
    EXPECT_FALSE(EndsWithNoCase("vkd", ".vkd"));
}

TEST(FileChecksTest, OutputFolderIsProbedWithoutLeavingAFile) {
    brisquel::test::TempRoot root;
    fs::create_directory(root / "Images");
    // Kept in a variable because IsValidFolder changes its argument: on success the path comes
    // back with a slash at its end.
    std::string folder = (root / "Images").string();
    EXPECT_TRUE(IsValidFolder(folder));
    EXPECT_EQ(folder, (root / "Images").string() + "/");
    EXPECT_TRUE(fs::is_empty(root / "Images"));
    // An existing test file of the user's is never touched.
    Touch(root / "Images" / "test.dat");
    // The path already ends in a slash from the first call.
    EXPECT_TRUE(IsValidFolder(folder));
    // One entry is left, so the probe adds nothing beside the existing test.dat.
    EXPECT_EQ(std::distance(fs::directory_iterator(root / "Images"), fs::directory_iterator()), 1);

    Touch(root / "plain");
    std::string notAFolder = (root / "plain").string();
    EXPECT_FALSE(IsValidFolder(notAFolder));
    std::string missing = (root / "missing").string();
    EXPECT_FALSE(IsValidFolder(missing));
    std::string empty;
    EXPECT_FALSE(IsValidFolder(empty));
}

TEST(FileChecksTest, SourceFolderIsOnlyCheckedToBeReadable) {
    brisquel::test::TempRoot root;
    fs::create_directory(root / "VIDEO_TS");
    std::string folder = (root / "VIDEO_TS").string() + "/";
    EXPECT_TRUE(IsReadableFolder(folder));
    EXPECT_EQ(folder, (root / "VIDEO_TS").string() + "/");
    EXPECT_TRUE(fs::is_empty(root / "VIDEO_TS"));
    std::string missing = (root / "NONE").string();
    EXPECT_FALSE(IsReadableFolder(missing));
}

TEST(FileChecksTest, FileNameIsTheLastPart) {
    EXPECT_EQ(GetFileName("/home/u/Labels/A.QLB"), "A.QLB");
    EXPECT_EQ(GetFileName("A.QLB"), "A.QLB");
    // Nothing follows the last slash, so the name is empty.
    EXPECT_EQ(GetFileName("/media/VIDEO_TS/"), "");
}

}  // namespace
}  // namespace brisquel::jobmanager
