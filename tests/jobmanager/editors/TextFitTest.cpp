#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QHeaderView>
#include <QTableView>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "jobmanager/controls/CIEShellListCtrl.h"
#include "jobmanager/dialogs/CAdvanced.h"
#include "jobmanager/dialogs/CCalibrate.h"
#include "jobmanager/dialogs/CDVDVideoDlg.h"
#include "jobmanager/editors/CAudioBurnProject.h"
#include "jobmanager/editors/CAudioListCtrl.h"
#include "jobmanager/editors/CBurnProject.h"
#include "jobmanager/editors/CMixedProject.h"
#include "tests/jobmanager/dialogs/DialogFixture.h"
#include "tests/jobmanager/editors/AudioEditorFixture.h"
#include "tests/support/TextFit.h"

namespace brisquel::editors {
namespace {

namespace fs = std::filesystem;

// The project editors as they open (the mixed one in both its modes) and the dialogs they and
// the job panel open: every column caption, label and combo box item must be readable whole,
// at the scale CTest runs this at (1 and 2).
class TextFitTest : public test::AudioEditorBench {
protected:
    template <class Editor>
    std::vector<std::string> Clipped(const std::function<void(Editor&)>& step = nullptr) {
        Editor& editor = Show<Editor>("");
        if (step) step(editor);
        QCoreApplication::processEvents();
        return brisquel::test::ClippedTexts(editor);
    }
};

TEST_F(TextFitTest, EveryTextFitsItsControl) {
    struct Window {
        std::string name;
        std::function<std::vector<std::string>()> clipped;
    };
    const Window windows[] = {
        {"audio editor", [this] { return Clipped<CAudioBurnProject>(); }},
        {"mixed editor, audio", [this] { return Clipped<CMixedProject>(); }},
        {"mixed editor, data",
         [this] { return Clipped<CMixedProject>([](CMixedProject& e) { e.OnData(); }); }},
        {"data editor",
         [this] {
             CBurnProject editor(
                 prompter, temp / "data", [](const fs::path&) {}, nullptr, space->Desktop());
             editor.show();
             return brisquel::test::ClippedTexts(editor);
         }},
        {"DVD-video dialog",
         [] {
             dialogs::CDVDVideoDlg dialog;
             dialog.show();
             return brisquel::test::ClippedTexts(dialog);
         }},
    };
    ui::GuiBridge bridge;
    dialogs::test::MemorySettings settings;
    const Window unitDialogs[] = {
        {"calibrate dialog",
         [&] {
             dialogs::CCalibrate dialog(library, bridge, prompter, "Disc Publisher");
             dialog.show();
             return brisquel::test::ClippedTexts(dialog);
         }},
        {"properties dialog",
         [&] {
             dialogs::CAdvanced dialog(library, bridge, prompter, settings, "Disc Publisher");
             dialog.show();
             return brisquel::test::ClippedTexts(dialog);
         }},
    };
    for (const auto& table : {std::span<const Window>(windows), std::span<const Window>(unitDialogs)})
        for (const Window& window : table) {
            SCOPED_TRACE(window.name);
            for (const std::string& line : window.clipped()) ADD_FAILURE() << line;
        }
    bridge.Shutdown();
}

// The track list's and the explorer list's captions are whole and in view as the editor opens,
// not only as wide as their texts: a column pushed past the list's right edge is cut as surely
// as a narrow one.
TEST_F(TextFitTest, TheListsCaptionsAreWholeAndInView) {
    const std::function<QWidget&()> editors[] = {
        [this]() -> QWidget& { return Show<CAudioBurnProject>(""); },
        [this]() -> QWidget& { return Show<CMixedProject>(""); },
    };
    for (const auto& open : editors) {
        QWidget& editor = open();
        QCoreApplication::processEvents();
        SCOPED_TRACE(editor.metaObject()->className());
        const controls::CUIODListCtrl* lists[] = {editor.findChild<CAudioListCtrl*>(),
                                                  editor.findChild<controls::CIEShellListCtrl*>()};
        for (const controls::CUIODListCtrl* list : lists) {
            ASSERT_NE(list, nullptr);
            const QHeaderView& header = *list->Header();
            const int view = list->ReportView()->viewport()->width();
            ASSERT_GT(view, 0);
            for (int column = 0; column < header.count(); ++column) {
                const std::string caption =
                    header.model()->headerData(column, Qt::Horizontal).toString().toStdString();
                EXPECT_GE(header.sectionSize(column), header.sectionSizeHint(column)) << caption;
                EXPECT_LE(header.sectionViewportPosition(column) + header.sectionSize(column), view)
                    << caption << " ends past the list's " << view << " pixels";
            }
        }
    }
}

}  // namespace
}  // namespace brisquel::editors
