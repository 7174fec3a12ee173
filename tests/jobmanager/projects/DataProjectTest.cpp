/*
 * Checks the line-based text form of a data project and the DataTree it fills. WriteDataTree turns
 * a tree into text, and CDataProjectFile reads and saves that form. Keywords open and close
 * folders, while names and paths are taken by their position after a keyword. Most comparisons go
 * through Text, so two trees count as equal when they write the same text.
 */
#include "common/ReadFileBytes.h"
#include "jobmanager/projects/CDataProjectFile.h"
#include "jobmanager/projects/DataTreeFormat.h"
#include "tests/support/TempRoot.h"

#include <fstream>

#include <gtest/gtest.h>

namespace brisquel::jobmanager {
namespace {

namespace fs = std::filesystem;
using Id = DataTree::ItemId;

std::string Text(const DataTree& tree) {
    std::string text;
    EXPECT_TRUE(WriteDataTree(tree, &text));
    return text;
}

void MakeFile(const fs::path& path, std::size_t bytes) {
    std::ofstream(path) << std::string(bytes, 'x');
}

TEST(DataProject, RootOnlyIsThreeLines) {
    DataTree tree;
    EXPECT_EQ(Text(tree), "ROOT\nMy Disc\nEND\n");
    // 5 + 8 + 4 bytes: "ROOT", "My Disc" and "END", each with its line feed.
    EXPECT_EQ(Text(tree).size(), 17u);

    DataTree read;
    // Put there to show that reading replaces the old content of the tree instead of adding to it.
    ASSERT_TRUE(read.AddFolder(DataTree::kRoot, "stale"));
    ASSERT_TRUE(CDataProjectFile::ReadText("ROOT\nBackup 2026\nEND\n", &read));
    EXPECT_EQ(read.RootText(), "Backup 2026");
    EXPECT_TRUE(read.item(DataTree::kRoot).children.empty());
}

TEST(DataProject, RoundTripKeepsStructureNamesAndPathsAsTyped) {
    test::TempRoot root;
    MakeFile(root / "One.Byte", 1);
    MakeFile(root / "sector", 2048);
    MakeFile(root / "empty", 0);

    DataTree tree;
    ASSERT_TRUE(tree.SetRootText("Holiday"));
    Id photos = *tree.AddFolder(DataTree::kRoot, "Photos");
    ASSERT_TRUE(tree.AddFile(photos, "Beach.JPG", (root / "One.Byte").string()));
    // A reader that looked for keywords in name lines would close the folder here. The names
    // "FILE" and "ROOT" below test the same rule.
    Id empty = *tree.AddFolder(photos, "END");  // a name equal to a keyword
    (void)empty;
    ASSERT_TRUE(tree.AddFile(DataTree::kRoot, "FILE", (root / "sector").string()));
    ASSERT_TRUE(tree.AddFile(DataTree::kRoot, "ROOT", (root / "empty").string()));
    ASSERT_TRUE(tree.AddFile(DataTree::kRoot, "gone.txt", "/No/Such/File.txt"));
    // Sizes count in whole blocks of 2048: 1 byte gives 2048, 2048 bytes stay 2048, and the empty
    // and the missing file add 0.
    EXPECT_EQ(tree.TotalBytes(), 4096u);

    // The first ENDFOLDER closes the folder named "END", the second closes "Photos".
    const std::string expected =
        "ROOT\nHoliday\nFOLDER\nPhotos\nFILE\nBeach.JPG\n" + (root / "One.Byte").string() +
        "\nFOLDER\nEND\nENDFOLDER\nENDFOLDER\nFILE\nFILE\n" + (root / "sector").string() + "\nFILE\nROOT\n" +
        (root / "empty").string() + "\nFILE\ngone.txt\n/No/Such/File.txt\nEND\n";
    EXPECT_EQ(Text(tree), expected);

    fs::path file = root / "Project.vkd";
    std::string error;
    ASSERT_TRUE(CDataProjectFile::SaveFile(file, tree, &error)) << error;
    DataTree read;
    bool wellFormed = false;
    ASSERT_TRUE(CDataProjectFile::ReadFile(file, &read, &wellFormed));
    EXPECT_TRUE(wellFormed);
    EXPECT_EQ(Text(read), expected);
    ASSERT_EQ(read.ItemCount(), tree.ItemCount());
    // Ids can be compared directly because the tree was built in the order in which the file lists
    // its items. The text holds no sizes, so countedBytes has to be worked out again from the
    // files on disk, which must still exist here.
    for (Id id = 0; id < tree.ItemCount(); ++id) {
        EXPECT_EQ(read.item(id).text, tree.item(id).text);
        EXPECT_EQ(read.item(id).isFile, tree.item(id).isFile);
        EXPECT_EQ(read.item(id).countedBytes, tree.item(id).countedBytes);
    }
    EXPECT_EQ(read.TotalBytes(), 4096u);
}

TEST(DataProject, CrLfInputReadsAsLfInput) {
    DataTree lf, crlf;
    ASSERT_TRUE(CDataProjectFile::ReadText("ROOT\nD\nFOLDER\nA\nFILE\nb\n/x/b\nENDFOLDER\nEND\n", &lf));
    ASSERT_TRUE(CDataProjectFile::ReadText(
        "ROOT\r\nD\r\nFOLDER\r\nA\r\nFILE\r\nb\r\n/x/b\r\nENDFOLDER\r\nEND\r\n", &crlf));
    EXPECT_EQ(Text(crlf), Text(lf));
}

TEST(DataProject, MalformedSectionsFailAndKeepWhatCameBefore) {
    struct Case {
        std::string_view text;
        std::size_t itemsKept;  // the root included
    };
    // An item is kept once its lines are complete: a FILE without a path line or a FOLDER without
    // a name adds nothing. In the seventh case the root and "a" remain, and lower-case "folder"
    // stops the reading.
    const Case cases[] = {
        {"", 1},
        {"root\nMy Disc\nEND\n", 1},  // keywords have case
        {"ROOT\n", 1},
        {"ROOT\nMy Disc\n", 1},
        {"ROOT\nMy Disc\nFOLDER\nA\nEND\n", 2},  // END closes the folder only; the top stays open
        {"ROOT\nMy Disc\nFILE\nname only\n", 1},
        {"ROOT\nMy Disc\nFILE\na\n/a\nfolder\nB\n", 2},
        {"ROOT\nMy Disc\nFOLDER\n", 1},
    };
    for (const auto& c : cases) {
        DataTree tree;
        EXPECT_FALSE(CDataProjectFile::ReadText(c.text, &tree)) << c.text;
        EXPECT_EQ(tree.ItemCount(), c.itemsKept) << c.text;
        // A null tree asks for the check alone and must give the same verdict.
        EXPECT_FALSE(CDataProjectFile::ReadText(c.text, nullptr)) << c.text;
    }
    // ENDFOLDER closes the top level as well as END does.
    EXPECT_TRUE(CDataProjectFile::ReadText("ROOT\nMy Disc\nENDFOLDER\n", nullptr));
}

TEST(DataProject, ReadFileReportsOpeningNotContent) {
    test::TempRoot root;
    std::ofstream(root / "bad.vkd") << "not a project\n";
    // Starts as true, so the false below proves that ReadFile wrote it. The return value tells
    // whether the file could be read; the verdict on its content comes through this argument.
    bool wellFormed = true;
    EXPECT_TRUE(CDataProjectFile::ReadFile(root / "bad.vkd", nullptr, &wellFormed));
    EXPECT_FALSE(wellFormed);
    EXPECT_FALSE(CDataProjectFile::ReadFile(root / "absent.vkd", nullptr));
    std::string error;
    EXPECT_FALSE(CDataProjectFile::SaveFile(root / "no/folder.vkd", DataTree(), &error));
    EXPECT_FALSE(error.empty());
}

TEST(DataProject, LineBreaksInNamesAndPathsAreRefused) {
    DataTree tree;
    // With the break let through, the written file would hold the name "a" followed by a line
    // "FILE", which reads back as a keyword.
    EXPECT_FALSE(tree.AddFolder(DataTree::kRoot, "a\nFILE"));
    EXPECT_FALSE(tree.AddFile(DataTree::kRoot, "a\rb", "/x"));
    EXPECT_FALSE(tree.AddFile(DataTree::kRoot, "a", "/x\nEND"));
    EXPECT_FALSE(tree.SetRootText("Disc\n"));
    Id file = *tree.AddFile(DataTree::kRoot, "a", "/x");
    EXPECT_FALSE(tree.AddFolder(file, "below a file"));
    // The root and the one accepted file; the refused calls left nothing behind.
    EXPECT_EQ(tree.ItemCount(), 2u);
    EXPECT_EQ(tree.RootText(), "My Disc");
}

TEST(DataProject, DeepNestingNeedsNoStack) {
    // Deep enough that one call frame per level, in reading, writing or destroying the tree, could
    // exhaust the stack. The count below adds 2 for the root and the leaf.
    constexpr int kDepth = 200000;
    std::string text = "ROOT\nDeep\n";
    for (int i = 0; i < kDepth; ++i) text += "FOLDER\nd\n";
    text += "FILE\nleaf\n/leaf\n";
    for (int i = 0; i < kDepth; ++i) text += "ENDFOLDER\n";
    text += "END\n";
    DataTree tree;
    ASSERT_TRUE(CDataProjectFile::ReadText(text, &tree));
    EXPECT_EQ(tree.ItemCount(), static_cast<std::size_t>(kDepth) + 2);
    EXPECT_EQ(Text(tree), text);
}

}  // namespace
}  // namespace brisquel::jobmanager
