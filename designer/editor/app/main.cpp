// glimmerpad [LABEL]
// glimmerpad -PRINTER <printer> -PRINT <file>
// The label designer. In print mode it prints the file on the printer with no window and no
// display, writes "JOBID=<n>" and exits 0, or exits 1 (printer unusable), 2 (job not
// started) or 3 (file unreadable, job aborted).
#include <clocale>
#include <csignal>
#include <iostream>
#include <string>
#include <vector>

#include <QGuiApplication>

#include "designer/editor/app/CTwinplateApp.h"
#include "designer/editor/app/CommandLine.h"
#include "designer/editor/app/InteractiveRun.h"
#include "designer/editor/app/PrintMode.h"
#include "designer/editor/app/SilentPrompter.h"
#include "jobmanager/shared/InstallerStart.h"
#include "platform/spooler/CupsSpooler.h"

int main(int argc, char** argv) {
    using namespace brisquel::designer;
    std::signal(SIGPIPE, SIG_IGN);
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    const CommandLine line = ParseCommandLine(arguments);

    if (!line.PrintMode()) return RunInteractive(argc, argv, line);

    // Print mode never needs a display: the platform is chosen before any window code runs.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    // Profile values such as "%1.2f" keep their decimal point whatever the user's locale.
    std::setlocale(LC_NUMERIC, "C");
    CTwinplateApp app;
    app.LoadFonts();
    const std::vector<CTemplateFile> templates = app.LoadTemplateList({});
    brisquel::spooler::CupsSpooler spooler;
    PrintModeRun run{line.printer, line.print, &templates, app.DataFolder()};
    app.exitCode = RunPrintMode(run, spooler, std::cout, std::cerr);

    // A downloaded update starts at the end of a print-mode run too; nothing is shown.
    SilentPrompter silent;
    brisquel::appshared::InstallerStartOptions options;
    options.folder = app.DataFolder();
    options.running = app.Version();
    options.caption = "Glimmerpad";
    brisquel::appshared::StartDownloadedInstaller(CTwinplateApp::Profile(), options, silent);
    return app.exitCode;
}
