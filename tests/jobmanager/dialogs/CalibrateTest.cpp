// The Calibrate dialog against the fake device library, offscreen.
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionFrame>

#include "jobmanager/dialogs/CCalibrate.h"
#include "jobmanager/dialogs/OffsetSpin.h"
#include "tests/jobmanager/dialogs/DialogFixture.h"

namespace brisquel::dialogs::test {
namespace {

// Plays the robot's stored settings to a Calibrate dialog and reads back what the dialog wrote. A
// test calls Store() before Open(), since the dialog asks for the settings as it opens, and then
// looks at Written() once the dialog has closed.
class CalibrateTest : public DialogTest {
protected:
    // The robot's stored record as dllGetSettings gives it.
    void Store(RobotSettings stored) {
        fake->SetResult("dllSetSettings", 1);
        // The record is captured by value because the handler runs long after this call returns.
        // Calling Store() again replaces the handler, which lets a test change the robot's
        // settings while a dialog is open.
        fake->SetHandler("dllGetSettings", [stored](const fakedevicelib::FakeCall& call) -> std::uint64_t {
            // The order here is that of the out pointers: seven single bytes first, then the
            // threshold as a 32-bit value. Changing it would put values into the wrong fields.
            const std::uint8_t bytes[7] = {stored.y1,
                                           stored.y2,
                                           stored.y3,
                                           stored.printOffset,
                                           stored.discOffset,
                                           stored.pickOffset,
                                           stored.printDetectMode};
            for (std::size_t i = 0; i < 7; ++i)
                *static_cast<std::uint8_t*>(*fakedevicelib::FindArg<void*>(call, i)) = bytes[i];
            *static_cast<std::uint32_t*>(*fakedevicelib::FindArg<void*>(call, 7)) = stored.threshold;
            return 1;
        });
    }
    std::unique_ptr<CCalibrate> Open(std::uint32_t driveType) {
        auto dialog = std::make_unique<CCalibrate>(*dll, *bridge, prompter, "Disc Publisher");
        // The robot events sent by the tests below carry this same 2 as their first argument.
        dialog->deviceIndex = 2;
        dialog->driveType = driveType;
        dialog->show();
        // The dialog is busy while it fetches the settings, so no field is worth reading before
        // this wait ends. EXPECT is used since ASSERT needs a function that returns void.
        EXPECT_TRUE(PumpUntil([&] { return !dialog->Busy(); }));
        return dialog;
    }
    template <class T>
    static T* Child(QWidget& dialog, int id) {
        return dialog.findChild<T*>(QString::number(id));
    }
    static QString Text(QWidget& dialog, int id) { return Child<QLineEdit>(dialog, id)->text(); }
    // The values of the one dllSetSettings call, or none.
    std::vector<std::int64_t> Written() {
        const auto calls = fake->CallsOf("dllSetSettings");
        if (calls.empty()) return {};
        std::vector<std::int64_t> values;
        // The first argument is left out, so the list holds the eight settings in the order of
        // RobotSettings: seven byte values, then the threshold.
        for (std::size_t i = 1; i < calls[0].args.size(); ++i)
            values.push_back(static_cast<std::int64_t>(std::get<std::uint64_t>(calls[0].args[i])));
        return values;
    }
};

TEST_F(CalibrateTest, EveryFieldHasItsLabelOnTheLeftAndItsArrowsBesideIt) {
    Store({0, 0, 0, 35, 35, 50, 0, 920});
    auto dialog = Open(1);
    // Runs the pending layout now, so the positions measured below are final.
    dialog->layout()->activate();
    // Gives a widget's rectangle in the dialog's own coordinates, so that widgets with different
    // parents can be compared.
    const auto place = [&](const QWidget* w) { return QRect(w->mapTo(dialog.get(), QPoint()), w->size()); };
    for (auto* field : dialog->findChildren<QLineEdit*>()) {
        const QRect box = place(field);
        const QString id = field->objectName();
        // Named by a label to its left on the same line, or by its group when it is alone there.
        const QLabel* name = nullptr;
        for (auto* label : dialog->findChildren<QLabel*>())
            if (label->buddy() == field) name = label;
        const auto* group = qobject_cast<QGroupBox*>(field->parentWidget());
        ASSERT_NE(group, nullptr) << id.toStdString();
        if (name == nullptr) {
            // A field may go without a label only when it is the single field of its group, whose
            // title then names it.
            EXPECT_EQ(group->findChildren<QLineEdit*>().size(), 1) << id.toStdString() << " has no label";
        } else {
            const QRect text = place(name);
            EXPECT_LE(text.right(), box.left()) << id.toStdString();
            // The two rectangles only have to overlap in height, since a label and its field need
            // not be equally tall to share a line.
            EXPECT_TRUE(text.top() < box.bottom() && text.bottom() > box.top()) << id.toStdString();
            // The label's text must not be wider than the label, or it would be cut off.
            EXPECT_LE(name->fontMetrics().horizontalAdvance(name->text()), name->width()) << id.toStdString();
        }
    }
    // The arrows stand right of their field, within its height.
    for (auto* spin : dialog->findChildren<OffsetSpin*>()) {
        const QRect arrows = place(spin);
        const QRect field = place(spin->buddy());
        const std::string id = spin->objectName().toStdString();
        EXPECT_GE(arrows.left(), field.right()) << id;
        // One pixel of play is allowed at the top and at the bottom.
        EXPECT_GE(arrows.top(), field.top() - 1) << id;
        EXPECT_LE(arrows.bottom(), field.bottom() + 1) << id;
    }
    Child<QPushButton>(*dialog, 2)->click();
}

// A unit whose every offset is on fills every field, the sensor's with its last reading (0
// before a test), each value whole in its field.
TEST_F(CalibrateTest, EveryFieldShowsTheUnitsValueWhole) {
    // The first byte is signed: 0xF6 is 246, and 246 - 256 is -10.
    Store({0xF6, 10, 0, 50, 50, 100, 255, 1023});  // the widest values: -10, 50, 100 and 1023
    auto dialog = Open(1);
    dialog->layout()->activate();
    for (auto* field : dialog->findChildren<QLineEdit*>()) {
        const std::string id = field->objectName().toStdString();
        EXPECT_FALSE(field->text().isEmpty()) << id;
        QStyleOptionFrame option;
        option.initFrom(field);
        // The style's contents rectangle leaves out the frame, so the text is measured against the
        // room it really has and not against the widget's full width.
        const QRect inside = field->style()->subElementRect(QStyle::SE_LineEditContents, &option, field);
        EXPECT_LE(field->fontMetrics().horizontalAdvance(field->text()), inside.width()) << id;
    }
    EXPECT_EQ(Text(*dialog, 1090), "-10");
    EXPECT_EQ(Text(*dialog, 1113), "0");
    EXPECT_EQ(Text(*dialog, 1109), "1023");
    Child<QPushButton>(*dialog, 2)->click();
}

TEST_F(CalibrateTest, OkWithoutChangesWritesNothingAndReconnects) {
    // 0xFE is 254, which as a signed byte is 254 - 256 = -2. The print offset of 100 means off, so
    // its field is blank, its box clear and its arrows disabled, while the disc offset of 40 shows
    // as it is.
    Store({0xFE, 3, 0, 100, 40, 50, 0, 920});  // left offset -2; printer-tray double pick off
    auto dialog = Open(1);
    EXPECT_EQ(Text(*dialog, 1090), "-2");
    EXPECT_EQ(Text(*dialog, 1099), "");
    EXPECT_FALSE(Child<QCheckBox>(*dialog, 1144)->isChecked());
    EXPECT_FALSE(Child<QWidget>(*dialog, 1100)->isEnabled());
    EXPECT_EQ(Text(*dialog, 1101), "40");
    EXPECT_TRUE(Child<QCheckBox>(*dialog, 1146)->isChecked());
    EXPECT_EQ(Text(*dialog, 1109), "920");
    Child<QPushButton>(*dialog, 1)->click();
    // OK does not hide the dialog at once, so events are processed until it has gone.
    ASSERT_TRUE(PumpUntil([&] { return !dialog->isVisible(); }));
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_TRUE(Written().empty());
    EXPECT_EQ(fake->CallsOf("dllReConnect").size(), 1u);
}

TEST_F(CalibrateTest, SpecialValuesReadAndWritten) {
    // A threshold of 500 reads as off; enabling advanced detection writes 255; the switched-off
    // double pick is written back as 100 and the empty threshold as 0.
    Store({0, 0, 0, 100, 100, 50, 0, 500});
    auto dialog = Open(1);
    EXPECT_FALSE(Child<QCheckBox>(*dialog, 1146)->isChecked());
    EXPECT_EQ(Text(*dialog, 1109), "");
    EXPECT_FALSE(Child<QWidget>(*dialog, 1111)->isEnabled());
    // This box is the only change made, and it is enough for OK to write the whole record.
    Child<QCheckBox>(*dialog, 1168)->click();
    Child<QPushButton>(*dialog, 1)->click();
    ASSERT_TRUE(PumpUntil([&] { return !dialog->isVisible(); }));
    // Against the stored record two values differ: the detect mode went from 0 to 255 and the
    // threshold from 500 to 0, because a threshold that reads as off is written as 0.
    EXPECT_EQ(Written(), (std::vector<std::int64_t>{0, 0, 0, 100, 100, 50, 255, 0}));
}

TEST_F(CalibrateTest, EnableBoxesPutTheirDefaults) {
    // 100 for both double picks and 0 for the threshold are the off values, so the three boxes
    // start clear.
    Store({0, 0, 0, 100, 100, 50, 0, 0});
    auto dialog = Open(1);
    const std::tuple<int, int, int, const char*> rows[] = {
        {1144, 1099, 1100, "35"}, {1145, 1101, 1102, "35"}, {1146, 1109, 1111, "920"}};
    // The first click has to fill in the default and enable the arrows, and the second has to
    // empty the field and disable them again.
    for (const auto& [check, edit, spin, text] : rows) {
        Child<QCheckBox>(*dialog, check)->click();
        EXPECT_EQ(Text(*dialog, edit), text);
        EXPECT_TRUE(Child<QWidget>(*dialog, spin)->isEnabled());
        Child<QCheckBox>(*dialog, check)->click();
        EXPECT_EQ(Text(*dialog, edit), "");
        EXPECT_FALSE(Child<QWidget>(*dialog, spin)->isEnabled());
    }
    // The threshold's spin stays within 501 to 1023.
    Child<QCheckBox>(*dialog, 1146)->click();
    auto* spin = Child<OffsetSpin>(*dialog, 1111);
    EXPECT_EQ(spin->minimum(), 501);
    // From the default of 920, 500 steps down would reach 420, so the last ones must stop at the
    // minimum of 501.
    for (int i = 0; i < 500; ++i) spin->Step(-1);
    EXPECT_EQ(Text(*dialog, 1109), "501");
}

TEST_F(CalibrateTest, UnitWithoutDriveTrayKeepsItsControls) {
    // Both 0 and a value with only the top bit set count as a unit without a drive tray.
    for (const std::uint32_t type : {0u, 0x80000000u}) {
        SCOPED_TRACE(type);
        // The fake is shared by both passes. Reset() drops its script and its log, so Store() has
        // to follow it, and Written() then sees only this pass.
        fake->Reset();
        Store({0, 0, 0, 30, 40, 50, 0, 0});
        auto dialog = Open(type);
        for (int id : {1101, 1102, 1145}) EXPECT_FALSE(Child<QWidget>(*dialog, id)->isEnabled()) << id;
        EXPECT_EQ(Text(*dialog, 1101), "");
        // This button loads the defaults: offset 0, pick 50, threshold 920 and advanced detection
        // on. The drive tray's box has to stay clear, as its controls are disabled for this unit.
        Child<QPushButton>(*dialog, 1121)->click();
        EXPECT_FALSE(Child<QCheckBox>(*dialog, 1145)->isChecked());
        EXPECT_EQ(Text(*dialog, 1090), "0");
        EXPECT_EQ(Text(*dialog, 1105), "50");
        EXPECT_EQ(Text(*dialog, 1109), "920");
        EXPECT_TRUE(Child<QCheckBox>(*dialog, 1168)->isChecked());
        EXPECT_EQ(Text(*dialog, 1099), "");
        EXPECT_TRUE(Written().empty());  // nothing reaches the robot before OK
    }
}

TEST_F(CalibrateTest, CancelWritesNothing) {
    Store({0, 0, 0, 30, 40, 50, 0, 0});
    auto dialog = Open(1);
    // Loading the defaults first gives Cancel real changes to discard. Unlike OK, which reconnects
    // even when nothing changed, Cancel makes no reconnect call.
    Child<QPushButton>(*dialog, 1121)->click();
    Child<QPushButton>(*dialog, 2)->click();
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_TRUE(Written().empty());
    EXPECT_EQ(fake->CallsOf("dllReConnect").size(), 0u);
}

TEST_F(CalibrateTest, FailedFirmwareUpdateIsShownInHex) {
    Store({0, 0, 0, 30, 40, 50, 0, 0});
    // The library's result is what the message prints: 0x300 appears as hex and not as 768. The
    // dialog reconnects once even though the update failed.
    fake->SetResult("dllUpdateFirmware", 0x300);
    auto dialog = Open(1);
    Child<QPushButton>(*dialog, 1166)->click();
    ASSERT_TRUE(PumpUntil([&] { return !dialog->Busy(); }));
    EXPECT_EQ(prompter.MessageTexts().back(), "Firmware failed to update properly: Error 0x300");
    EXPECT_EQ(fake->CallsOf("dllReConnect").size(), 1u);
}

TEST_F(CalibrateTest, CoverDuringCalibrationShowsAndRemovesTheStatusWindow) {
    Store({0, 0, 0, 30, 40, 50, 0, 0});
    // Atomic because the handler sets it on the library's calling thread and the test reads it on
    // the GUI thread.
    std::atomic<int> windowsDuringCover{-1};
    auto dialog = Open(1);
    CCalibrate* raw = dialog.get();
    // Plays the library during a calibration: event 29 must bring up the status window, and after
    // 31 and 59 the window must be gone and the completion message shown.
    fake->SetHandler("dllCalibrate", [&, raw](const fakedevicelib::FakeCall& call) -> std::uint64_t {
        const auto* robot = fakedevicelib::FindArg<RobotCallbackRecord>(call);
        robot->function(robot->object, 2, 29, 0, 0, 0);
        // Wait until the GUI thread has made the window.
        for (int i = 0; i < 200 && windowsDuringCover < 1; ++i) {
            // Widgets may be touched only on the GUI thread, so the bridge runs the count there;
            // -1 is the result given for a call that could not run. With 200 tries of at least 5
            // ms each, the wait lasts about a second before giving up.
            windowsDuringCover = bridge->Call<int>(
                [raw] { return static_cast<int>(raw->findChildren<appshared::CMessageDlg*>().size()); }, -1);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        robot->function(robot->object, 2, 31, 0, 0, 0);
        robot->function(robot->object, 2, 59, 0, 0, 0);
        return 1;
    });
    Child<QPushButton>(*dialog, 1030)->click();
    ASSERT_TRUE(PumpUntil([&] { return !dialog->Busy(); }));
    EXPECT_EQ(windowsDuringCover.load(), 1);
    // The window may be destroyed a little after the dialog stops being busy, so its removal is
    // waited for separately.
    ASSERT_TRUE(PumpUntil([&] { return dialog->findChildren<appshared::CMessageDlg*>().empty(); }));
    EXPECT_EQ(prompter.MessageTexts().back(), "Calibration is complete.\r\n\r\nPress OK to continue.");
}

TEST_F(CalibrateTest, MediaCalibrationReloadsTheOffsets) {
    Store({0, 0, 0, 30, 40, 50, 0, 0});
    auto dialog = Open(1);
    EXPECT_EQ(Text(*dialog, 1105), "50");
    // The robot now answers 77 where the open dialog shows 50, so seeing 77 proves the settings
    // were fetched again after the calibration.
    Store({0, 0, 0, 30, 40, 77, 0, 0});
    Child<QPushButton>(*dialog, 1170)->click();
    ASSERT_TRUE(PumpUntil([&] { return !dialog->Busy() && Text(*dialog, 1105) == "77"; }));
    EXPECT_EQ(fake->CallsOf("dllCalibrateMedia").size(), 1u);
}

TEST_F(CalibrateTest, CalibrationQuestionsAnswerAsTheLibraryExpects) {
    Store({0, 0, 0, 30, 40, 50, 0, 0});
    auto dialog = Open(1);
    std::uint32_t answers[3] = {};
    prompter.QueueAnswer(ui::PromptAnswer::Ok);
    prompter.QueueAnswer(ui::PromptAnswer::Cancel);
    // The events come from a second thread, as they would from the library, while this thread
    // keeps processing events so that the questions can be asked and answered.
    std::thread library([&] {
        // OK to the first question returns 0 and Cancel to the second returns 1.
        answers[0] = dialog->OnRobotEvent(2, 57, 0, 0, 0);
        answers[1] = dialog->OnRobotEvent(2, 60, 0, 0, 0);
        answers[2] = dialog->OnRobotEvent(2, 28, 3, 10001, 0);
    });
    ASSERT_TRUE(PumpUntil([&] { return prompter.MessageTexts().size() >= 2; }));
    // join() stops the event processing here, so what remains on that thread must not need the GUI
    // thread any more.
    library.join();
    EXPECT_EQ(answers[0], 0u);
    EXPECT_EQ(answers[1], 1u);
    EXPECT_EQ(answers[2], 0u);
    // Only the first 40 characters are compared, which is enough to tell which question was asked
    // first.
    EXPECT_EQ(prompter.MessageTexts()[0].substr(0, 40), "1. Remove all CD/DVDs from\r\n    the Disc");
}

}  // namespace
}  // namespace brisquel::dialogs::test
