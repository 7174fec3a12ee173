// A printer's key is written by root and by the spooler's filter user `lp` (group lp), which
// reads untrusted documents. Whatever lp does to the key's lock file, to the queue on it or to
// the file system, a root writer ends: its write goes through within the bound, or fails,
// naming the key, within the bound; it never crashes, and once lp stops, writes go through.
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sched.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "common/Paths.h"
#include "platform/settings/Key.h"
#include "platform/settings/KeyFile.h"
#include "platform/settings/LockBudget.h"
#include "platform/settings/LockFile.h"
#include "platform/settings/LockQueue.h"
#include "platform/settings/LockedFolder.h"
#include "platform/settings/UniqueFd.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempRoot.h"

namespace brisquel::settings {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr const char* kPrinterKey = "Printers\\Disc A";

// Becomes `user` (its user, its own group alone); false when that fails.
bool Become(const char* user) {
    const passwd* who = ::getpwnam(user);
    if (who == nullptr) return false;
    const gid_t group = who->pw_gid;
    return ::setgroups(1, &group) == 0 && ::setresgid(group, group, group) == 0 &&
           ::setresuid(who->pw_uid, who->pw_uid, who->pw_uid) == 0;
}

bool BecomeLp() {
    return Become("lp");
}

// A write of lp's to the printer's key, in a process of lp's: "written", or why not.
std::string LpWritesTheKey() {
    return test::RunInChild([] {
               std::string error;
               if (!BecomeLp()) return std::string("not lp");
               return Key(Hive::Machine, kPrinterKey).SetDword("LevelK", 7, &error) ? std::string("written")
                                                                                    : error;
           })
        .text;
}

// What an attacker holds for as long as its process lives.
struct Holds {
    LockedFolder folder;
    std::vector<UniqueFd> files;
    off_t next = 0;
};

using Attack = std::function<std::string(Holds&)>;
using Meanwhile = std::function<void(Holds&)>;

void Pause(Holds&) {
    ::pause();
}

// A process of `user` that does `attack` and then, when `stays`, keeps what it holds (running
// `meanwhile` again and again) until it is destroyed; otherwise it ends. Returns once the
// attack is done; report() is what it returned.
class Attacker {
public:
    Attacker(const char* user, const Attack& attack, bool stays, const Meanwhile& meanwhile = Pause)
        : child_(
              user, [&] { return attack(holds_.emplace()); }, stays, [&] { meanwhile(*holds_); }) {}

    const std::string& report() const { return child_.report(); }
    void Stop() { child_.Stop(); }

private:
    std::optional<Holds> holds_;  // only ever filled in the child's own copy of memory
    test::UserChild child_;
};

// A root writer's write of the key, in a process of its own: how it ended and how long it took.
struct RootWrite {
    bool ended = false;  // false: still running after a minute
    int exitCode = -1;   // -1: it crashed
    bool written = false;
    std::string error;
    std::chrono::milliseconds took{};
};

RootWrite WriteAsRoot(std::uint32_t value) {
    const test::ChildRun run = test::RunInChild(
        [value] {
            const auto start = Clock::now();
            std::string error;
            const bool written = Key(Hive::Machine, kPrinterKey).SetDword("Value", value, &error);
            const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
            return std::to_string(took.count()) + (written ? " written" : " failed " + error);
        },
        nullptr, 60s);
    RootWrite write;
    write.ended = run.ended;
    write.exitCode = run.exitCode;
    const std::size_t space = run.text.find(' ');
    if (space == std::string::npos) return write;
    write.took = std::chrono::milliseconds(std::stoll(run.text.substr(0, space)));
    write.written = run.text.compare(space + 1, 7, "written") == 0;
    if (!write.written && run.text.size() > space + 8) write.error = run.text.substr(space + 8);
    return write;
}

// The wait a busy key's message states, in seconds (-1 when it states none).
double StatedWait(const std::string& error) {
    const std::string lead = "gave up after waiting ";
    const std::size_t at = error.find(lead);
    return at == std::string::npos ? -1 : std::stod(error.substr(at + lead.size()));
}

// lp's side: the key's lock file and folder, opened as a writer of the key would.
fs::path KeyFolder() {
    return Key(Hive::Machine, kPrinterKey).folder();
}
fs::path LockFilePath() {
    return KeyFolder() / LockedFolder::kLockFileName;
}

std::string Errno(bool ok) {
    return ok ? "ok" : "errno " + std::to_string(errno);
}

// Takes the key's lock as a writer of this version does; the descriptor stays open (and the
// lock held) as long as the process lives.
std::string TakeTheLock(Holds& holds) {
    return holds.folder.Open(Key(Hive::Machine, "").folder(), std::vector<std::string>{"Printers", "Disc A"},
                             false, nullptr) == LockedFolder::OpenResult::Locked
               ? "ok"
               : "not locked";
}

// The flock of the lock file alone, as a writer of an earlier version or any program.
std::string TakeTheFlock(Holds& holds) {
    UniqueFd& file = holds.files.emplace_back(::open(LockFilePath().c_str(), O_RDONLY | O_CLOEXEC));
    return Errno(file.valid() && ::flock(file.get(), LOCK_EX | LOCK_NB) == 0);
}

bool WriteFile(const fs::path& file, const std::string& bytes) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0660);
    const bool ok = fd >= 0 && ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    if (fd >= 0) ::close(fd);
    return ok;
}

// What an owner word and a take counter of the mutex file of earlier versions looked like,
// forged: a thread that does not exist, a counter that keeps changing.
std::string ForgedMutexFile(std::uint32_t owner) {
    std::string bytes(256, '\0');
    bytes.replace(0, 8, "brqmutx1");
    for (std::size_t at = 64; at + 4 <= bytes.size(); at += 4)
        bytes.replace(at, 4, reinterpret_cast<char*>(&owner), 4);
    return bytes;
}

// Locks and lets go of bytes of the queue's two ranges one after another, as if writers came
// and took the lock in turn: a take counter that never stops changing.
void ForgeTakes(Holds& holds) {
    if (holds.files.size() < 2)
        holds.files.emplace_back(::open(LockFilePath().c_str(), O_RDONLY | O_CLOEXEC));
    const int fd = holds.files.back().get();
    off_t& next = holds.next;
    for (const off_t base : {off_t{0}, LockQueue::kMarkBase}) {
        struct flock range {};
        range.l_type = F_RDLCK;
        range.l_whence = SEEK_SET;
        range.l_start = base + next;
        range.l_len = 1;
        ::fcntl(fd, F_OFD_SETLK, &range);
    }
    std::this_thread::sleep_for(20ms);
    struct flock all {};
    all.l_type = F_UNLCK;
    all.l_whence = SEEK_SET;
    ::fcntl(fd, F_OFD_SETLK, &all);
    next = (next + 1) % 64;
}

// The flock of the lock file and 200 places of the writers' queue (every other byte, so that
// each is a place of its own), all held on to.
std::string HoldTheFlockAndTwoHundredPlaces(Holds& holds) {
    const std::string flocked = TakeTheFlock(holds);
    const int fd = holds.files.back().get();
    for (off_t place = 0; place < 400; place += 2) {
        struct flock range {};
        range.l_type = F_RDLCK;
        range.l_whence = SEEK_SET;
        range.l_start = place;
        range.l_len = 1;
        if (::fcntl(fd, F_OFD_SETLK, &range) != 0)
            return "place " + std::to_string(place) + " " + Errno(false);
    }
    return flocked;
}

// A new holder's mark below one of those places every 2.5 s, as if the writers queued there
// took the lock in turn.
void MarkANewTakeNowAndThen(Holds& holds) {
    std::this_thread::sleep_for(2500ms);
    struct flock mark {};
    mark.l_type = F_RDLCK;
    mark.l_whence = SEEK_SET;
    mark.l_start = LockQueue::kMarkBase + holds.next;
    mark.l_len = 1;
    ::fcntl(holds.files.back().get(), F_OFD_SETLK, &mark);
    holds.next = (holds.next + 2) % 400;
}

// An attacker that lets go of what it holds by dying, a moment after the writer was started:
// whether the writer already waits then or not, its write must go through.
void DieSoon(Holds&) {
    std::this_thread::sleep_for(300ms);
    ::kill(::getpid(), SIGKILL);
}

class KeyOwnWritersTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as lp";
        if (::getpwnam("lp") == nullptr || ::getgrnam("lp") == nullptr)
            GTEST_SKIP() << "no user and group lp on this machine (the printing system installs them)";
        // As installed: the printers' folder shared with group lp, set-group-id and sticky.
        for (fs::path up = paths::MachineHiveFolder(); up != root_.path().parent_path();
             up = up.parent_path()) {
            fs::create_directories(up);
            ASSERT_EQ(::chmod(up.c_str(), 0755), 0);
        }
        const fs::path printers = paths::MachineHiveFolder() / "Printers";
        fs::create_directories(printers);
        ASSERT_EQ(::chown(printers.c_str(), 0, ::getgrnam("lp")->gr_gid), 0);
        ASSERT_EQ(::chmod(printers.c_str(), 03775), 0);
        ASSERT_TRUE(Key(Hive::Machine, kPrinterKey).SetDword("Value", 1));
    }

    test::TempRoot root_;
};

TEST_F(KeyOwnWritersTest, NothingLpDoesToTheLockMakesARootWriterCrashWaitPastTheBoundOrFailForGood) {
    enum class Then { Written, FailsNamingTheKey };
    struct Case {
        const char* what;
        Attack attack;
        bool stays;
        Then then;
        Meanwhile meanwhile = Pause;
        // Then, when given, a process of nobody's that holds what it can.
        Attack outsider = nullptr;
    };
    const std::uint32_t noThread = 0x3ffffff0;
    const Case cases[] = {
        {"a holder that dies while the writer waits", TakeTheLock, true, Then::Written, DieSoon},
        {"an owner that is no thread written into the mutex file of earlier versions",
         [&](Holds&) {
             return Errno(WriteFile(KeyFolder() / std::string(kOldMutexFileName), ForgedMutexFile(noThread)));
         },
         false, Then::Written},
        {"a live thread's id written into the mutex file of earlier versions",
         [&](Holds&) {
             return Errno(WriteFile(KeyFolder() / std::string(kOldMutexFileName),
                                    ForgedMutexFile(static_cast<std::uint32_t>(::getppid()))));
         },
         false, Then::Written},
        {"a live holder that never lets go", TakeTheLock, true, Then::FailsNamingTheKey},
        {"a live holder of the flock alone", TakeTheFlock, true, Then::FailsNamingTheKey},
        {"the lock file cut short while held, and let go while the writer waits",
         [](Holds& holds) {
             const std::string taken = TakeTheLock(holds);
             return taken + " " + Errno(::truncate(LockFilePath().c_str(), 0) == 0);
         },
         true, Then::Written, DieSoon},
        {"the lock file cut short and held on to",
         [](Holds& holds) {
             const std::string taken = TakeTheLock(holds);
             return taken + " " +
                    Errno(WriteFile(LockFilePath(), std::string(4096, 'x')) &&
                          ::truncate(LockFilePath().c_str(), 3) == 0);
         },
         true, Then::FailsNamingTheKey},
        {"a forged take counter: places and takes that never stop changing", TakeTheFlock, true,
         Then::FailsNamingTheKey, ForgeTakes},
        {"a forged take counter in the mutex file of earlier versions, held on to",
         [](Holds& holds) {
             return Errno(
                        WriteFile(KeyFolder() / std::string(kOldMutexFileName), std::string(4096, '\xff'))) +
                    " " + TakeTheLock(holds);
         },
         true, Then::FailsNamingTheKey},
        {"a second name of the lock file",
         [](Holds&) { return Errno(::link(LockFilePath().c_str(), (KeyFolder() / "second").c_str()) == 0); },
         false, Then::Written},
        {"a damaged header: the lock file overwritten with bytes",
         [](Holds&) { return Errno(WriteFile(LockFilePath(), std::string(1 << 16, '\xa5'))); }, false,
         Then::Written},
        {"a lock file of lp's that everybody may open, held by nobody",
         [](Holds&) {
             ::unlink(LockFilePath().c_str());
             return Errno(WriteFile(LockFilePath(), "") && ::chmod(LockFilePath().c_str(), 0666) == 0);
         },
         false, Then::Written, Pause, TakeTheFlock},
        {"a lock file of lp's that its writers cannot open",
         [](Holds&) {
             ::unlink(LockFilePath().c_str());
             return Errno(WriteFile(LockFilePath(), "") && ::chmod(LockFilePath().c_str(), 0) == 0);
         },
         false, Then::Written},
    };
    std::uint32_t value = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(Key(Hive::Machine, kPrinterKey).Remove());
        ASSERT_TRUE(Key(Hive::Machine, kPrinterKey).SetDword("Value", value));
        ASSERT_EQ(::chmod(KeyFolder().c_str(), 02775), 0);
        {
            Attacker lp("lp", c.attack, c.stays, c.meanwhile);
            ASSERT_THAT(lp.report(), testing::MatchesRegex("ok( ok)*")) << "the attack itself failed";
            std::unique_ptr<Attacker> nobody;
            if (c.outsider) {
                nobody = std::make_unique<Attacker>("nobody", c.outsider, true);
                ASSERT_EQ(nobody->report(), "ok") << "nobody could not take the lock file";
            }
            const RootWrite write = WriteAsRoot(++value);
            ASSERT_TRUE(write.ended) << "the write did not end";
            EXPECT_EQ(write.exitCode, 0) << "the writer crashed";
            if (c.then == Then::Written) {
                EXPECT_TRUE(write.written) << write.error;
                EXPECT_LT(write.took, LockedFolder::kLockWait);
            } else {
                EXPECT_FALSE(write.written);
                EXPECT_THAT(write.error, testing::HasSubstr("\"Printers\\Disc A\" is locked"));
                // The wait it states is the one it had, as measured.
                EXPECT_THAT(write.error, testing::ContainsRegex("gave up after waiting [0-9]+\\.[0-9] s"));
                EXPECT_NEAR(StatedWait(write.error), std::chrono::duration<double>(write.took).count(), 0.2);
                // One holder's bound; a forger that held a place ahead when the writer queued
                // counts as one writer ahead of it, and earns it one bound more at most.
                EXPECT_GE(write.took, LockedFolder::kLockWait - 50ms);
                EXPECT_LT(write.took, LockedFolder::kLockWait * 2 + 1s);
                --value;
            }
        }
        // lp stopped: writes go through again, root's and lp's.
        const RootWrite after = WriteAsRoot(++value);
        EXPECT_TRUE(after.written) << after.error;
        EXPECT_EQ(Key(Hive::Machine, kPrinterKey).GetDword("Value"), value);
        EXPECT_EQ(LpWritesTheKey(), "written");
    }
}

// lp holds the key's lock and churns the queue on it (200 places ahead of every writer, a new
// holder's mark every 2.5 s), which keeps a writer without a budget for ten times the bound.
// A writer whose writes share a budget, as the spooler's filter's do, spends at most the budget
// on all of them: a dozen writes fail, each naming the key and the wait it had, within the
// budget and a little; once lp stops, a write goes through, even on a spent budget.
TEST_F(KeyOwnWritersTest, ALockLpChurnsCostsAWriterWithABudgetNoMoreThanTheBudget) {
    constexpr auto kBudget = 1500ms;
    constexpr int kWrites = 13;  // what the filter writes in a job
    Attacker lp("lp", HoldTheFlockAndTwoHundredPlaces, true, MarkANewTakeNowAndThen);
    ASSERT_EQ(lp.report(), "ok");
    const test::ChildRun run = test::RunInChild(
        [&] {
            auto budget = std::make_shared<LockBudget>(kBudget);
            Key key(Hive::Machine, kPrinterKey);
            key.UseLockBudget(budget);
            std::string report;
            const auto start = Clock::now();
            double stated = 0;
            for (int i = 0; i < kWrites; ++i) {
                std::string error;
                if (key.SetDword("LevelK", static_cast<std::uint32_t>(i), &error)) {
                    report += "written ";
                } else if (error.find("\"Printers\\Disc A\" is locked") != std::string::npos &&
                           StatedWait(error) >= 0) {
                    stated += StatedWait(error);
                    report += "locked ";
                } else {
                    report += "failed: " + error + " ";
                }
            }
            const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
            return report + std::to_string(took.count()) + " " + std::to_string(stated);
        },
        nullptr, 60s);
    ASSERT_TRUE(run.ended);
    std::string expected;
    for (int i = 0; i < kWrites; ++i) expected += "locked ";
    ASSERT_THAT(run.text, testing::StartsWith(expected));
    std::istringstream numbers(run.text.substr(expected.size()));
    long long tookMs = 0;
    double stated = 0;
    numbers >> tookMs >> stated;
    EXPECT_GE(tookMs, (kBudget - 50ms).count());
    EXPECT_LT(tookMs, (kBudget + 1s).count());
    EXPECT_NEAR(stated, tookMs / 1000.0, 0.1 * kWrites + 0.1);
    lp.Stop();
    // A spent budget still lets a write take a free lock (it tries once).
    std::string error;
    Key key(Hive::Machine, kPrinterKey);
    key.UseLockBudget(std::make_shared<LockBudget>(0ms));
    EXPECT_TRUE(key.SetDword("LevelK", 99, &error)) << error;
    EXPECT_EQ(key.GetDword("LevelK"), 99u);
}

// What lp renames over the values file of a printer's key whose folder an earlier version made
// (root's, set-group-id, not sticky): root's next write sets it aside and writes the key anew,
// as a regular file of the key's account with the key's own mode, whatever the planted file's
// mode; the folder is then root's and sticky, and lp's writes go through as before.
TEST_F(KeyOwnWritersTest, WhatLpPutsInPlaceOfTheValuesRootSetsAsideAndWritesAnew) {
    const passwd* lpUser = ::getpwnam("lp");
    const gid_t lpGroup = ::getgrnam("lp")->gr_gid;
    const fs::path values = KeyFolder() / std::string(keyfile::kValuesFileName);
    const fs::path elsewhere = root_ / "elsewhere";
    struct Case {
        const char* what;
        Attack plant;
    };
    const auto renamedOver = [values](const std::function<bool(const fs::path&)>& make) {
        const fs::path made = values.parent_path() / "planted";
        return Errno(make(made) && ::rename(made.c_str(), values.c_str()) == 0);
    };
    const Case cases[] = {
        {"a FIFO",
         [&](Holds&) {
             return renamedOver([](const fs::path& p) { return ::mkfifo(p.c_str(), 0666) == 0; });
         }},
        {"a link to a file elsewhere",
         [&](Holds&) {
             return renamedOver(
                 [&](const fs::path& p) { return ::symlink(elsewhere.c_str(), p.c_str()) == 0; });
         }},
        {"lp's own values of mode 6777",
         [&](Holds&) {
             return renamedOver([](const fs::path& p) {
                 return WriteFile(p, "Value=dword:00000063\n") && ::chmod(p.c_str(), 06777) == 0;
             });
         }},
    };
    std::ofstream(elsewhere) << "keep";
    ASSERT_EQ(::chmod(elsewhere.c_str(), 0666), 0);
    std::uint32_t value = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(Key(Hive::Machine, kPrinterKey).Remove());
        ASSERT_TRUE(Key(Hive::Machine, kPrinterKey).SetDword("Kept", 1));
        // As an earlier version left it: root's folder and file, the group's to write.
        ASSERT_EQ(::chown(KeyFolder().c_str(), 0, lpGroup), 0);
        ASSERT_EQ(::chmod(KeyFolder().c_str(), 02775), 0);
        ASSERT_EQ(::chown(values.c_str(), 0, lpGroup), 0);
        {
            Attacker lp("lp", c.plant, false);
            ASSERT_EQ(lp.report(), "ok") << "the attack itself failed";
        }
        struct stat planted {};
        ASSERT_EQ(::lstat(values.c_str(), &planted), 0);
        const RootWrite write = WriteAsRoot(++value);
        ASSERT_TRUE(write.ended);
        EXPECT_TRUE(write.written) << write.error;
        EXPECT_EQ(Key(Hive::Machine, kPrinterKey).GetAll(), (Values{{"Value", value}}));
        struct stat info {};
        ASSERT_EQ(::lstat(values.c_str(), &info), 0);
        EXPECT_TRUE(S_ISREG(info.st_mode));
        EXPECT_EQ(info.st_mode & 07777, 0644u);
        EXPECT_EQ(info.st_uid, lpUser->pw_uid);
        EXPECT_EQ(info.st_gid, lpGroup);
        int aside = 0;
        for (const auto& entry : fs::directory_iterator(KeyFolder())) {
            struct stat seen {};
            if (entry.path().filename().string().starts_with(values.filename().string() + ".refused-") &&
                ::lstat(entry.path().c_str(), &seen) == 0 && seen.st_ino == planted.st_ino)
                ++aside;
        }
        EXPECT_EQ(aside, 1);
        // The folder root's and sticky: lp can no longer move it, nor another member of the
        // group rename over lp's file.
        ASSERT_EQ(::stat(KeyFolder().c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 03775u);
        EXPECT_EQ(info.st_uid, 0u);
        std::string kept;
        std::getline(std::ifstream(elsewhere), kept);
        EXPECT_EQ(kept, "keep");
        EXPECT_EQ(LpWritesTheKey(), "written");
    }
}

// A file system filled up by lp (a tmpfs of 1 MiB, mounted in a mount namespace of the test's
// own on the printers' folder): a write of an existing key, the first write of a new key and
// lp's own write each fail with an error that names the key and the full disk, and leave the
// values as they were; nobody crashes; once there is room again, writes go through.
TEST_F(KeyOwnWritersTest, AFullFileSystemIsAnErrorNamingTheKey) {
    const gid_t lpGroup = ::getgrnam("lp")->gr_gid;
    const test::ChildRun run = test::RunInChild(
        [lpGroup] {
            const fs::path printers = paths::MachineHiveFolder() / "Printers";
            if (::unshare(CLONE_NEWNS) != 0 ||
                ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
                return "no mount namespace: " + Errno(false);
            const std::string options = "size=1M,mode=3775,gid=" + std::to_string(lpGroup);
            if (::mount("tmpfs", printers.c_str(), "tmpfs", 0, options.c_str()) != 0)
                return "no tmpfs: " + Errno(false);
            const auto outcome = [](const char* keyPath, bool written, const std::string& error) {
                if (written) return std::string("written");
                const bool namesKey = error.find("\"" + std::string(keyPath) + "\"") != std::string::npos;
                const bool full = error.find(std::system_category().message(ENOSPC)) != std::string::npos;
                return namesKey && full ? std::string("failed, naming the key and the full disk")
                                        : "failed: " + error;
            };
            const auto asRoot = [&](const char* keyPath, std::uint32_t value) {
                std::string error;
                const bool written = Key(Hive::Machine, keyPath).SetDword("Value", value, &error);
                return outcome(keyPath, written, error);
            };
            const auto asLp = [&](const char* keyPath, std::uint32_t value) {
                return test::RunInChild([&] {
                           if (!BecomeLp()) return std::string("not lp");
                           std::string error;
                           const bool written = Key(Hive::Machine, keyPath).SetDword("Value", value, &error);
                           return outcome(keyPath, written, error);
                       })
                    .text;
            };
            std::string report = "root, Disc A: " + asRoot("Printers\\Disc A", 1) + "\n";
            const test::ChildRun fill = test::RunInChild([&] {
                if (!BecomeLp()) return std::string("not lp");
                const int fd = ::open((printers / "fill").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
                const std::string block(1 << 16, 'f');
                while (fd >= 0 && ::write(fd, block.data(), block.size()) > 0) {
                }
                return std::string(errno == ENOSPC ? "full" : "not full: " + Errno(false));
            });
            report += "lp fills the disk: " + fill.text + "\n";
            report += "root, Disc A: " + asRoot("Printers\\Disc A", 2) + "\n";
            report += "root, Disc B: " + asRoot("Printers\\Disc B", 2) + "\n";
            report += "lp, Disc A: " + asLp("Printers\\Disc A", 3) + "\n";
            const auto kept = Key(Hive::Machine, "Printers\\Disc A").GetDword("Value");
            report += "Disc A holds " + (kept ? std::to_string(*kept) : std::string("nothing")) + "\n";
            ::unlink((printers / "fill").c_str());
            report += "root, Disc A: " + asRoot("Printers\\Disc A", 4) + "\n";
            report += "lp, Disc B: " + asLp("Printers\\Disc B", 5) + "\n";
            return report;
        },
        nullptr, 120s);
    ASSERT_TRUE(run.ended);
    EXPECT_EQ(run.exitCode, 0) << "a writer crashed";
    EXPECT_EQ(run.text,
              "root, Disc A: written\n"
              "lp fills the disk: full\n"
              "root, Disc A: failed, naming the key and the full disk\n"
              "root, Disc B: failed, naming the key and the full disk\n"
              "lp, Disc A: failed, naming the key and the full disk\n"
              "Disc A holds 1\n"
              "root, Disc A: written\n"
              "lp, Disc B: written\n");
}

}  // namespace
}  // namespace brisquel::settings
