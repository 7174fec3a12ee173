/*
 * Base fixture for the panel tests, with helpers to find controls, read the saved profile and
 * count undo steps. SetUp installs the test's own undo manager before it starts the document, then
 * puts a view on top, so edits made through a panel land in a history the test can inspect.
 * Derived fixtures call this SetUp first and this TearDown last.
 */
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

#include "designer/controls/ControlId.h"
#include "designer/document/DrawDoc.h"
#include "designer/editor/undo/UndoManager.h"
#include "designer/editor/view/CNetworkView.h"
#include "designer/editor/view/DrawTools.h"
#include "platform/settings/Key.h"
#include "platform/ui/ScriptedPrompter.h"
#include "tests/designer/controls/TemplateFixtures.h"
#include "tests/support/QtApp.h"
#include "tests/support/TempRoot.h"

namespace brisquel::designer::test {

// A document with a disc-printer template (index 0) and a sheet (index 1) under an editing view
// with a history, in a private settings root.
class PanelFixture : public ::testing::Test {
protected:
    void SetUp() override {
        brisquel::test::EnsureQtApp();
        // The tool state is shared by the whole process, so it is reset to keep one test's choices
        // out of the next.
        TheToolState() = ToolState();
        SetTheUndoManager(&undo_);
        doc_.SetPrinterName("Disc Publisher");
        // The document gets a pointer to this vector, which is declared before it and so outlives
        // it.
        doc_.SetTemplates(&templates_);
        doc_.SetTemplateIndex(0);
        doc_.OnNewDocument();
        view_ = std::make_unique<CNetworkView>(doc_, prompter_);
        view_->resize(400, 400);
        view_->InitZoom();
    }
    void TearDown() override {
        // The view goes first, while the undo manager it worked with is still installed.
        view_.reset();
        SetTheUndoManager(nullptr);
    }

    static void SetUnits(std::uint32_t units) {
        // A panel picks the unit up when it is told to set its units, so call this before opening
        // one.
        settings::Key(settings::Hive::User, "Software\\Glimmerpad\\Glimmerpad\\Settings")
            .SetDword("Units", units);
    }
    std::optional<std::uint32_t> Profile(const char* name) const {
        return settings::Key(settings::Hive::User, "Software\\Glimmerpad\\Glimmerpad\\Disc Publisher")
            .GetDword(name);
    }
    int UndoSize() { return undo_.Find(&doc_)->UndoSize(); }

    template <typename T>
    static T* Control(QWidget* panel, int id) {
        // The cast gives null for a missing control and for one of another type; the check prints
        // the id in both cases.
        auto* control = qobject_cast<T*>(FindControl(panel, id));
        EXPECT_NE(control, nullptr) << id;
        return control;
    }

    // Declared first, so the private root exists before the other members are made and is removed
    // after them.
    brisquel::test::TempRoot root_;
    CUndoManager undo_;
    std::vector<CTemplateFile> templates_{brisquel::test::PrinterTemplate(), brisquel::test::SheetTemplate()};
    CDrawDoc doc_;
    ui::ScriptedPrompter prompter_;
    std::unique_ptr<CNetworkView> view_;
};

}  // namespace brisquel::designer::test
