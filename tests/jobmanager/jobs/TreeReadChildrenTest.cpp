/*
 * Runs the reader of a folder tree's text form against a recording tree and compares the add calls
 * it makes. A folder's add call returns a handle, which must come back as the parent of the
 * entries inside it; files return none. The tests cover the order of calls, where reading stops,
 * failure on a refused call or bad text, and very deep nesting.
 */
#include "jobmanager/jobs/TreeReadChildren.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace brisquel::jobmanager {
namespace {

// Records the library calls; folders get handles 100, 101, ...; refuses the call numbered
// `refuseAt` (counting from 0).
class RecordingTree : public BurnerTreeFunctions {
public:
    bool TreeAdd(std::int32_t device, std::int32_t burner, const char* sourcePath, const char* name,
                 std::uintptr_t parent, std::uintptr_t* newNode) override {
        EXPECT_EQ(device, 2);
        EXPECT_EQ(burner, 1);
        EXPECT_EQ(sourcePath == nullptr, newNode != nullptr) << "folders want a node, files give a path";
        calls.push_back(std::to_string(parent) +
                        (sourcePath ? " file " + std::string(sourcePath) + " as " : " folder ") + name);
        // The call is recorded before it is refused, so refusing call 1 leaves two entries.
        if (calls.size() - 1 == refuseAt) return false;
        if (newNode) *newNode = nextNode++;
        return true;
    }

    std::vector<std::string> calls;
    // SIZE_MAX is out of reach for the index, so by default no call is refused.
    std::size_t refuseAt = SIZE_MAX;
    std::uintptr_t nextNode = 100;
};

constexpr std::string_view kBody =
    "FOLDER\nPhotos\nFILE\nbeach.jpg\n/Pictures/beach.jpg\nFOLDER\nEmpty\nENDFOLDER\nENDFOLDER\n"
    "FILE\nreadme.txt\n/Work/readme.txt\nEND\nnot read\n";

TEST(TreeReadChildren, AddsEveryEntryUnderItsFolder) {
    RecordingTree tree;
    LineReader reader(kBody);
    ASSERT_TRUE(TreeReadChildren(tree, 2, 1, reader, 0));
    const std::vector<std::string> expected = {
        "0 folder Photos",
        "100 file /Pictures/beach.jpg as beach.jpg",
        "100 folder Empty",
        "0 file /Work/readme.txt as readme.txt",
    };
    EXPECT_EQ(tree.calls, expected);
    // Reading stops right after END, and the reader can go on from there.
    EXPECT_EQ(reader.ReadLine(), "not read");
}

TEST(TreeReadChildren, FailsOnRefusalOrBadText) {
    // Calls 0, 1 and 3 are a top-level folder, a file inside it, and a file added after both
    // folders are closed.
    for (std::size_t refuse : {0u, 1u, 3u}) {
        RecordingTree tree;
        tree.refuseAt = refuse;
        LineReader reader(kBody);
        EXPECT_FALSE(TreeReadChildren(tree, 2, 1, reader, 0)) << refuse;
        EXPECT_EQ(tree.calls.size(), refuse + 1) << "nothing is added after a refusal";
    }
    // In turn: no end marker at all, a folder left open, a file without its path line, and a
    // keyword in the wrong case.
    for (std::string_view text : {"", "FOLDER\nA\n", "FILE\nname\n", "Folder\nA\nEND\n"}) {
        RecordingTree tree;
        LineReader reader(text);
        EXPECT_FALSE(TreeReadChildren(tree, 2, 1, reader, 0)) << text;
    }
}

TEST(TreeReadChildren, DeepFoldersNeedNoStack) {
    // Recursion with one call for each folder could exhaust the stack at this depth.
    constexpr int kDepth = 100000;
    std::string text;
    for (int i = 0; i < kDepth; ++i) text += "FOLDER\nd\n";
    // Writes one ENDFOLDER more than there are folders; the extra one ends the top level, as END
    // does in kBody.
    for (int i = 0; i <= kDepth; ++i) text += "ENDFOLDER\n";
    RecordingTree tree;
    LineReader reader(text);
    ASSERT_TRUE(TreeReadChildren(tree, 2, 1, reader, 0));
    EXPECT_EQ(tree.calls.size(), static_cast<std::size_t>(kDepth));
    // Folder k, counted from 0, gets handle 100 + k and lies under 100 + k - 1. The last is k =
    // 99999, so its parent is 100098.
    EXPECT_EQ(tree.calls.back(), std::to_string(100 + kDepth - 2) + " folder d");
}

}  // namespace
}  // namespace brisquel::jobmanager
