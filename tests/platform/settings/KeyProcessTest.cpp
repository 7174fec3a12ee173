// Several processes on one key: the lock and the atomic replacement as other programs of
// the suite see them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <future>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/settings/Key.h"
#include "platform/settings/KeyFile.h"
#include "platform/settings/LockedFolder.h"
#include "platform/settings/TimedLock.h"
#include "tests/platform/settings/LockHolderProcess.h"
#include "tests/support/TempRoot.h"

namespace brisquel::settings {
namespace {

// Runs `body` in a forked child that exits 0 when it returns true.
template <typename Body>
pid_t Spawn(Body body) {
    pid_t pid = fork();
    if (pid == 0) _exit(body() ? 0 : 1);
    return pid;
}

// What a key's folder holds once its writers are done: the values file and the lock files.
std::vector<std::string> FolderNames(const Key& key) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(key.folder()))
        names.push_back(entry.path().filename().string());
    return names;
}

auto OnlyTheValuesAndTheLock() {
    return testing::UnorderedElementsAre(std::string(keyfile::kValuesFileName),
                                         std::string(LockedFolder::kLockFileName));
}

int WaitExitCode(pid_t pid) {
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// A child that does `round` again and again until it is killed.
template <typename Round>
pid_t Busy(Round round) {
    pid_t pid = fork();
    if (pid == 0) {
        for (;;) round();
    }
    return pid;
}

void KillAll(std::vector<pid_t>& children) {
    for (pid_t child : children) kill(child, SIGKILL);
    for (pid_t child : children) WaitExitCode(child);
    children.clear();
}

struct WriteTimed {
    bool written = false;
    std::string error;
    std::chrono::steady_clock::duration took{};
};

WriteTimed WriteKeyAndTime(const Key& key) {
    WriteTimed write;
    const auto start = std::chrono::steady_clock::now();
    write.written = Key(key).SetDword("Written", 1, &write.error);
    write.took = std::chrono::steady_clock::now() - start;
    return write;
}

using test::LockHolderProcess;

// Whether the thread `tid` of this process is asleep: blocked in a wait, not running.
bool Asleep(pid_t tid) {
    std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t name = stat.rfind(')');
    return name != std::string::npos && name + 2 < stat.size() && stat[name + 2] == 'S';
}

// A holder that never lets go, while other processes of the same user open and close the lock
// file and try the lock and give up, again and again: none of that is the lock
// changing hands, so the writer gives up at the bound (far from the cap of ten bounds).
TEST(KeyProcessTest, AWriterBehindAHolderThatNeverLetsGoGivesUpAtTheBoundWhateverElseOpensTheLock) {
    test::TempRoot root;
    using namespace std::chrono_literals;
    const Key key(Hive::Machine, "Software\\Held");
    for (const auto as : {LockHolderProcess::As::ThisVersion, LockHolderProcess::As::EarlierVersion}) {
        SCOPED_TRACE(as == LockHolderProcess::As::ThisVersion ? "held by this version"
                                                              : "held by an earlier one");
        LockHolderProcess holder(Hive::Machine, key.path(), as);
        ASSERT_TRUE(holder.held());
        std::vector<pid_t> churn;
        const std::filesystem::path file = key.folder() / LockedFolder::kLockFileName;
        churn.push_back(Busy([file] {
            close(open(file.c_str(), O_RDWR | O_CLOEXEC));
            std::this_thread::sleep_for(10ms);
        }));
        churn.push_back(Busy([] {
            LockedFolder giveUp;
            giveUp.Open(Key(Hive::Machine, "").folder(), std::vector<std::string>{"Software", "Held"}, false,
                        nullptr, 5ms);
        }));
        const WriteTimed write = WriteKeyAndTime(key);
        KillAll(churn);
        EXPECT_FALSE(write.written);
        EXPECT_THAT(write.error, testing::HasSubstr("\"Software\\Held\" is locked"));
        EXPECT_GE(write.took, LockedFolder::kLockWait - 50ms);
        EXPECT_LT(write.took, LockedFolder::kLockWait * LockWait::kMostBounds / 2);
        EXPECT_EQ(key.GetDword("Written"), std::nullopt);
    }
}

// A holder killed in the middle of its hold, before a writer comes or while one waits: the
// writer takes the lock and writes, and so do the writers after it.
TEST(KeyProcessTest, AHolderThatDiesMidHoldDoesNotBlockOthers) {
    test::TempRoot root;
    using namespace std::chrono_literals;
    struct Case {
        const char* name;
        LockHolderProcess::As as;
        bool whileWaiting;
    };
    for (const Case& c :
         {Case{"this version, before", LockHolderProcess::As::ThisVersion, false},
          Case{"this version, while a writer waits", LockHolderProcess::As::ThisVersion, true},
          Case{"an earlier version, while a writer waits", LockHolderProcess::As::EarlierVersion, true}}) {
        SCOPED_TRACE(c.name);
        const Key key(Hive::Machine, std::string("Software\\Died\\") + c.name);
        LockHolderProcess holder(Hive::Machine, key.path(), c.as);
        ASSERT_TRUE(holder.held());
        if (!c.whileWaiting) holder.Kill();
        std::atomic<pid_t> writer{0};
        std::future<WriteTimed> write = std::async(std::launch::async, [&] {
            writer = ::gettid();
            return WriteKeyAndTime(key);
        });
        if (c.whileWaiting) {
            // The holder dies once the writer waits behind it, however slow the machine is to
            // get the writer that far (it gives up only at the lock's bound, seconds away).
            const auto until = std::chrono::steady_clock::now() + 30s;
            while ((writer == 0 || !Asleep(writer)) && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(1ms);
            EXPECT_NE(writer.load(), 0);
            holder.Kill();
        }
        const WriteTimed written = write.get();
        EXPECT_TRUE(written.written) << written.error;
        for (std::uint32_t n = 0; n < 3; ++n) EXPECT_TRUE(Key(key).SetDword("After", n));
        EXPECT_EQ(key.GetDword("Written"), 1u);
        EXPECT_EQ(key.GetDword("After"), 2u);
    }
}

TEST(KeyProcessTest, LockedIncrementsFromEightProcessesLoseNothing) {
    test::TempRoot root;
    constexpr int kProcesses = 8;
    constexpr int kIncrements = 500;
    std::vector<pid_t> children;
    for (int i = 0; i < kProcesses; ++i) {
        children.push_back(Spawn([] {
            Key key(Hive::Machine, "Printers\\Shared");
            for (int n = 0; n < kIncrements; ++n) {
                bool ok = key.Update([](Values& values) {
                    auto it = values.find("Count");
                    std::uint32_t count = it == values.end() ? 0 : std::get<std::uint32_t>(it->second);
                    values["Count"] = count + 1;
                });
                if (!ok) return false;
            }
            return true;
        }));
        ASSERT_GT(children.back(), 0);
    }
    for (pid_t child : children) EXPECT_EQ(WaitExitCode(child), 0);
    EXPECT_EQ(Key(Hive::Machine, "Printers\\Shared").GetDword("Count"),
              std::uint32_t{kProcesses * kIncrements});
}

// Eight writer processes with every core kept busy and the disk kept flushing: each counts in
// a shared value and in one of its own, and every write is there afterwards.
TEST(KeyProcessTest, EightWritersWithEveryCoreBusyAndTheDiskFlushingLoseNothing) {
    test::TempRoot root;
    using namespace std::chrono_literals;
    constexpr int kProcesses = 8;
    constexpr std::uint32_t kWrites = 50;
    std::vector<pid_t> load;
    for (unsigned core = 0; core < std::max(1u, std::thread::hardware_concurrency()); ++core) {
        load.push_back(Busy([] {
            volatile unsigned spin = 0;
            spin = spin + 1;
        }));
    }
    const std::filesystem::path flushed = root / "flushed";
    load.push_back(Busy([flushed] {
        const int fd = open(flushed.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        const std::string block(1 << 20, 'f');
        for (int i = 0; i < 4; ++i)
            if (write(fd, block.data(), block.size()) < 0) break;
        fdatasync(fd);
        close(fd);
    }));
    std::vector<pid_t> writers;
    for (int i = 0; i < kProcesses; ++i) {
        writers.push_back(Spawn([i] {
            Key key(Hive::Machine, "Printers\\Shared");
            const std::string mine = "Writer" + std::to_string(i);
            for (std::uint32_t n = 1; n <= kWrites; ++n) {
                std::string error;
                const bool ok = key.Update(
                    [&](Values& values) {
                        auto [count, made] = values.try_emplace("Count", std::uint32_t{0});
                        std::get<std::uint32_t>(count->second) += 1;
                        values[mine] = n;
                    },
                    &error);
                if (!ok) {
                    fprintf(stderr, "%s: write %u: %s\n", mine.c_str(), n, error.c_str());
                    return false;
                }
            }
            return true;
        }));
        ASSERT_GT(writers.back(), 0);
    }
    for (pid_t writer : writers) EXPECT_EQ(WaitExitCode(writer), 0);
    KillAll(load);
    const Key key(Hive::Machine, "Printers\\Shared");
    EXPECT_EQ(key.GetDword("Count"), std::uint32_t{kProcesses * kWrites});
    for (int i = 0; i < kProcesses; ++i) EXPECT_EQ(key.GetDword("Writer" + std::to_string(i)), kWrites) << i;
}

// flock orders open files, not processes: threads of one program, each with its own Key
// call, serialise the same way.
TEST(KeyProcessTest, LockedIncrementsFromThreadsOfOneProcessLoseNothing) {
    test::TempRoot root;
    constexpr int kThreads = 4;
    constexpr int kIncrements = 100;
    std::atomic<int> failures{0};
    {
        std::vector<std::jthread> threads;
        for (int i = 0; i < kThreads; ++i) {
            threads.emplace_back([&] {
                Key key(Hive::User, "Software\\Threads");
                for (int n = 0; n < kIncrements; ++n) {
                    bool ok = key.Update([](Values& values) {
                        auto [it, inserted] = values.try_emplace("Count", std::uint32_t{0});
                        std::get<std::uint32_t>(it->second) += 1;
                    });
                    if (!ok) ++failures;
                }
            });
        }
    }
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(Key(Hive::User, "Software\\Threads").GetDword("Count"), std::uint32_t{kThreads * kIncrements});
}

// The child writes generation after generation of a large value and reports each finished
// write on a pipe; it is killed at once after the report the parent waits for, so the kill
// lands somewhere inside the next write. Whatever the moment, the file must hold one whole
// earlier generation.
TEST(KeyProcessTest, AWriterKilledMidWriteLeavesThePreviousFileReadable) {
    test::TempRoot root;
    constexpr std::size_t kBlobBytes = 512 * 1024;
    auto blobOf = [](std::uint32_t generation) {
        return std::string(kBlobBytes, static_cast<char>('a' + generation % 26));
    };

    for (std::uint32_t killAfter : {1u, 2u, 5u, 9u}) {
        int pipeFds[2];
        ASSERT_EQ(pipe(pipeFds), 0);
        pid_t child = Spawn([&] {
            close(pipeFds[0]);
            Key key(Hive::User, "Software\\Killed");
            for (std::uint32_t generation = 1;; ++generation) {
                bool ok = key.Update([&](Values& values) {
                    values["Generation"] = generation;
                    values["Blob"] = blobOf(generation);
                });
                if (!ok || write(pipeFds[1], &generation, sizeof generation) != sizeof generation)
                    return false;
            }
        });
        ASSERT_GT(child, 0);
        close(pipeFds[1]);
        std::uint32_t reported = 0;
        while (reported < killAfter)
            ASSERT_EQ(read(pipeFds[0], &reported, sizeof reported), ssize_t{sizeof reported});
        kill(child, SIGKILL);
        EXPECT_EQ(WaitExitCode(child), 128 + SIGKILL);
        close(pipeFds[0]);

        testing::internal::CaptureStderr();
        Key key(Hive::User, "Software\\Killed");
        std::optional<std::uint32_t> generation = key.GetDword("Generation");
        ASSERT_TRUE(generation);
        EXPECT_GE(*generation, killAfter);
        EXPECT_EQ(key.GetString("Blob"), blobOf(*generation));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

        // The next writer carries on and clears what the dead one left behind.
        ASSERT_TRUE(key.SetDword("Generation", 0));
        EXPECT_THAT(FolderNames(key), OnlyTheValuesAndTheLock());
        ASSERT_TRUE(key.Remove());
    }
}

// The kernel stops the writer exactly in the middle of the file: past the file-size limit a
// write raises SIGXFSZ, which ends the process.
TEST(KeyProcessTest, AWriterStoppedHalfwayThroughTheFileChangesNothing) {
    test::TempRoot root;
    Key key(Hive::User, "Software\\Stopped");
    const Values before = {{"Blob", std::string(1000, 'o')}, {"Generation", std::uint32_t{1}}};
    ASSERT_TRUE(key.Update([&](Values& values) { values = before; }));

    pid_t child = Spawn([&] {
        rlimit noCore{0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        rlimit halfway{256 * 1024, 256 * 1024};
        setrlimit(RLIMIT_FSIZE, &halfway);
        return key.Update([](Values& values) {
            values["Blob"] = std::string(512 * 1024, 'n');
            values["Generation"] = std::uint32_t{2};
        });
    });
    ASSERT_GT(child, 0);
    ASSERT_EQ(WaitExitCode(child), 128 + SIGXFSZ);

    testing::internal::CaptureStderr();
    EXPECT_EQ(key.GetAll(), before);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_TRUE(key.SetDword("Generation", 3));
    EXPECT_THAT(FolderNames(key), OnlyTheValuesAndTheLock());
}

}  // namespace
}  // namespace brisquel::settings
