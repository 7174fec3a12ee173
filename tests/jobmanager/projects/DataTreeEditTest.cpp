/*
 * Checks changes to a DataTree after it is built: removing, renaming and sorting. Items are
 * addressed by the ids that AddFolder and AddFile return, and these must stay usable when other
 * items go. Some results are checked through WriteDataTree, as the written text shows structure
 * and order at once.
 */
#include "jobmanager/projects/DataTree.h"
#include "jobmanager/projects/DataTreeFormat.h"
#include "tests/support/TempRoot.h"

#include <fstream>

#include <gtest/gtest.h>

namespace brisquel::jobmanager {
namespace {

namespace fs = std::filesystem;
using Id = DataTree::ItemId;

TEST(DataTreeEdit, RemoveTakesTheSubtreeAndItsBytesAndKeepsOtherIds) {
    test::TempRoot root;
    std::ofstream(root / "a") << "x";
    std::ofstream(root / "b") << std::string(3000, 'x');
    DataTree tree;
    const Id docs = *tree.AddFolder(DataTree::kRoot, "Docs");
    const Id deep = *tree.AddFolder(docs, "Deep");
    const Id a = *tree.AddFile(deep, "a", (root / "a").string());
    const Id keep = *tree.AddFile(DataTree::kRoot, "b", (root / "b").string());
    // Sizes are rounded up to blocks of 2048: 1 byte counts as 2048 and 3000 bytes as 4096.
    ASSERT_EQ(tree.TotalBytes(), 2048u + 4096u);

    // Takes "Deep" and the file in it along, so the total falls by 2048 although "Docs" has no
    // file as a direct child.
    EXPECT_TRUE(tree.Remove(docs));
    EXPECT_EQ(tree.TotalBytes(), 4096u);
    EXPECT_FALSE(tree.Exists(docs));
    EXPECT_FALSE(tree.Exists(a));
    // The kept item was added after the removed ones, so closing the gap by renumbering would
    // break this id.
    EXPECT_TRUE(tree.Exists(keep));
    EXPECT_EQ(tree.item(keep).text, "b");
    EXPECT_EQ(tree.item(DataTree::kRoot).children, std::vector<Id>{keep});
    std::string text;
    ASSERT_TRUE(WriteDataTree(tree, &text));
    EXPECT_EQ(text, "ROOT\nMy Disc\nFILE\nb\n" + (root / "b").string() + "\nEND\n");

    // Refused: the root, an item already gone, an unknown id; nothing changes.
    EXPECT_FALSE(tree.Remove(DataTree::kRoot));
    EXPECT_FALSE(tree.Remove(deep));
    EXPECT_FALSE(tree.Remove(999));
    EXPECT_EQ(tree.TotalBytes(), 4096u);
    // A removed folder takes no new children.
    EXPECT_FALSE(tree.AddFolder(docs, "x"));
}

TEST(DataTreeEdit, RemovesAVeryDeepSubtreeWithoutRecursion) {
    DataTree tree;
    Id top = *tree.AddFolder(DataTree::kRoot, "0");
    Id parent = top;
    // Each folder goes into the one before, giving a single chain of 200000 levels. A removal that
    // called itself per level could run out of stack.
    for (int depth = 1; depth < 200000; ++depth) parent = *tree.AddFolder(parent, "d");
    EXPECT_TRUE(tree.Remove(top));
    EXPECT_TRUE(tree.item(DataTree::kRoot).children.empty());
}

TEST(DataTreeEdit, RenameAndChildExists) {
    DataTree tree;
    const Id folder = *tree.AddFolder(DataTree::kRoot, "Photos");
    EXPECT_TRUE(tree.ChildExists(DataTree::kRoot, "Photos"));
    EXPECT_FALSE(tree.ChildExists(DataTree::kRoot, "photos"));  // case counts
    EXPECT_FALSE(tree.ChildExists(folder, "Photos"));           // direct children only

    EXPECT_TRUE(tree.Rename(folder, "Pictures 2026"));
    EXPECT_TRUE(tree.ChildExists(DataTree::kRoot, "Pictures 2026"));
    // Renaming follows the same rule as adding: text with "\n" or "\r" is refused and the old name
    // stays, since a name must fit on one line of the file.
    EXPECT_FALSE(tree.Rename(folder, "two\nlines"));
    EXPECT_FALSE(tree.Rename(folder, "cr\r"));
    EXPECT_EQ(tree.item(folder).text, "Pictures 2026");
    EXPECT_TRUE(tree.Rename(DataTree::kRoot, "Backup"));
    EXPECT_EQ(tree.RootText(), "Backup");
    // No item with this id was created; the call returns false instead of failing an assertion.
    EXPECT_FALSE(tree.Rename(42, "x"));
}

TEST(DataTreeEdit, SortChildrenReordersWhatIsWritten) {
    DataTree tree;
    tree.AddFolder(DataTree::kRoot, "b");
    tree.AddFolder(DataTree::kRoot, "A");
    tree.AddFolder(DataTree::kRoot, "c");
    // The comparison sees the items themselves, not their ids. It goes by character code, so "A"
    // (65) comes before "b" (98), and the order b, A, c becomes A, b, c in the written text.
    tree.SortChildren(DataTree::kRoot,
                      [](const DataTree::Item& x, const DataTree::Item& y) { return x.text < y.text; });
    std::string text;
    ASSERT_TRUE(WriteDataTree(tree, &text));
    EXPECT_EQ(text, "ROOT\nMy Disc\nFOLDER\nA\nENDFOLDER\nFOLDER\nb\nENDFOLDER\nFOLDER\nc\nENDFOLDER\nEND\n");
}

}  // namespace
}  // namespace brisquel::jobmanager
