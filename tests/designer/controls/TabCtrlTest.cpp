/*
 * Exercises a tab control that shows one page widget at a time. The fixture hands it three pages
 * inside a shown dialog, and the tests then change the selection by call and by mouse click,
 * reading back which pages are visible. Pages belong to the fixture's pointers, so the control may
 * be destroyed first and must leave them alive.
 */
#include <gtest/gtest.h>

#include <QPointer>
#include <QTabBar>
#include <QTest>
#include <memory>

#include "tests/support/QtApp.h"
#include "designer/controls/CMyTabCtrl.h"

namespace brisquel::designer {
namespace {

class TabCtrlTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::EnsureQtApp();
        tabs = std::make_unique<CMyTabCtrl>(&dialog);
        tabs->setGeometry(0, 0, 250, 300);
        for (int i = 0; i < 3; ++i) pages[i] = std::make_unique<QWidget>(tabs.get());
        tabs->AddPage(pages[0].get(), "Format", 0);
        tabs->AddPage(pages[1].get(), "Font", 1);
        tabs->AddPage(pages[2].get(), "Effects", 2);
        dialog.resize(250, 300);
        dialog.show();
        // A child reports itself visible only when its ancestors are shown, so without the shown
        // dialog every visibility check would read false.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    }

    std::vector<bool> Visible() const {
        return {pages[0]->isVisible(), pages[1]->isVisible(), pages[2]->isVisible()};
    }

    // Members are destroyed in reverse order: control, pages, dialog. If the dialog went before
    // the pages, it would delete them as its children and the pointers would delete them again.
    QWidget dialog;
    std::unique_ptr<QWidget> pages[3];  // the dialog's, as the text panel keeps its pages
    std::unique_ptr<CMyTabCtrl> tabs;
};

TEST_F(TabCtrlTest, OnlyTheFirstPageShowsAfterAdding) {
    EXPECT_EQ(tabs->count(), 3);
    EXPECT_EQ(tabs->currentIndex(), 0);
    EXPECT_EQ(tabs->tabText(2), "Effects");
    EXPECT_EQ(Visible(), (std::vector<bool>{true, false, false}));
}

TEST_F(TabCtrlTest, SelectingAPageShowsOnlyIt) {
    tabs->SelectPage(2);
    EXPECT_EQ(Visible(), (std::vector<bool>{false, false, true}));
    QTabBar* bar = tabs->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(1).center());
    EXPECT_EQ(Visible(), (std::vector<bool>{false, true, false}));
}

TEST_F(TabCtrlTest, TheControlNeverDeletesThePages) {
    QPointer<QWidget> first = pages[0].get();
    tabs.reset();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->parentWidget(), &dialog);
    // The dialog's pointers still own them (the unique_ptrs delete them at the end).
}

}  // namespace
}  // namespace brisquel::designer
