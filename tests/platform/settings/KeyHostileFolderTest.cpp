// The machine hive's printer folders are shared with the spooler's filter user, and root
// writes there too (the language monitor stores a printer's answers). Whatever that user puts
// where a key's folder belongs (a link, a FIFO), a writer refuses at once and creates nothing,
// inside the hive or where a link points. What it puts where the values file belongs, root's
// writer sets aside, as it is, and writes the key anew; any other writer refuses.
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "common/Paths.h"
#include "platform/settings/Key.h"
#include "platform/settings/KeyFile.h"
#include "platform/settings/LockQueue.h"
#include "platform/settings/LockedFolder.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempRoot.h"

namespace brisquel::settings {
namespace {

namespace fs = std::filesystem;
using test::RunInChild;

// Every path below `folder` (links not followed), sorted, for before/after comparisons. A
// key's lock file is the writers' own, made in the key's folder before anything is looked at
// there; it is left out.
std::vector<std::string> Tree(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        const fs::path name = it->path().filename();
        if (name == LockedFolder::kLockFileName && it->is_regular_file()) continue;
        names.push_back(fs::relative(it->path(), folder).string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string Contents(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A process of another user (or root's, when `user` is null) that takes every lock it can on
// a key: flock on the key's folder, and on the key's lock file, with the first place in its
// writers' queue, when it can open that. It holds them until destroyed (killed, as a stopped
// writer would be). report() says what it got: "folder:<errno> lockfile:<errno>", 0 for
// success.
class LockHolder {
public:
    LockHolder(const fs::path& folder, const char* user) {
        int ready[2];
        if (::pipe(ready) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            if (user != nullptr) {
                const passwd* who = ::getpwnam(user);
                if (who == nullptr || ::setgroups(0, nullptr) != 0 || ::setgid(who->pw_gid) != 0 ||
                    ::setuid(who->pw_uid) != 0)
                    ::_exit(99);
            }
            const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
            const int folderErr = folderFd >= 0 && ::flock(folderFd, LOCK_EX | LOCK_NB) == 0 ? 0 : errno;
            const int lockFd = ::openat(folderFd, LockedFolder::kLockFileName, O_RDONLY | O_NOFOLLOW);
            const int lockErr = lockFd >= 0 && ::flock(lockFd, LOCK_EX | LOCK_NB) == 0 ? 0 : errno;
            LockQueue queue(lockFd);
            if (lockErr == 0 && queue.Join()) queue.MarkHolder();
            const std::string text =
                "folder:" + std::to_string(folderErr) + " lockfile:" + std::to_string(lockErr) + "\n";
            if (::write(ready[1], text.data(), text.size()) < 0) ::_exit(1);
            for (;;) ::pause();
        }
        ::close(ready[1]);
        char c;
        while (::read(ready[0], &c, 1) == 1 && c != '\n') report_ += c;
        ::close(ready[0]);
    }
    ~LockHolder() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            int status = 0;
            while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
            }
        }
    }
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;

    const std::string& report() const { return report_; }

private:
    pid_t pid_ = -1;
    std::string report_;
};

// A write as root would do it, timed.
struct TimedWrite {
    bool written = false;
    std::string error;
    std::chrono::milliseconds took{};
};

TimedWrite WriteAndTime(const char* keyPath) {
    const auto start = std::chrono::steady_clock::now();
    TimedWrite result;
    result.written = Key(Hive::Machine, keyPath).SetDword("CommNotAvailCanceled", 1, &result.error);
    result.took =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    return result;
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
        // A program key, root's alone.
        fs::create_directories(torvane_ / "RondelineCtrl");
        ASSERT_EQ(::chmod((torvane_ / "RondelineCtrl").c_str(), 0755), 0);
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
    const bool root = ::geteuid() == 0;
    struct Case {
        const char* what;
        const char* keyPath;
        std::function<bool()> plant;
        bool inPlaceOfTheValues = false;  // root sets it aside and writes the key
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
         },
         true},
        {"the values file is a link to a file elsewhere", "Software\\Torvane\\Disc A",
         [&] {
             return ::mkdir((torvane_ / "Disc A").c_str(), 0775) == 0 &&
                    ::symlink(outsideFile.c_str(), values.c_str()) == 0;
         },
         true},
        {"the values file is a link to nothing yet", "Software\\Torvane\\Disc A",
         [&] {
             return ::mkdir((torvane_ / "Disc A").c_str(), 0775) == 0 &&
                    ::symlink(outsideNew.c_str(), values.c_str()) == 0;
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(torvane_ / "Disc A");
        fs::remove_all(paths::MachineHiveFolder() / "Printers" / "Disc A");
        ASSERT_TRUE(Plant(c.plant));
        const auto hiveBefore = Tree(paths::MachineHiveFolder());
        const auto outsideBefore = Tree(outside_);
        struct stat planted {};
        ASSERT_EQ(::lstat(values.c_str(), &planted) == 0, c.inPlaceOfTheValues);

        // The write as root would do it, in a child so that a blocked one cannot hang the test.
        const test::ChildRun write = RunInChild([&] {
            Key key(Hive::Machine, c.keyPath);
            std::string error;
            if (key.SetDword("CommNotAvailCanceled", 1, &error)) return std::string("written");
            return "refused: " + error;
        });
        ASSERT_TRUE(write.ended) << "the write blocked";
        const test::ChildRun read = RunInChild([&] {
            const auto value = Key(Hive::Machine, c.keyPath).GetDword("CommNotAvailCanceled");
            return std::string(value ? "a value" : "nothing");
        });
        ASSERT_TRUE(read.ended) << "the read blocked";
        EXPECT_EQ(Tree(outside_), outsideBefore);
        EXPECT_EQ(Contents(outside_ / "victim"), "keep");
        if (!(root && c.inPlaceOfTheValues)) {
            EXPECT_THAT(write.text, testing::StartsWith("refused: "));
            EXPECT_EQ(read.text, "nothing");
            EXPECT_EQ(Tree(paths::MachineHiveFolder()), hiveBefore);
            continue;
        }
        EXPECT_EQ(write.text, "written");
        EXPECT_EQ(read.text, "a value");
        // The planted entry, as it was, under a name nobody reads; a regular file of the key's
        // own in its place.
        std::vector<std::string> aside;
        for (const auto& entry : fs::directory_iterator(torvane_ / "Disc A")) {
            const std::string name = entry.path().filename();
            if (!name.starts_with(std::string(keyfile::kValuesFileName) + ".refused-")) continue;
            struct stat info {};
            ASSERT_EQ(::lstat(entry.path().c_str(), &info), 0);
            EXPECT_EQ(info.st_ino, planted.st_ino);
            aside.push_back(name);
        }
        EXPECT_EQ(aside.size(), 1u);
        struct stat info {};
        ASSERT_EQ(::lstat(values.c_str(), &info), 0);
        EXPECT_TRUE(S_ISREG(info.st_mode));
        EXPECT_EQ(info.st_mode & 07777, 0644u);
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

// Anybody can open a printer's key folder and flock it; no writer waits on that. The lock the
// writers take is on a file that only the folder's writers can open.
TEST_F(KeyHostileFolderTest, AnotherUserCannotHoldAWriterBack) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    const char* const keys[] = {"Printers\\Disc A", "Software\\Torvane\\RondelineCtrl"};
    for (const char* keyPath : keys) {
        SCOPED_TRACE(keyPath);
        Key key(Hive::Machine, keyPath);
        ASSERT_TRUE(key.SetDword("x", 1));
        const LockHolder nobody(key.folder(), "nobody");
        EXPECT_EQ(nobody.report(), "folder:0 lockfile:" + std::to_string(EACCES));
        const TimedWrite write = WriteAndTime(keyPath);
        EXPECT_TRUE(write.written) << write.error;
        EXPECT_LT(write.took, std::chrono::seconds(1));
        EXPECT_EQ(key.GetDword("CommNotAvailCanceled"), 1u);
    }

    // The printer's key stays the filter user's to write, whoever made its lock file.
    const test::ChildRun lp = RunInChild(
        [] {
            std::string error;
            return Key(Hive::Machine, "Printers\\Disc A").SetDword("LevelK", 5, &error) ? std::string("ok")
                                                                                        : error;
        },
        "lp");
    EXPECT_EQ(lp.text, "ok");
    struct stat info {};
    ASSERT_EQ(::stat((Key(Hive::Machine, keys[0]).folder() / LockedFolder::kLockFileName).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0660u);
    EXPECT_EQ(info.st_gid, ::getgrnam("lp")->gr_gid);
    ASSERT_EQ(::stat((Key(Hive::Machine, keys[1]).folder() / LockedFolder::kLockFileName).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
}

// A writer that keeps the lock (a stopped process) holds the others back for a bounded time
// only: their writes fail with a message that names the key, as any failed write does.
TEST_F(KeyHostileFolderTest, AWriterWaitsForALockedKeyAtMostTheBound) {
    const char* const keys[] = {"Printers\\Disc A", "Software\\Torvane\\RondelineCtrl"};
    std::vector<std::unique_ptr<LockHolder>> holders;
    for (const char* keyPath : keys) {
        ASSERT_TRUE(Key(Hive::Machine, keyPath).SetDword("x", 1));
        holders.push_back(std::make_unique<LockHolder>(Key(Hive::Machine, keyPath).folder(), nullptr));
        ASSERT_THAT(holders.back()->report(), testing::EndsWith("lockfile:0"));
    }
    std::vector<std::future<TimedWrite>> writes;
    for (const char* keyPath : keys) writes.push_back(std::async(std::launch::async, WriteAndTime, keyPath));
    for (std::size_t i = 0; i < std::size(keys); ++i) {
        SCOPED_TRACE(keys[i]);
        const TimedWrite write = writes[i].get();
        EXPECT_FALSE(write.written);
        EXPECT_GE(write.took, LockedFolder::kLockWait - std::chrono::milliseconds(50));
        EXPECT_LT(write.took, LockedFolder::kLockWait + std::chrono::seconds(1));
        EXPECT_THAT(write.error, testing::HasSubstr(std::string("\"") + keys[i] + "\" is locked"));
        EXPECT_EQ(Key(Hive::Machine, keys[i]).GetDword("CommNotAvailCanceled"), std::nullopt);
    }
    holders.clear();
    for (const char* keyPath : keys) EXPECT_TRUE(WriteAndTime(keyPath).written);
}

}  // namespace
}  // namespace brisquel::settings
