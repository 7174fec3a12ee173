#include "jobmanager/app/RunTrundlebay.h"

#include <QApplication>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <string_view>

#include "common/ToolUsage.h"
#include "jobmanager/app/CSpindlecastApp.h"
#include "jobmanager/app/CSpindlecastDlg.h"
#include "jobmanager/app/CommandLine.h"
#include "jobmanager/binding/CRondelineDLL.h"
#include "platform/ipc/SingleInstance.h"
#include "platform/ui/Pictures.h"

namespace brisquel::jobmanager {
namespace {

// A second start waits this long for the first to finish starting.
constexpr std::chrono::seconds kStartupWait{30};

constexpr ToolUsage kUsage("trundlebay",
                           "usage: trundlebay [FILE]\n"
                           "  FILE  a job (.vkj) or queue (.vkq) file for the active unit's queue; when the\n"
                           "        job manager runs already, its window comes up and loads the file\n"
                           "  --help, --version  this text, the version\n");

}  // namespace

int RunTrundlebay(int argc, char** argv) {
    // Answered before anything starts: no window, no folder, no hand-over to a running one.
    if (kUsage.Asked(argc, argv) || kUsage.VersionAsked(argc, argv)) return 0;
    if (argc > 1 && std::string_view(argv[1]) == "--") {
        // The file after "--" may look like an option.
        for (int i = 1; i + 1 < argc; ++i) argv[i] = argv[i + 1];
        argv[--argc] = nullptr;
    } else if (const int refused = kUsage.RefuseAnyOption(argc, argv); refused != 0) {
        return refused;
    }
    QApplication qt(argc, argv);
    QApplication::setApplicationName(CSpindlecastApp::kProgramName);
    ui::UseThemeStandardIcons();
    QApplication::setDesktopFileName("trundlebay");
    // The tray keeps the program alive while the window is hidden; the dialog ends it.
    QApplication::setQuitOnLastWindowClosed(false);

    std::error_code ec;
    const std::string commandLine =
        CommandLineText(std::span<const char* const>(argv, static_cast<std::size_t>(argc)),
                        std::filesystem::current_path(ec));

    auto instance = std::make_unique<ipc::SingleInstance>(CSpindlecastApp::kInstanceName);
    std::string error;
    if (!instance->LockStartup(kStartupWait, &error)) {
        std::fprintf(stderr, "trundlebay: %s\n", error.c_str());
        return 1;
    }
    if (instance->IsAnotherInstanceRunning()) {
        const bool handed = instance->ActivateOtherInstance(commandLine, 0, kStartupWait, &error) != 0;
        if (!handed) std::fprintf(stderr, "trundlebay: %s\n", error.c_str());
        return handed ? 0 : 1;
    }

    // Only the first instance prepares its folders and its trace: a start that hands over
    // must not empty the running instance's trace file.
    CSpindlecastApp app;
    app.InitInstance();

    DialogOptions options;
    options.library = CRondelineDLL::DefaultLibraryPath();
    options.commandLine = commandLine;
    options.instance = std::move(instance);
    int code = 0;
    bool workersLeft = false;
    {
        CSpindlecastDlg dialog(app, std::move(options));
        QObject::connect(&dialog, &CSpindlecastDlg::closedForGood, &qt, &QApplication::quit);
        dialog.Start();
        code = QApplication::exec();
        workersLeft = dialog.WorkersLeftBehind();
    }
    app.ExitInstance();
    if (workersLeft) {
        // The library's own clean-up at exit would wait for its stuck worker.
        std::fflush(nullptr);
        std::_Exit(code);
    }
    return code;
}

}  // namespace brisquel::jobmanager
