// The job details editors and the conversion dialog they open can be used on a 1280 x 720
// screen, at the scale CTest runs this at (1 and 2): each one's smallest size fits, and at that
// size every button outside a scroll area is inside the window.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "jobmanager/editors/AudioTranscodeDlg.h"
#include "jobmanager/editors/CAudioBurnProject.h"
#include "jobmanager/editors/CBurnProject.h"
#include "jobmanager/editors/CMixedProject.h"
#include "tests/jobmanager/editors/AudioEditorFixture.h"
#include "tests/support/ScreenFit.h"

namespace brisquel::editors {
namespace {

class ScreenFitTest : public test::AudioEditorBench {};

TEST_F(ScreenFitTest, EveryEditorFitsASmallScreen) {
    struct Window {
        const char* name;
        std::function<std::vector<std::string>()> faults;
    };
    const Window windows[] = {
        {"Audio Job Details",
         [this] { return brisquel::test::SmallScreenFaults(Show<CAudioBurnProject>("")); }},
        {"Mixed Mode Job Details, audio",
         [this] { return brisquel::test::SmallScreenFaults(Show<CMixedProject>("")); }},
        {"Mixed Mode Job Details, data",
         [this] {
             auto& editor = Show<CMixedProject>("");
             editor.OnData();
             return brisquel::test::SmallScreenFaults(editor);
         }},
        {"Data Job Details",
         [this] {
             CBurnProject editor(
                 prompter, temp / "data", [](const std::filesystem::path&) {}, nullptr, space->Desktop());
             return brisquel::test::SmallScreenFaults(editor);
         }},
        {"Audio conversion",
         [this] {
             AudioTranscodeDlg dialog(&library, &prompter, {{"one.mp3", (temp / "one.mp3").string()}});
             return brisquel::test::SmallScreenFaults(dialog);
         }},
    };
    for (const Window& window : windows) {
        SCOPED_TRACE(window.name);
        for (const std::string& fault : window.faults()) ADD_FAILURE() << fault;
    }
}

}  // namespace
}  // namespace brisquel::editors
