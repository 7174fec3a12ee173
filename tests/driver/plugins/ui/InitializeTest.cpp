// qovasui --initialize on a queue of a private scheduler: the settings key is written once,
// and the options file may make the queue the user's default.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cups/cups.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include "driver/plugins/common/ModelProfile.h"
#include "driver/plugins/common/PrinterSettings.h"
#include "driver/plugins/common/UserDestination.h"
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

}  // namespace
}  // namespace brisquel::driver
