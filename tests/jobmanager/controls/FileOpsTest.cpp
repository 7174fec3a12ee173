/*
 * Exercises FileOps on real folders in a temporary root, so the checks look at what ends up on
 * disk as well as at results and error texts. The fixture builds the same small tree before each
 * test: a file that clashes with one in the target, and a folder nested in another of the same
 * name. A test queues the prompter's answer before the call that will ask, then counts the
 * recorded messages. Where a move must fail in a chosen way, the rename step is replaced through
 * SetRename.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "jobmanager/controls/FileOps.h"
#include "platform/ui/ScriptedPrompter.h"
#include "tests/support/TempRoot.h"

namespace brisquel::controls {
namespace {

namespace fs = std::filesystem;

std::string Read(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class FileOpsTest : public ::testing::Test {
protected:
    void SetUp() override {
        top_ = root_ / "work";
        // The inner folder repeats its parent's name, so work done at the wrong level shows up in
        // the checks.
        fs::create_directories(top_ / "data/data/sub");
        fs::create_directories(top_ / "target");
        // The temporary stream closes at the end of its statement, so the text is on disk before a
        // test reads it.
        std::ofstream(top_ / "a.txt") << "new";
        std::ofstream(top_ / "target/a.txt") << "old";
    }
    test::TempRoot root_;
    fs::path top_;
    ui::ScriptedPrompter prompter_;
};

TEST_F(FileOpsTest, RenameStaysInItsFolder) {
    FileOps ops(&prompter_);
    const auto renamed = ops.Rename(top_ / "data/data", "x");
    ASSERT_TRUE(renamed);
    EXPECT_EQ(*renamed, top_ / "data/x");
    EXPECT_TRUE(fs::is_directory(top_ / "data/x/sub"));
    EXPECT_TRUE(fs::is_directory(top_ / "data"));
    // A new name must be a single path component, so both kinds of slash, the dot names and the
    // empty name are refused.
    for (const char* name : {"../y", "a/b", "a\\b", ".", "..", ""}) {
        std::string error;
        EXPECT_FALSE(ops.Rename(top_ / "data/x", name, &error)) << name;
        EXPECT_FALSE(error.empty());
    }
    // The explicit length keeps the zero byte inside the name; a plain literal would end at "a".
    EXPECT_FALSE(ops.Rename(top_ / "data/x", std::string_view("a\0b", 3)));
    EXPECT_FALSE(fs::exists(top_ / "y"));
    EXPECT_TRUE(fs::is_directory(top_ / "data/x"));
}

TEST_F(FileOpsTest, NeverOverwritesWithoutAsking) {
    const fs::path sources[] = {top_ / "a.txt"};
    // With no prompter to ask, a clash keeps the existing file and Copy still returns true.
    FileOps silent;
    EXPECT_TRUE(silent.Copy(sources, top_ / "target"));
    EXPECT_EQ(Read(top_ / "target/a.txt"), "old");

    FileOps ops(&prompter_);
    prompter_.QueueAnswer(ui::PromptAnswer::No);
    EXPECT_TRUE(ops.Move(sources, top_ / "target"));
    EXPECT_EQ(Read(top_ / "target/a.txt"), "old");
    EXPECT_TRUE(fs::exists(top_ / "a.txt"));
    prompter_.QueueAnswer(ui::PromptAnswer::Yes);
    EXPECT_TRUE(ops.Move(sources, top_ / "target"));
    EXPECT_EQ(Read(top_ / "target/a.txt"), "new");
    EXPECT_FALSE(fs::exists(top_ / "a.txt"));
    // One question for each of the two moves; the silent copy added none.
    EXPECT_EQ(prompter_.MessageTexts().size(), 2u);
}

TEST_F(FileOpsTest, NeverMovesAFolderIntoItselfAndSkipsItsOwnPlace) {
    FileOps ops(&prompter_);
    std::string error;
    EXPECT_FALSE(ops.MoveFolder(top_ / "data", top_ / "data/data/sub", &error));
    EXPECT_NE(error.find("into itself"), std::string::npos);
    // The folder would land at data/data, which lies inside the source itself.
    EXPECT_FALSE(ops.MoveFolder(top_ / "data", top_ / "data"));
    const fs::path self[] = {top_ / "data"};
    EXPECT_FALSE(ops.Copy(self, top_ / "data/data"));
    EXPECT_TRUE(fs::is_directory(top_ / "data/data/sub"));
    EXPECT_FALSE(fs::exists(top_ / "data/data/data"));
    // A source already at its destination is skipped without a question.
    EXPECT_TRUE(ops.MoveFolder(top_ / "data/data", top_ / "data"));
    EXPECT_TRUE(prompter_.MessageTexts().empty());

    EXPECT_TRUE(ops.MoveFolder(top_ / "data/data", top_ / "target"));
    EXPECT_TRUE(fs::is_directory(top_ / "target/data/sub"));
    EXPECT_FALSE(fs::exists(top_ / "data/data"));
}

TEST_F(FileOpsTest, CopiesFoldersWholeAndReportsMissingSources) {
    FileOps ops(&prompter_);
    std::ofstream(top_ / "data/data/sub/f") << "content";
    const fs::path sources[] = {top_ / "data", top_ / "missing"};
    std::string error;
    EXPECT_FALSE(ops.Copy(sources, top_ / "target", &error));
    EXPECT_NE(error.find("does not exist"), std::string::npos);
    EXPECT_EQ(Read(top_ / "target/data/data/sub/f"), "content");
    EXPECT_EQ(Read(top_ / "data/data/sub/f"), "content");
}

TEST_F(FileOpsTest, MovesAcrossFileSystemsByCopyThenDelete) {
    FileOps ops(&prompter_);
    int renames = 0;
    ops.SetRename([&](const fs::path&, const fs::path&, std::error_code& error) {
        ++renames;
        error = std::make_error_code(std::errc::cross_device_link);
    });
    std::ofstream(top_ / "data/data/sub/f") << "content";
    EXPECT_TRUE(ops.MoveFolder(top_ / "data", top_ / "target"));
    // One failed rename is enough: the whole tree is then copied and the source deleted, with no
    // further rename per file.
    EXPECT_EQ(renames, 1);
    EXPECT_EQ(Read(top_ / "target/data/data/sub/f"), "content");
    EXPECT_FALSE(fs::exists(top_ / "data"));

    // Only the cross-device error leads to a copy; a refused permission is reported and the source
    // stays.
    ops.SetRename([](const fs::path&, const fs::path&, std::error_code& error) {
        error = std::make_error_code(std::errc::permission_denied);
    });
    // The folder target/data exists since the move above and holds no a.txt, so no clash gets in
    // the way.
    const fs::path sources[] = {top_ / "a.txt"};
    std::string error;
    EXPECT_FALSE(ops.Move(sources, top_ / "target/data", &error));
    EXPECT_NE(error.find("Cannot move"), std::string::npos);
    EXPECT_TRUE(fs::exists(top_ / "a.txt"));
}

}  // namespace
}  // namespace brisquel::controls
