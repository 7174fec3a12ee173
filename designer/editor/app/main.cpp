// glimmerpad [LABEL]
// glimmerpad -PRINTER <printer> -PRINT <file>
// The label designer. In print mode it prints the file on the printer with no window and no
// display, writes "JOBID=<n>" and exits 0, or exits 1 (printer unusable), 2 (job not
// started) or 3 (file unreadable, job aborted). --help and --version answer on standard
// output; an option it does not know, or a print command begun and not completed, is refused
// with status 2, before any window.
#include <clocale>
#include <csignal>
#include <iostream>
#include <string>
#include <vector>

#include <QGuiApplication>

#include "common/ToolUsage.h"
#include "designer/editor/app/CTwinplateApp.h"
#include "designer/editor/app/CommandLine.h"
#include "designer/editor/app/InteractiveRun.h"
#include "designer/editor/app/PrintMode.h"
#include "designer/editor/app/SilentPrompter.h"
#include "jobmanager/shared/InstallerStart.h"
#include "platform/spooler/CupsSpooler.h"

namespace {

constexpr brisquel::ToolUsage kUsage(
    "glimmerpad",
    "usage: glimmerpad [[--] LABEL]\n"
    "       glimmerpad -PRINTER PRINTER -PRINT LABEL\n"
    "  LABEL   a label (.qlb) to open in the designer\n"
    "  -PRINTER PRINTER -PRINT LABEL\n"
    "          prints the label on the printer's queue with no window, writes\n"
    "          JOBID=N and exits 0; 1: the printer cannot be used, 2: the job\n"
    "          did not start, 3: the label could not be read\n"
    "  --help, --version  this text, the version\n");

}  // namespace

int main(int argc, char** argv) {
    using namespace brisquel::designer;
    if (kUsage.Asked(argc, argv) || kUsage.VersionAsked(argc, argv)) return 0;
    std::signal(SIGPIPE, SIG_IGN);
    std::vector<std::string> arguments(argv + 1, argv + argc);
    if (const auto option = UnknownOption(arguments)) return kUsage.RefuseOption(*option);
    // A label whose name looks like an option comes after "--".
    if (!arguments.empty() && arguments.front() == "--") arguments.erase(arguments.begin());
    const CommandLine line = ParseCommandLine(arguments);
    if (line.HalfGivenPrint()) return kUsage.Refuse("-PRINTER needs a printer, then -PRINT and a label");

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
