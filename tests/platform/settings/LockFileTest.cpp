// A key's lock file: made with its final mode whatever the writer's umask, and never left in
// a key that is being removed.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "common/Paths.h"
#include "platform/settings/Key.h"
#include "platform/settings/KeyFile.h"
#include "platform/settings/LockedFolder.h"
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
    std::vector<std::thread> writers;
    for (Key* target : {&key, &key, &sub}) {
        writers.emplace_back([&, target] {
            while (!stop) {
                // A sub-key's writer may find the key it holds deleted with its parent.
                if (!target->SetDword("x", 1) && target == &key) ++failedWrites;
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
    EXPECT_EQ(failedWrites, 0);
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
