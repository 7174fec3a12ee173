/*
 * Builds the real main window over an empty template list and checks that its object group brings
 * forward the panel for the selected object. Group 0 holds the line panel and group 1 the text
 * panel. Each selection is followed by a direct UpdatePanels call before the group is read.
 */
#include <gtest/gtest.h>

#include <QComboBox>

#include "designer/controls/ControlId.h"
#include "designer/document/DrawRect.h"
#include "designer/document/DrawText.h"
#include "designer/editor/app/CTwinplateApp.h"
#include "designer/editor/app/CTwinplateDlg.h"
#include "designer/editor/properties/CLineProperty.h"
#include "designer/editor/properties/CTextForm.h"
#include "designer/editor/undo/UndoManager.h"
#include "designer/editor/view/CDrawTool.h"
#include "designer/editor/view/CNetworkView.h"
#include "platform/ui/ScriptedPrompter.h"
#include "tests/support/QtApp.h"
#include "tests/support/TempRoot.h"

namespace brisquel::designer {
namespace {

// The main window puts the line panel and the text panel in its object group, and the view
// drives them.
TEST(MainWindowPanelsTest, TheObjectGroupShowsTheLinePanelOrTheTextPanel) {
    brisquel::test::EnsureQtApp();
    test::TempRoot root;
    TheToolState() = ToolState();
    std::vector<CTemplateFile> templates;
    ui::ScriptedPrompter prompter;
    CTwinplateApp app;
    CTwinplateDlg window(app, templates, prompter, "");
    // Needed for the visibility checks: a child widget counts as visible when its parents are
    // shown too.
    window.show();
    CSubFormGroup& group = window.ObjectGroup();
    ASSERT_EQ(group.Count(), 2);

    CDrawObj* rect = window.Document().AddObject(std::make_unique<CDrawRect>(LabelRect{0, 100, 200, 0}));
    // False replaces the selection instead of adding to it.
    window.View().Select(rect, false);
    window.UpdatePanels();
    EXPECT_EQ(group.GetCurrent(), 0);
    auto* line = window.findChild<CLineProperty*>();
    ASSERT_NE(line, nullptr);
    EXPECT_TRUE(line->isVisible());

    auto* text = window.Document().AddObject(std::make_unique<CDrawText>(LabelRect{0, 100, 200, 0}));
    window.View().Select(text, false);
    window.UpdatePanels();
    EXPECT_EQ(group.GetCurrent(), 1);
    EXPECT_TRUE(window.findChild<CTextForm*>()->isVisible());

    // A change in the line panel is an undo step of the label.
    window.View().Select(rect, false);
    auto* shapes = qobject_cast<QComboBox*>(FindControl(line, 1086));
    shapes->setCurrentIndex(2);
    // Setting the row from code does not send activated, which Qt keeps for a user's choice, so it
    // is emitted by hand.
    emit shapes->activated(2);
    EXPECT_EQ(static_cast<CDrawRect*>(rect)->ShapeNumber(), CDrawRect::ellipse);
    EXPECT_EQ(TheUndoManager()->Find(&window.Document())->UndoSize(), 1);
}

}  // namespace
}  // namespace brisquel::designer
