// Every dialog of the job manager's unit and job settings can be used on a 1280 x 720 screen,
// at the scale CTest runs this at (1 and 2): its smallest size fits, and at that size every
// button outside a scroll area is inside the dialog.
#include <gtest/gtest.h>

#include <QDialog>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "jobmanager/dialogs/CAdvanced.h"
#include "jobmanager/dialogs/CBurnOptions.h"
#include "jobmanager/dialogs/CCalibrate.h"
#include "jobmanager/dialogs/CDVDVideoDlg.h"
#include "jobmanager/dialogs/CFolderBrowser.h"
#include "jobmanager/dialogs/CLogView.h"
#include "platform/settings/Key.h"
#include "tests/jobmanager/dialogs/DialogFixture.h"
#include "tests/support/ScreenFit.h"
#include "tests/support/TempRoot.h"

namespace brisquel::dialogs::test {
namespace {

class ScreenFitTest : public DialogTest {
protected:
    // The dialog shown with the unit's answers in.
    template <class Dialog>
    std::vector<std::string> Faults(Dialog& dialog) {
        dialog.show();
        EXPECT_TRUE(PumpUntil([&] { return !dialog.Busy(); }));
        return brisquel::test::SmallScreenFaults(dialog);
    }

    brisquel::test::TempRoot root;
};

TEST_F(ScreenFitTest, EveryDialogFitsASmallScreen) {
    fake->SetResult("dllGetStatus", 0);
    struct Window {
        const char* name;
        std::function<std::vector<std::string>()> faults;
    };
    const Window windows[] = {
        {"Properties",
         [&] {
             CAdvanced dialog(*dll, *bridge, prompter, settings, "Disc Publisher");
             dialog.unit = 0;
             dialog.unitType = 1;  // every control enabled
             return Faults(dialog);
         }},
        {"Calibrate",
         [&] {
             CCalibrate dialog(*dll, *bridge, prompter, "Disc Publisher");
             dialog.driveType = 1;  // with the drive tray's offsets
             return Faults(dialog);
         }},
        {"Burn options",
         [&] {
             CBurnOptions dialog(
                 settings::Key(settings::Hive::User, "Software\\Trundlebay\\Trundlebay\\Settings"), prompter,
                 root.path());
             return brisquel::test::SmallScreenFaults(dialog);
         }},
        {"DVD-video info",
         [] {
             CDVDVideoDlg dialog;
             return brisquel::test::SmallScreenFaults(dialog);
         }},
        {"Log",
         [&] {
             CLogView dialog(root.path(), prompter);
             return brisquel::test::SmallScreenFaults(dialog);
         }},
        {"Folder browser",
         [&] {
             CFolderBrowser browser(nullptr, "\nPlease Select Folder:");
             std::vector<std::string> faults{"the browser did not open"};
             QTimer::singleShot(0, [&] {
                 if (QDialog* dialog = browser.Dialog()) {
                     faults = brisquel::test::SmallScreenFaults(*dialog);
                     dialog->reject();
                 }
             });
             browser.Browse(root.path().string());
             return faults;
         }},
    };
    for (const Window& window : windows) {
        SCOPED_TRACE(window.name);
        for (const std::string& fault : window.faults()) ADD_FAILURE() << fault;
    }
}

}  // namespace
}  // namespace brisquel::dialogs::test
