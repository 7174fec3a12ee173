// "Order Supplies": the address from the OEM settings file, checked, and handed to xdg-open
// (a stub on the path) as its one argument; the buttons that offer it.
#include "driver/plugins/ui/SuppliesOrder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QAbstractButton>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <vector>

#include "driver/plugins/common/InkLowCheck.h"
#include "driver/plugins/common/PrinterSettings.h"
#include "driver/plugins/monitor/NotifierRelay.h"
#include "driver/plugins/ui/DialogTemplates.h"
#include "driver/plugins/ui/MaintenanceAccess.h"
#include "driver/plugins/ui/NotifierClient.h"
#include "driver/plugins/ui/PopupDialog.h"
#include "platform/spooler/CupsSpooler.h"
#include "tests/driver/plugins/ui/DialogDriver.h"
#include "tests/driver/plugins/ui/StubOpener.h"
#include "tests/support/QtApp.h"
#include "tests/support/TempRoot.h"

namespace brisquel::driver::ui {
namespace {

using test::ProcessUntil;

// The settings file, the orders and the printer's model in these tests must agree on this name,
// since the address is looked up by driver.
constexpr const char* kDriver = "Disc Printer Driver";

// The tests change PATH for the whole process, so the fixture saves and restores it. A stub opener
// in a test body is destroyed before `TearDown` and puts back the PATH it found, which may itself
// be a changed one; `TearDown` then has the last word.
class SuppliesOrderTest : public ::testing::Test {
protected:
    void SetUp() override {
        brisquel::test::EnsureQtApp();
        const char* path = std::getenv("PATH");
        // Copied into a string because a later `setenv` may invalidate the pointer. An unset PATH
        // is kept as empty and comes back as an empty variable.
        oldPath_ = path ? path : "";
    }
    void TearDown() override { ::setenv("PATH", oldPath_.c_str(), 1); }

    // The installation's OEM settings file for the driver, with `orderLine` in [OEMFiles].
    void WriteOemFile(const std::string& orderLine) {
        // Opening the stream truncates the file, so each call replaces the previous settings. The
        // temporary stream closes at the end of its statement, which means the file is complete
        // before an order reads it.
        const auto folder = root_ / "share/brisquel/driver/3";
        std::filesystem::create_directories(folder);
        std::ofstream(folder / "qova.ini") << "[OEMFiles]\nOEMDriverName=" << kDriver << "\n"
                                           << orderLine << "\n";
    }

    brisquel::test::TempRoot root_;
    std::string oldPath_;
};

TEST_F(SuppliesOrderTest, OnlyAWholeWebAddressIsOpened) {
    struct Case {
        const char* name;
        std::string line;  // in the OEM file; empty: no ORDER_URL
        bool opened;
    };
    const Case cases[] = {
        {"https", "ORDER_URL=https://supplies.example.com/order?model=qva1&lang=en", true},
        {"http", "ORDER_URL=http://supplies.example.com/", true},
        {"javascript", "ORDER_URL=javascript:alert(1)", false},
        {"file", "ORDER_URL=file:///etc/passwd", false},
        {"a blank", "ORDER_URL=https://supplies.example.com/a b", false},
        {"an option", "ORDER_URL=--help", false},
        {"no host", "ORDER_URL=https:///order", false},
        {"no key", "", false},
    };
    // Must come before the check that ordering is possible, which depends on an xdg-open being
    // found on PATH.
    test::StubOpener opener(root_.path());
    ASSERT_TRUE(CanOrderSupplies());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The record of an earlier case would otherwise still be there: the http case writes one,
        // and the javascript case after it would seem to have been opened.
        opener.Forget();
        WriteOemFile(c.line);
        EXPECT_EQ(OrderSupplies(kDriver), c.opened);
        // An expected record may take up to five seconds but ends the wait as soon as it appears.
        // For a refused address the whole 200 ms pass, because absence can only be seen by
        // waiting.
        const std::vector<std::string> opened =
            opener.Opened(c.opened ? std::chrono::seconds(5) : std::chrono::milliseconds(200));
        if (c.opened) {
            // The split is at the first equals sign, so for the https case the expected text keeps
            // `?model=qva1&lang=en` whole. The leading "1" shows that the ampersand didn't break
            // the address into several arguments.
            EXPECT_EQ(opened, (std::vector<std::string>{"1", c.line.substr(c.line.find('=') + 1)}));
        } else {
            EXPECT_TRUE(opened.empty());
        }
    }
    // Another driver's file names no address for this one.
    WriteOemFile("ORDER_URL=https://supplies.example.com/");
    EXPECT_FALSE(OrderSupplies("Another Driver"));
}

TEST_F(SuppliesOrderTest, WithoutXdgOpenNothingIsOfferedOrOpened) {
    // The address is a good one, so the refusals that follow can come only from the missing
    // opener.
    WriteOemFile("ORDER_URL=https://supplies.example.com/");
    ::setenv("PATH", (root_ / "empty").c_str(), 1);
    EXPECT_FALSE(CanOrderSupplies());
    EXPECT_FALSE(OrderSupplies(kDriver));

    spooler::PrinterInfo info;
    info.name = "disc1";
    info.makeAndModel = kDriver;
    info.deviceUri = "file:///dev/null";
    auto spooler = std::make_shared<spooler::CupsSpooler>((root_ / "no-scheduler").string());
    // Without an opener the action is left empty, which is how a dialog can tell that there is
    // nothing to offer.
    EXPECT_FALSE(MakeMaintenanceAccess(spooler, info).orderSupplies);

    test::StubOpener opener(root_.path());
    // A new access is made because the action is decided when the access is built. It is present
    // now, so PATH is searched again and the earlier negative result isn't remembered.
    const MaintenanceAccess access = MakeMaintenanceAccess(spooler, info);
    // Fatal, because calling an empty `std::function` throws.
    ASSERT_TRUE(access.orderSupplies);
    access.orderSupplies();
    EXPECT_EQ(opener.Opened(), (std::vector<std::string>{"1", "https://supplies.example.com/"}));
}

TEST_F(SuppliesOrderTest, TheNotifiersInkLowDialogOrdersForItsPrinter) {
    const PrinterSettings settings("disc1");
    ASSERT_TRUE(settings.WriteCartridges(3, 1));
    ASSERT_TRUE(settings.WriteDword(kInkLowWarningMask, 1));
    test::StubOpener opener(root_.path());  // the button is on
    monitor::NotifierRelay relay;
    std::string error;
    ASSERT_TRUE(relay.Start(&error)) << error;
    NotifierClient client;
    std::vector<QString> ordered;
    // The order action only records the printer's name, so the test sees that the client calls it
    // without an address being opened. The other action stays empty, as this dialog doesn't need
    // it.
    client.SetActions({{}, [&ordered](const QString& printer) { ordered.push_back(printer); }});
    client.Start();
    // The client lives on this thread, so the wait has to process Qt events while it polls.
    ASSERT_TRUE(ProcessUntil([&] { return relay.Registered(::geteuid()); }));

    // `Ask` returns only with the user's answer, while the dialog is shown and pressed on this
    // thread. Called directly, it would block the event loop that has to produce that answer.
    auto answer =
        std::async(std::launch::async, [&] { return relay.Ask(::geteuid(), kInkLowDialog, "disc1", 9); });
    ASSERT_TRUE(ProcessUntil([] { return test::ShownDialog(kInkLowDialog) != nullptr; }));
    test::Press(*test::ShownDialog(kInkLowDialog), kIdOrderSupplies);
    // A zero wait only polls the future. Going straight to `get` would stop event processing
    // before the client had passed the answer on.
    ASSERT_TRUE(ProcessUntil(
        [&] { return answer.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready; }));
    // One press has two effects: the relay's caller gets the order result, and the client runs the
    // action once with the name of the printer asked about.
    EXPECT_EQ(answer.get(), kResultOrderSupplies);
    EXPECT_EQ(ordered, std::vector<QString>{"disc1"});
    relay.Stop();
}

}  // namespace
}  // namespace brisquel::driver::ui
