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
    ScriptOneUnitWithADrive();
    app.Profile().WriteInt("Advanced", 1);  // all nine job types
    for (const bool queue : {true, false}) {
        app.Profile().WriteInt("Queue", queue ? 1 : 0);
        auto dialog = OpenReady();
        dialog->show();
        for (int type = 0; type < kJobTypePositions; ++type) {
            auto* radio = dialog->findChild<QRadioButton*>(QString::number(kIdFirstJobTypeRadio + type));
            if (!radio->isVisible() || !radio->isEnabled()) continue;
            SCOPED_TRACE((queue ? "queue mode, " : "wizard mode, ") + radio->text().toStdString());
            radio->click();
            QApplication::processEvents();
            for (const std::string& line : brisquel::test::ClippedTexts(*dialog)) ADD_FAILURE() << line;
        }
        CloseAndWait(*dialog);
    }
}

}  // namespace
}  // namespace brisquel::jobmanager::test
