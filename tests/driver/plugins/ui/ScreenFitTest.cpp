// The printer's windows can be used on a 1280 x 720 screen, at the scale CTest runs this at
// (1 and 2): the Properties window with its maintenance page, the printing preferences, and
// every status, popup and maintenance dialog. Each one's smallest size fits, and at that size
// every button outside a scroll area is inside the window.
#include <gtest/gtest.h>

#include <QDialog>
#include <QTabWidget>
#include <QVBoxLayout>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "driver/plugins/ui/AlignmentDialog.h"
#include "driver/plugins/ui/AlignmentPromptDialog.h"
#include "driver/plugins/ui/CartridgeWizardDialog.h"
#include "driver/plugins/ui/DialogTemplates.h"
#include "driver/plugins/ui/InkLowDialog.h"
#include "driver/plugins/ui/MaintenancePage.h"
#include "driver/plugins/ui/PopupDialog.h"
#include "driver/plugins/ui/PrintingPreferencesPage.h"
#include "driver/plugins/ui/PropertiesWindow.h"
#include "tests/driver/plugins/ui/FakeMaintenancePrinter.h"
#include "tests/support/QtApp.h"
#include "tests/support/ScreenFit.h"
#include "tests/support/TempRoot.h"

namespace brisquel::driver::ui {
namespace {

using brisquel::test::SmallScreenFaults;

// A Qt application must exist before any widget is built, so the set-up ensures one and the tests
// build their windows afterwards. `root_` is declared before `printer_`, so the temporary root is
// in place when the fake printer is constructed and is removed after it.
class ScreenFitTest : public ::testing::Test {
protected:
    void SetUp() override { brisquel::test::EnsureQtApp(); }

    brisquel::test::TempRoot root_;
    test::FakeMaintenancePrinter printer_;
};

TEST_F(ScreenFitTest, ThePropertiesWindowAndThePreferencesFitASmallScreen) {
    spooler::PrinterInfo printer;
    printer.name = "disc1";
    printer.makeAndModel = "Disc Printer";
    printer.deviceUri = "qovas://usb/A1";
    // The window calls this factory for its maintenance page. The queue name is ignored because
    // the page works on the fake printer, and the page belongs to the parent passed in.
    PropertiesWindow properties(printer, [this](const QString&, QWidget* parent) {
        return new MaintenancePage(printer_.Access(), parent);
    });
    // Without the exact count, a window that lost its maintenance tab would pass with fewer pages
    // measured.
    ASSERT_EQ(properties.tabs()->count(), 2);
    for (int tab = 0; tab < properties.tabs()->count(); ++tab) {
        // The tab is made current before measuring, so that the faults found belong to the page
        // named in the trace.
        properties.tabs()->setCurrentIndex(tab);
        SCOPED_TRACE(properties.tabs()->tabText(tab).toStdString());
        for (const std::string& fault : SmallScreenFaults(properties)) ADD_FAILURE() << fault;
    }

    QDialog preferences;
    // The preferences are a page and not a window, so a bare dialog holds them for measuring. The
    // dialog is the page's parent and deletes it.
    auto* layout = new QVBoxLayout(&preferences);
    layout->addWidget(new PrintingPreferencesPage("disc1", {{"QovasQualityLevel", "2"}}, 2, &preferences));
    for (const std::string& fault : SmallScreenFaults(preferences)) ADD_FAILURE() << "preferences: " << fault;
}

TEST_F(ScreenFitTest, EveryPopupStatusAndMaintenanceDialogFitsASmallScreen) {
    // Holds factories, not dialogs: each one is built in the loop at the end and destroyed before
    // the next, so no two are alive together.
    std::vector<std::pair<int, std::function<std::unique_ptr<QDialog>()>>> dialogs;
    for (int id : DialogTemplateIds()) {
        // This id has a class of its own and is added below with it; leaving it in would also
        // measure it as a plain popup.
        if (id == kInkLowDialog) continue;
        dialogs.emplace_back(
            id, [id] { return PopupDialog::Create(id, QStringLiteral("disc1"), nullptr, nullptr); });
    }
    dialogs.emplace_back(kInkLowDialog,
                         [] { return std::make_unique<InkLowDialog>(QStringLiteral("disc1")); });
    dialogs.emplace_back(kAlignmentPromptDialog,
                         [&] { return std::make_unique<AlignmentPromptDialog>(printer_.Access()); });
    dialogs.emplace_back(kAlignmentDialog,
                         [&] { return std::make_unique<AlignmentDialog>(printer_.Access()); });
    // `id` is copied because the loop variable is gone by the time the factory runs. The printer
    // can be reached by reference, since the fixture outlives the list.
    for (int id : {kInstallWizardDialog, kIdentifyWizardDialog})
        dialogs.emplace_back(
            id, [&, id] { return std::make_unique<CartridgeWizardDialog>(id, printer_.Access()); });
    for (const auto& [id, make] : dialogs) {
        SCOPED_TRACE(id);
        const auto dialog = make();
        // Stops before the dereference when a factory yields no dialog; the trace then names the
        // id. Size faults are non-fatal, so one run reports them for all the dialogs.
        ASSERT_NE(dialog, nullptr);
        for (const std::string& fault : SmallScreenFaults(*dialog)) ADD_FAILURE() << fault;
    }
}

}  // namespace
}  // namespace brisquel::driver::ui
