#include <gtest/gtest.h>

#include <QTabWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "designer/controls/CDataFieldDlg.h"
#include "designer/controls/CEffectDlg.h"
#include "designer/controls/CFillPictureDlg.h"
#include "designer/document/DrawRect.h"
#include "designer/document/DrawText.h"
#include "designer/editor/app/CTwinplateApp.h"
#include "designer/editor/app/CTwinplateDlg.h"
#include "designer/editor/properties/CTextFontPage.h"
#include "designer/editor/view/CDrawTool.h"
#include "designer/editor/view/CNetworkView.h"
#include "platform/ui/ScriptedPrompter.h"
#include "tests/support/QtApp.h"
#include "tests/support/TempRoot.h"
#include "tests/support/TextFit.h"

namespace brisquel::designer {
namespace {

// The main window with each object's panel in front in turn (the line panel for a shape, the
// text panel with its pages for a text), and the dialogs the panels open: every combo box item,
// column caption and label must be readable whole, at the scale CTest runs this at (1 and 2).
struct Window {
    std::string name;
    std::function<std::vector<std::string>()> clipped;
};

std::vector<std::string> MainWindowWith(std::unique_ptr<CDrawObj> object) {
    test::TempRoot root;
    TheToolState() = ToolState();
    std::vector<CTemplateFile> templates;
    ui::ScriptedPrompter prompter;
    CTwinplateApp app;
    CTwinplateDlg window(app, templates, prompter, "");
    window.show();
    CDrawObj* added = window.Document().AddObject(std::move(object));
    window.View().Select(added, false);
    window.UpdatePanels();
    // The font list holds the installed families, whose names have no bound; its open list
    // is as wide as its longest name.
    const auto fontList = [](const QWidget& widget) {
        return dynamic_cast<const CTextFontPage::CFontCombo*>(&widget) != nullptr;
    };
    std::vector<std::string> clipped = brisquel::test::ClippedTexts(window, fontList);
    // The text panel's pages, each in front in turn.
    for (QTabWidget* tabs : window.findChildren<QTabWidget*>()) {
        if (!tabs->isVisible()) continue;
        for (int page = 0; page < tabs->count(); ++page) {
            tabs->setCurrentIndex(page);
            for (std::string& line : brisquel::test::ClippedTexts(*tabs->currentWidget(), fontList))
                clipped.push_back(std::move(line));
        }
    }
    return clipped;
}

template <class Dialog>
std::vector<std::string> Shown() {
    Dialog dialog;
    dialog.show();
    return brisquel::test::ClippedTexts(dialog);
}

TEST(TextFitTest, EveryTextFitsItsControl) {
    brisquel::test::EnsureQtApp();
    const Window windows[] = {
        {"shape panels",
         [] {
             return MainWindowWith(std::make_unique<CDrawRect>(LabelRect{0, 100, 200, 0}));
         }},
        {"text panels",
         [] {
             return MainWindowWith(std::make_unique<CDrawText>(LabelRect{0, 100, 200, 0}));
         }},
        {"data field dialog", [] { return Shown<CDataFieldDlg>(); }},
        {"effect dialog", [] { return Shown<CEffectDlg>(); }},
        {"fill picture dialog", [] { return Shown<CFillPictureDlg>(); }},
    };
    for (const Window& window : windows) {
        SCOPED_TRACE(window.name);
        for (const std::string& line : window.clipped()) ADD_FAILURE() << line;
    }
}

}  // namespace
}  // namespace brisquel::designer
