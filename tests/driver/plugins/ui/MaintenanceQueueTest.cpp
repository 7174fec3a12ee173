// The maintenance page made for a queue of a private scheduler, in the Properties window and
// through qovasui --change-cartridges.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <QLabel>
#include <QTabWidget>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "driver/plugins/ui/CartridgeWizardDialog.h"
#include "driver/plugins/ui/MaintenanceDialogs.h"
#include "driver/plugins/ui/MaintenancePage.h"
#include "driver/plugins/ui/PropertiesWindow.h"
#include "platform/spooler/CupsSpooler.h"
#include "tests/driver/plugins/ui/DialogDriver.h"
#include "tests/support/PrivateCupsdTest.h"
#include "tests/support/QtApp.h"
#include "tests/support/TempRoot.h"

extern char** environ;

namespace brisquel::driver::ui {
namespace {

class MaintenanceQueueTest : public brisquel::test::PrivateCupsdTest {
protected:
    void SetUp() override {
        brisquel::test::EnsureQtApp();
        PrivateCupsdTest::SetUp();
    }
};

// The port decides whether a page is bidirectional: disc1 on a qovas: URI must report bidi, plain
// on a file: URI must not, while both get the same kind of page with their own name in it.
TEST_F(MaintenanceQueueTest, TheSecondTabIsThePageOfTheQueue) {
    ASSERT_TRUE(cupsd_->AddPrinter("disc1", "qovas://usb/A1"));
    ASSERT_TRUE(cupsd_->AddPrinter("plain", "file:///dev/null"));
    spooler::CupsSpooler spooler(cupsd_->Server());
    for (const char* queue : {"disc1", "plain"}) {
        SCOPED_TRACE(queue);
        const auto printer = spooler.GetPrinter(queue);
        ASSERT_TRUE(printer);
        PropertiesWindow window(*printer, MaintenancePage::Factory(cupsd_->Server()));
        ASSERT_EQ(window.tabs()->count(), 2);
        auto* page = qobject_cast<MaintenancePage*>(window.tabs()->widget(1));
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->objectName(), "201");
        EXPECT_EQ(page->access().printerName, queue);
        EXPECT_EQ(page->access().bidi, std::string(queue) == "disc1");
        EXPECT_EQ(page->findChild<QLabel*>("1069")->windowTitle(), queue);
    }
    // A queue the scheduler does not know gets a notice instead of the page.
    QWidget holder;
    // The factory takes the queue name and a parent widget. The cast gives null for a widget of
    // another class as well as for a null pointer, so the check proves only that no
    // MaintenancePage was made.
    QWidget* missing = MaintenancePage::Factory(cupsd_->Server())("nosuch", &holder);
    EXPECT_EQ(qobject_cast<MaintenancePage*>(missing), nullptr);
}

TEST_F(MaintenanceQueueTest, StartPostInstallShowsTheIdentificationWizardForAKnownQueue) {
    ASSERT_TRUE(cupsd_->AddPrinter("disc1", "file:///dev/null"));
    EXPECT_EQ(StartPostInstall("nosuch"), 0);
    std::vector<int> shown;
    // Registered before the call because StartPostInstall shows the wizard and lets it be
    // cancelled before it returns: shown is compared straight afterwards. Cancelling still yields
    // 1, so the result tells that the queue was known, not that the wizard was completed.
    test::WhenShown([&shown](PopupDialog& dialog) {
        shown.push_back(dialog.dialogId());
        EXPECT_EQ(dialog.windowTitle(), "disc1");
        EXPECT_EQ(dialog.parentWidget(), nullptr);
        test::Press(dialog, kIdCancel);
    });
    EXPECT_EQ(StartPostInstall("disc1"), 1);
    EXPECT_EQ(shown, std::vector<int>{kIdentifyWizardDialog});
}

TEST_F(MaintenanceQueueTest, ChangeCartridgesNeedsAQueue) {
    const std::string program = (brisquel::test::BuildDir() / "bin/qovasui").string();
    // Runs the program and returns its exit code, or -1 if it could not be started or did not exit
    // normally, which neither expected code can be mistaken for. The arguments are taken by value
    // because argv needs writable strings; its pointers lead into their buffers, so the vector
    // must not change once they are collected.
    const auto run = [&](std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), program);
        std::vector<char*> argv;
        for (std::string& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
        pid_t pid = 0;
        if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return -1;
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    EXPECT_EQ(run({"--change-cartridges", "nosuch"}), 1);
    EXPECT_EQ(run({"--change-cartridges"}), 2);
}

}  // namespace
}  // namespace brisquel::driver::ui
