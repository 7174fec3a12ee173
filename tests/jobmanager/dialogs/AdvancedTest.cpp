// The Properties dialog against the fake device library, offscreen.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <cstring>

#include "jobmanager/dialogs/CAdvanced.h"
#include "tests/jobmanager/dialogs/DialogFixture.h"

namespace brisquel::dialogs::test {
namespace {

// Shared steps for the dialog tests: open a CAdvanced on the fake library, find its controls by
// number and act on them as a user would. The checks then look at three places: the calls the fake
// recorded, the messages the prompter collected and the values left in the settings.
class AdvancedTest : public DialogTest {
protected:
    // The unit and its type must be set before show(), because opening already queries the device
    // with them. The dialog is returned only after the wait for those calls, so a test starts from
    // a settled window.
    std::unique_ptr<CAdvanced> Open(std::uint32_t unitType, std::int32_t unit = 1) {
        auto dialog = std::make_unique<CAdvanced>(*dll, *bridge, prompter, settings, "Disc Publisher");
        dialog->unit = unit;
        dialog->unitType = unitType;
        dialog->show();
        EXPECT_TRUE(PumpUntil([&] { return !dialog->Busy(); }));
        return dialog;
    }
    // Controls carry their numeric id as object name. findChild returns null when either the name
    // or the type T does not match, so both have to be right before the result is used.
    template <class T>
    static T* Child(QWidget& dialog, int id) {
        return dialog.findChild<T*>(QString::number(id));
    }
    // setCurrentIndex alone does not emit activated, which Qt reserves for a choice made by the
    // user, so the signal is sent by hand.
    static void Choose(QComboBox* list, int index) {
        list->setCurrentIndex(index);
        emit list->activated(index);
    }
};

TEST_F(AdvancedTest, OfflineUnitOpensWithoutAnyDeviceCall) {
    auto dialog = Open(CAdvanced::kOffline);
    for (int id : {1035, 1030, 1032, 1073}) EXPECT_FALSE(Child<QWidget>(*dialog, id)->isEnabled()) << id;
    EXPECT_TRUE(fake.Names().empty());
}

TEST_F(AdvancedTest, OpeningAsksTheUnitInOrder) {
    fake->SetResult("dllEnableBuzzer", 1);
    fake->SetResult("dllGetCurrentAIN", 0);
    auto dialog = Open(1);
    // The whole list is compared, so an additional call or a changed order fails as well as a
    // lacking one.
    EXPECT_EQ(fake.Names(),
              (std::vector<std::string>{"dllGetStatus", "dllEnableBuzzer", "dllGetCurrentAIN"}));
    EXPECT_TRUE(Child<QCheckBox>(*dialog, 1035)->isChecked());
    EXPECT_TRUE(Child<QCheckBox>(*dialog, 1051)->isChecked());
    EXPECT_TRUE(Child<QComboBox>(*dialog, 1066)->isEnabled());
    EXPECT_EQ(Child<QComboBox>(*dialog, 1066)->currentIndex(), 6);  // audio CD read: 24x by default
    // The rate in the text follows from the speed: 24 x 176 = 4224 here, and 2.4 x 1385 = 3324 in
    // the list of 1061.
    EXPECT_EQ(Child<QComboBox>(*dialog, 1066)->currentText(), " 24x (4224 KBps)");
    EXPECT_EQ(Child<QComboBox>(*dialog, 1065)->count(), 18);
    EXPECT_EQ(Child<QComboBox>(*dialog, 1061)->count(), 12);
    EXPECT_EQ(Child<QComboBox>(*dialog, 1061)->itemText(9), "2.4x (3324 KBps)");
}

// A status of 0xFFFFFFFF means the unit is gone. The dialog then reports it once, closes itself
// and makes no further call, so neither the buzzer nor auto-insert is queried.
TEST_F(AdvancedTest, DisconnectedUnitClosesTheDialog) {
    fake->SetResult("dllGetStatus", 0xFFFFFFFF);
    auto dialog = Open(1);
    EXPECT_TRUE(PumpUntil([&] { return !dialog->isVisible(); }));
    EXPECT_EQ(prompter.MessageTexts(), std::vector<std::string>{"Error: Unit has been disconnected"});
    EXPECT_EQ(fake.Names(), std::vector<std::string>{"dllGetStatus"});
}

// The settings are filled in before opening, with values that must survive both the opening and
// the press of 1121. Disabled drive controls must not write their own state over them.
TEST_F(AdvancedTest, UnitWithoutDrivesKeepsDriveControlsAndTheirValues) {
    settings.WriteInt("BufferSize", 300);
    settings.WriteInt("CDRead", 4);
    settings.WriteInt("EjectBadDiscs", 0);
    auto dialog = Open(0);
    for (int id : {1088, 1089, 1051, 1052, 1118, 1065, 1063, 1066, 1064, 1062, 1061})
        EXPECT_FALSE(Child<QWidget>(*dialog, id)->isEnabled()) << id;
    Child<QPushButton>(*dialog, 1121)->click();
    ASSERT_TRUE(PumpUntil([&] { return !dialog->Busy(); }));
    // The fallback of -1 tells a key that was never written from one holding a real value.
    EXPECT_EQ(settings.ReadInt("BufferSize", -1), 300);
    EXPECT_EQ(settings.ReadInt("CDRead", -1), 4);
    EXPECT_EQ(settings.ReadInt("EjectBadDiscs", -1), 0);
    EXPECT_EQ(settings.ReadInt("ExternalPrint", -1), 2);
    EXPECT_EQ(settings.ReadInt("ExternalPower", -1), 2);
    // The buzzer is turned on, auto-insert (no drives) is left alone.
    EXPECT_EQ(fake->CallsOf("dllDisableAIN").size(), 0u);
    ASSERT_EQ(fake->CallsOf("dllEnableBuzzer").size(), 2u);
}

// Each click is stored at once. Turning the mode on checks and locks the eject box and stores 1
// over the earlier 0; turning it off unlocks the box but does not bring that 0 back.
TEST_F(AdvancedTest, HundredDiscModeForcesEjectingBadDiscs) {
    auto dialog = Open(1);
    auto* kiosk = Child<QCheckBox>(*dialog, 1053);
    auto* eject = Child<QCheckBox>(*dialog, 1052);
    eject->click();  // cleared first
    EXPECT_EQ(settings.ReadInt("EjectBadDiscs", -1), 0);
    kiosk->click();
    EXPECT_TRUE(eject->isChecked());
    EXPECT_FALSE(eject->isEnabled());
    EXPECT_EQ(settings.ReadInt("Kiosk", -1), 1);
    EXPECT_EQ(settings.ReadInt("EjectBadDiscs", -1), 1);
    kiosk->click();
    EXPECT_TRUE(eject->isEnabled());
    EXPECT_TRUE(eject->isChecked());
    EXPECT_EQ(settings.ReadInt("Kiosk", -1), 0);
}

TEST_F(AdvancedTest, BufferSizeAndInkLimit) {
    auto dialog = Open(1);
    auto* enable = Child<QCheckBox>(*dialog, 1088);
    auto* edit = Child<QLineEdit>(*dialog, 1089);
    enable->click();
    EXPECT_TRUE(edit->isEnabled());
    EXPECT_EQ(settings.ReadInt("BufferSizeEnable", -1), 1);
    edit->setText("200");
    // setText does not emit textEdited, which Qt sends only for typing, so the test emits it to
    // reach the code that stores the size.
    emit edit->textEdited("200");
    EXPECT_EQ(settings.ReadInt("BufferSize", -1), 200);
    edit->clear();
    emit edit->textEdited("");
    EXPECT_EQ(settings.ReadInt("BufferSize", -1), 0);
    // The size goes back to 200 first, so that the 160 read after switching the option off can
    // only come from the reset.
    edit->setText("200");
    emit edit->textEdited("200");
    enable->click();
    EXPECT_EQ(settings.ReadInt("BufferSize", -1), 160);
    EXPECT_EQ(edit->text(), "160");
    EXPECT_FALSE(edit->isEnabled());

    auto* ink = Child<QCheckBox>(*dialog, 1071);
    auto* level = Child<QComboBox>(*dialog, 1072);
    EXPECT_FALSE(level->isEnabled());
    ink->click();
    EXPECT_TRUE(level->isEnabled());
    EXPECT_EQ(level->itemText(5), "25%");
    Choose(level, 5);
    // The setting holds the index in the list, not the percentage: the entry "25%" is stored as 5.
    EXPECT_EQ(settings.ReadInt("InkErrorLevel", -1), 5);
    EXPECT_EQ(settings.ReadInt("InkErrorEnable", -1), 1);
}

// A result of 1 lets the operation go on and 0 stops it. For 28 with 3, a time of 10000 still
// passes and 10001 does not; with 2 in its place even 50000 goes on, so the limit belongs to that
// pair.
TEST_F(AdvancedTest, LinkTimeOutIsGivenUpAfterTenSeconds) {
    auto dialog = Open(CAdvanced::kOffline);
    EXPECT_EQ(dialog->DoProgress(1, 28, 3, 10000, 0), 1u);
    EXPECT_EQ(dialog->DoProgress(1, 28, 3, 10001, 0), 0u);
    EXPECT_EQ(dialog->DoProgress(1, 28, 2, 50000, 0), 1u);
    EXPECT_EQ(dialog->DoProgress(1, 33, 0, 0, 0), 1u);
}

TEST_F(AdvancedTest, ParkQuestionCancelledIsAFailedPark) {
    // The library asks through the dialog's callback and fails the park when told to stop.
    fake->SetHandler("dllPark", [](const fakedevicelib::FakeCall& call) -> std::uint64_t {
        const auto* robot = fakedevicelib::FindArg<RobotCallbackRecord>(call);
        // The answer to the question travels back as the callback's result: anything but 1 makes
        // the fake park fail, which the dialog then reports as an error.
        return robot->function(robot->object, 1, 93, 0, 0, 0) == 1 ? 1 : 0;
    });
    auto dialog = Open(1);
    bool shutdown = false;
    QObject::connect(dialog.get(), &CAdvanced::shutdownRequested, [&] { shutdown = true; });
    prompter.QueueAnswer(ui::PromptAnswer::Cancel);
    Child<QPushButton>(*dialog, 1073)->click();
    ASSERT_TRUE(PumpUntil([&] { return !dialog->Busy(); }));
    const auto texts = prompter.MessageTexts();
    // The cancelled run shows two messages, the question and the failure, and must not ask for a
    // shutdown. Only the second run, answered with Ok, does.
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0],
              "Remove CD/DVD baskets from the Disc Publisher.\r\nInsert shipping pad into right basket "
              "position.\r\nPress OK to continue.");
    EXPECT_EQ(texts[1], "Error parking unit");
    EXPECT_FALSE(shutdown);

    prompter.QueueAnswer(ui::PromptAnswer::Ok);
    Child<QPushButton>(*dialog, 1073)->click();
    ASSERT_TRUE(PumpUntil([&] { return !dialog->Busy(); }));
    EXPECT_EQ(prompter.MessageTexts().back(),
              "The Disc Publisher has been parked.\r\nTrunldebay will now be shut down.");
    EXPECT_TRUE(shutdown);
}

// The fake fills the buffers the dialog passes in: arguments 0 and 1 take the cartridge names, 2
// to 5 the levels for cyan, magenta, yellow and black. Levels are printed with two decimals, so
// 99.999 shows as 100.00%, and without a black cartridge the 77 is replaced by 0.00%.
TEST_F(AdvancedTest, InkLevelsWithoutBlackCartridge) {
    fake->SetHandler("dllGetInkLevels", [](const fakedevicelib::FakeCall& call) -> std::uint64_t {
        std::strcpy(static_cast<char*>(*fakedevicelib::FindArg<void*>(call, 0)), "Colour 41");
        std::strcpy(static_cast<char*>(*fakedevicelib::FindArg<void*>(call, 1)), "");
        *static_cast<double*>(*fakedevicelib::FindArg<void*>(call, 2)) = 12.5;
        *static_cast<double*>(*fakedevicelib::FindArg<void*>(call, 3)) = 50;
        *static_cast<double*>(*fakedevicelib::FindArg<void*>(call, 4)) = 99.999;
        *static_cast<double*>(*fakedevicelib::FindArg<void*>(call, 5)) = 77;  // no black cartridge: not shown
        return 1;
    });
    auto dialog = Open(1);
    Child<QPushButton>(*dialog, 1032)->click();
    ASSERT_TRUE(PumpUntil([&] { return !dialog->Busy(); }));
    EXPECT_EQ(
        prompter.MessageTexts().back(),
        "Color cart: Colour 41\r\nBlack cart: Not Present\r\n\r\nCyan 12.50%\r\nMagenta 50.00%\r\nYellow "
        "100.00%\r\nBlack 0.00%");

    // A result of 0 means that nothing was read, so the dialog shows the error instead of any
    // levels.
    fake->SetHandler("dllGetInkLevels", [](const fakedevicelib::FakeCall&) -> std::uint64_t { return 0; });
    Child<QPushButton>(*dialog, 1032)->click();
    ASSERT_TRUE(PumpUntil([&] { return !dialog->Busy(); }));
    EXPECT_EQ(prompter.MessageTexts().back(), "Unable to read ink levels.");
}

// The export answers with the state of the buzzer, not with success or failure. The dialog
// compares it with the state asked for, so 0 is a refusal when turning on and 1 is a refusal when
// turning off.
TEST_F(AdvancedTest, BuzzerRefusalsAreReported) {
    fake->SetResult("dllEnableBuzzer", 0);
    auto dialog = Open(1);
    Child<QCheckBox>(*dialog, 1035)->click();  // on: the unit says off
    ASSERT_TRUE(PumpUntil([&] { return !dialog->Busy(); }));
    EXPECT_EQ(prompter.MessageTexts().back(), "Error enabling buzzer");
    fake->SetResult("dllEnableBuzzer", 1);
    Child<QCheckBox>(*dialog, 1035)->click();  // off: the unit says on
    ASSERT_TRUE(PumpUntil([&] { return !dialog->Busy(); }));
    EXPECT_EQ(prompter.MessageTexts().back(), "Error disabling buzzer");
}

TEST_F(AdvancedTest, WindowStaysResponsiveWhileAnExportBlocks) {
    fake->SetHandler("dllGetStatus", [](const fakedevicelib::FakeCall&) -> std::uint64_t {
        std::this_thread::sleep_for(std::chrono::seconds(2));
        return 0;
    });
    // Built here rather than with Open(), which would wait until the slow call is over and so miss
    // the busy state under test.
    CAdvanced dialog(*dll, *bridge, prompter, settings, "Disc Publisher");
    dialog.unit = 0;
    dialog.unitType = 1;
    dialog.show();
    bool ticked = false;
    QTimer::singleShot(100, [&] { ticked = true; });
    // The 100 ms timer can fire in time only if the two-second call runs outside the window's
    // thread. The limit of 1500 ms is shorter than the call, so the dialog is still busy in the
    // checks that follow.
    ASSERT_TRUE(PumpUntil([&] { return ticked; }, std::chrono::milliseconds(1500)));
    EXPECT_TRUE(dialog.Busy());
    EXPECT_FALSE(dialog.findChild<QWidget*>("1071")->isEnabled());  // busy: nothing to press
    dialog.close();                                                 // refused while the call runs
    EXPECT_TRUE(dialog.isVisible());
    ASSERT_TRUE(PumpUntil([&] { return !dialog.Busy(); }));
    EXPECT_TRUE(dialog.findChild<QWidget*>("1071")->isEnabled());
}

}  // namespace
}  // namespace brisquel::dialogs::test
