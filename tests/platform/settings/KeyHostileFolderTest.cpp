// The machine hive's printer folders are shared with the spooler's filter user, and root
// writes there too (the language monitor stores a printer's answers). Whatever that user puts
// where a key's folder or values file belongs (a link, a FIFO), a writer refuses at once and
// creates nothing, inside the hive or where a link points.
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "common/Paths.h"
#include "platform/settings/Key.h"
#include "platform/settings/KeyFile.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempRoot.h"

namespace brisquel::settings {
namespace {

namespace fs = std::filesystem;
using test::RunInChild;

// Every path below `folder` (links not followed), sorted, for before/after comparisons.
std::vector<std::string> Tree(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
        names.push_back(fs::relative(it->path(), folder).string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string Contents(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class KeyHostileFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // As installed: the printers' folders shared with group lp, set-group-id and sticky.
        ASSERT_EQ(::chmod(root_.path().c_str(), 0755), 0);
        for (const char* shared : {"Printers", "Software/Torvane"}) {
            const fs::path folder = paths::MachineHiveFolder() / shared;
            fs::create_directories(folder);
            if (::geteuid() == 0) {
                const group* lp = ::getgrnam("lp");
                ASSERT_NE(lp, nullptr);
                ASSERT_EQ(::chown(folder.c_str(), 0, lp->gr_gid), 0);
            }
            ASSERT_EQ(::chmod(folder.c_str(), 03775), 0);
        }
        for (fs::path up = paths::MachineHiveFolder(); up != root_.path(); up = up.parent_path())
            ASSERT_EQ(::chmod(up.c_str(), 0755), 0);
        fs::create_directories(outside_);
        ASSERT_EQ(::chmod(outside_.c_str(), 0777), 0);
        std::ofstream(outside_ / "victim") << "keep";
        ASSERT_EQ(::chmod((outside_ / "victim").c_str(), 0666), 0);
    }

    // Plants something as the filter user (as ourselves when not root); false when it failed.
    bool Plant(const std::function<bool()>& plant) {
        return RunInChild([&] { return std::string(plant() ? "ok" : "failed"); }, "lp").text == "ok";
    }

    test::TempRoot root_;
    const fs::path torvane_ = paths::MachineHiveFolder() / "Software" / "Torvane";
    const fs::path outside_ = root_.path() / "outside";
};

TEST_F(KeyHostileFolderTest, AWriteRefusesAtOnceWhatTheSharedFolderHolds) {
    const fs::path values = torvane_ / "Disc A" / std::string(keyfile::kValuesFileName);
    const std::string outsideFile = (outside_ / "victim").string();
    const std::string outsideNew = (outside_ / "new").string();
    struct Case {
        const char* what;
        const char* keyPath;
        std::function<bool()> plant;
    };
    const Case cases[] = {
        {"the key's folder is a link to another folder", "Software\\Torvane\\Disc A",
         [&] { return ::symlink(outside_.c_str(), (torvane_ / "Disc A").c_str()) == 0; }},
        {"a folder above the key is a link", "Printers\\Disc A\\PrinterDriverData",
         [&] {
             return ::symlink(outside_.c_str(),
                              (paths::MachineHiveFolder() / "Printers" / "Disc A").c_str()) == 0;
         }},
        {"the key's folder is a FIFO", "Software\\Torvane\\Disc A",
         [&] { return ::mkfifo((torvane_ / "Disc A").c_str(), 0666) == 0; }},
        {"the values file is a FIFO", "Software\\Torvane\\Disc A",
         [&] {
             return ::mkdir((torvane_ / "Disc A").c_str(), 0775) == 0 && ::mkfifo(values.c_str(), 0666) == 0;
         }},
        {"the values file is a link to a file elsewhere", "Software\\Torvane\\Disc A",
         [&] {
             return ::mkdir((torvane_ / "Disc A").c_str(), 0775) == 0 &&
                    ::symlink(outsideFile.c_str(), values.c_str()) == 0;
         }},
        {"the values file is a link to nothing yet", "Software\\Torvane\\Disc A",
         [&] {
             return ::mkdir((torvane_ / "Disc A").c_str(), 0775) == 0 &&
                    ::symlink(outsideNew.c_str(), values.c_str()) == 0;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(torvane_ / "Disc A");
        fs::remove_all(paths::MachineHiveFolder() / "Printers" / "Disc A");
        ASSERT_TRUE(Plant(c.plant));
        const auto hiveBefore = Tree(paths::MachineHiveFolder());
        const auto outsideBefore = Tree(outside_);

        // The write as root would do it, in a child so that a blocked one cannot hang the test.
        const test::ChildRun write = RunInChild([&] {
            Key key(Hive::Machine, c.keyPath);
            std::string error;
            if (key.SetDword("CommNotAvailCanceled", 1, &error)) return std::string("written");
            return "refused: " + error;
        });
        ASSERT_TRUE(write.ended) << "the write blocked";
        EXPECT_THAT(write.text, testing::StartsWith("refused: "));
        const test::ChildRun read = RunInChild([&] {
            const auto value = Key(Hive::Machine, c.keyPath).GetDword("CommNotAvailCanceled");
            return std::string(value ? "a value" : "nothing");
        });
        ASSERT_TRUE(read.ended) << "the read blocked";
        EXPECT_EQ(read.text, "nothing");

        EXPECT_EQ(Tree(paths::MachineHiveFolder()), hiveBefore);
        EXPECT_EQ(Tree(outside_), outsideBefore);
        EXPECT_EQ(Contents(outside_ / "victim"), "keep");
    }
}

// Removing a key deletes its tree without following a link in it or in its place.
TEST_F(KeyHostileFolderTest, RemovingAKeyNeverFollowsALink) {
    Key key(Hive::Machine, "Software\\Torvane\\Disc A");
    ASSERT_TRUE(key.SetDword("x", 1));
    ASSERT_TRUE(
        Plant([&] { return ::symlink(outside_.c_str(), (torvane_ / "Disc A" / "Sub").c_str()) == 0; }));
    EXPECT_TRUE(key.SubKeyNames().empty());  // a link is not a sub-key
    std::string error;
    EXPECT_TRUE(key.Remove(&error)) << error;
    EXPECT_FALSE(fs::exists(fs::symlink_status(torvane_ / "Disc A")));
    EXPECT_EQ(Contents(outside_ / "victim"), "keep");

    ASSERT_TRUE(Plant([&] { return ::symlink(outside_.c_str(), (torvane_ / "Disc A").c_str()) == 0; }));
    EXPECT_FALSE(key.Exists());
    EXPECT_FALSE(key.Remove(&error));
    EXPECT_THAT(error, testing::HasSubstr("symbolic link"));
    EXPECT_EQ(Tree(outside_), std::vector<std::string>{"victim"});
}

}  // namespace
}  // namespace brisquel::settings
