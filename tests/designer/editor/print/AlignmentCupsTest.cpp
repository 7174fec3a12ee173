// The alignment print of the print-position calibration against a scheduler of the test's own,
// with the placeholder pictures the build installs.
#include <gtest/gtest.h>

#include <cups/cups.h>

#include "designer/editor/print/CPrintPos.h"
#include "designer/editor/print/CZoomView.h"
#include "designer/editor/print/CupsPrintBackend.h"
#include "designer/editor/undo/UndoManager.h"
#include "platform/settings/Key.h"
#include "platform/spooler/CupsSpooler.h"
#include "platform/ui/ScriptedPrompter.h"
#include "tests/support/PrivateCupsd.h"
#include "tests/support/QtApp.h"
#include "tests/support/TempRoot.h"

namespace brisquel::designer {
namespace {

// Prints the alignment pages for real, through a scheduler that the test starts itself, and
// follows the jobs to their end. Exactly two jobs and one prompt are expected.
TEST(AlignmentCups, TwoJobsWithThePromptBetween) {
    test::EnsureQtApp();
    test::PrivateCupsd cupsd;
    // A machine on which no scheduler can be started skips the test instead of failing it.
    if (!cupsd.Running()) GTEST_SKIP() << cupsd.error();
    const auto out = cupsd.AddFilePrinter("Disc");
    ASSERT_FALSE(out.empty());
    test::TempRoot root;
    const auto pictures = test::BuildDir() / "share" / "brisquel";
    // Checked up front, so a picture that was not installed is reported by name and not as a
    // failed print.
    for (const char* name : {"printpos1.jpg", "printpos2.jpg", "printpos3.jpg"})
        ASSERT_TRUE(std::filesystem::exists(pictures / name)) << name;

    CUndoManager undo;
    // Installed before the document is started and removed only after the block below has
    // destroyed the view and the dialog.
    SetTheUndoManager(&undo);
    std::vector<CTemplateFile> templates(1);
    ASSERT_TRUE(templates[0].Parse(
        "PRINTER\nDisc printer\n\n2\n2\n0\n0\nDISC\n1\nDisc\n1\n1\n1.5\n0.5\nENDOBJECT\nEND\n"));
    CDrawDoc doc;
    doc.SetTemplates(&templates);
    doc.SetPrinterName("Disc");
    doc.OnNewDocument();
    {
        CZoomView view(doc);
        spooler::CupsSpooler spooler(cupsd.Server());
        CupsPrintBackend backend(spooler);
        ui::ScriptedPrompter prompter;
        CPrintPos dialog("Disc", prompter);
        ASSERT_TRUE(dialog.Prepare());
        // Asks for the job state every 20 ms to keep the test short.
        dialog.pollMilliseconds = 20;
        // The dialog and the backend share one spooler, so the jobs that are sent and the jobs
        // that are watched are on the same private server.
        dialog.SetPrinting(view, doc, backend, spooler, pictures);
        EXPECT_TRUE(dialog.PrintAlignment());
        EXPECT_EQ(prompter.MessageTexts(),
                  std::vector<std::string>{"Please place disc back into left\r\nbasket with arrow pointing "
                                           "out.\r\nClick OK to continue."});
        // A fresh scheduler numbers its jobs from 1: both went through, and no third one.
        EXPECT_EQ(cupsd.WaitForJobEnd(1), IPP_JSTATE_COMPLETED);
        EXPECT_EQ(cupsd.WaitForJobEnd(2), IPP_JSTATE_COMPLETED);
        // 0 is not an IPP job state, so it means that no third job ended within the wait.
        EXPECT_EQ(cupsd.WaitForJobEnd(3, 1), 0);
        // The printer writes to a file, so a file with content shows that page data got through
        // and not just job records.
        EXPECT_GT(std::filesystem::file_size(out), 0u);
        dialog.reject();
    }
    SetTheUndoManager(nullptr);
}

}  // namespace
}  // namespace brisquel::designer
