/*
 * Checks the print progress window and the interactive print path of the zoom view. The progress
 * test drives the window through begin, page, cancel and end, and reads its controls by numeric
 * id. The print test replaces the printer queue and the chooser dialog with small doubles, so the
 * returned job number and the page count show which route a print took.
 */
#include "designer/editor/print/CPrintStatus.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include "designer/controls/ControlId.h"
#include "designer/editor/print/CZoomView.h"
#include "designer/editor/undo/UndoManager.h"
#include "platform/ui/ScriptedPrompter.h"
#include "tests/support/TempRoot.h"

namespace brisquel::designer {
namespace {

// Returns null when the control is not of type T, because qobject_cast checks the real class at
// run time.
template <class T>
T* Control(const QWidget& dialog, int id) {
    return qobject_cast<T*>(FindControl(&dialog, id));
}

TEST(PrintStatus, ShowsCopiesDeviceAndPercentAndDisablesItsWindow) {
    QWidget main;
    CPrintStatus status(&main);
    status.Begin(3, "Glimmerpad Label ", "Label");
    EXPECT_FALSE(main.isEnabled());
    EXPECT_EQ(status.windowTitle(), "Printing Glimmerpad Label ...");
    EXPECT_EQ(Control<QLabel>(status, 1058)->text(), "Printing Glimmerpad Label  on Label");
    EXPECT_EQ(Control<QProgressBar>(status, 1140)->maximum(), 3);
    // The page number and the percentage are separate inputs: 2 moves the bar towards its maximum
    // of 3 copies, while 66 only becomes the label's text.
    status.Page(2, 66);
    EXPECT_EQ(Control<QLabel>(status, 1055)->text(), "66 %");
    EXPECT_EQ(Control<QProgressBar>(status, 1140)->value(), 2);
    EXPECT_FALSE(status.Cancelled());
    auto* cancel = Control<QPushButton>(status, 2);
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(cancel->text(), "cancel");
    cancel->click();
    EXPECT_TRUE(status.Cancelled());
    status.End();
    EXPECT_TRUE(main.isEnabled());
}

class CountingBackend final : public PrintBackend {
public:
    std::optional<PrintDevice> OpenPrinter(const std::string& printer, std::string*) override {
        return PrintDevice{printer, 50, 50};
    }
    int StartDocument(const PrintDevice&, const PrintDocument&, std::string*) override { return 9; }
    bool WritePage(const QImage&, std::string*) override { return ++pages, true; }
    bool EndDocument(std::string*) override { return true; }
    void AbortDocument() override {}
    int pages = 0;
};

class FixedChooser final : public PrintChooser {
public:
    std::optional<PrintChoice> Choose(const std::string& initialPrinter) override {
        offered = initialPrinter;
        return choice;
    }
    std::optional<PrintChoice> choice;
    std::string offered;
};

TEST(PrintStatus, InteractivePrintTakesTheChoiceAndPrintsToFileWithoutTheQueue) {
    test::TempRoot root;
    CUndoManager undo;
    SetTheUndoManager(&undo);
    std::vector<CTemplateFile> templates(1);
    ASSERT_TRUE(templates[0].Parse(
        "PRINTER\nDisc printer\n\n2\n2\n0\n0\nDISC\n1\nDisc\n1\n1\n1.5\n0.5\nENDOBJECT\nEND\n"));
    CDrawDoc doc;
    doc.SetTemplates(&templates);
    doc.OnNewDocument();
    CZoomView view(doc);
    CountingBackend backend;
    FixedChooser chooser;
    ui::ScriptedPrompter prompter;

    EXPECT_EQ(view.Print(chooser, backend, prompter, "Label"), -1);  // cancelled
    EXPECT_EQ(chooser.offered, "Label");
    chooser.choice = PrintChoice{"Label", 2, ""};
    // 9 is the number StartDocument hands out, so this print went through the backend, with one
    // WritePage per copy.
    EXPECT_EQ(view.Print(chooser, backend, prompter, "Label"), 9);
    EXPECT_EQ(backend.pages, 2);
    // A non-empty output file switches the route: the result is 1 instead of the backend's 9, and
    // pages stays at 2.
    chooser.choice = PrintChoice{"Label", 1, (root / "out.prn").string()};
    EXPECT_EQ(view.Print(chooser, backend, prompter, "Label"), 1);
    EXPECT_EQ(backend.pages, 2);  // the queue's backend got nothing
    EXPECT_TRUE(std::filesystem::exists(root / "out.prn"));
    EXPECT_TRUE(prompter.MessageTexts().empty());
    // The global pointer refers to the local undo manager, so it is cleared before that object is
    // destroyed.
    SetTheUndoManager(nullptr);
}

}  // namespace
}  // namespace brisquel::designer
