/*
 * Works the cartridge wizard, the alignment prompt and the alignment dialog as real widgets
 * against a fake printer, and runs the nozzle check and the wait for a ready printer the same way.
 * A test first sets the fake's fields and the stored settings, then opens a dialog on
 * printer_.Access(), finds controls by their numeric object names and presses them. The outcome is
 * read from the settings, from what the fake recorded and from the texts of the message boxes.
 * Access(false) takes the route without bidi, where files go out as jobs and packets raw.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTest>

#include "driver/plugins/common/AlignmentModels.h"
#include "driver/plugins/common/MaintenanceFiles.h"
#include "driver/plugins/ui/AlignmentDialog.h"
#include "driver/plugins/ui/AlignmentPromptDialog.h"
#include "driver/plugins/ui/BannerWidget.h"
#include "driver/plugins/ui/CartridgeWizardDialog.h"
#include "driver/plugins/ui/MaintenanceDialogs.h"
#include "tests/driver/plugins/ui/DialogDriver.h"
#include "tests/driver/plugins/ui/FakeMaintenancePrinter.h"
#include "tests/support/QtApp.h"
#include "tests/support/TempRoot.h"

namespace brisquel::driver::ui {
namespace {

using test::FakeMaintenancePrinter;
using test::MessageBoxAnswerer;
using enum WizardSlot;

// Types 3 and 7 belong to the left slot's list, 1 and 6 to the right one's. In both lists 0 is the
// entry for no cartridge.
constexpr std::uint32_t kBlack = 1;
constexpr std::uint32_t kColour = 3;
constexpr std::uint32_t kBlack0 = 6;
constexpr std::uint32_t kColour0 = 7;

// Settings are written before a dialog is built, since the dialogs take their opening state from
// them. The fake outlives every dialog of a test, so its records add up over several dialogs.
class MaintenanceDialogsTest : public ::testing::Test {
protected:
    void SetUp() override {
        brisquel::test::EnsureQtApp();
        ASSERT_TRUE(settings_.WriteCartridges(kColour, kBlack));
        // Both flags start at 1, so that a later 0 shows that a dialog cleared them. A test that
        // expects the wizard to raise the alignment flag writes 0 first.
        ASSERT_TRUE(settings_.WriteAlignNeed(1));
        ASSERT_TRUE(settings_.WriteDword(kUseDefaultValues, 1));
        InkCounters counters{};
        // A value other than zero tells counters that were kept from counters that were zeroed.
        counters.fill(1000);
        ASSERT_TRUE(settings_.WriteInkCounters(counters));
    }
    std::uint32_t AlignNeed() const {
        // If the read leaves the value alone, 99 comes back, which no test expects.
        std::uint32_t value = 99;
        settings_.ReadAlignNeed(&value);
        return value;
    }
    std::pair<std::uint32_t, std::uint32_t> Cartridges() const {
        std::uint32_t left = 99;
        std::uint32_t right = 99;
        settings_.ReadCartridges(&left, &right);
        return {left, right};
    }
    // Controls carry their id as object name. findChild gives null for an unknown id and the
    // callers use the result directly, so an id must exist in the dialog.
    QPushButton* Button(QWidget& dialog, int id) {
        return dialog.findChild<QPushButton*>(QString::number(id));
    }

    brisquel::test::TempRoot root_;
    PrinterSettings settings_{"disc1"};
    FakeMaintenancePrinter printer_;
};

TEST_F(MaintenanceDialogsTest, WizardOpensWithTheModelsListsAndEverythingDisabled) {
    for (int id : {kInstallWizardDialog, kIdentifyWizardDialog}) {
        SCOPED_TRACE(id);
        CartridgeWizardDialog wizard(id, printer_.Access());
        EXPECT_EQ(wizard.windowTitle(), "disc1");
        EXPECT_EQ(wizard.objectName(), QString::number(id));
        ASSERT_NE(wizard.banner(), nullptr);
        EXPECT_EQ(wizard.banner()->objectName(), id == 209 ? "1072" : "1086");
        EXPECT_EQ(wizard.banner()->texts().value(0),
                  id == 209 ? "Install/Change Print Cartridge" : "Print Cartridge Identification");
        auto* left = wizard.findChild<QComboBox*>("1043");
        auto* right = wizard.findChild<QComboBox*>("1049");
        ASSERT_NE(left, nullptr);
        ASSERT_NE(right, nullptr);
        // The order counts, because the other tests choose by index: on the left 0 is type 3, 1 is
        // type 7 and 2 is no cartridge.
        const std::vector<std::pair<QComboBox*, std::vector<std::uint32_t>>> lists = {
            {left, {kColour, kColour0, 0}}, {right, {kBlack, kBlack0, 0}}};
        for (const auto& [combo, types] : lists) {
            ASSERT_EQ(combo->count(), static_cast<int>(types.size()));
            for (int i = 0; i < combo->count(); ++i) EXPECT_EQ(combo->itemData(i).toUInt(), types[i]);
            // Nothing is preselected, although the settings already hold types 3 and 1.
            EXPECT_EQ(combo->currentIndex(), -1);
        }
        EXPECT_EQ(left->itemText(2), "No Cartridge");
        for (int radio : {1082, 1083, 1084, 1085}) {
            auto* button = wizard.findChild<QRadioButton*>(QString::number(radio));
            ASSERT_NE(button, nullptr);
            EXPECT_FALSE(button->isEnabled());
            // One radio button of each pair is checked even while disabled, so a slot has an
            // answer as soon as its buttons are enabled.
            EXPECT_EQ(button->isChecked(), radio == 1082 || radio == 1084);
        }
        EXPECT_FALSE(Button(wizard, kIdOk)->isEnabled());
        EXPECT_EQ(Button(wizard, kIdOk)->text(), "Continue >");
        EXPECT_TRUE(wizard.findChild<QWidget*>("1102")->isHidden());
    }
}

TEST_F(MaintenanceDialogsTest, WizardControlsFollowThePrintersReply) {
    printer_.left = kColour;
    printer_.right = 0;
    MessageBoxAnswerer boxes;
    CartridgeWizardDialog wizard(kInstallWizardDialog, printer_.Access());
    wizard.combo(Left)->setCurrentIndex(0);
    EXPECT_TRUE(wizard.newButton(Left)->isEnabled());
    EXPECT_TRUE(wizard.usedButton(Left)->isEnabled());
    EXPECT_TRUE(Button(wizard, kIdOk)->isEnabled());
    EXPECT_TRUE(boxes.texts().isEmpty());

    // Index 1 is type 6, but the fake reports 0 for the right slot. The wizard gives the message
    // and takes the choice back to -1.
    wizard.combo(Right)->setCurrentIndex(1);  // the printer has no cartridge there
    EXPECT_EQ(boxes.texts(), QStringList{"Insert cartridge into carrier slot."});
    EXPECT_EQ(wizard.combo(Right)->currentIndex(), -1);
    EXPECT_FALSE(wizard.newButton(Right)->isEnabled());
    EXPECT_TRUE(Button(wizard, kIdOk)->isEnabled());  // the left one is chosen

    // From here the fake answers with an error code in place of a slot report. The boxes keep all
    // texts, so the new message is the second one, at index 1.
    printer_.result = 1008;
    wizard.combo(Right)->setCurrentIndex(0);
    EXPECT_EQ(boxes.texts().value(1), "Communication Not Available");
    EXPECT_EQ(wizard.combo(Right)->currentIndex(), -1);

    wizard.usedButton(Left)->click();
    EXPECT_FALSE(wizard.model().IsNew(Left));
    wizard.newButton(Left)->click();
    EXPECT_TRUE(wizard.model().IsNew(Left));
}

TEST_F(MaintenanceDialogsTest, ContinueWithTheLeftAnsweredUsedKeepsItsCountersAndZeroesTheRight) {
    printer_.left = kColour;
    printer_.right = kBlack;
    // Cleared first, so that the 1 checked after Continue can only come from the wizard.
    ASSERT_TRUE(settings_.WriteAlignNeed(0));
    MessageBoxAnswerer boxes;
    CartridgeWizardDialog wizard(kInstallWizardDialog, printer_.Access());
    wizard.combo(Left)->setCurrentIndex(0);
    wizard.combo(Right)->setCurrentIndex(0);
    // Only the left slot is answered as used. The right one keeps its preset answer, new, so type
    // 3 stays at 1000 in its counters and type 1 drops to 0.
    wizard.usedButton(Left)->click();
    Button(wizard, kIdOk)->click();
    EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join('|').toStdString();
    ASSERT_TRUE(wizard.ended());
    EXPECT_EQ(wizard.result(), kResultOk);
    EXPECT_EQ(Cartridges(), std::make_pair(kColour, kBlack));
    EXPECT_EQ(AlignNeed(), 1u);
    EXPECT_TRUE(printer_.Sent(SetCartridgesPacket(kColour, kBlack)));
    InkCounters counters{};
    ASSERT_TRUE(settings_.ReadInkCounters(counters));
    for (std::size_t index : InkCounterIndexes(kColour)) EXPECT_EQ(counters[index], 1000u) << index;
    for (std::size_t index : InkCounterIndexes(kBlack)) EXPECT_EQ(counters[index], 0u) << index;
}

TEST_F(MaintenanceDialogsTest, ContinueWithoutBidiSendsTheRawPacket) {
    // The stored pair differs from the one chosen below; otherwise the check of the settings would
    // pass without a write.
    ASSERT_TRUE(settings_.WriteCartridges(kColour0, kBlack0));
    CartridgeWizardDialog wizard(kInstallWizardDialog, printer_.Access(false));
    wizard.combo(Left)->setCurrentIndex(0);
    wizard.combo(Right)->setCurrentIndex(0);
    // Without bidi, choosing a type asks the printer nothing and is accepted as it stands.
    EXPECT_TRUE(printer_.transactions.empty());
    Button(wizard, kIdOk)->click();
    ASSERT_TRUE(wizard.ended());
    EXPECT_EQ(Cartridges(), std::make_pair(kColour, kBlack));
    ASSERT_EQ(printer_.rawPackets.size(), 1u);
    const BidiPacket raw = SetCartridgesRawPacket(kColour, kBlack);
    EXPECT_EQ(printer_.rawPackets[0], std::vector<std::uint8_t>(raw.bytes().begin(), raw.bytes().end()));
}

TEST_F(MaintenanceDialogsTest, BothSlotsReportedEmptyKeepsTheWizardAndStoresNothing) {
    ASSERT_TRUE(settings_.WriteCartridges(kColour0, kBlack0));
    ASSERT_TRUE(settings_.WriteAlignNeed(0));
    MessageBoxAnswerer boxes;
    CartridgeWizardDialog wizard(kInstallWizardDialog, printer_.Access());
    printer_.left = kColour;
    printer_.right = kBlack;
    wizard.combo(Left)->setCurrentIndex(0);
    wizard.combo(Right)->setCurrentIndex(0);
    // The cartridges vanish after both choices were accepted. Continue must therefore ask the
    // printer again and not rely on the earlier answers.
    printer_.left = 0;
    printer_.right = 0;
    Button(wizard, kIdOk)->click();
    EXPECT_FALSE(wizard.ended());
    EXPECT_EQ(boxes.texts(), QStringList{"Insert cartridge into carrier slot."});
    EXPECT_EQ(wizard.combo(Left)->currentIndex(), -1);
    EXPECT_EQ(wizard.combo(Right)->currentIndex(), -1);
    EXPECT_FALSE(Button(wizard, kIdOk)->isEnabled());
    // The pair from before the wizard is still stored, and the alignment flag stays 0.
    EXPECT_EQ(Cartridges(), std::make_pair(kColour0, kBlack0));
    EXPECT_EQ(AlignNeed(), 0u);
}

TEST_F(MaintenanceDialogsTest, ContinueWithAnEmptyListWarnsInvalidCombination) {
    MessageBoxAnswerer boxes;
    CartridgeWizardDialog wizard(kInstallWizardDialog, printer_.Access());
    // One chosen slot is enough to enable Continue, but the right list still stands at -1. That is
    // not the same as choosing the entry for no cartridge, so Continue warns and the wizard stays
    // open.
    wizard.combo(Left)->setCurrentIndex(0);
    ASSERT_TRUE(Button(wizard, kIdOk)->isEnabled());
    Button(wizard, kIdOk)->click();
    EXPECT_FALSE(wizard.ended());
    EXPECT_EQ(boxes.texts(), QStringList{"Invalid Cartridge Combination"});
}

TEST_F(MaintenanceDialogsTest, WizardCancelResumesTheHeldJobs) {
    CartridgeWizardDialog wizard(kIdentifyWizardDialog, printer_.Access());
    Button(wizard, kIdCancel)->click();
    EXPECT_EQ(wizard.result(), kResultCancel);
    // Cancel lets the held jobs go on exactly once and leaves the stored cartridges as they were.
    EXPECT_EQ(printer_.resumed, 1);
    EXPECT_EQ(Cartridges(), std::make_pair(kColour, kBlack));
}

TEST_F(MaintenanceDialogsTest, PromptContinueNeedsACartridgeAndCancelLeavesTheAlignment) {
    {
        AlignmentPromptDialog prompt(printer_.Access());
        EXPECT_EQ(prompt.objectName(), "246");
        EXPECT_EQ(prompt.windowTitle(), "disc1");
        EXPECT_EQ(prompt.banner()->texts(),
                  (QStringList{"Prepare for Alignment",
                               "The alignment process will optimize your print quality."}));
        EXPECT_NE(prompt.findChild<QWidget*>("1087"), nullptr);
        EXPECT_TRUE(prompt.findChild<QWidget*>("1096")->isHidden());
        EXPECT_TRUE(Button(prompt, kIdOk)->isEnabled());
        EXPECT_EQ(Button(prompt, kIdCancel)->text(), "Cancel Printing");
        Button(prompt, kIdCancel)->click();
        EXPECT_EQ(prompt.result(), kResultCancel);
    }
    // Cancelling is final: the alignment flag and the default values flag both go from 1 to 0, so
    // the alignment is not asked for again.
    EXPECT_EQ(AlignNeed(), 0u);
    EXPECT_EQ(settings_.ReadDword(kUseDefaultValues), 0u);
    EXPECT_EQ(printer_.resumed, 1);

    // With no cartridge stored in either slot there is nothing to align, and Continue is disabled
    // from the start.
    ASSERT_TRUE(settings_.WriteCartridges(0, 0));
    AlignmentPromptDialog empty(printer_.Access());
    EXPECT_FALSE(Button(empty, kIdOk)->isEnabled());
}

TEST_F(MaintenanceDialogsTest, AlignmentDialogShowsTheClassesSections) {
    struct Case {
        std::uint32_t left, right;
        std::size_t sections;
    };
    for (const Case& c : {Case{kColour, kBlack, 4}, Case{0, kBlack, 1}, Case{kColour, 0, 1}}) {
        // The trace number names the case: 31 for both cartridges, 1 for black alone, 30 for
        // colour alone.
        SCOPED_TRACE(c.left * 10 + c.right);
        ASSERT_TRUE(settings_.WriteCartridges(c.left, c.right));
        AlignmentDialog dialog(printer_.Access());
        EXPECT_EQ(dialog.objectName(), "200");
        EXPECT_EQ(dialog.windowTitle(), "disc1");
        EXPECT_EQ(dialog.banner()->texts().value(0), "Cartridge Alignment");
        EXPECT_EQ(dialog.visibleSections(), c.sections);
        for (std::size_t s = 0; s < AlignmentFormModel::kSections; ++s) {
            QLineEdit* edit = dialog.findChild<QLineEdit*>(QString::number(AlignmentFormModel::kEditIds[s]));
            ASSERT_NE(edit, nullptr);
            EXPECT_EQ(edit->maxLength(), 2);
            // Sections in use start with a value and the rest are blank. With one section, box 0
            // is filled and the boxes after it are empty.
            EXPECT_EQ(edit->text().isEmpty(), s >= c.sections);
            EXPECT_NE(dialog.findChild<QWidget*>(QString::number(AlignmentDialog::kScrollIds[s])), nullptr);
        }
        // Colour alone begins with its own example picture, 251; the two cases with a black
        // cartridge begin with 202.
        const int firstPicture = c.left == kColour && c.right == 0 ? 251 : 202;
        EXPECT_EQ(dialog.model().ExamplePictureId(0), firstPicture);
        EXPECT_NE(dialog.findChild<QWidget*>("1041"), nullptr);
    }
}

TEST_F(MaintenanceDialogsTest, AlignmentBoxesAreCheckedAsTyped) {
    AlignmentDialog dialog(printer_.Access());
    dialog.show();
    QLineEdit* a = dialog.edit(0);
    const struct {
        const char* typed;
        // The text is corrected while it is typed: 35 is cut to the upper limit 14, a letter
        // becomes 0, and 7 is within range and stays.
        const char* shown;
    } cases[] = {{"35", "14"}, {"x", "0"}, {"7", "7"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // Selecting everything makes the keys replace the previous case's text and not add to it.
        a->selectAll();
        QTest::keyClicks(a, c.typed);
        EXPECT_EQ(a->text(), c.shown);
    }
    QScrollBar* bar = dialog.scrollBar(0);
    // The step directions are reversed: Sub raises the value and Add lowers it. From 7 one Sub
    // gives 8, then two Adds give 6.
    bar->triggerAction(QAbstractSlider::SliderSingleStepSub);  // the up arrow
    EXPECT_EQ(a->text(), "8");
    bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(a->text(), "6");
    a->setText("14");
    // At the upper limit a further step up changes nothing and does not wrap round.
    bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
    EXPECT_EQ(a->text(), "14");
    dialog.hide();
}

TEST_F(MaintenanceDialogsTest, AlignmentOkStoresAndSendsAndCancelStillClearsAlignNeed) {
    {
        AlignmentDialog dialog(printer_.Access());
        // Each section gets a different value, 3 to 6, so swapped sections would show in the
        // stored list and in the packet.
        for (std::size_t s = 0; s < 4; ++s) dialog.edit(s)->setText(QString::number(3 + s));
        Button(dialog, kIdOk)->click();
        EXPECT_EQ(dialog.result(), kResultOk);
    }
    std::vector<std::uint32_t> values;
    ASSERT_TRUE(settings_.ReadAlignValues(values));
    EXPECT_EQ(values, (std::vector<std::uint32_t>{3, 4, 5, 6}));
    EXPECT_TRUE(printer_.Sent(AlignmentPacket(2, values)));
    EXPECT_EQ(AlignNeed(), 0u);
    EXPECT_EQ(printer_.resumed, 1);

    // Raised again, because OK has just cleared it and the check after Cancel would otherwise
    // prove nothing.
    ASSERT_TRUE(settings_.WriteAlignNeed(1));
    AlignmentDialog dialog(printer_.Access(false));
    dialog.edit(0)->setText("9");
    Button(dialog, kIdCancel)->click();
    EXPECT_EQ(dialog.result(), kResultCancel);
    EXPECT_EQ(AlignNeed(), 0u);
    EXPECT_EQ(settings_.ReadDword(kUseDefaultValues), 0u);
    ASSERT_TRUE(settings_.ReadAlignValues(values));
    // The 9 typed before Cancel was dropped; the first value is still the 3 stored by OK.
    EXPECT_EQ(values[0], 3u);
}

TEST_F(MaintenanceDialogsTest, WizardThenPromptThenAlignmentPrintThenDialog) {
    printer_.left = kColour;
    printer_.right = kBlack;
    std::vector<int> seen;
    // Each dialog as it comes: the wizard is filled in, the prompt and the alignment dialog
    // are answered with OK.
    QTimer driver;
    driver.setInterval(5);
    // RunCartridgeWizard does not return until the last dialog is closed, so the dialogs are
    // answered from a timer that fires inside their event loops.
    QObject::connect(&driver, &QTimer::timeout, [&] {
        PopupDialog* dialog = test::ShownDialog();
        // A tick may find the dialog that was already answered, so an id equal to the last one
        // seen is skipped and each dialog is pressed once.
        if (dialog == nullptr || (!seen.empty() && seen.back() == dialog->dialogId())) return;
        seen.push_back(dialog->dialogId());
        if (auto* wizard = qobject_cast<CartridgeWizardDialog*>(dialog)) {
            // The fake reports types 3 and 1 while 7 and 6 are chosen here, and 7 and 6 end up
            // stored. The report decides whether a slot is filled; the type comes from the user's
            // choice.
            wizard->combo(Left)->setCurrentIndex(1);
            wizard->combo(Right)->setCurrentIndex(1);
        }
        test::Press(*dialog, kIdOk);
    });
    driver.start();
    EXPECT_EQ(RunCartridgeWizard(kInstallWizardDialog, printer_.Access(), nullptr), kResultOk);
    driver.stop();
    EXPECT_EQ(seen, (std::vector<int>{209, 246, 200}));
    EXPECT_EQ(Cartridges(), std::make_pair(kColour0, kBlack0));
    ASSERT_EQ(printer_.pipeFiles.size(), 1u);
    EXPECT_EQ(printer_.pipeFiles[0].filename(), "qovaalg4.out");
    EXPECT_EQ(AlignNeed(), 0u);
}

TEST_F(MaintenanceDialogsTest, NozzleCheckGoesThroughThePipeOrAsAJob) {
    EXPECT_TRUE(NozzleCheck(nullptr, printer_.Access()));
    ASSERT_EQ(printer_.pipeFiles.size(), 1u);
    EXPECT_EQ(printer_.pipeFiles[0], MaintenanceFilePath(MaintenanceAction::NozzleCheck, 2));
    EXPECT_TRUE(NozzleCheck(nullptr, printer_.Access(false)));
    ASSERT_EQ(printer_.jobFiles.size(), 1u);

    // A failed send asks to retry (string 6); Cancel ends the check.
    MaintenanceAccess failing = printer_.Access(false);
    int tries = 0;
    // The count never falls below zero, so each send fails while the attempts are counted.
    failing.printFile = [&tries](const std::filesystem::path&) { return ++tries < 0; };
    MessageBoxAnswerer boxes(QMessageBox::Retry);
    // Retry alone would repeat for ever. After 200 ms the answer changes to Cancel, which ends the
    // loop, so the number of tries depends on timing and only a lower bound of 2 is checked.
    QTimer::singleShot(200, [&boxes] { boxes.SetAnswer(QMessageBox::Cancel); });
    EXPECT_FALSE(NozzleCheck(nullptr, failing));
    EXPECT_GE(tries, 2);
    EXPECT_EQ(boxes.texts().value(0), "Error cleaning print nozzles");
}

TEST_F(MaintenanceDialogsTest, SleepingPrinterIsWokenAndCoverOpenAsksTheUser) {
    printer_.state = 3;
    MaintenanceAccess access = printer_.Access();
    int slept = 0;
    // Stands in for the real pause and moves the printer on: state 3 is answered with a wake
    // packet and a sleep, and after it the fake reports 4, which brings up the cover dialog.
    access.sleep = [&](std::chrono::milliseconds pause) {
        EXPECT_EQ(pause, kWakePause);
        ++slept;
        printer_.state = 4;
    };
    test::WhenShown([this](PopupDialog& dialog) {
        EXPECT_EQ(dialog.dialogId(), kCoverOpenDialog);
        // The state is set to 0 before OK is pressed, so that the next look at the printer finds
        // it ready and the wait ends with true.
        printer_.state = 0;
        test::Press(dialog, kIdOk);
    });
    EXPECT_TRUE(WaitForPrinterReady(access, nullptr));
    EXPECT_EQ(slept, 1);
    EXPECT_TRUE(printer_.Sent(WakePacket(true)));
}

}  // namespace
}  // namespace brisquel::driver::ui
