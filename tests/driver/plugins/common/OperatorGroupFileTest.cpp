/*
 * Checks how the name of the operator group is published in a file and read back. The writer's
 * output has to pass the reader's own tests, which cover the text, the file's mode and its type.
 * An unacceptable file yields no value at all, whereas an empty group name is a value in its own
 * right; PublishedOperatorGroup() falls back to lpadmin when nothing has been published.
 */
#include "driver/plugins/common/OperatorGroupFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "tests/support/TempRoot.h"

namespace brisquel::driver {
namespace {

TEST(OperatorGroupFileTest, WhatTheDaemonWritesIsReadBackAndNothingPublishedIsTheDefault) {
    test::TempRoot root;
    // Has to run before the first write, as the fallback shows only while no file exists.
    EXPECT_EQ(PublishedOperatorGroup(), "lpadmin");
    const auto path = OperatorGroupFilePath();
    std::filesystem::create_directories(path.parent_path());
    for (const char* group : {"printops", "", "site-ops_2", "lpadmin"}) {
        SCOPED_TRACE(group);
        std::string error;
        ASSERT_TRUE(WriteOperatorGroupFile(path, group, &error)) << error;
        // The empty name must come back as an optional holding an empty string, not as nullopt, or
        // the next check would see the fallback instead.
        EXPECT_EQ(ReadOperatorGroupFile(path), std::optional<std::string>(group));
        EXPECT_EQ(PublishedOperatorGroup(), group);
        EXPECT_EQ(std::filesystem::status(path).permissions(), std::filesystem::perms(0644));
    }
    EXPECT_FALSE(std::filesystem::exists(path.string() + ".new"));
}

TEST(OperatorGroupFileTest, AFileThatIsNotTheDaemonsOwnOrNamesNoGroupIsNotBelieved) {
    test::TempRoot root;
    const auto path = root / "group";
    struct Case {
        const char* name;
        std::string text;
        std::filesystem::perms mode = std::filesystem::perms(0644);
    };
    // Acceptable text is one group name closed by a line end, so ops without it counts as cut
    // short. The last two rows have good text and fail on their mode alone.
    const Case cases[] = {
        {"a name with a space", "print ops\n"},
        {"a name beginning with a dash", "-ops\n"},
        {"a name that would break the sentence", "ops, then ask root\n"},
        {"two lines", "ops\nroot\n"},
        {"no line end (cut short)", "ops"},
        {"empty", ""},
        {"longer than any group name", std::string(300, 'a') + "\n"},
        {"writable by others", "ops\n", std::filesystem::perms(0666)},
        {"writable by its group", "ops\n", std::filesystem::perms(0664)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(path);
        std::ofstream(path, std::ios::binary) << c.text;
        // Set explicitly because the umask can remove write bits when a file is created, and the
        // 0666 row would then test nothing.
        std::filesystem::permissions(path, c.mode);
        EXPECT_EQ(ReadOperatorGroupFile(path), std::nullopt);
    }
    // A link, even to a good file, and a folder are not the daemon's file.
    std::filesystem::remove(path);
    // The target is a good file, as its direct read below confirms, so the refusal of the link is
    // due to the link itself.
    ASSERT_TRUE(WriteOperatorGroupFile(root / "good", "ops", nullptr));
    std::filesystem::create_symlink(root / "good", path);
    EXPECT_EQ(ReadOperatorGroupFile(path), std::nullopt);
    EXPECT_EQ(ReadOperatorGroupFile(root / "good"), "ops");
    std::filesystem::create_directory(root / "folder");
    EXPECT_EQ(ReadOperatorGroupFile(root / "folder"), std::nullopt);
    EXPECT_EQ(ReadOperatorGroupFile(root / "missing"), std::nullopt);
}

TEST(OperatorGroupFileTest, AWriteToAFolderThatIsNotThereFailsNamingThePath) {
    test::TempRoot root;
    std::string error;
    EXPECT_FALSE(WriteOperatorGroupFile(root / "none" / "group", "ops", &error));
    // The message has to name the folder, so that whoever reads it can tell which path failed.
    EXPECT_NE(error.find((root / "none").string()), std::string::npos) << error;
}

}  // namespace
}  // namespace brisquel::driver
