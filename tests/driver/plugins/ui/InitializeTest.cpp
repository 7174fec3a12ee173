// qovasui --initialize on a queue of a private scheduler: the settings key is written once,
// and the options file may make the queue the user's default. Whatever was put in place of a
// key's files, it mends the key, and says so by its status only when it did.
#include <gtest/gtest.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cups/cups.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "driver/plugins/common/ModelProfile.h"
#include "driver/plugins/common/PrinterQueue.h"
#include "driver/plugins/common/PrinterSettings.h"
#include "driver/plugins/common/UserDestination.h"
#include "platform/settings/KeyFile.h"
#include "platform/settings/LockedFolder.h"
#include "tests/support/PrivateCupsdTest.h"
#include "tests/support/TempRoot.h"

extern char** environ;

namespace brisquel::driver {
namespace {

int Initialize(const std::string& queue) {
    const std::string program = (test::BuildDir() / "bin/qovasui").string();
    std::vector<char*> argv = {const_cast<char*>(program.c_str()), const_cast<char*>("--initialize"),
                               const_cast<char*>(queue.c_str()), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class InitializeTest : public test::PrivateCupsdTest {
protected:
    void SetUp() override {
        PrivateCupsdTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(cupsd_->AddPrinter("Disc", "qovas://usb/A1"));
        ASSERT_TRUE(cupsd_->AddPrinter("Other", "qovas://usb/B2"));
    }
};

TEST_F(InitializeTest, WritesTheSettingsOnceAndKeepsChangedValues) {
    ASSERT_EQ(Initialize("Disc"), 0);
    PrinterSettings settings("Disc");
    std::uint32_t left = 0, right = 0;
    ASSERT_TRUE(settings.ReadCartridges(&left, &right));
    EXPECT_EQ(left, kDefaultLeftCartridge);
    EXPECT_EQ(right, kDefaultRightCartridge);

    ASSERT_TRUE(settings.WriteCartridges(3, 1));
    ASSERT_EQ(Initialize("Disc"), 0);
    ASSERT_TRUE(settings.ReadCartridges(&left, &right));
    EXPECT_EQ(left, 3u);
    EXPECT_EQ(right, 1u);
    // Without DefaultPrinter=1 the user's default stays as it was.
    EXPECT_NE(UserDefaultDestination(), "Disc");
    EXPECT_NE(Initialize("NoSuchQueue"), 0);
}

TEST_F(InitializeTest, OptionsFileMakesTheQueueTheUsersDefault) {
    const auto folder = root_.path() / "share/brisquel/driver";
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "qovaPLC.INI") << "[Options]\nDefaultPrinter=1\n";
    ASSERT_EQ(Initialize("Other"), 0);
    EXPECT_EQ(UserDefaultDestination(), "Other");
}

// What was renamed over a key's values file or lock file (as the filter's account can do in
// the keys' folders), or put in place of the printer key's folder. Root's --initialize sets
// the planted file aside and writes the key anew: the queue's name again, the printer's
// defaults when its own values were lost (kept when only the other key was hit). A key whose
// folder is a link it cannot mend, and its status says so.
TEST_F(InitializeTest, MendsEveryKeyWhateverWasPutInPlaceOfItsFiles) {
    namespace fs = std::filesystem;
    if (::geteuid() != 0) GTEST_SKIP() << "only root's writers set aside what another account planted";
    settings::Key driverData(settings::Hive::Machine, "Printers\\Disc\\PrinterDriverData");
    const auto printerKey = [] { return *PrinterSettings("Disc").OpenSettingsKey(); };
    const fs::path outside = root_.path() / "outside";
    std::ofstream(outside) << "keep";
    const auto valuesOf = [](const settings::Key& key) {
        return key.folder() / std::string(settings::keyfile::kValuesFileName);
    };
    const auto renamedOver = [](const fs::path& target, const std::function<bool(const fs::path&)>& make) {
        const fs::path made = target.parent_path() / "planted";
        return make(made) && ::rename(made.c_str(), target.c_str()) == 0;
    };
    const auto fifo = [](const fs::path& p) { return ::mkfifo(p.c_str(), 0666) == 0; };
    const auto link = [&](const fs::path& p) { return ::symlink(outside.c_str(), p.c_str()) == 0; };
    const auto lpsFile = [](const fs::path& p) {
        const passwd* lp = ::getpwnam("lp");
        std::ofstream(p) << "CartLeft=hex:00,00,00,00\n";
        return lp != nullptr && ::chown(p.c_str(), lp->pw_uid, lp->pw_gid) == 0 &&
               ::chmod(p.c_str(), 06777) == 0;
    };
    struct Case {
        const char* what;
        std::function<bool()> plant;
        bool defaults;  // the printer's own values were lost: its defaults are written
        int status = 0;
    };
    const Case cases[] = {
        {"a FIFO over the printer key's values", [&] { return renamedOver(valuesOf(printerKey()), fifo); },
         true},
        {"a link over the printer key's values", [&] { return renamedOver(valuesOf(printerKey()), link); },
         true},
        {"a file of lp's of mode 6777 over the printer key's values",
         [&] { return renamedOver(valuesOf(printerKey()), lpsFile); }, true},
        {"a FIFO over the driver data's values", [&] { return renamedOver(valuesOf(driverData), fifo); },
         false},
        {"a link over the driver data's values", [&] { return renamedOver(valuesOf(driverData), link); },
         false},
        {"a link over the printer key's lock file",
         [&] { return renamedOver(printerKey().folder() / settings::LockedFolder::kLockFileName, link); },
         false},
        {"a FIFO over the driver data's lock file",
         [&] { return renamedOver(driverData.folder() / settings::LockedFolder::kLockFileName, fifo); },
         false},
        {"a link in place of the printer key's folder",
         [&] {
             const fs::path folder = printerKey().folder();
             return printerKey().Remove() && ::symlink(outside.parent_path().c_str(), folder.c_str()) == 0;
         },
         false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::error_code ec;
        fs::remove(printerKey().folder(), ec);  // a link left by the row before
        ASSERT_TRUE(printerKey().Remove());
        ASSERT_TRUE(driverData.Remove());
        ASSERT_EQ(Initialize("Disc"), 0);
        ASSERT_TRUE(PrinterSettings("Disc").WriteCartridges(3, 1));
        ASSERT_TRUE(c.plant());

        ASSERT_EQ(Initialize("Disc"), c.status);
        if (c.status != 0) continue;
        for (const settings::Key& key : {driverData, printerKey()}) {
            SCOPED_TRACE(key.path());
            EXPECT_TRUE(key.HasSoundValues());
            struct stat info {};
            ASSERT_EQ(::lstat(valuesOf(key).c_str(), &info), 0);
            EXPECT_TRUE(S_ISREG(info.st_mode));
            EXPECT_EQ(info.st_mode & 07777, 0644u);
        }
        EXPECT_TRUE(GetPrinterDriverData("Disc", PrinterSettings::kOriginalFriendlyName).has_value());
        std::uint32_t left = 0, right = 0;
        ASSERT_TRUE(PrinterSettings("Disc").ReadCartridges(&left, &right));
        EXPECT_EQ(left, c.defaults ? kDefaultLeftCartridge : 3u);
        EXPECT_EQ(right, c.defaults ? kDefaultRightCartridge : 1u);
        std::string kept;
        std::getline(std::ifstream(outside), kept);
        EXPECT_EQ(kept, "keep");
        // Writes go through again.
        EXPECT_TRUE(PrinterSettings("Disc").WriteAlignNeed(0));
        EXPECT_TRUE(SetPrinterDriverData("Disc", "Probe", "1"));
    }
}

}  // namespace
}  // namespace brisquel::driver
