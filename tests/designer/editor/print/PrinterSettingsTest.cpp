/*
 * Exercises how printer settings move between memory, a file per printer in the data directory and
 * the user's profile, which holds the name of the last printer. The tests cover loading with and
 * without a stored file, switching the application-wide printer and back, and the setup dialog. A
 * fake spooler decides which printers exist, and a scripted dialog stands in for the user, so
 * results can be checked in the profile and on disk.
 */
#include "designer/editor/print/CPrinterSettings.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <set>

#include "platform/settings/Key.h"
#include "platform/ui/ScriptedPrompter.h"
#include "tests/support/NullSpooler.h"
#include "tests/support/TempRoot.h"

namespace brisquel::designer {
namespace {

namespace fs = std::filesystem;

// A spooler that knows a fixed set of printers.
class KnownPrinters final : public brisquel::test::NullSpooler {
public:
    explicit KnownPrinters(std::set<std::string> names) : names_(std::move(names)) {}
    std::optional<spooler::PrinterInfo> GetPrinter(std::string_view printer, std::string* error) override {
        if (!names_.count(std::string(printer))) {
            if (error != nullptr) *error = "unknown printer";
            return std::nullopt;
        }
        spooler::PrinterInfo info;
        info.name = std::string(printer);
        return info;
    }

private:
    std::set<std::string> names_;
};

class PrinterSettingsTest : public ::testing::Test {
protected:
    std::optional<std::string> ProfilePrinter() const {
        return settings::Key(settings::Hive::User, std::string(kProfileRoot) + "Settings")
            .GetString("PrinterName");
    }

    test::TempRoot root_;
    // Members are initialised in declaration order, so root_ has to stay above data_, which is
    // built from it.
    fs::path data_ = root_ / "data";
    KnownPrinters spooler_{{"Label", "\\\\srv\\disc", "Other"}};
};

TEST_F(PrinterSettingsTest, SectionFormNamesFileAndProfileSection) {
    EXPECT_EQ(CPrinterSettings::GetSectionName("\\\\srv\\disc"), "__srv_disc");
    EXPECT_EQ(CPrinterSettings::GetSectionName("a/b"), "a_b");
    CPrinterSettings settings(spooler_, data_);
    settings.SetPrinter("\\\\srv\\disc", {{"QovasQualityLevel", "0"}});
    // True asks for the section form, in which slashes and backslashes become underscores so the
    // name can serve as a file name. The profile keeps the printer's real name, since the
    // underscores cannot be turned back.
    EXPECT_EQ(settings.GetPrinterName(true), "__srv_disc");
    settings.Remember();
    EXPECT_TRUE(fs::exists(data_ / "__srv_disc"));
    EXPECT_EQ(ProfilePrinter(), "\\\\srv\\disc");

    CPrinterSettings loaded(spooler_, data_);
    // Load takes the real name and finds the file under its section form; 0 means the file was
    // read, ENOENT that there was none.
    EXPECT_EQ(loaded.Load("\\\\srv\\disc", false), 0);
    EXPECT_EQ(loaded.GetPrinterName(), "\\\\srv\\disc");
    EXPECT_EQ(loaded.GetOptions(), (CPrinterSettings::Options{{"QovasQualityLevel", "0"}}));
}

TEST_F(PrinterSettingsTest, NamedPrinterWithoutFileGetsItsOwnDefaults) {
    CPrinterSettings settings(spooler_, data_);
    // Print mode: the printer's own defaults, nothing written.
    EXPECT_EQ(settings.Load("Label", false), ENOENT);
    EXPECT_EQ(settings.GetPrinterName(), "Label");
    EXPECT_TRUE(settings.GetOptions().empty());
    EXPECT_FALSE(fs::exists(data_ / "Label"));
    EXPECT_FALSE(ProfilePrinter());
    // An interactive start remembers them for the next run.
    EXPECT_EQ(settings.Load("Label", true), ENOENT);
    EXPECT_TRUE(fs::exists(data_ / "Label"));
    EXPECT_EQ(ProfilePrinter(), "Label");
}

TEST_F(PrinterSettingsTest, UnknownPrinterWithoutFileLeavesTheSettingsEmpty) {
    CPrinterSettings settings(spooler_, data_);
    EXPECT_EQ(settings.Load("Gone", true), ENOENT);
    EXPECT_EQ(settings.GetPrinterName(), "");
    EXPECT_FALSE(ProfilePrinter());
    std::string message;
    EXPECT_FALSE(settings.GetPrinterDevice("Gone", &message));
    // A search limited to position 0 makes this a prefix test, which leaves the text after the
    // second "Error " open.
    EXPECT_EQ(message.rfind("Error:  Unable to connect to Gone. Error ", 0), 0u) << message;
    EXPECT_TRUE(settings.GetPrinterDevice("Other"));
}

TEST_F(PrinterSettingsTest, SelectThenRestoreGivesTheApplicationItsPrinterBack) {
    CPrinterSettings::ApplicationPrinter() = "Other";
    CPrinterSettings settings(spooler_, data_);
    settings.Restore();  // nothing selected: no change
    EXPECT_EQ(CPrinterSettings::ApplicationPrinter(), "Other");
    settings.SetPrinter("Label", {});
    // Select keeps the previous name, Other, for Restore to put back.
    settings.Select();
    EXPECT_EQ(CPrinterSettings::ApplicationPrinter(), "Label");
    settings.Restore();
    EXPECT_EQ(CPrinterSettings::ApplicationPrinter(), "Other");
    // ApplicationPrinter hands out a reference to shared state, so the test empties it for those
    // that follow in the same process.
    CPrinterSettings::ApplicationPrinter().clear();
}

class ScriptedSetup final : public PrinterSetupDialog {
public:
    // Stores what it was offered before answering; an empty answer plays the cancel button.
    std::optional<Choice> Run(const Choice& initial) override {
        shown = initial;
        return answer;
    }
    std::optional<Choice> answer;
    Choice shown;
};

TEST_F(PrinterSettingsTest, PrinterSetupConfirmedOrCancelled) {
    CPrinterSettings settings(spooler_, data_);
    settings.SetPrinter("Other", {{"print-quality", "5"}});
    ScriptedSetup dialog;
    // Cancelled without a name: nothing changes.
    EXPECT_FALSE(settings.PrinterSetup(dialog, "", nullptr));
    EXPECT_EQ(dialog.shown.printer, "Other");
    EXPECT_EQ(dialog.shown.options.at("print-quality"), "5");
    EXPECT_FALSE(ProfilePrinter());
    // Confirmed: the new printer is remembered with its file.
    dialog.answer = PrinterSetupDialog::Choice{"Label", {{"print-quality", "4"}}};
    EXPECT_TRUE(settings.PrinterSetup(dialog, "", nullptr));
    EXPECT_EQ(ProfilePrinter(), "Label");
    EXPECT_TRUE(fs::exists(data_ / "Label"));
    EXPECT_EQ(settings.GetOptions().at("print-quality"), "4");
    // Cancelled on a named printer: that printer with its own defaults.
    dialog.answer.reset();
    // Other comes up with no options because the quality of 5 set above was never remembered, so
    // there is no file to load. Naming a printer also makes a cancelled dialog count as success,
    // and that printer replaces Label in the profile.
    EXPECT_TRUE(settings.PrinterSetup(dialog, "Other", nullptr));
    EXPECT_EQ(dialog.shown.printer, "Other");
    EXPECT_TRUE(dialog.shown.options.empty());
    EXPECT_EQ(settings.GetPrinterName(), "Other");
    EXPECT_EQ(ProfilePrinter(), "Other");
}

TEST_F(PrinterSettingsTest, PrinterSetupOnAnUnknownNameSaysSo) {
    CPrinterSettings settings(spooler_, data_);
    ScriptedSetup dialog;
    ui::ScriptedPrompter prompter;
    EXPECT_FALSE(settings.PrinterSetup(dialog, "Gone", &prompter));
    ASSERT_EQ(prompter.MessageTexts().size(), 1u);
    EXPECT_EQ(prompter.MessageTexts()[0].rfind("Error:  Unable to connect to Gone. Error ", 0), 0u);
}

}  // namespace
}  // namespace brisquel::designer
