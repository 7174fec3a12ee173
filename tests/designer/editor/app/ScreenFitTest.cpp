// The label designer's windows can be used on a 1280 x 720 screen, at the scale CTest runs
// this at (1 and 2): the main window and the dialogs it opens. Each one's smallest size fits,
// and at that size every button outside a scroll area is inside the window.
#include <gtest/gtest.h>

#include <QDialog>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "designer/controls/CDataFieldDlg.h"
#include "designer/controls/CDataFieldListDlg.h"
#include "designer/controls/CEffectDlg.h"
#include "designer/controls/CFillPatternDlg.h"
#include "designer/controls/CTemplateSelector.h"
#include "designer/editor/app/CTwinplateApp.h"
#include "designer/editor/app/CTwinplateDlg.h"
#include "designer/editor/print/CMyPrintDialog.h"
#include "designer/editor/print/CPrintPos.h"
#include "designer/editor/print/CPrintStatus.h"
#include "designer/editor/print/CPrinterSetupDlg.h"
#include "designer/editor/view/CDrawTool.h"
#include "jobmanager/shared/CAboutDlg.h"
#include "platform/ui/ScriptedPrompter.h"
#include "tests/designer/controls/TemplateFixtures.h"
#include "tests/support/NullSpooler.h"
#include "tests/support/QtApp.h"
#include "tests/support/ScreenFit.h"
#include "tests/support/TempRoot.h"

namespace brisquel::designer {
namespace {

using brisquel::test::SmallScreenFaults;

// Lists the queues it is given; nothing else is asked of it by the dialogs.
class ListedQueues final : public brisquel::test::NullSpooler {
public:
    explicit ListedQueues(std::vector<spooler::PrinterInfo> queues) : queues_(std::move(queues)) {}
    // Succeeds with the same list on each call and leaves the error string untouched.
    std::optional<std::vector<spooler::PrinterInfo>> ListPrinters(std::string*) override { return queues_; }

private:
    std::vector<spooler::PrinterInfo> queues_;
};

// Builds a real main window for each test from a single template. The dialogs are created as its
// children and some work on its document, so the window has to exist before they are measured.
class ScreenFitTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Qt needs its application object before any widget is made, so this comes first.
        brisquel::test::EnsureQtApp();
        // The tool state is shared by the whole process; starting from its defaults keeps earlier
        // tests from changing what the window shows.
        TheToolState() = ToolState();
        templates_ = {brisquel::test::PrinterTemplate()};
        app_ = std::make_unique<CTwinplateApp>();
        window_ = std::make_unique<CTwinplateDlg>(*app_, templates_, prompter_, "");
    }
    void TearDown() override {
        // The window was built with a reference to the application object, so it is destroyed
        // first.
        window_.reset();
        app_.reset();
    }

    brisquel::test::TempRoot root_;
    std::vector<CTemplateFile> templates_;
    // Declared above window_, which receives it in its constructor, so that it is destroyed after
    // the window.
    ui::ScriptedPrompter prompter_;
    std::unique_ptr<CTwinplateApp> app_;
    std::unique_ptr<CTwinplateDlg> window_;
};

TEST_F(ScreenFitTest, TheMainWindowAndItsDialogsFitASmallScreen) {
    spooler::PrinterInfo disc;
    disc.name = "Disc";
    disc.makeAndModel = "Disc printer driver";
    disc.deviceUri = "usb://disc";
    disc.acceptingJobs = true;
    disc.state = 3;
    ListedQueues queues({disc});
    // Printer Setup asks the scheduler for a queue's options: it is measured without a queue.
    ListedQueues none({});
    // Each entry holds a function rather than a finished dialog. A dialog is therefore created
    // only when its turn comes and is gone before the next one, and only the fault texts are kept.
    // To cover another dialog, add an entry that builds it and returns its faults.
    struct Window {
        const char* name;
        std::function<std::vector<std::string>()> faults;
    };
    // Some of these functions capture the queues by reference. That works because they are called
    // in the loop below, while those locals still exist.
    const Window windows[] = {
        {"main window", [this] { return SmallScreenFaults(*window_); }},
        {"Print",
         [&] {
             CMyPrintDialog dialog(window_->Document(), queues, prompter_, window_.get());
             // Prepared for the listed queue before measuring, so that the dialog is checked in
             // the state for that printer.
             dialog.Prepare("Disc");
             return SmallScreenFaults(dialog);
         }},
        {"Printer Setup",
         [&] {
             CPrinterSetupDlg dialog(none, window_.get());
             return SmallScreenFaults(dialog);
         }},
        {"Printer Alignment",
         [this] {
             CPrintPos dialog("Disc", prompter_, window_.get());
             return SmallScreenFaults(dialog);
         }},
        {"printing status",
         [this] {
             CPrintStatus dialog(window_.get());
             return SmallScreenFaults(dialog);
         }},
        {"template selector",
         [this] {
             CTemplateSelector dialog(window_.get());
             // The selector is given the window's document first, so it is measured with a
             // document set.
             dialog.SetDocument(&window_->Document());
             return SmallScreenFaults(dialog);
         }},
        {"fill effects",
         [this] {
             CEffectDlg dialog(window_.get());
             return SmallScreenFaults(dialog);
         }},
        {"data field",
         [this] {
             CDataFieldDlg dialog(window_.get());
             return SmallScreenFaults(dialog);
         }},
        {"data field list",
         [this] {
             CDataFieldListDlg dialog(window_.get());
             return SmallScreenFaults(dialog);
         }},
        {"About",
         [this] {
             appshared::CAboutDlg dialog(
                 appshared::AboutBoxConfig::Designer("Vendor ", "http://www.example.com",
                                                     "http://www.example.com/logo", app_->Version(), 346),
                 window_.get());
             return SmallScreenFaults(dialog);
         }},
    };
    for (const Window& window : windows) {
        // Adds the window's name to each failure reported in this round of the loop, since the
        // fault texts come from a helper shared by all windows.
        SCOPED_TRACE(window.name);
        // ADD_FAILURE does not end the test, so one run reports the faults of every window. An
        // empty list means that the window fits.
        for (const std::string& fault : window.faults()) ADD_FAILURE() << fault;
    }
}

}  // namespace
}  // namespace brisquel::designer
