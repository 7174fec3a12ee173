// A key's lock and mutex files: made with their final mode whatever the writer's umask, never
// left in a key that is being removed, and a mutex file only where one can safely be.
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

// Keys made again and again while another thread looks at their lock and mutex files: they are
// never seen with any mode but their own (the group's too in a shared folder, so that a group
// writer can open them as soon as they are there), nor a mutex file not yet ready.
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
        const fs::path mutexFile = key.folder() / MutexFile::kFileName;
        std::atomic<bool> stop{false};
        std::vector<mode_t> seen;
        std::vector<off_t> sizes;
        std::thread watcher([&] {
            while (!stop) {
                struct stat info {};
                for (const fs::path& file : {lockFile, mutexFile}) {
                    if (::lstat(file.c_str(), &info) == 0 && (info.st_mode & 07777) != c.mode)
                        seen.push_back(info.st_mode & 07777);
                }
                if (::lstat(mutexFile.c_str(), &info) == 0 && info.st_size != sizeof(MutexFileState))
                    sizes.push_back(info.st_size);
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
        EXPECT_TRUE(sizes.empty()) << "a mutex file seen with " << sizes.front() << " bytes";
        for (const fs::path& file : {lockFile, mutexFile}) {
            struct stat info {};
            ASSERT_EQ(::lstat(file.c_str(), &info), 0);
            EXPECT_EQ(info.st_mode & 07777, c.mode);
        }
    }
}

// Whatever is found where a key's mutex file belongs: a link or a non-file makes writes fail
// at once, naming it, with nothing written; a file that is not a mutex of this boot (cut short,
// damaged, left locked by a machine that stopped) is replaced, and the write goes through.
TEST_F(LockFileTest, WhatIsFoundInPlaceOfTheMutexFileIsRefusedOrReplaced) {
    Key key(Hive::Machine, "Software\\Mutex");
    Key other(Hive::Machine, "Software\\Other");
    ASSERT_TRUE(other.SetDword("x", 1));
    const fs::path mutexFile = key.folder() / MutexFile::kFileName;
    const fs::path otherMutexFile = other.folder() / MutexFile::kFileName;
    // The bytes of a mutex file held by a writer, as a machine that stopped would leave them.
    std::string held;
    {
        test::LockHolderProcess holder(Hive::Machine, other.path(), test::LockHolderProcess::As::ThisVersion);
        ASSERT_TRUE(holder.held());
        std::ifstream in(otherMutexFile, std::ios::binary);
        held.assign(std::istreambuf_iterator<char>(in), {});
    }
    ASSERT_EQ(held.size(), sizeof(MutexFileState));
    std::string heldAtAnotherBoot = held;
    heldAtAnotherBoot[offsetof(MutexFileState, bootId)] ^= 1;
    const auto writeFile = [&](const std::string& bytes) {
        std::ofstream(mutexFile, std::ios::binary) << bytes;
        return true;
    };
    struct Case {
        const char* what;
        std::function<bool()> plant;
        const char* refusal;  // null: replaced
    };
    const Case cases[] = {
        {"a link to another key's mutex file",
         [&] { return ::symlink(otherMutexFile.c_str(), mutexFile.c_str()) == 0; }, "symbolic link"},
        {"a link to nothing", [&] { return ::symlink((root_ / "nothing").c_str(), mutexFile.c_str()) == 0; },
         "symbolic link"},
        {"a FIFO", [&] { return ::mkfifo(mutexFile.c_str(), 0600) == 0; }, "not a regular file"},
        {"a second name of another key's mutex file",
         [&] { return ::link(otherMutexFile.c_str(), mutexFile.c_str()) == 0; }, "has another name too"},
        {"an empty file", [&] { return writeFile(""); }, nullptr},
        {"a file of the right size that is no mutex",
         [&] { return writeFile(std::string(sizeof(MutexFileState), 'x')); }, nullptr},
        {"a mutex left locked by a machine that stopped", [&] { return writeFile(heldAtAnotherBoot); },
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(key.Remove());
        ASSERT_TRUE(key.SetDword("Value", 1));
        ASSERT_TRUE(fs::remove(mutexFile));
        ASSERT_TRUE(c.plant());
        const test::ChildRun write = test::RunInChild([&] {
            std::string error;
            return key.SetDword("Value", 2, &error) ? std::string("written") : "refused: " + error;
        });
        ASSERT_TRUE(write.ended) << "the write blocked";
        if (c.refusal != nullptr) {
            EXPECT_THAT(write.text, testing::StartsWith("refused: " + mutexFile.string()));
            EXPECT_THAT(write.text, testing::HasSubstr(c.refusal));
            EXPECT_EQ(key.GetDword("Value"), 1u);
            ASSERT_TRUE(fs::remove(mutexFile));
        } else {
            EXPECT_EQ(write.text, "written");
            EXPECT_EQ(key.GetDword("Value"), 2u);
            struct stat info {};
            ASSERT_EQ(::lstat(mutexFile.c_str(), &info), 0);
            EXPECT_TRUE(S_ISREG(info.st_mode));
            EXPECT_EQ(info.st_size, static_cast<off_t>(sizeof(MutexFileState)));
            EXPECT_EQ(info.st_nlink, 1u);
        }
        EXPECT_EQ(other.GetDword("x"), 1u);
        ASSERT_TRUE(other.SetDword("x", 1));  // the other key's mutex file is untouched and works
    }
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
    EXPECT_EQ(left, (std::vector<std::string>{LockedFolder::kLockFileName, MutexFile::kFileName,
                                              std::string(keyfile::kValuesFileName)}))
        << ::testing::PrintToString(left);
}

}  // namespace
}  // namespace brisquel::settings
