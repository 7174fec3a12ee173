#include <gtest/gtest.h>

#include <QApplication>
#include <QRadioButton>
#include <string>

#include "jobmanager/jobs/JobTypes.h"
#include "jobmanager/run/PanelControl.h"
#include "tests/jobmanager/app/AppFixture.h"
#include "tests/support/TextFit.h"

namespace brisquel::jobmanager::test {
namespace {

// The main window in queue mode with every job type chosen in turn, and in wizard mode: every
// combo box item, caption and label must be readable whole, at the scale CTest runs this at
// (1 and 2).
class MainWindowTextFitTest : public MainDialogFixture {};

TEST_F(MainWindowTextFitTest, EveryTextFitsItsControl) {
    ForEveryJobTypeInEitherMode([](CSpindlecastDlg& dialog) {
        for (const std::string& line : brisquel::test::ClippedTexts(dialog)) ADD_FAILURE() << line;
    });
}

}  // namespace
}  // namespace brisquel::jobmanager::test
