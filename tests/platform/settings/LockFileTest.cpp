// A key's lock file: made with its final mode whatever the writer's umask, never left in a key
// that is being removed, and replaced when it is not its writers' own.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/Paths.h"
#include "platform/settings/Key.h"
#include "platform/settings/KeyFile.h"
#include "platform/settings/LockFile.h"
#include "platform/settings/LockedFolder.h"
#include "tests/platform/settings/LockHolderProcess.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempRoot.h"

namespace brisquel::settings {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class LockFileTest : public ::testing::Test {
protected:
    test::TempRoot root_;
};

// Keys made again and again while another thread looks at their lock files: they are never
// seen with any mode but their own (the group's too in a shared folder, so that a group writer
// can open them as soon as they are there).
TEST_F(LockFileTest, TheLockFileHasItsModeFromTheMomentItIsThere) {
    const fs::path shared = paths::MachineHiveFolder() / "Printers";
    fs::create_directories(shared);
    ASSERT_EQ(::chmod(shared.c_str(), 03775), 0);
    struct Case {
        const char* keyPath;
        mode_t umask, mode;
    };
    for (const Case& c : {Case{"Printers\\Disc A", 077, 0660}, Case{"Printers\\Disc A", 0, 0660},
                          Case{"Software\\Other", 077, 0600}, Case{"Software\\Other", 0, 0600}}) {
        SCOPED_TRACE(std::string(c.keyPath) + ", umask " + std::to_string(c.umask));
        Key key(Hive::Machine, c.keyPath);
        const fs::path lockFile = key.folder() / LockedFolder::kLockFileName;
        std::atomic<bool> stop{false};
        std::vector<mode_t> seen;
        std::thread watcher([&] {
            while (!stop) {
                struct stat info {};
                if (::lstat(lockFile.c_str(), &info) == 0 && (info.st_mode & 07777) != c.mode)
                    seen.push_back(info.st_mode & 07777);
            }
        });
        const mode_t saved = ::umask(c.umask);
        bool written = true;
        for (int i = 0; i < 100 && written; ++i) written = key.Remove() && key.SetDword("x", 1);
        ::umask(saved);
        stop = true;
        watcher.join();
        EXPECT_TRUE(written);
        EXPECT_TRUE(seen.empty()) << "seen with mode 0" << std::oct << seen.front();
        struct stat info {};
        ASSERT_EQ(::lstat(lockFile.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, c.mode);
    }
}

// Whatever is found where a key's lock file belongs: a link or a non-file makes writes fail at
// once, naming it, with nothing written (root's writer replaces it, the link itself and not
// what it points to). A file that somebody but the key's writers could open,
// or that they could not, is replaced by one of their own; nothing is read from the file, so
// what it holds, and a second name it has, change nothing. The mutex file of earlier versions
// is removed, whatever it holds.
TEST_F(LockFileTest, WhatIsFoundInPlaceOfTheLockFileIsRefusedOrReplaced) {
    Key key(Hive::Machine, "Software\\Locking");
    Key other(Hive::Machine, "Software\\Other");
    ASSERT_TRUE(other.SetDword("x", 1));
    const fs::path lockFile = key.folder() / LockedFolder::kLockFileName;
    const fs::path otherLockFile = other.folder() / LockedFolder::kLockFileName;
    const fs::path oldMutexFile = key.folder() / std::string(kOldMutexFileName);
    const auto writeFile = [](const fs::path& file, const std::string& bytes, mode_t mode) {
        std::ofstream(file, std::ios::binary) << bytes;
        return ::chmod(file.c_str(), mode) == 0;
    };
    enum class Then { Refused, Kept, Replaced };
    struct Case {
        const char* what;
        std::function<bool()> plant;
        Then then;
        const char* refusal = nullptr;
        bool inPlaceOfTheLockFile = true;
    };
    const Case cases[] = {
        {"a link to another key's lock file",
         [&] { return ::symlink(otherLockFile.c_str(), lockFile.c_str()) == 0; }, Then::Refused,
         "symbolic link"},
        {"a link to nothing", [&] { return ::symlink((root_ / "nothing").c_str(), lockFile.c_str()) == 0; },
         Then::Refused, "symbolic link"},
        {"a FIFO", [&] { return ::mkfifo(lockFile.c_str(), 0600) == 0; }, Then::Refused,
         "not a regular file"},
        {"a second name of another key's lock file",
         [&] { return ::link(otherLockFile.c_str(), lockFile.c_str()) == 0; }, Then::Kept},
        {"a file full of bytes", [&] { return writeFile(lockFile, std::string(100000, '\xff'), 0600); },
         Then::Kept},
        {"a file everybody can open", [&] { return writeFile(lockFile, "", 0666); }, Then::Replaced},
        {"a file its owner cannot open", [&] { return writeFile(lockFile, "", 0); }, Then::Replaced},
        {"a file of another owner",
         [&] { return writeFile(lockFile, "", 0600) && ::chown(lockFile.c_str(), 1, -1) == 0; },
         Then::Replaced},
        {"a damaged mutex file of an earlier version",
         [&] { return writeFile(oldMutexFile, std::string(7, 'x'), 0666); }, Then::Kept, nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(key.Remove());
        ASSERT_TRUE(key.SetDword("Value", 1));
        if (c.inPlaceOfTheLockFile) {
            ASSERT_TRUE(fs::remove(lockFile));
        }
        ASSERT_TRUE(c.plant());
        struct stat planted {};
        ASSERT_EQ(::lstat(lockFile.c_str(), &planted), 0);
        const test::ChildRun write = test::RunInChild([&] {
            std::string error;
            return key.SetDword("Value", 2, &error) ? std::string("written") : "refused: " + error;
        });
        ASSERT_TRUE(write.ended) << "the write blocked";
        // Root's writer replaces a link or a non-file too: it holds nothing, and root's key
        // must not stay locked for whoever put it there.
        if (c.then == Then::Refused && ::geteuid() != 0) {
            EXPECT_THAT(write.text, testing::StartsWith("refused: "));
            EXPECT_THAT(write.text, testing::HasSubstr(lockFile.string() + " "));
            EXPECT_THAT(write.text, testing::HasSubstr(c.refusal));
            EXPECT_EQ(key.GetDword("Value"), 1u);
            ASSERT_TRUE(fs::remove(lockFile));
            continue;
        }
        EXPECT_EQ(write.text, "written");
        EXPECT_EQ(key.GetDword("Value"), 2u);
        struct stat after {};
        ASSERT_EQ(::lstat(lockFile.c_str(), &after), 0);
        EXPECT_TRUE(S_ISREG(after.st_mode));
        EXPECT_EQ(after.st_mode & 07777, 0600u);
        EXPECT_EQ(after.st_uid, ::geteuid());
        EXPECT_EQ(after.st_ino == planted.st_ino, c.then == Then::Kept);
        // What a link pointed to is as it was.
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(otherLockFile)));
        EXPECT_FALSE(fs::exists(fs::symlink_status(root_ / "nothing")));
        EXPECT_FALSE(fs::exists(fs::symlink_status(oldMutexFile)));
    }
    EXPECT_EQ(other.GetDword("x"), 1u);
    EXPECT_TRUE(other.SetDword("x", 3));  // the other key's lock file is untouched and works
}

// Writers of a key and of its sub-key while the key is removed again and again: whatever a
// writer opened before the key was moved away to be deleted, nothing is made in it, so every
// removal deletes all it moved away and only keys and their own files are left.
TEST_F(LockFileTest, WritersRacingARemovalLeaveNothingOfTheRemovedKey) {
    Key parent(Hive::User, "Software");
    Key key(Hive::User, "Software\\Racing");
    Key sub(Hive::User, "Software\\Racing\\Sub");
    ASSERT_TRUE(parent.SetDword("kept", 1));
    std::atomic<bool> stop{false};
    std::atomic<int> failedWrites{0};
    std::mutex errorMutex;
    std::string firstError;
    std::vector<std::thread> writers;
    for (Key* target : {&key, &key, &sub}) {
        writers.emplace_back([&, target] {
            while (!stop) {
                // A sub-key's writer may find the key it holds deleted with its parent.
                std::string error;
                if (!target->SetDword("x", 1, &error) && target == &key && failedWrites++ == 0) {
                    std::lock_guard lock(errorMutex);
                    firstError = error;
                }
            }
        });
    }
    int failedRemovals = 0;
    const auto end = std::chrono::steady_clock::now() + 2s;
    while (std::chrono::steady_clock::now() < end)
        if (!key.Remove()) ++failedRemovals;
    stop = true;
    for (std::thread& writer : writers) writer.join();
    EXPECT_EQ(failedRemovals, 0);
    EXPECT_EQ(failedWrites, 0) << firstError;
    ASSERT_TRUE(key.Remove());
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(parent.folder())) left.push_back(entry.path().filename());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left,
              (std::vector<std::string>{LockedFolder::kLockFileName, std::string(keyfile::kValuesFileName)}))
        << ::testing::PrintToString(left);
}

}  // namespace
}  // namespace brisquel::settings
