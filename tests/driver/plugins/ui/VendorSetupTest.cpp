// The set-up entry: its argument, the wizard for a private scheduler's queue, the program as
// the notifier starts it, and the notifier starting it when the monitor asks for wizard 249.
#include "driver/plugins/ui/VendorSetup.h"

#include <cups/cups.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <vector>

#include "driver/plugins/monitor/NotifierRelay.h"
#include "driver/plugins/ui/CartridgeWizardDialog.h"
#include "driver/plugins/ui/DialogTemplates.h"
#include "driver/plugins/ui/NotifierClient.h"
#include "driver/plugins/ui/ProcessStart.h"
#include "tests/driver/plugins/ui/DialogDriver.h"
#include "tests/support/PrivateCupsdTest.h"
#include "tests/support/QtApp.h"
#include "tests/support/TempRoot.h"

namespace brisquel::driver::ui {
namespace {

using test::ProcessUntil;

// Each text goes through the parser and through the entry, so both must agree on which texts name
// a printer.
TEST(VendorSetup, ThePrinterStandsBetweenTheFirstAndTheLastQuote) {
    struct Case {
        const char* text;
        std::optional<std::string> printer;
    };
    // In `"disc1` the first quote is also the last, so nothing is enclosed; `""` has two quotes
    // but an empty name between them. Both count as no printer, just like a text without quotes.
    const Case cases[] = {
        {"\"Disc Printer\"", "Disc Printer"},
        {"\"disc1\" text after the closing quote", "disc1"},
        {"before \"disc1\"", "disc1"},
        {"\"a \"quoted\" name\"", "a \"quoted\" name"},  // the last quote closes
        {"disc1", std::nullopt},
        {"\"disc1", std::nullopt},
        {"\"\"", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(VendorSetupPrinterName(c.text), c.printer) << c.text;
        std::vector<QString> shown;
        // The callback takes the place of the wizard. Its 1 is passed through as the entry's
        // result, while a text without a name gives 0 and must not reach the callback at all.
        const int result = OEMStartVendorSetup(c.text, [&shown](const QString& printer) {
            shown.push_back(printer);
            return 1;
        });
        EXPECT_EQ(result, c.printer ? 1 : 0) << c.text;
        EXPECT_EQ(shown.size(), c.printer ? 1u : 0u) << c.text;
        // The size check above is non-fatal, so the list may still be empty here and has to be
        // tested before it is indexed.
        if (c.printer && !shown.empty()) {
            EXPECT_EQ(shown[0].toStdString(), *c.printer);
        }
    }
    EXPECT_EQ(VendorSetupText("Disc Printer"), "\"Disc Printer\"");
    // The starter builds the text and the started program parses it, so the two functions have to
    // be exact inverses for a name with a blank.
    EXPECT_EQ(VendorSetupPrinterName(VendorSetupText("Disc Printer")), "Disc Printer");
}

class VendorSetupQueueTest : public brisquel::test::PrivateCupsdTest {
protected:
    void SetUp() override {
        brisquel::test::EnsureQtApp();
        PrivateCupsdTest::SetUp();
    }
};

TEST_F(VendorSetupQueueTest, ShowsWizard249WithoutOwnerOrNothingForAnUnknownQueue) {
    ASSERT_TRUE(cupsd_->AddPrinter("disc1", "file:///dev/null"));
    // The name parses correctly here, so the 0 comes from the queue being unknown to the
    // scheduler. The hook isn't set yet, so no dialog is expected.
    EXPECT_EQ(OEMStartVendorSetup("\"nosuch\""), 0);
    std::vector<int> shown;
    // Set before the entry is called, because the wizard appears and is cancelled during that
    // call; afterwards there would be nothing left to press.
    test::WhenShown([&shown](PopupDialog& dialog) {
        shown.push_back(dialog.dialogId());
        EXPECT_EQ(dialog.windowTitle(), "disc1");
        EXPECT_EQ(dialog.parentWidget(), nullptr);
        test::Press(dialog, kIdCancel);
    });
    // The result is 1 although the wizard was cancelled: it tells that the wizard was shown, not
    // that the user finished it.
    EXPECT_EQ(OEMStartVendorSetup("\"disc1\" ignored"), 1);
    EXPECT_EQ(shown, std::vector<int>{kIdentifyWizardDialog});
}

TEST_F(VendorSetupQueueTest, TheToolShowsNothingForAQueueItCannotRead) {
    const std::filesystem::path program = brisquel::test::BuildDir() / "bin/qovasui";
    // Waits for the program to end and returns its exit code. Any other outcome becomes -1, so a
    // crash can't be mistaken for one of the expected codes.
    const auto run = [&](std::vector<std::string> arguments) {
        process::Result result;
        EXPECT_TRUE(ProcessStart({program, std::move(arguments), {}}, true, &result));
        return result.outcome == process::Outcome::Exited ? result.exitCode : -1;
    };
    // Exit code 1 means that the argument was given but led to no wizard, whether the queue is
    // unknown or the text has no quotes. Code 2 means that the option came without its argument.
    EXPECT_EQ(run({"--vendor-setup", "\"nosuch\" after"}), 1);
    EXPECT_EQ(run({"--vendor-setup", "no quotes"}), 1);
    EXPECT_EQ(run({"--vendor-setup"}), 2);
    EXPECT_EQ(run({"--delete-printer"}), 2);
}

TEST(VendorSetupProgram, IsStartedWithThePrinterInQuotesAsOneArgument) {
    brisquel::test::TempRoot root;
    const auto record = root / "arguments";
    const auto program = root / "qovasui";
    // The script writes to a side file and renames it, so once the record exists it is complete. A
    // newly created file isn't executable, which is why the mode is set before the start.
    std::ofstream(program) << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '" << record.string()
                           << ".part'\nmv '" << record.string() << ".part' '" << record.string() << "'\n";
    ::chmod(program.c_str(), 0755);
    ASSERT_TRUE(StartVendorSetup("Disc Printer", program));
    // The start doesn't wait for the program to finish, so the record has to be polled for.
    ASSERT_TRUE(ProcessUntil([&] { return std::filesystem::exists(record); }));
    std::vector<std::string> lines;
    std::ifstream in(record);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    // The count of 2 shows that the quoted name travelled as one argument despite its blank, with
    // the quotes still part of it.
    EXPECT_EQ(lines, (std::vector<std::string>{"2", "--vendor-setup", "\"Disc Printer\""}));
    EXPECT_FALSE(StartVendorSetup("Disc Printer", root / "missing"));
}

TEST(VendorSetupNotifier, TheMonitorsRequestForWizard249StartsTheEntry) {
    brisquel::test::EnsureQtApp();
    brisquel::test::TempRoot root;
    monitor::NotifierRelay relay;
    std::string error;
    ASSERT_TRUE(relay.Start(&error)) << error;
    NotifierClient client;
    std::vector<QString> started;
    bool canStart = true;
    // Captures by reference, so the loop below can change the outcome through `canStart` without
    // setting the actions again.
    client.SetActions({[&](const QString& printer) {
                           started.push_back(printer);
                           return canStart;
                       },
                       {}});
    client.Start();
    ASSERT_TRUE(ProcessUntil([&] { return relay.Registered(::geteuid()); }));

    for (const bool can : {true, false}) {
        canStart = can;
        // Runs on another thread because `Ask` blocks until the client replies, and the client
        // needs this thread's event loop to do so.
        auto answer = std::async(std::launch::async,
                                 [&] { return relay.Ask(::geteuid(), kIdentifyWizardDialog, "disc1", 4); });
        ASSERT_TRUE(ProcessUntil(
            [&] { return answer.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready; }));
        // The action's result becomes the monitor's answer: true gives 1 and false gives -1, so a
        // wizard that couldn't be started is reported and not left waiting.
        EXPECT_EQ(answer.get(), can ? 1 : -1);
    }
    EXPECT_EQ(started, (std::vector<QString>{"disc1", "disc1"}));
    // The client hands this wizard to the action and opens no dialog of its own, not even as a
    // fallback after the failed start in the second round.
    EXPECT_EQ(client.openDialogs(), 0u);
    relay.Stop();
}

}  // namespace
}  // namespace brisquel::driver::ui
