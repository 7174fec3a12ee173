// The spooler's account lp, which every filter and backend runs as while it reads untrusted
// documents, against root's burn-and-print runs, through what it shares with root: the
// printer's settings keys, which the filter writes at every job. A FIFO or a link that lp
// renames over a key's values file is mended by root's `qovasui --initialize` (status 0), and
// the next run's label prints; the key's lock, held and churned by lp through a whole run, costs
// the run's labels nothing. Each run counts the discs in the output basket against the labels
// printed on them.
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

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
