// The printing preferences page and the Properties window, offscreen.
#include <gtest/gtest.h>

#include <cups/cups.h>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QSpinBox>
#include <QTabWidget>

#include <cstdlib>
#include <filesystem>

#include "driver/plugins/common/PrinterQueue.h"
#include "driver/plugins/common/UserDestination.h"
#include "driver/plugins/ui/PrintingPreferencesPage.h"
#include "driver/plugins/ui/PropertiesWindow.h"
#include "tests/support/PrivateCupsd.h"
#include "tests/support/TempRoot.h"

namespace brisquel::driver::ui {
namespace {

// Drives the preferences page and the Properties window through their real widgets, found by
// object name, and compares the widgets' state with the options and driver values behind them. The
// fixture calls App() before each test body, because Qt needs its one QApplication before any
// widget is made. The application, argc and argv are static since QApplication keeps using the
// arguments for its whole life. Tests that save something close the first page or window and then
// build a new one, so the values shown must have come from storage.
QApplication& App() {
    static int argc = 1;
    static char name[] = "preferences_test";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    return app;
}

// `remote` follows from the server name alone. A port such as \\host\Disc with no server therefore
// counts as not remote here, and the window has to recognise it by its URI.
spooler::PrinterInfo Printer(const std::string& deviceUri, const std::string& server) {
    spooler::PrinterInfo info;
    info.name = "Disc";
    info.makeAndModel = "Disc Printer";
    info.deviceUri = deviceUri;
    info.serverName = server;
    info.remote = !server.empty();
    return info;
}

class PreferencesTest : public ::testing::Test {
protected:
    void SetUp() override { App(); }
    // gtest builds a new fixture for each test, so every test gets its own root, made before
    // SetUp() and kept until the body has ended.
    test::TempRoot root;
};

TEST_F(PreferencesTest, CheckBoxTogglesEnableThePrintQualityItemAndSetItAsTheRulesSay) {
    // Quality Draft, the print quality from the quality (box cleared).
    PrintingPreferencesPage page("Disc", {{"QovasQualityLevel", "2"}, {"QovasAutoQuality", "1"}}, 2);
    page.show();
    auto* quality = page.findChild<QComboBox*>("quality");
    auto* box = page.findChild<QCheckBox*>("choosePrintQuality");
    auto* printQuality = page.findChild<QComboBox*>("printQuality");
    // findChild returns null when an object name or widget type has changed, so this stops the
    // test before a null pointer is used.
    ASSERT_TRUE(quality && box && printQuality);
    EXPECT_EQ(quality->currentIndex(), 2);
    // The option and the box have opposite senses: QovasAutoQuality 1 means the print quality
    // follows the quality, which shows as a cleared box.
    EXPECT_FALSE(box->isChecked());
    EXPECT_FALSE(printQuality->isEnabled());
    EXPECT_EQ(printQuality->currentIndex(), 3);  // Draft

    box->setChecked(true);
    EXPECT_TRUE(printQuality->isEnabled());
    printQuality->setCurrentIndex(1);
    // The chosen print quality reaches the devmode at once, without Apply().
    EXPECT_EQ(page.items().devmode().dwPrintQualityItem, 1u);

    box->setChecked(false);
    EXPECT_FALSE(printQuality->isEnabled());
    EXPECT_EQ(printQuality->currentIndex(), 3);  // back to quality + 1

    quality->setCurrentIndex(0);
    // The first quality is an exception to quality + 1: index 0 gives print quality 0, while index
    // 2 gave 3 above.
    EXPECT_EQ(printQuality->currentIndex(), 0);
    const auto options = page.Options();
    // The combo box already stands at 0, but Options() still reports the starting level. The index
    // relies on the quality level being the first pair.
    EXPECT_EQ(options[0],
              (std::pair<std::string, std::string>{"QovasQualityLevel", "2"}));  // not applied yet
}

TEST_F(PreferencesTest, ColourChoiceOnlyWithFourInks) {
    PrintingPreferencesPage cmyk("Disc", {{"QovasColorMode", "Black"}}, 2);
    EXPECT_TRUE(cmyk.findChild<QComboBox*>("colour")->isEnabled());
    EXPECT_EQ(cmyk.findChild<QComboBox*>("colour")->currentIndex(), 0);
    // With 1 as the last argument the stored Black is overridden: the box is locked on index 1,
    // whereas with 2 it is free and shows Black at index 0.
    PrintingPreferencesPage cmy("Disc", {{"QovasColorMode", "Black"}}, 1);
    EXPECT_FALSE(cmy.findChild<QComboBox*>("colour")->isEnabled());
    EXPECT_EQ(cmy.findChild<QComboBox*>("colour")->currentIndex(), 1);
}

TEST_F(PreferencesTest, ApplyWritesTheUsersOptionsForTheQueue) {
    // The client library takes the folder of root's options file from the environment when
    // it is first used in a process (ctest runs each test in a process of its own): here, so
    // that saving never touches the machine's files.
    const auto client = root.path() / "cups-client";
    std::filesystem::create_directories(client);
    setenv("CUPS_SERVERROOT", client.c_str(), 1);
    test::PrivateCupsd cupsd;
    ASSERT_TRUE(cupsd.Running()) << cupsd.error();
    ASSERT_TRUE(cupsd.AddPrinter("Disc", "qovas://usb/A1"));
    // Points the client library at the private daemon, so it must come before the first read or
    // save of the queue's options.
    cupsSetServer(cupsd.Server().c_str());
    {
        std::string why;
        const auto start = ReadUserOptions("Disc", &why);
        ASSERT_TRUE(start) << why;
        PrintingPreferencesPage page("Disc", *start, 2);
        page.findChild<QComboBox*>("quality")->setCurrentIndex(0);
        page.findChild<QComboBox*>("colour")->setCurrentIndex(0);
        std::string error;
        ASSERT_TRUE(page.Apply(&error)) << error;
    }
    const auto options = ReadUserOptions("Disc");
    ASSERT_TRUE(options);
    EXPECT_EQ(options->at("QovasQualityLevel"), "0");
    // The box was never ticked, so the print quality follows the quality: index 0 saves 0 for
    // both, and QovasAutoQuality stays 1.
    EXPECT_EQ(options->at("QovasPrintQuality"), "0");
    EXPECT_EQ(options->at("QovasAutoQuality"), "1");
    EXPECT_EQ(options->at("QovasColorMode"), "Black");
    // A fresh page shows what was saved.
    PrintingPreferencesPage again("Disc", *options, 2);
    EXPECT_EQ(again.findChild<QComboBox*>("quality")->currentIndex(), 0);
    unsetenv("CUPS_SERVERROOT");
}

TEST_F(PreferencesTest, PropertiesHaveTheMaintenanceTabOnlyForALocalPrinter) {
    struct Case {
        const char* name;
        spooler::PrinterInfo printer;
        int tabs;
    };
    // Only the first row may have the second tab. The last one has no server name and is still
    // refused it, so testing `remote` alone would not be enough.
    const Case cases[] = {
        {"local", Printer("qovas://usb/A1", ""), 2},
        {"remote", Printer("ipp://host/printers/Disc", "host"), 1},
        {"network port", Printer("\\\\host\\Disc", ""), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PropertiesWindow window(c.printer);
        EXPECT_EQ(window.windowTitle(), "Disc Properties");
        EXPECT_EQ(window.tabs()->count(), c.tabs);
        EXPECT_EQ(window.tabs()->tabText(0), "General");
        if (c.tabs == 2) {
            EXPECT_EQ(window.tabs()->tabText(1), "Cartridge Maintenance");
        }
    }
}

TEST_F(PreferencesTest, PropertiesKeepTheDriverValue) {
    const spooler::PrinterInfo printer = Printer("qovas://usb/A1", "");
    {
        PropertiesWindow window(printer);
        window.findChild<QSpinBox*>("oemUiValue")->setValue(42);
        ASSERT_TRUE(window.Apply());
    }
    // The number is stored as decimal text under the queue's name, so it is compared as a string.
    EXPECT_EQ(GetPrinterDriverData("Disc", "OEMUI_VALUE"), "42");
    PropertiesWindow again(printer);
    EXPECT_EQ(again.findChild<QSpinBox*>("oemUiValue")->value(), 42);
}

// The General tab names every row in words: the stored value's own name is not for the user.
TEST_F(PreferencesTest, TheGeneralTabNamesTheDriverValueInWords) {
    PropertiesWindow window(Printer("qovas://usb/A1", ""));
    auto* general = window.tabs()->widget(0);
    auto* form = qobject_cast<QFormLayout*>(general->layout());
    ASSERT_NE(form, nullptr);
    QStringList labels;
    for (int row = 0; row < form->rowCount(); ++row) {
        // itemAt returns null for a row without a label, such as one whose widget spans both
        // columns; such rows are skipped.
        if (auto* item = form->itemAt(row, QFormLayout::LabelRole))
            if (auto* label = qobject_cast<QLabel*>(item->widget())) labels << label->text();
    }
    EXPECT_EQ(labels, QStringList({"Printer:", "Driver:", "Port:", "Printer option:"}));
    // Looks the label up from its field, which proves that this text stands beside the spin box
    // and not merely somewhere in the form.
    auto* value = qobject_cast<QLabel*>(form->labelForField(window.findChild<QSpinBox*>("oemUiValue")));
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->text(), "Printer option:");
}

}  // namespace
}  // namespace brisquel::driver::ui
