/*
 * Runs the designer from building the QApplication to the exit code. Fonts, templates and printer
 * settings are loaded first, because the main window is built from them and keeps references to
 * the application object, the templates and the prompter. The event loop then runs until the
 * window closes, and a downloaded installer is started last.
 */
#include "designer/editor/app/InteractiveRun.h"

#include <clocale>

#include <QApplication>

#include "common/Paths.h"
#include "designer/editor/app/CTwinplateApp.h"
#include "designer/editor/app/CTwinplateDlg.h"
#include "designer/editor/print/CPrinterSettings.h"
#include "designer/editor/print/CPrinterSetupDlg.h"
#include "jobmanager/shared/InstallerStart.h"
#include "platform/spooler/CupsSpooler.h"
#include "platform/ui/GuiBridge.h"
#include "platform/ui/Pictures.h"
#include "platform/ui/QtPrompter.h"

namespace brisquel::designer {

int RunInteractive(int& argc, char** argv, const CommandLine& line) {
    QApplication application(argc, argv);
    ui::UseThemeStandardIcons();
    // Has to follow the QApplication, whose constructor adopts the user's locale on Unix and would
    // undo this.
    std::setlocale(LC_NUMERIC, "C");
    CTwinplateApp app;
    app.exitCode = line.InteractiveExitCode();
    ui::GuiBridge bridge;
    ui::QtPrompter prompter(bridge);
    auto profile = CTwinplateApp::Profile();
    if (profile.GetDword("UpdateRestart").value_or(0) != 0) profile.SetDword("UpdateRestart", 0);

    app.LoadFonts();
    std::vector<CTemplateFile> templates =
        app.LoadTemplateList([&prompter](const std::string& message) { prompter.Ok(message, "Glimmerpad"); });

    spooler::CupsSpooler spooler;
    CPrinterSettings printer(spooler, app.DataFolder());
    // The printer from the command line wins over the profile's; with neither, the name is empty
    // and Load still runs.
    const std::string printerName =
        !line.printer.empty() ? line.printer : profile.GetString("PrinterName").value_or("");
    const int loaded = printer.Load(printerName, true);
    {
        // The inner scope destroys the window, and the update check it owns, before the installer
        // start below.
        CTwinplateDlg dialog(app, templates, prompter, printer.GetPrinterName());
        dialog.SetPrinting(spooler, printer);
        if (loaded != 0) {
            // First use of this printer: let the user set it up.
            CPrinterSetupDlg setup(spooler, &dialog);
            if (printer.PrinterSetup(setup, "", &prompter))
                dialog.Document().SetPrinterName(printer.GetPrinterName());
        }
        if (!line.open.empty()) dialog.OpenDocument(line.open, false);
        // Naming the printer or opening the label may have marked the document as modified, and
        // the user has changed nothing yet.
        dialog.Document().SetModifiedFlag(false);
        dialog.show();
        dialog.StartUpdateCheck();
        application.exec();
    }

    appshared::InstallerStartOptions options;
    options.folder = app.DataFolder();
    options.running = app.Version();
    options.caption = "Glimmerpad";
    appshared::StartDownloadedInstaller(profile, options, prompter);
    return app.exitCode;
}

}  // namespace brisquel::designer
