/*
 * Checks the small status windows by driving real Qt widgets and reading back what they display.
 * Child widgets are found by object names that are numeric ids, so those ids are part of what the
 * tests fix. Clicks are simulated on the buttons, after which the tests look at the flags, texts
 * and visibility that result. Further tests read the trace file the windows write and check the
 * arithmetic that centres a window.
 */
#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include "tests/support/QtApp.h"
#include "tests/support/TempRoot.h"

#include <fstream>
#include "common/ReadFileBytes.h"
#include "common/TraceWriter.h"
#include "jobmanager/shared/CMessageDlg.h"
#include "jobmanager/shared/CStartup.h"
#include "jobmanager/shared/WaitDlg.h"
#include "jobmanager/shared/WindowPlacement.h"

namespace brisquel::appshared {
namespace {

class StatusWindowTest : public ::testing::Test {
protected:
    // Qt needs its application object before the first widget is constructed, so this runs ahead
    // of each test body.
    void SetUp() override { test::EnsureQtApp(); }
};

// The id must belong to a QLabel in the window: findChild returns null otherwise, and the result
// is dereferenced unchecked.
QString LabelText(const QWidget& window, const char* id) {
    return window.findChild<QLabel*>(id)->text();
}

TEST_F(StatusWindowTest, WaitDlgShowsTheCountdownUntilCancel) {
    WaitDlg wait;
    wait.show();
    wait.SetAction("Loading Drive Tray...");
    wait.SetText("No response from drive for");
    // SetTime returns 1 while the wait goes on and 0 once Cancel was pressed, which is how the
    // caller's loop can learn of it. The seconds also go into the title, in front of the action.
    EXPECT_EQ(wait.SetTime(12), 1);
    EXPECT_EQ(wait.windowTitle(), "12 seconds, Loading Drive Tray...");
    EXPECT_EQ(LabelText(wait, "16031"), "12");
    EXPECT_EQ(LabelText(wait, "16032"), "Loading Drive Tray...");
    EXPECT_EQ(LabelText(wait, "1031"), "No response from drive for");
    EXPECT_TRUE(wait.windowFlags().testFlag(Qt::WindowStaysOnTopHint));

    wait.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->click();
    EXPECT_TRUE(wait.Cancelled());
    EXPECT_TRUE(wait.isVisible());  // its user closes it
    // After Cancel the call reports 0 and leaves the display alone: the label still reads 12, not
    // 13.
    EXPECT_EQ(wait.SetTime(13), 0);
    EXPECT_EQ(LabelText(wait, "16031"), "12");
}

TEST_F(StatusWindowTest, MessageDlgIconAndButtonsFollowTheFlags) {
    struct Case {
        std::uint32_t showContinue, showCancel;
        bool informs;
        CMessageDlg::Icon icon;
    };
    // The icon is Information when informs is set, even with Cancel shown; otherwise Error if
    // either button is shown, and Exclamation if neither is.
    const Case cases[] = {
        {0, 0, false, CMessageDlg::Icon::Exclamation}, {1, 0, false, CMessageDlg::Icon::Error},
        {0, 1, false, CMessageDlg::Icon::Error},       {1, 1, false, CMessageDlg::Icon::Error},
        {0, 1, true, CMessageDlg::Icon::Information},  {0, 0, true, CMessageDlg::Icon::Information},
    };
    for (const Case& c : cases) {
        CMessageDlg dialog(nullptr, CMessageDlg::StatusCaption("QX-1000"));
        // The flags and the message are set before Create, and the checks below see their effect
        // on the icon, buttons and label.
        dialog.showContinue = c.showContinue;
        dialog.showCancel = c.showCancel;
        dialog.informs = c.informs;
        dialog.message = "Checking for updates.\r\nPlease Wait...";
        dialog.Create();
        dialog.show();
        EXPECT_EQ(dialog.icon(), c.icon);
        EXPECT_FALSE(dialog.findChild<QLabel*>("1074")->pixmap().isNull());
        EXPECT_EQ(dialog.findChild<QPushButton*>("1059")->isVisible(), c.showContinue != 0);
        EXPECT_EQ(dialog.findChild<QPushButton*>("1057")->isVisible(), c.showCancel != 0);
        EXPECT_EQ(dialog.windowTitle(), "QX-1000 Status");
        // The message's "\r\n" comes out as a plain "\n" in the label.
        EXPECT_EQ(LabelText(dialog, "1031"), "Checking for updates.\nPlease Wait...");
    }
}

TEST_F(StatusWindowTest, MessageDlgCancelAndContinueSetTheirFlagsAndStayOpen) {
    CMessageDlg dialog(nullptr, "Glimmerpad Status");
    dialog.showContinue = 1;
    dialog.showCancel = 1;
    dialog.Create();
    dialog.show();
    auto* continueButton = dialog.findChild<QPushButton*>("1059");
    auto* cancelButton = dialog.findChild<QPushButton*>("1057");
    // Continue only records the press; Cancel is still enabled and can be clicked afterwards.
    continueButton->click();
    EXPECT_TRUE(dialog.ContinuePressed());
    EXPECT_FALSE(dialog.CancelPressed());
    cancelButton->click();
    EXPECT_TRUE(dialog.CancelPressed());
    // Cancel renames itself and disables both buttons, so neither can be pressed again while the
    // window stays up.
    EXPECT_EQ(cancelButton->text(), "Canceling");
    EXPECT_FALSE(cancelButton->isEnabled());
    EXPECT_FALSE(continueButton->isEnabled());
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.windowTitle(), "Glimmerpad Status");
}

TEST_F(StatusWindowTest, StartupFillsTheBarAndShowsItsText) {
    CStartup startup;
    startup.show();
    auto* bar = startup.findChild<QProgressBar*>("1021");
    EXPECT_EQ(bar->minimum(), 0);
    EXPECT_EQ(bar->maximum(), 100);
    startup.SetProgress(100);
    EXPECT_EQ(bar->value(), bar->maximum());
    startup.SetText("Searching for units...");
    EXPECT_EQ(LabelText(startup, "16018"), "Searching for units...");
    EXPECT_TRUE(startup.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
}

TEST_F(StatusWindowTest, StartupAndWaitMethodsWriteTheirTraceLines) {
    test::TempRoot root;
    { std::ofstream(root / "guidebug.txt"); }
    TraceWriter trace;
    ASSERT_TRUE(trace.Open(root.path(), "guidebug.txt"));
    {
        CStartup startup(nullptr, &trace);
        startup.SetText("a");
        startup.SetProgress(5);
        WaitDlg wait(nullptr, &trace);
        wait.SetAction("b");
        wait.SetText("c");
        wait.SetTime(1);
        wait.reject();
    }
    // The block above has ended, so both windows that were given a pointer to the writer are gone
    // before it closes.
    trace.Close();
    std::string text;
    ASSERT_TRUE(ReadFileBytes(root / "guidebug.txt", &text));
    std::vector<std::string> methods;
    for (std::size_t start = 0; start < text.size();) {
        // The loop relies on each trace line, the last one too, ending in "\r\n".
        const std::size_t end = text.find("\r\n", start);
        const std::string line = text.substr(start, end - start);
        // In "12:34:CStartup::SetText" the colons are at 2 and 5, so the text from 6 on is kept,
        // including the colons inside the method name.
        methods.push_back(line.substr(line.find(':', line.find(':') + 1) + 1));  // after <ms>:<tid>:
        start = end + 2;
    }
    // Neither window was shown, so the OnInitDialog lines come from construction alone; reject()
    // is traced as OnCancel.
    EXPECT_EQ(methods, (std::vector<std::string>{"CStartup::OnInitDialog", "CStartup::SetText",
                                                 "CStartup::SetProgress", "WaitDlg::OnInitDialog",
                                                 "WaitDlg::SetAction", "WaitDlg::SetText", "WaitDlg::SetTime",
                                                 "WaitDlg::OnCancel"}));
}

TEST(WindowPlacement, CentredCornerRoundsTowardZero) {
    // Each half is truncated by itself: 1920 / 2 - 301 / 2 = 960 - 150 = 810, whereas (1920 - 301)
    // / 2 would give 809.
    EXPECT_EQ(CentredTopLeft(QRect(0, 0, 1920, 1080), QSize(301, 101)), QPoint(960 - 150, 540 - 50));
    EXPECT_EQ(CentredTopLeft(QRect(100, 50, 801, 601), QSize(200, 100)),
              QPoint(100 + 400 - 100, 50 + 300 - 50));
}

}  // namespace
}  // namespace brisquel::appshared
