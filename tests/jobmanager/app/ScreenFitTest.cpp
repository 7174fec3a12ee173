// The job manager's own windows can be used on a 1280 x 720 screen, at the scale CTest runs
// this at (1 and 2): the main window in queue and in wizard mode with each job type chosen,
// and the start-up, status, countdown, processing and About windows. Each one's smallest size
// fits, and at that size every button outside a scroll area is inside the window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QRadioButton>
#include <functional>
#include <string>
#include <vector>

#include "jobmanager/jobs/JobTypes.h"
#include "jobmanager/process/CProcessing.h"
#include "jobmanager/run/PanelControl.h"
#include "jobmanager/shared/CAboutDlg.h"
#include "jobmanager/shared/CMessageDlg.h"
#include "jobmanager/shared/CStartup.h"
#include "jobmanager/shared/WaitDlg.h"
#include "tests/jobmanager/app/AppFixture.h"
#include "tests/support/ScreenFit.h"

namespace brisquel::jobmanager::test {
namespace {

using brisquel::test::SmallScreenFaults;

class ScreenFitTest : public MainDialogFixture {};

TEST_F(ScreenFitTest, TheMainWindowFitsASmallScreenInEitherMode) {
    ForEveryJobTypeInEitherMode([](CSpindlecastDlg& dialog) {
        for (const std::string& fault : SmallScreenFaults(dialog)) ADD_FAILURE() << fault;
    });
}

TEST_F(ScreenFitTest, TheSmallWindowsFitASmallScreen) {
    struct Window {
        const char* name;
        std::function<std::vector<std::string>()> faults;
    };
    const Window windows[] = {
        {"start-up",
         [] {
             appshared::CStartup window;
             return SmallScreenFaults(window);
         }},
        {"status",
         [] {
             appshared::CMessageDlg window(nullptr, appshared::CMessageDlg::StatusCaption("Disc Publisher"));
             window.showContinue = 1;
             window.showCancel = 1;
             window.message = "Please insert a disc into the input bin.\r\nThen press Continue.";
             window.Create();
             return SmallScreenFaults(window);
         }},
        {"countdown",
         [] {
             appshared::WaitDlg window;
             window.SetAction("Ejecting the tray of drive 1");
             window.SetText("The drive does not answer.");
             window.SetTime(12);
             return SmallScreenFaults(window);
         }},
        {"processing",
         [] {
             CProcessing window;
             return SmallScreenFaults(window);
         }},
        {"About",
         [this] {
             appshared::CAboutDlg window(appshared::AboutBoxConfig::JobManager(
                 "Vendor ", "www.example.com", "http://www.example.com/more", app.Version(), 192));
             window.SetStatus("Status: OFFLINE");
             return SmallScreenFaults(window);
         }},
    };
    for (const Window& window : windows) {
        SCOPED_TRACE(window.name);
        for (const std::string& fault : window.faults()) ADD_FAILURE() << fault;
    }
}

}  // namespace
}  // namespace brisquel::jobmanager::test
