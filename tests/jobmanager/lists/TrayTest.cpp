/*
 * Tests the tray icon's menu and notifications, the length limit of its texts, and a line edit
 * that selects its whole content. The fixture creates an icon over a shown window, then sets its
 * target, default command and menu title. Tests pass notifications directly to the tray object, so
 * menu and commands can be checked on a desktop without a tray. Chosen commands come back as
 * numbers through a signal, which a spy records.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <memory>

#include "tests/support/QtApp.h"
#include "jobmanager/lists/CSelectEdit.h"
#include "jobmanager/lists/CSystemTray.h"

namespace brisquel::lists {
namespace {

class TrayTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::EnsureQtApp();
        window = std::make_unique<QWidget>();
        window->resize(300, 200);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        tray.Create(window.get(), "Trundlebay", QIcon(), 198, false);
        tray.SetTarget(window.get());
        // The default item is given by its command number, so it stays the same item when the
        // title is added in front of the menu.
        tray.SetDefaultMenuItem(CSystemTray::kCmdMinimizeMaximize, false);
        tray.AddMenuTitle("Trundlebay");
    }

    // The tray is declared after the window and so destroyed before it, while its target still
    // exists.
    std::unique_ptr<QWidget> window;
    CSystemTray tray;
};

TEST_F(TrayTest, MenuHasTheBoldTitleThenAboutMinimizeAndExit) {
    const QList<QAction*> actions = tray.Menu().actions();
    // Seven entries: the title, three commands and a separator before each command.
    ASSERT_EQ(actions.size(), 7);
    EXPECT_EQ(actions[0]->text(), "Trundlebay");
    EXPECT_FALSE(actions[0]->isEnabled());
    EXPECT_TRUE(actions[0]->font().bold());
    EXPECT_TRUE(actions[1]->isSeparator());
    EXPECT_EQ(actions[2]->text(), "&About");
    // The number stored in an action is what the signal sends when the action is chosen.
    EXPECT_EQ(actions[2]->data().toInt(), 32775);
    EXPECT_TRUE(actions[3]->isSeparator());
    EXPECT_EQ(actions[4]->text(), "&Minimize/Maximize");
    EXPECT_EQ(actions[4]->data().toInt(), 32812);
    EXPECT_TRUE(actions[4]->font().bold());
    EXPECT_EQ(tray.Menu().defaultAction(), actions[4]);
    EXPECT_FALSE(actions[2]->font().bold());
    EXPECT_TRUE(actions[5]->isSeparator());
    EXPECT_EQ(actions[6]->text(), "&Exit");
    EXPECT_EQ(actions[6]->data().toInt(), 2);
}

TEST_F(TrayTest, DoubleClickSendsTheDefaultCommandAndTheContextClickShowsTheMenu) {
    QSignalSpy commands(&tray, &CSystemTray::menuCommand);
    // A notification for another icon number returns 0 and sends nothing; the count of one below
    // covers both calls.
    EXPECT_EQ(tray.OnTrayNotify(197, CSystemTray::TrayEvent::DoubleClick), 0);  // another icon
    EXPECT_EQ(tray.OnTrayNotify(198, CSystemTray::TrayEvent::DoubleClick), 1);
    ASSERT_EQ(commands.count(), 1);
    EXPECT_EQ(commands[0][0].toInt(), 32812);

    EXPECT_EQ(tray.OnTrayNotify(198, CSystemTray::TrayEvent::ContextMenu), 1);
    EXPECT_TRUE(tray.Menu().isVisible());
    tray.Menu().actions()[6]->trigger();
    // Triggering an action from code leaves the popup open, so it is closed by hand.
    tray.Menu().close();
    ASSERT_EQ(commands.count(), 2);
    EXPECT_EQ(commands[1][0].toInt(), 2);

    // The title line sends nothing.
    tray.Menu().actions()[0]->trigger();
    EXPECT_EQ(commands.count(), 2);
}

TEST_F(TrayTest, WithoutATrayBalloonsFailAndMinimisingKeepsTheTaskbarButton) {
    // The expectations hold for a desktop without a tray. There the window must stay visible when
    // minimised, since no icon could bring it back.
    if (QSystemTrayIcon::isSystemTrayAvailable()) GTEST_SKIP() << "this desktop has a tray";
    EXPECT_FALSE(tray.Registered());
    EXPECT_FALSE(tray.ShowBalloon("Processing external printjob.", "Trundlebay",
                                  CSystemTray::BalloonIcon::Information, 10));
    CSystemTray::MinimizeToTray(window.get());
    EXPECT_TRUE(window->isVisible());
    CSystemTray::RestoreFromTray(window.get());
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(window->isMinimized());
}

// The limit counts bytes of UTF-8, not characters. The accented letter takes two: after 126
// letters it would end at 128, so it is dropped whole and 126 bytes remain; after 125 it ends
// exactly at 127 and stays.
TEST(TrayText, TipsAndBalloonTextsAreCutOnWholeCharacters) {
    test::EnsureQtApp();
    const struct {
        std::string text;
        std::size_t max;
        std::string cut;
    } cases[] = {
        {"Trundlebay", 127, "Trundlebay"},
        {std::string(200, 'a'), 127, std::string(127, 'a')},
        {std::string(126, 'a') + "\xC3\xA9", 127, std::string(126, 'a')},  // no half character
        {std::string(125, 'a') + "\xC3\xA9", 127, std::string(125, 'a') + "\xC3\xA9"},
        {"", 63, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(CutUtf8(c.text, c.max), c.cut) << c.text.size();

    CSystemTray tray;
    // A missing window is accepted, and the 300-byte tip is cut to 127.
    tray.Create(nullptr, std::string(300, 'x'), QIcon(), 198);
    EXPECT_EQ(tray.ToolTip().size(), 127);
}

// A plain line edit would select one word, but here spaces and brackets in the path must not end
// the selection. An empty path selects nothing and leaves the cursor at 0.
TEST(SelectEdit, DoubleClickSelectsTheWholePath) {
    test::EnsureQtApp();
    for (const char* path : {"/home/user/My Discs/Data backup (2).iso", ""}) {
        CSelectEdit edit;
        edit.resize(400, 24);
        edit.setText(path);
        edit.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&edit));
        QTest::mouseDClick(&edit, Qt::LeftButton, {}, QPoint(120, 12));
        EXPECT_EQ(edit.selectedText(), QString::fromUtf8(path));
        EXPECT_EQ(edit.cursorPosition(), static_cast<int>(edit.text().size()));
    }
}

}  // namespace
}  // namespace brisquel::lists
