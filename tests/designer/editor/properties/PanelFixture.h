/*
 * Sets up a label document, an editing view, an undo manager and the property panels without the
 * main window, for the panel tests to build on. Tests add objects, select them, work a control and
 * read the undo size or the messages. The tool state, defaults, data-field list and undo manager
 * pointer are global, so SetUp starts them afresh; TearDown takes the panels apart before the view
 * they refer to.
 */
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QWidget>

#include "designer/controls/ControlId.h"
#include "designer/document/DrawDoc.h"
#include "designer/document/DrawRect.h"
#include "designer/document/DrawText.h"
#include "designer/editor/properties/CPropertyPanels.h"
#include "designer/editor/undo/UndoManager.h"
#include "designer/editor/view/CNetworkView.h"
#include "designer/editor/view/DrawDefaults.h"
#include "designer/editor/view/DrawTools.h"
#include "platform/ui/ScriptedPrompter.h"
#include "tests/support/QtApp.h"
#include "tests/support/TempRoot.h"

namespace brisquel::designer::test {

// Answers the data-field dialogs as a user would: the new field (with its tag) or a cancel.
struct CannedDataFields : DataFieldDialogs {
    // An empty answer stands for a cancelled dialog.
    std::optional<NewField> EditNewField(QWidget*) override { return answer; }
    void ShowList(QWidget*, QPlainTextEdit* target) override { listTarget = target; }
    std::optional<NewField> answer;
    QPlainTextEdit* listTarget = nullptr;
};

// A new label with one 4 x 2 inch area, the editing view over it and the property panels the
// view drives, as the main window puts them together.
class PanelFixture : public ::testing::Test {
protected:
    void SetUp() override {
        brisquel::test::EnsureQtApp();
        TheToolState() = ToolState();
        ResetDefaults();
        TheDataFieldList().clear();
        // The global pointer refers to a member of this fixture, so TearDown sets it back to null
        // before that member is destroyed.
        SetTheUndoManager(&undo_);
        CTemplateFile t;
        t.kind = CTemplateFile::Sheet;
        t.areaCount = 1;
        t.pageWidth = 5;
        t.pageHeight = 3;
        CTemplateFile::CTemplateObject o;
        o.areaNumber = 1;
        o.shape = CTemplateFile::Rectangle;
        // Half of the 5 by 3 page in each direction.
        o.x = 2.5;
        o.y = 1.5;
        o.widthOrDiameter = 4;
        o.heightOrHoleDiameter = 2;
        t.objects.push_back(o);
        templates_ = {t};
        // The document is given the address of templates_, which is declared before doc_ and
        // therefore destroyed after it.
        doc_.SetTemplates(&templates_);
        doc_.OnNewDocument();
        view_ = std::make_unique<CNetworkView>(doc_, prompter_);
        view_->resize(400, 400);
        view_->InitZoom();
        view_->SetActive(true);
        auto dataFields = std::make_unique<CannedDataFields>();
        // Kept before ownership moves to the panels, so a test can still set the answer. The
        // pointer is good while panels_ lives.
        dataFields_ = dataFields.get();
        host_ = std::make_unique<QWidget>();
        panels_ = std::make_unique<CPropertyPanels>(*view_, prompter_, host_.get(), std::move(dataFields));
        view_->SetPanels(panels_.get());
        // A machine without fonts has been told so already.
        messagesAtStart_ = prompter_.MessageTexts().size();
    }
    void TearDown() override {
        // The view lets go of the panels first, so it cannot call into them while they are
        // destroyed. The panels then go before their host widget and the view they were built on.
        view_->SetPanels(nullptr);
        panels_.reset();
        host_.reset();
        view_.reset();
        SetTheUndoManager(nullptr);
        TheDataFieldList().clear();
        ResetDefaults();
    }

    CDrawRect* AddRect(LabelRect r, std::uint32_t shape = CDrawRect::rectangle) {
        auto rect = std::make_unique<CDrawRect>(r);
        // The defaults come first so that the shape asked for has the last word. The document owns
        // the object afterwards, and adding it this way leaves no undo step.
        ApplyDefaults(*rect);
        rect->shape = shape;
        return static_cast<CDrawRect*>(doc_.AddObject(std::move(rect)));
    }
    CDrawText* AddText(LabelRect r, const std::string& text) {
        auto object = std::make_unique<CDrawText>(r);
        ApplyDefaults(*object);
        object->text = text;
        return static_cast<CDrawText*>(doc_.AddObject(std::move(object)));
    }
    void SelectOnly(std::initializer_list<CDrawObj*> objects) {
        // Clears the selection, then adds in the order given. The order matters, since the panel
        // shows the object selected last.
        view_->Select(nullptr, false);
        for (CDrawObj* object : objects) view_->Select(object, true);
    }
    int UndoSize() { return undo_.Find(&doc_)->UndoSize(); }
    // The messages the test's own steps brought up.
    std::vector<std::string> Messages() {
        const std::vector<std::string> all = prompter_.MessageTexts();
        // Skips the messages that were already there at the end of SetUp.
        return {all.begin() + static_cast<std::ptrdiff_t>(messagesAtStart_), all.end()};
    }

    template <class W>
    static W* Control(QWidget* panel, int id) {
        auto* widget = qobject_cast<W*>(FindControl(panel, id));
        // Records a failure without stopping the test; the caller still gets the null pointer.
        EXPECT_NE(widget, nullptr) << "control " << id;
        return widget;
    }
    // A choice from a drop-down list, as the user makes it.
    static void Choose(QComboBox* list, int index) {
        list->setCurrentIndex(index);
        // Qt sends activated for a user's choice and not for setCurrentIndex, so without this line
        // the panel would not apply the row.
        emit list->activated(index);
    }

    brisquel::test::TempRoot root_;
    CUndoManager undo_;
    std::vector<CTemplateFile> templates_;
    CDrawDoc doc_;
    ui::ScriptedPrompter prompter_;
    std::unique_ptr<CNetworkView> view_;
    std::unique_ptr<QWidget> host_;
    CannedDataFields* dataFields_ = nullptr;
    std::unique_ptr<CPropertyPanels> panels_;
    std::size_t messagesAtStart_ = 0;
};

}  // namespace brisquel::designer::test
