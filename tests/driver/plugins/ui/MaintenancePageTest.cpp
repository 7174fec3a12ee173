/*
 * Clicks the buttons of the maintenance page against a fake printer and checks the dialogs,
 * message boxes and files that follow. A click returns only when its action is over, so whatever
 * answers the boxes and dialogs has to be in place before it. One test covers the page's look and
 * its ink pictures, a table of cases covers how each action ends early or sends its file, and the
 * last test takes an alignment through to its end. The stored settings outlive a single case, so
 * the loops reset what an earlier case may have changed.
 */
#include "driver/plugins/ui/MaintenancePage.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include "driver/plugins/common/AlignmentModels.h"
#include "driver/plugins/common/InkLevel.h"
#include "driver/plugins/common/MaintenanceFiles.h"
#include "driver/plugins/ui/CartridgeWizardDialog.h"
#include "tests/driver/plugins/ui/DialogDriver.h"
#include "tests/driver/plugins/ui/FakeMaintenancePrinter.h"
#include "tests/support/QtApp.h"
#include "tests/support/TempRoot.h"

namespace brisquel::driver::ui {
namespace {

using test::FakeMaintenancePrinter;
using test::MessageBoxAnswerer;

// Type 1 is stored for the right slot and type 3 for the left one, as SetUp passes them to
// WriteCartridges.
constexpr std::uint32_t kBlack = 1;
constexpr std::uint32_t kColour = 3;

// The messages that close the page's actions.
constexpr const char* kNozzlesSent = "The nozzle check page was sent to the printer.";
constexpr const char* kAlignCancelled = "The cartridge alignment was cancelled.";
constexpr const char* kChangeCancelled = "The cartridge change was cancelled.";

// The cartridges are stored before a page is built, because the page shows their names and levels
// from the start.
class MaintenancePageTest : public ::testing::Test {
protected:
    void SetUp() override {
        brisquel::test::EnsureQtApp();
        ASSERT_TRUE(settings_.WriteCartridges(kColour, kBlack));
        ASSERT_TRUE(settings_.WriteAlignNeed(0));
        // Counters at zero mean that no ink has been used, so both cartridges start out full.
        InkCounters counters{};
        ASSERT_TRUE(settings_.WriteInkCounters(counters));
    }

    brisquel::test::TempRoot root_;
    PrinterSettings settings_{"disc1"};
    FakeMaintenancePrinter printer_;
};

TEST_F(MaintenancePageTest, ShowsTheButtonsAndTheInkLeft) {
    MaintenanceAccess access = printer_.Access();
    MaintenancePage page(access);
    EXPECT_EQ(page.objectName(), "201");
    const std::pair<int, QString> buttons[] = {{1002, "&Install/Change Cartridge"},
                                               {1003, "A&lign Cartridges"},
                                               {1004, "&Order Supplies"},
                                               {1005, "&Check Print Nozzles"}};
    for (const auto& [id, text] : buttons) {
        auto* button = page.findChild<QPushButton*>(QString::number(id));
        ASSERT_NE(button, nullptr) << id;
        EXPECT_EQ(button->text(), text);
        // The order button depends on access.orderSupplies, which is not set here; the other three
        // are enabled.
        EXPECT_EQ(button->isEnabled(), id != 1004) << id;  // no supplies page given
    }
    EXPECT_EQ(page.findChild<QLabel*>("1069")->windowTitle(), "disc1");
    EXPECT_EQ(page.findChild<QLabel*>("1066")->text(), "Color Cartridge (QV-C41)");
    EXPECT_EQ(page.findChild<QLabel*>("1068")->text(), "Black Cartridge (QV-K40)");
    EXPECT_NE(page.findChild<QLabel*>("1070"), nullptr);
    EXPECT_NE(page.findChild<QLabel*>("1047"), nullptr);
    // Full cartridges: the top level picture of each kind.
    EXPECT_EQ(page.pictureBitmap(false), InkLevelPictureId(kColour, 8));
    EXPECT_EQ(page.pictureBitmap(true), InkLevelPictureId(kBlack, 8));

    // Half the black ink used shows after the next action.
    InkCounters counters{};
    // The counters hold ink used, not ink left. Half the capacity in each counter of the black
    // cartridge takes its picture from level 8 to level 4.
    for (std::size_t index : InkCounterIndexes(kBlack)) counters[index] = CartridgeCapacity(kBlack) / 2;
    ASSERT_TRUE(settings_.WriteInkCounters(counters));
    // The page does not watch the settings. Refresh() reads them again, as happens after an
    // action.
    page.Refresh();
    EXPECT_EQ(page.pictureBitmap(true), InkLevelPictureId(kBlack, 4));

    // A page for a printer that is not local cannot change or align cartridges, but it can still
    // check the nozzles. The access is altered before the second page is built from it.
    access.local = false;
    bool ordered = false;
    access.orderSupplies = [&ordered] { ordered = true; };
    MaintenancePage remote(access);
    EXPECT_FALSE(remote.findChild<QPushButton*>("1002")->isEnabled());
    EXPECT_FALSE(remote.findChild<QPushButton*>("1003")->isEnabled());
    EXPECT_TRUE(remote.findChild<QPushButton*>("1005")->isEnabled());
    remote.findChild<QPushButton*>("1004")->click();
    EXPECT_TRUE(ordered);
}

// Each button of the page against the printer's answers: which dialogs and message boxes come
// up (each cancelled or answered at once), the message that closes the action unless an error
// said why it ended, and which command file reaches the printer.
TEST_F(MaintenancePageTest, ButtonsAskThePrinterAndRunTheRightAction) {
    struct Case {
        const char* what;
        int button;
        bool bidi;
        // Result codes the fake gives out in order. Once the list is used up it answers normally,
        // which is why the row with the single 1013 still ends with the file sent.
        std::vector<std::uint32_t> results;
        // With 1 here the fake reports a new left cartridge, and the nozzle check and the
        // alignment both open the wizard, 209, before anything else.
        std::uint32_t newLeft;
        std::uint32_t identifier;
        // Ids in the order the dialogs appear. As each is cancelled at once, a row has one at
        // most.
        std::vector<int> dialogs;
        // Compared as a whole list, so a surplus box fails the row. It is empty where dialog 267
        // or 268 has already told the user why the action ended.
        QStringList messages;
        const char* pipeFile;  // nullptr: none
        int jobFiles;
    };
    // Only has to differ from kDeviceIdentifier. Installing and the nozzle check then stop at
    // dialog 267, while aligning goes on to its prompt, 246.
    const std::uint32_t other = 0x12345678;
    // The rows differ mostly in one input. For example, 1009 ends all three actions with the busy
    // message, while 1011 as the first answer does so for aligning.
    const Case cases[] = {
        {"install: wizard", 1002, true, {}, 0, kDeviceIdentifier, {209}, {kChangeCancelled}, nullptr, 0},
        {"install without bidi",
         1002,
         false,
         {},
         0,
         kDeviceIdentifier,
         {209},
         {kChangeCancelled},
         nullptr,
         0},
        {"install: busy ends it",
         1002,
         true,
         {1009},
         0,
         kDeviceIdentifier,
         {},
         {"This functionality is not available while printer is busy."},
         nullptr,
         0},
        {"install: other model", 1002, true, {}, 0, other, {267}, {}, nullptr, 0},
        {"install: not reachable, cancelled",
         1002,
         true,
         {1008},
         0,
         kDeviceIdentifier,
         {268},
         {},
         nullptr,
         0},
        {"nozzles: cleaning file through the pipe",
         1005,
         true,
         {},
         0,
         kDeviceIdentifier,
         {},
         {kNozzlesSent},
         "qovacln4.out",
         0},
        {"nozzles without bidi: a job",
         1005,
         false,
         {},
         0,
         kDeviceIdentifier,
         {},
         {kNozzlesSent},
         nullptr,
         1},
        {"nozzles: new cartridge, wizard first",
         1005,
         true,
         {},
         1,
         kDeviceIdentifier,
         {209},
         {kChangeCancelled},
         nullptr,
         0},
        {"nozzles: no answer",
         1005,
         true,
         {1010},
         0,
         kDeviceIdentifier,
         {},
         {"Error cleaning print nozzles"},
         nullptr,
         0},
        {"nozzles: busy ends it with one message",
         1005,
         true,
         {1009, 1011},
         0,
         kDeviceIdentifier,
         {},
         {"This functionality is not available while printer is busy."},
         nullptr,
         0},
        {"nozzles: no monitor, one more try",
         1005,
         true,
         {1013},
         0,
         kDeviceIdentifier,
         {},
         {kNozzlesSent},
         "qovacln4.out",
         0},
        {"nozzles: other model", 1005, true, {}, 0, other, {267}, {}, nullptr, 0},
        {"align: prompt", 1003, true, {}, 0, kDeviceIdentifier, {246}, {kAlignCancelled}, nullptr, 0},
        {"align: other model is not checked here",
         1003,
         true,
         {},
         0,
         other,
         {246},
         {kAlignCancelled},
         nullptr,
         0},
        {"align: new cartridge, wizard first",
         1003,
         true,
         {},
         1,
         kDeviceIdentifier,
         {209},
         {kChangeCancelled},
         nullptr,
         0},
        {"align without bidi: prompt",
         1003,
         false,
         {},
         0,
         kDeviceIdentifier,
         {246},
         {kAlignCancelled},
         nullptr,
         0},
        {"align: busy ends it with one message",
         1003,
         true,
         {1009, 1009},
         0,
         kDeviceIdentifier,
         {},
         {"This functionality is not available while printer is busy."},
         nullptr,
         0},
        {"align: no reply is busy too",
         1003,
         true,
         {1011},
         0,
         kDeviceIdentifier,
         {},
         {"This functionality is not available while printer is busy."},
         nullptr,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The settings are shared by all rows, so a flag left behind by one of them would change
        // the path of the next.
        ASSERT_TRUE(settings_.WriteAlignNeed(0));
        // A new fake drops the files and answers of the previous row. It is put in place before
        // Access() is called, so the page works with this row's values.
        printer_ = FakeMaintenancePrinter{};
        printer_.results = c.results;
        printer_.newLeft = c.newLeft;
        printer_.identifier = c.identifier;
        MaintenancePage page(printer_.Access(c.bidi));
        // The first Retry/Cancel box is answered Retry, every later one Cancel.
        MessageBoxAnswerer boxes(QMessageBox::Cancel);
        boxes.SetAnswers({QMessageBox::Ok, QMessageBox::Retry});
        // Cancelling every dialog keeps a row short: the action stops at its first dialog and
        // closes with its cancelled message or none.
        test::DialogPresser dialogs(kIdCancel);
        page.findChild<QPushButton*>(QString::number(c.button))->click();
        EXPECT_EQ(dialogs.ids(), c.dialogs);
        EXPECT_EQ(boxes.texts(), c.messages);
        if (c.pipeFile != nullptr) {
            // Stops the test here if nothing was sent, since the next line reads the first
            // element.
            ASSERT_EQ(printer_.pipeFiles.size(), 1u);
            EXPECT_EQ(printer_.pipeFiles[0].filename(), c.pipeFile);
        } else {
            EXPECT_TRUE(printer_.pipeFiles.empty());
        }
        EXPECT_EQ(static_cast<int>(printer_.jobFiles.size()), c.jobFiles);
    }
}

// An alignment run to its end, from the page's button or after the cartridge wizard, closes with
// one message that the cartridges are aligned.
TEST_F(MaintenancePageTest, AnAlignmentTakenToItsEndSaysTheCartridgesAreAligned) {
    // The second button takes the longer way, through the wizard, and must end with the same
    // single message and the same file.
    for (const int button : {kIdAlignCartridges, kIdInstallCartridge}) {
        SCOPED_TRACE(button);
        ASSERT_TRUE(settings_.WriteAlignNeed(0));
        printer_ = FakeMaintenancePrinter{};
        MaintenancePage page(printer_.Access());
        MessageBoxAnswerer boxes;
        std::vector<int> dialogs;
        // The wizard needs its two slots chosen before "Continue >"; every other dialog is
        // taken as it comes.
        QTimer presser;
        presser.setInterval(5);
        // The click below blocks until the last dialog is closed, so the timer works from inside
        // the dialogs' event loops.
        QObject::connect(&presser, &QTimer::timeout, [&] {
            PopupDialog* dialog = test::ShownDialog();
            // The mark sits on the dialog object and not on its id. Later ticks that find the same
            // dialog still open leave it alone.
            if (dialog == nullptr || dialog->property("pressed").toBool()) return;
            // Set before the lists are touched: a choice asks the printer and might open a box,
            // whose event loop would let this timer fire again on the same wizard.
            dialog->setProperty("pressed", true);
            dialogs.push_back(dialog->dialogId());
            if (auto* wizard = qobject_cast<CartridgeWizardDialog*>(dialog)) {
                wizard->combo(WizardSlot::Left)->setCurrentIndex(0);
                wizard->combo(WizardSlot::Right)->setCurrentIndex(0);
            }
            test::Press(*dialog, kIdOk);
        });
        presser.start();
        page.findChild<QPushButton*>(QString::number(button))->click();
        // Aligning goes from the prompt, 246, to the alignment dialog, 200. Installing puts the
        // wizard, 209, in front of the same two.
        const std::vector<int> expected =
            button == kIdAlignCartridges ? std::vector<int>{246, 200} : std::vector<int>{209, 246, 200};
        EXPECT_EQ(dialogs, expected);
        EXPECT_EQ(boxes.texts(), QStringList{"The cartridges are aligned."});
        // The alignment sheet is printed once on either way, even when the wizard ran first.
        ASSERT_EQ(printer_.pipeFiles.size(), 1u);
        EXPECT_EQ(printer_.pipeFiles[0].filename(), "qovaalg4.out");
    }
}

}  // namespace
}  // namespace brisquel::driver::ui
