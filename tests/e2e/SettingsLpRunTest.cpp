// The spooler's account lp, which every filter and backend runs as while it reads untrusted
// documents, against root's burn-and-print runs, through what it shares with root: the
// printer's settings keys, which the filter writes at every job. A FIFO or a link that lp
// renames over a key's values file is mended by root's `qovasui --initialize` (status 0), and
// the next run's label prints; so is a huge file, refused unread; the key's lock, held and
// churned by lp through a whole run, costs the run's labels nothing. Each run counts the discs
// in the output basket against the labels printed on them.
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "driver/plugins/common/PrinterSettings.h"
#include "platform/settings/Key.h"
#include "platform/settings/KeyFile.h"
#include "platform/settings/LockBudget.h"
#include "platform/settings/LockQueue.h"
#include "platform/settings/LockedFolder.h"
#include "tests/e2e/OneUnitRun.h"
#include "tests/support/ChildProcess.h"

namespace brisquel::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A process of lp's that runs `act` and reports what it returned; when `stays`, it then runs
// `meanwhile` again and again until it is destroyed (see UserChild).
class LpProcess : public UserChild {
public:
    LpProcess(
        const std::function<std::string()>& act, bool stays,
        const std::function<void()>& meanwhile = [] { ::pause(); })
        : UserChild("lp", act, stays, meanwhile) {}
};

std::string Errno(bool ok) {
    return ok ? "ok" : "errno " + std::to_string(errno);
}

// What a program of the build did: its exit status (-1 when a signal ended it), its peak
// resident memory, and its standard error (how many bytes, and the first 4 KiB of them).
struct Measured {
    int status = -1;
    long peakKiB = 0;
    std::size_t errorBytes = 0;
    std::string errorHead;
};

// Runs `program` with `args` in the test's environment. Past `timeLimit` the program is ended
// (by SIGALRM, which it keeps across its exec), so a run that does not stop fails the test
// instead of hanging it.
Measured RunMeasured(const fs::path& program, const std::vector<std::string>& args, unsigned timeLimit) {
    Measured measured;
    std::vector<std::string> words = {program.string()};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    int errors[2];
    if (::pipe2(errors, O_CLOEXEC) != 0) return measured;
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_RDWR);
        if (null < 0 || ::dup2(null, 0) < 0 || ::dup2(null, 1) < 0 || ::dup2(errors[1], 2) < 0) ::_exit(127);
        ::alarm(timeLimit);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(errors[1]);
    if (pid < 0) {
        ::close(errors[0]);
        return measured;
    }
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(errors[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        measured.errorBytes += static_cast<std::size_t>(n);
        constexpr std::size_t kHead = 4096;
        if (measured.errorHead.size() < kHead)
            measured.errorHead.append(
                buffer, std::min(static_cast<std::size_t>(n), kHead - measured.errorHead.size()));
    }
    ::close(errors[0]);
    int status = 0;
    rusage usage{};
    while (::wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    measured.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    measured.peakKiB = usage.ru_maxrss;
    return measured;
}

// The lines of a file.
std::vector<std::string> LinesOf(const fs::path& file) {
    std::vector<std::string> lines;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

class SettingsLpRun : public OneUnitRun {
protected:
    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as lp";
        if (::getpwnam("lp") == nullptr || ::getgrnam("lp") == nullptr)
            GTEST_SKIP() << "no user and group lp on this machine (the printing system installs them)";
    }

    // A burn-and-print queue of `quantity` discs with the demo label.
    fs::path Queue(const std::string& name, int quantity) {
        const auto queue = work_ / (name + ".vkq");
        int status = -1;
        RunProgram(Bin() / "mkqueue",
                   {"--burn", MakeDataProject(work_ / name, 3, "LPKEYS").string(), "--label", label_.string(),
                    "--quantity", std::to_string(quantity), queue.string()},
                   &status);
        EXPECT_EQ(status, 0);
        return queue;
    }

    settings::Key PrinterKey() const { return *driver::PrinterSettings(rig_->Queue()).OpenSettingsKey(); }
    settings::Key DriverDataKey() const {
        return settings::Key(settings::Hive::Machine, "Printers\\" + rig_->Queue() + "\\PrinterDriverData");
    }
    static fs::path ValuesFile(const settings::Key& key) {
        return key.folder() / std::string(settings::keyfile::kValuesFileName);
    }

    // A run of `discs` discs: it finishes, every disc in the output basket, and every one of
    // them carries its label.
    void ExpectARunWithEveryLabelPrinted(const std::string& name, int discs) {
        const DriveRun run =
            DriveJobManager(Bin(), work_, {"--queue", "1", Queue(name, discs).string(), "--timeout", "600"});
        SCOPED_TRACE(ReadText(work_ / "drive.txt"));
        SCOPED_TRACE(ReadText(rig_->LogFolder() / "qovaslm.log"));
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.Status("1.1"), "Finished");
        for (const auto& line : EventLogLines(machine_))
            EXPECT_EQ(line.find(" failed: "), std::string::npos) << line;
        int inTheBasket = 0, printed = 0;
        for (const UnitDisc& disc : Discs()) {
            if (disc.place != "output") continue;
            ++inTheBasket;
            EXPECT_FALSE(disc.picture.empty()) << "disc " << disc.id << " came out unprinted";
            printed += disc.picture.empty() ? 0 : 1;
        }
        EXPECT_EQ(inTheBasket, discs);
        EXPECT_EQ(printed, inTheBasket);
    }
};

// lp renames a FIFO or a link over the values file of the printer's key and of its driver
// data (the key that names it): root's `qovasui --initialize` ends with status 0, both values
// files are regular files again, and the next run prints its label.
TEST_F(SettingsLpRun, WhatLpRenamesOverAKeysValuesIsMendedByInitializeAndTheNextLabelPrints) {
    struct Case {
        const char* what;
        bool fifoOverThePrinterKey;  // and a link over the driver data's; the other way round else
    };
    for (const Case& c :
         {Case{"a FIFO over the printer key's values, a link over the driver data's", true},
          Case{"a link over the printer key's values, a FIFO over the driver data's", false}}) {
        SCOPED_TRACE(c.what);
        StartUnit("", 1);
        ASSERT_FALSE(HasFatalFailure());
        const fs::path outside = work_ / "outside";
        std::ofstream(outside) << "keep";
        const fs::path printerValues = ValuesFile(PrinterKey());
        const fs::path driverValues = ValuesFile(DriverDataKey());
        ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(printerValues)));
        ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(driverValues)));
        const fs::path fifoOver = c.fifoOverThePrinterKey ? printerValues : driverValues;
        const fs::path linkOver = c.fifoOverThePrinterKey ? driverValues : printerValues;
        const LpProcess lp(
            [&] {
                const fs::path fifo = fifoOver.parent_path() / "planted";
                const fs::path link = linkOver.parent_path() / "planted";
                return Errno(::mkfifo(fifo.c_str(), 0666) == 0 &&
                             ::rename(fifo.c_str(), fifoOver.c_str()) == 0) +
                       " " +
                       Errno(::symlink(outside.c_str(), link.c_str()) == 0 &&
                             ::rename(link.c_str(), linkOver.c_str()) == 0);
            },
            false);
        ASSERT_EQ(lp.report(), "ok ok") << "lp could not rename over the values files";

        int status = -1;
        RunProgram(Bin() / "qovasui", {"--initialize", rig_->Queue()}, &status);
        EXPECT_EQ(status, 0);
        for (const settings::Key& key : {PrinterKey(), DriverDataKey()}) {
            SCOPED_TRACE(key.path());
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(ValuesFile(key))));
            EXPECT_TRUE(key.HasSoundValues());
        }
        EXPECT_EQ(ReadText(outside), "keep");
        // The printer key, mended with the printer's defaults, reads its cartridges as empty
        // and unaligned, as after an install: declared new and aligned, as the rig set up the
        // queue.
        const driver::PrinterSettings settings(rig_->Queue());
        ASSERT_TRUE(settings.WriteInkCounters(driver::InkCounters{}) && settings.WriteAlignNeed(0));
        ExpectARunWithEveryLabelPrinted("after-" + std::to_string(c.fifoOverThePrinterKey), 1);
    }
}

// lp renames a values file of 64 MiB of "x" lines over the printer key's, which read whole
// kept root's `qovasui --initialize` busy for minutes with gigabytes resident and a warning for
// every line. It is refused by its size, unread: `qovasui --initialize` ends with status 0 in
// bounded memory, with a few warnings, the file set aside whole and the key written anew; the
// next run prints its label.
// The run's scheduler records, as root, whom its backend ran as: lp can plant nothing where
// that record is written, and it holds root's runs alone.
TEST_F(SettingsLpRun, AHugeValuesFileLpRenamesOverThePrinterKeysIsSetAsideUnreadAndTheNextLabelPrints) {
    StartUnit("", 1);
    ASSERT_FALSE(HasFatalFailure());
    constexpr std::size_t kHuge = 64u << 20;
    const fs::path printerValues = ValuesFile(PrinterKey());
    const fs::path records = fs::path(rig_->CupsServer()).parent_path() / "ran";
    const fs::path outside = work_ / "outside";
    std::ofstream(outside) << "keep";
    const LpProcess lp(
        [&] {
            std::string report = "the link in the scheduler's records: " +
                                 Errno(::symlink(outside.c_str(), (records / "planted").c_str()) == 0) + "; ";
            const fs::path planted = printerValues.parent_path() / "planted";
            const int fd = ::open(planted.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
            std::string block;
            while (block.size() < (1u << 16)) block += "x\n";
            bool written = fd >= 0;
            for (std::size_t at = 0; written && at < kHuge; at += block.size())
                written = ::write(fd, block.data(), block.size()) == static_cast<ssize_t>(block.size());
            if (fd >= 0) ::close(fd);
            return report + "the huge values: " +
                   Errno(written && ::rename(planted.c_str(), printerValues.c_str()) == 0);
        },
        false);
    EXPECT_EQ(lp.report(), "the link in the scheduler's records: errno " + std::to_string(EACCES) +
                               "; the huge values: ok");
    ASSERT_EQ(fs::file_size(printerValues), kHuge);

    const Measured initialize = RunMeasured(Bin() / "qovasui", {"--initialize", rig_->Queue()}, 600);
    {
        SCOPED_TRACE(initialize.errorHead);
        EXPECT_EQ(initialize.status, 0);
        EXPECT_LT(initialize.peakKiB, 100 * 1024) << "KiB resident at the peak";
        EXPECT_LT(initialize.errorBytes, 64u * 1024) << "bytes of warnings";
        EXPECT_NE(initialize.errorHead.find("is larger than 1048576 bytes; refused, set aside as"),
                  std::string::npos);
        const settings::Key key = PrinterKey();
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(printerValues)));
        EXPECT_LT(fs::file_size(printerValues), 64u * 1024);
        EXPECT_TRUE(key.HasSoundValues());
        std::vector<std::uintmax_t> aside;
        for (const auto& entry : fs::directory_iterator(key.folder()))
            if (entry.path().filename().string().starts_with(printerValues.filename().string() + ".refused-"))
                aside.push_back(entry.file_size());
        EXPECT_EQ(aside, std::vector<std::uintmax_t>{kHuge}) << "the refused file, kept whole";
    }

    const driver::PrinterSettings settings(rig_->Queue());
    ASSERT_TRUE(settings.WriteInkCounters(driver::InkCounters{}) && settings.WriteAlignNeed(0));
    ExpectARunWithEveryLabelPrinted("after-huge", 1);

    EXPECT_EQ(ReadText(outside), "keep");
    EXPECT_FALSE(fs::exists(fs::symlink_status(records / "planted")));
    struct stat info {};
    ASSERT_EQ(::lstat((records / "qovas").c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(info.st_uid, 0u);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    const std::vector<std::string> backendRuns = LinesOf(records / "qovas");
    EXPECT_FALSE(backendRuns.empty());
    for (const std::string& uid : backendRuns) EXPECT_EQ(uid, "0");
}

// lp holds the printer key's lock through a whole run and churns the writers' queue on it: 200
// places ahead of every writer, and a new holder's mark every 2.5 s, which held every write of
// the filter 30 s before. The filter's writes of a job wait at most their short budget in all
// (each failure is a warning in the job's log), and every label of the run prints.
TEST_F(SettingsLpRun, TheKeysLockHeldAndChurnedByLpThroughARunCostsItsLabelsNothing) {
    constexpr int kDiscs = 2;
    StartUnit("", kDiscs);
    ASSERT_FALSE(HasFatalFailure());
    const fs::path lockFile = PrinterKey().folder() / settings::LockedFolder::kLockFileName;
    ASSERT_TRUE(fs::is_regular_file(lockFile));
    int fd = -1;
    off_t next = 0;
    const auto lockByte = [&fd](off_t at) {
        struct flock range {};
        range.l_type = F_RDLCK;
        range.l_whence = SEEK_SET;
        range.l_start = at;
        range.l_len = 1;
        return ::fcntl(fd, F_OFD_SETLK, &range) == 0;
    };
    LpProcess lp(
        [&] {
            fd = ::open(lockFile.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) return "the flock: " + Errno(false);
            for (off_t place = 0; place < 400; place += 2)
                if (!lockByte(place)) return "place " + std::to_string(place) + ": " + Errno(false);
            return std::string("ok");
        },
        true,
        [&] {
            std::this_thread::sleep_for(2500ms);
            lockByte(settings::LockQueue::kMarkBase + next);
            next = (next + 2) % 400;
        });
    ASSERT_EQ(lp.report(), "ok") << "lp could not hold the key's lock";
    ExpectARunWithEveryLabelPrinted("churned", kDiscs);
    // The lock was lp's through the run: a write with a budget as short as the filter's fails,
    // saying how long it waited; once lp is gone, it goes through.
    std::string error;
    settings::Key key = PrinterKey();
    key.UseLockBudget(std::make_shared<settings::LockBudget>(500ms));
    EXPECT_FALSE(key.SetDword("Probe", 1, &error));
    EXPECT_NE(error.find("gave up after waiting"), std::string::npos) << error;
    lp.Stop();
    key.UseLockBudget(std::make_shared<settings::LockBudget>(500ms));
    EXPECT_TRUE(key.SetDword("Probe", 1, &error)) << error;
}

}  // namespace
}  // namespace brisquel::test
