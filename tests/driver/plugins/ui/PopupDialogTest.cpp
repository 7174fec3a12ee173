/*
 * Checks the printer's popup dialogs singly and through the functions that show them modally:
 * their controls and texts, the results of their buttons, and the way the paper-out windows hide
 * and return. Since a modal call blocks, a test first registers what to do with the next dialog,
 * by WhenShown or PressWhenShown, and then makes the call, which returns once that action has
 * ended the dialog. The ink-low tests add the stored printer settings, and the dispatcher's tests
 * the monitor's status record.
 */
#include "driver/plugins/ui/PopupDialog.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <map>

#include "driver/plugins/common/InkLowCheck.h"
#include "driver/plugins/common/PrinterSettings.h"
#include "driver/plugins/ui/BannerWidget.h"
#include "driver/plugins/ui/InkLowDialog.h"
#include "driver/plugins/ui/PopupDialogs.h"
#include "tests/driver/plugins/ui/DialogDriver.h"
#include "tests/driver/plugins/ui/StubOpener.h"
#include "tests/support/QtApp.h"
#include "tests/support/TempRoot.h"

namespace brisquel::driver::ui {
namespace {

using namespace std::chrono_literals;
using test::Press;
using test::PressWhenShown;
using test::ProcessUntil;
using test::ShownDialog;
using test::WhenShown;

const QString kPrinter = QStringLiteral("disc1");

class PopupDialogTest : public ::testing::Test {
protected:
    void SetUp() override { brisquel::test::EnsureQtApp(); }

    brisquel::test::TempRoot root_;
};

TEST_F(PopupDialogTest, EveryDialogHasItsCaptionControlsAndTexts) {
    struct Case {
        int id;
        int banner;
        // Empty where it is not checked: 260 takes its banner text from the stored warning, and
        // 263 has no banner.
        QString firstLine;
        std::vector<int> controls;       // pictures, labels, radios
        std::map<int, QString> buttons;  // control id -> text
    };
    const std::map<int, QString> okCancel = {{1, "OK"}, {2, "Cancel"}};
    const Case cases[] = {
        {252, 1089, "Canceling Printing", {1098}, okCancel},
        {253, 1095, "Tray Jam Instructions", {1098}, {{2, "Cancel Printing"}}},
        {255, 1094, "Tray Empty", {1099}, okCancel},
        {261, 1094, "Rear Tray Paper Out", {1101}, okCancel},
        {266, 1109, "Printing  Failure", {1098}, {{2, "Close"}}},
        {267, 1110, "Printer Not Attached", {1111}, {{2, "Close"}}},
        {264, 1108, "Ink Carrier Open", {1107}, okCancel},
        {268, 1112, "Communication Not Available", {1113}, {{1, "Continue >"}, {2, "Cancel Printing"}}},
        {247, 1078, "Manual Feed", {}, okCancel},
        {248, 1079, "Banner Printing", {}, okCancel},
        {244, 1075, "Print Cartridge Setup", {1080, 1081}, okCancel},
        {260, 1100, "", {1069, 1070, 1047, 1068}, {{1, "OK"}, {1004, "&Order Supplies"}}},
        {263, 0, "", {1105, 1106, 1104}, okCancel},
        {257, 1097, "Automatic Alignment", {1096}, okCancel},
    };
    // Ties the table to the templates: adding a template without a row here fails at once.
    ASSERT_EQ(std::size(cases), DialogTemplateIds().size());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        std::unique_ptr<PopupDialog> dialog =
            c.id == 260 ? std::make_unique<InkLowDialog>(kPrinter) : PopupDialog::Create(c.id, kPrinter);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle(), kPrinter);
        EXPECT_EQ(dialog->objectName(), QString::number(c.id));
        if (c.banner != 0) {
            ASSERT_NE(dialog->banner(), nullptr);
            EXPECT_EQ(dialog->banner()->objectName(), QString::number(c.banner));
            if (!c.firstLine.isEmpty()) {
                EXPECT_EQ(dialog->banner()->texts().value(0), c.firstLine);
            }
        } else {
            EXPECT_EQ(dialog->banner(), nullptr);
        }
        for (int control : c.controls)
            EXPECT_NE(dialog->findChild<QWidget*>(QString::number(control)), nullptr) << control;
        // The exact number matters as much as the names: 253 offers only Cancel Printing, so a
        // stray OK button would be caught here and not by the lookups below.
        const auto buttons = dialog->findChildren<QPushButton*>();
        EXPECT_EQ(buttons.size(), static_cast<qsizetype>(c.buttons.size()));
        for (const auto& [control, text] : c.buttons) {
            auto* button = dialog->findChild<QPushButton*>(QString::number(control));
            ASSERT_NE(button, nullptr) << control;
            EXPECT_EQ(button->text(), text);
        }
    }
    EXPECT_EQ(PopupDialog::Create(999, kPrinter), nullptr);
    auto calibration = PopupDialog::Create(263, kPrinter);
    EXPECT_EQ(calibration->findChild<QLabel*>("1104")->text(), kPrinter);
    EXPECT_EQ(calibration->findChild<QLabel*>("1106")->text(), "Calibrate Media Type Sensor");
}

TEST_F(PopupDialogTest, PaperOutOkHidesAndReturnsUntilTheMonitorClosesIt) {
    for (int id : {255, 261}) {
        SCOPED_TRACE(id);
        auto dialog = PopupDialog::Create(id, kPrinter);
        dialog->SetReshowInterval(50ms);
        dialog->show();
        Press(*dialog, kIdOk);
        EXPECT_FALSE(dialog->isVisible());
        EXPECT_FALSE(dialog->ended());
        EXPECT_TRUE(ProcessUntil([&] { return dialog->isVisible(); }));
        dialog->CloseFromOutside();
        EXPECT_TRUE(dialog->ended());
        EXPECT_EQ(dialog->result(), 1);
        EXPECT_FALSE(dialog->isVisible());
    }
    // The same while run modally: the hiding does not end the wait.
    auto dialog = PopupDialog::Create(255, kPrinter);
    dialog->SetReshowInterval(30ms);
    int presses = 0;
    // Held in a std::function so that it can name itself: a registration serves one showing, so it
    // registers itself again after each press. OK on the first and second showing hides the
    // dialog, which returns after 30 ms; the third showing is closed from outside. That ends
    // RunModal with 1 and leaves presses at 3.
    std::function<void(PopupDialog&)> pressOkTwiceThenClose = [&](PopupDialog& shown) {
        if (++presses <= 2) {
            Press(shown, kIdOk);
            WhenShown(pressOkTwiceThenClose);
        } else {
            shown.CloseFromOutside();
        }
    };
    WhenShown(pressOkTwiceThenClose);
    EXPECT_EQ(dialog->RunModal(), 1);
    EXPECT_EQ(presses, 3);
}

// In each of these rows RunModal returns the id of the button pressed. OK on 255 has no row
// because it only hides the dialog and would not end the call.
TEST_F(PopupDialogTest, ButtonsEndTheDialogsWithTheirResults) {
    struct Case {
        int id, control, result;
    };
    const Case cases[] = {{255, 2, 2}, {252, 1, 1}, {252, 2, 2}, {253, 2, 2}, {266, 2, 2},
                          {268, 1, 1}, {268, 2, 2}, {247, 1, 1}, {264, 2, 2}, {257, 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id * 10 + c.control);
        auto dialog = PopupDialog::Create(c.id, kPrinter);
        PressWhenShown(c.control);
        EXPECT_EQ(dialog->RunModal(), c.result);
    }
}

// OK answers 1 with the radio button selected at first and 2 with 1081 checked. Cancel gives 2 as
// well, so a caller sees it as the same answer as the second choice.
TEST_F(PopupDialogTest, CartridgeSetupAnswersByTheRadioButton) {
    PressWhenShown(kIdOk);
    EXPECT_EQ(PreInstall(kPrinter), 1);
    WhenShown([](PopupDialog& dialog) {
        dialog.findChild<QRadioButton*>("1081")->setChecked(true);
        Press(dialog, kIdOk);
    });
    EXPECT_EQ(PreInstall(kPrinter), 2);
    PressWhenShown(kIdCancel);
    EXPECT_EQ(PreInstall(kPrinter), 2);
}

// Codes 11 and 17 mark the job cancelled and leave the dialog's id in the record, even though the
// dialog is closed from outside with no button pressed. Codes 14 and 12 leave jobCancelled false
// and dialogId 0.
TEST_F(PopupDialogTest, CancelAndFailureDialogsMarkTheJobCancelled) {
    struct Case {
        int code, dialogId;
        bool cancelled;
    };
    const Case cases[] = {{11, 252, true}, {17, 266, true}, {14, 253, false}, {12, 255, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        monitor::StatusPopupRecord record;
        record.printerName = "disc1";
        bool upWhenShown = false;
        WhenShown([&](PopupDialog& dialog) {
            upWhenShown = record.dialogUp && record.dialogWindow != 0;
            dialog.CloseFromOutside();
        });
        EXPECT_EQ(TuskPopupDialog(c.code, kPrinter, &record), 1);
        EXPECT_TRUE(upWhenShown);
        EXPECT_EQ(record.jobCancelled, c.cancelled);
        EXPECT_EQ(record.dialogId, c.cancelled ? static_cast<std::uint32_t>(c.dialogId) : 0u);
    }
}

// The result depends on the code as well as the button: button 2 gives 2 for codes 3, 5, 9 and 16
// but 1 for 12, 13, 14 and 17. Codes that show nothing give 0 or -1, apart from 6, which gives 1
// because no ink warning is stored.
TEST_F(PopupDialogTest, DispatcherResultForEveryCode) {
    struct Case {
        int code;
        int press;   // the button pressed on the dialog it shows (0: none shown)
        int result;  // without maintenance dialogs
    };
    const Case cases[] = {
        {0, 0, 0},  {1, 0, 0},  {2, 0, -1}, {3, 2, 2},  {4, 0, -1}, {5, 2, 2},   {6, 0, 1},
        {7, 1, 1},  {8, 1, 1},  {9, 2, 2},  {10, 0, 0}, {11, 1, 1}, {12, 2, 1},  {13, 2, 1},
        {14, 2, 1}, {15, 1, 1}, {16, 2, 2}, {17, 2, 1}, {18, 1, 1}, {19, 0, -1}, {-1, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        if (c.press != 0) PressWhenShown(c.press);
        EXPECT_EQ(TuskPopupDialog(c.code, kPrinter), c.result);
        // Waits for the window to go, so that the next row's press cannot land on this one's.
        EXPECT_TRUE(ProcessUntil([] { return ShownDialog() == nullptr; }));
    }
    // The maintenance page's dialogs, when there is one.
    std::vector<int> asked;
    PopupHooks hooks;
    // Answers -1 for 249 and 7 for the others, to show how the dispatcher treats the hook's
    // result: codes 0 and 1 turn the 7 into 1, code 2 passes it on, and code 10 turns the -1 into
    // 0.
    hooks.maintenanceDialog = [&asked](int id, const QString&) {
        asked.push_back(id);
        return id == 249 ? -1 : 7;
    };
    EXPECT_EQ(TuskPopupDialog(0, kPrinter, nullptr, hooks), 1);
    EXPECT_EQ(TuskPopupDialog(1, kPrinter, nullptr, hooks), 1);
    EXPECT_EQ(TuskPopupDialog(2, kPrinter, nullptr, hooks), 7);
    EXPECT_EQ(TuskPopupDialog(10, kPrinter, nullptr, hooks), 0);
    EXPECT_EQ(asked, std::vector<int>({209, 246, 200, 249}));
}

TEST_F(PopupDialogTest, InkLowDialogShowsTheStoredWarningAndClosesWhenItIsCleared) {
    const PrinterSettings settings("disc1");
    ASSERT_TRUE(settings.WriteCartridges(3, 1));
    // A mask other than 0 keeps the dialog open. Cleared to 0 further down, it ends the dialog at
    // a later poll, which is why the poll interval is cut to 20 ms.
    ASSERT_TRUE(settings.WriteDword(kInkLowWarningMask, 0x200));
    ASSERT_TRUE(settings.WriteDword(kInkLowWarningCart, kInkLowCartColor));
    ASSERT_TRUE(settings.WriteDword(kInkLowWarningPercent, 15));

    InkLowDialog dialog(kPrinter);
    dialog.SetMaskPollInterval(20ms);
    dialog.show();
    EXPECT_EQ(dialog.warningText(), "2 15");
    EXPECT_EQ(dialog.banner()->texts(), QStringList({"Color Ink Low", "15% of the Color Ink remains"}));
    // Read once: a later warning does not change the open dialog.
    ASSERT_TRUE(settings.WriteDword(kInkLowWarningPercent, 5));
    QApplication::processEvents();
    EXPECT_EQ(dialog.warningText(), "2 15");
    EXPECT_FALSE(dialog.ended());

    ASSERT_TRUE(settings.WriteDword(kInkLowWarningMask, 0));  // new cartridges declared
    EXPECT_TRUE(ProcessUntil([&] { return dialog.ended(); }));
    EXPECT_FALSE(dialog.isVisible());

    // Already cleared when asked for: it ends at once.
    EXPECT_EQ(TuskPopupDialog(6, kPrinter), 1);
    // The text is a cartridge number and a percentage: 1 is black, 2 color, 3 photo. An unknown
    // number such as 4 gives no lines.
    EXPECT_EQ(InkLowDialog::BannerTexts("1 5"),
              QStringList({"Black Ink Low", "5% of the Black Ink remains"}));
    EXPECT_EQ(InkLowDialog::BannerTexts("3 25"),
              QStringList({"Photo Ink Low", "25% of the Photo Ink remains"}));
    EXPECT_TRUE(InkLowDialog::BannerTexts("4 25").isEmpty());
}

TEST_F(PopupDialogTest, OrderSuppliesEndsTheInkLowDialogAndOpensTheSuppliesPage) {
    const PrinterSettings settings("disc1");
    ASSERT_TRUE(settings.WriteCartridges(3, 1));
    ASSERT_TRUE(settings.WriteDword(kInkLowWarningMask, 1));
    QString opened;
    PopupHooks hooks;
    hooks.orderSupplies = [&opened](const QString& printer) { opened = printer; };
    {
        // Without a browser to open the button is off.
        const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
        ::setenv("PATH", (root_ / "empty").c_str(), 1);
        // Both the construction and the check happen before PATH is put back, so the button's
        // state is decided without the programs on the real PATH.
        InkLowDialog dialog(kPrinter);
        EXPECT_FALSE(dialog.findChild<QAbstractButton*>(QString::number(kIdOrderSupplies))->isEnabled());
        ::setenv("PATH", path.c_str(), 1);
    }
    // Has to exist before the call below builds its dialog: with nothing to open a page, the
    // button would be off and the press could not end it.
    test::StubOpener opener(root_.path());
    PressWhenShown(kIdOrderSupplies);
    EXPECT_EQ(ShowInkLowDialog(kPrinter, hooks), kResultOrderSupplies);
    EXPECT_EQ(opened, kPrinter);
}

TEST_F(PopupDialogTest, ModalPromptsNeedAPrinter) {
    // An empty printer name is refused with -1 and no dialog waits for an answer, so no press is
    // registered for these calls.
    EXPECT_EQ(PrinterNotAttachedDialog(nullptr, {}), -1);
    EXPECT_EQ(CoverOpenDialog(nullptr, {}), -1);
    EXPECT_EQ(ShowCommNotAvailDlg(nullptr, {}), -1);
    QWidget window;
    // A child of window, so the parent check below shows that the prompt attaches to the owner's
    // top-level window, not to the owner itself.
    QWidget owner(&window);
    WhenShown([&window](PopupDialog& dialog) {
        EXPECT_EQ(dialog.parentWidget(), &window);
        Press(dialog, kIdCancel);
    });
    EXPECT_EQ(PrinterNotAttachedDialog(&owner, kPrinter), 2);
}

}  // namespace
}  // namespace brisquel::driver::ui
