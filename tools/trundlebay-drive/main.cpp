// trundlebay-drive: runs the job manager's main window and operates it as a user would, for
// the end-to-end runs, the demo and the benchmark. The window is the program's own (its
// library), on whatever display Qt is given (offscreen in tests, a virtual X server in the
// demo); nothing in the product knows it is being driven.
//
//   trundlebay-drive --queue UNIT FILE [--queue UNIT FILE ...]
//                    [--continue-attention | --cancel-attention | --continue-attention-when FILE]
//                    [--screenshot FILE.png] [--timeout SECONDS] [--latency-cycle MS]
//                    [--go-again-when FILE] [--stop-when FILE [--stop-cancel]] [--wizard]
//                    [--start-timeout SECONDS] [--refuse-outside-prints]
//                    [--untick UNIT.ROW ... --tick-when FILE]
//   trundlebay-drive --outside-print yes|no|cancel [--timeout SECONDS]
//
// UNIT counts from 1 as the unit box lists them. Each queue file is loaded into its unit
// through File › Open, then GO is pressed on each unit; with --continue-attention every
// attention prompt that offers Continue gets it (with --cancel-attention: Cancel); with
// --continue-attention-when it gets it
// only once FILE exists, and each prompt that shows before is reported (attention-shown=);
// with --go-again-when a GO refused with a message is pressed again once FILE exists
// (go-again=), without it the refusal ends the drive (refused=UNIT, exit status 2); with
// --stop-when Stop is pressed on each unit once FILE exists (stop=), and with --stop-cancel the
// Stop prompt's Cancel right after (stop-cancel=); with --wizard the rows
// run in wizard mode (a row then reads "Ready" again after its run). The report on standard
// output has one "key=value" line per step: unit=, loaded=, go=, message= (each message box
// and its answer), attention=, attention-shown=, screenshot=, row=<unit>.<row>: <mode> |
// <quantity> | <status>, error=, and last result=<exit status>. With --latency-cycle the
// shown unit changes every MS milliseconds and each Status cell change's time to the list's
// repaint is reported (repaint=<microseconds>), with this process's CPU time (cpu=<seconds>).
// --start-timeout is how long the job manager may take to start (60 s without it).
// With --untick the row's Enable box (rows count from 1) is cleared with a click once the
// queues are loaded, before GO, and ticked with a click while the run runs once the file of
// --tick-when exists (ticked=), which is then removed.
// With --refuse-outside-prints the question about a print job another program sent is
// answered No, as a user who sent none would: a print offered so while queues run is the
// label of a run that did not end (its program killed).
// With --outside-print no queue runs: the window waits, with no job, for the question about a
// print job that another program sent to a unit, answers it Yes or No and, with Yes, waits
// for the print's wait window to come and go ("outside=printed" or "outside=refused"); with
// cancel it answers Yes and presses Cancel on the wait window as it shows ("outside=cancelled").
//
// Exit status 0 when every row ended "Finished" (with or without failed discs), 1 when a row
// ended otherwise, 2 when the window could not be operated or the run did not end in time.
#include <QApplication>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "common/NumberArgument.h"
#include "common/ToolUsage.h"
#include "jobmanager/app/CSpindlecastApp.h"
#include "jobmanager/app/CSpindlecastDlg.h"
#include "jobmanager/binding/CRondelineDLL.h"
#include "jobmanager/run/RunFlags.h"
#include "platform/ipc/SingleInstance.h"
#include "tools/trundlebay-drive/DrivePrompter.h"
#include "tools/trundlebay-drive/MainWindowDriver.h"

namespace {

using namespace brisquel;

constexpr brisquel::ToolUsage kUsage(
    "trundlebay-drive",
    "usage: trundlebay-drive --queue UNIT FILE [--queue UNIT FILE ...]\n"
    "                        [--continue-attention | --cancel-attention | --continue-attention-when FILE]\n"
    "                        [--screenshot FILE.png] [--timeout SECONDS] [--latency-cycle MS]\n"
    "                        [--go-again-when FILE] [--stop-when FILE [--stop-cancel]] [--wizard]\n"
    "                        [--start-timeout SECONDS] [--refuse-outside-prints]\n"
    "                        [--untick UNIT.ROW ... --tick-when FILE]\n"
    "       trundlebay-drive --outside-print yes|no|cancel [--timeout SECONDS]\n");

}  // namespace

int main(int argc, char** argv) {
    if (kUsage.Asked(argc, argv)) return 0;
    drive::DriveOptions options;
    bool refuseOutsidePrints = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        long number = 0;
        if (arg == "--queue" && i + 2 < argc &&
            brisquel::NumberArgument(argv[i + 1], 1, jobmanager::kMaxUnits, number)) {
            options.queues.emplace_back(static_cast<int>(number) - 1, argv[i + 2]);
            i += 2;
        } else if (arg == "--outside-print" && i + 1 < argc &&
                   (std::string(argv[i + 1]) == "yes" || std::string(argv[i + 1]) == "no" ||
                    std::string(argv[i + 1]) == "cancel")) {
            const std::string answer = argv[++i];
            options.outsidePrint = answer != "no";
            options.cancelOutsidePrint = answer == "cancel";
        } else if (arg == "--continue-attention") {
            options.continueAttention = true;
        } else if (arg == "--cancel-attention") {
            options.cancelAttention = true;
        } else if (arg == "--continue-attention-when" && i + 1 < argc) {
            options.continueAttentionWhen = argv[++i];
        } else if (arg == "--wizard") {
            options.wizard = true;
        } else if (arg == "--screenshot" && i + 1 < argc) {
            options.screenshot = argv[++i];
        } else if (arg == "--latency-cycle" && i + 1 < argc &&
                   brisquel::NumberArgument(argv[i + 1], 1, 600000, number)) {
            options.latencyCycle = std::chrono::milliseconds(number);
            ++i;
        } else if (arg == "--go-again-when" && i + 1 < argc) {
            options.goAgainWhen = argv[++i];
        } else if (arg == "--stop-when" && i + 1 < argc) {
            options.stopWhen = argv[++i];
        } else if (arg == "--stop-cancel") {
            options.stopCancel = true;
        } else if (arg == "--untick" && i + 1 < argc) {
            const std::string place = argv[++i];
            const auto dot = place.find('.');
            long row = 0;
            if (dot == std::string::npos ||
                !brisquel::NumberArgument(place.substr(0, dot).c_str(), 1, jobmanager::kMaxUnits, number) ||
                !brisquel::NumberArgument(place.substr(dot + 1).c_str(), 1, 100000, row))
                return kUsage.Refuse();
            options.untick.emplace_back(static_cast<int>(number) - 1, static_cast<int>(row) - 1);
        } else if (arg == "--tick-when" && i + 1 < argc) {
            options.tickWhen = argv[++i];
        } else if (arg == "--refuse-outside-prints") {
            refuseOutsidePrints = true;
        } else if (arg == "--start-timeout" && i + 1 < argc &&
                   brisquel::NumberArgument(argv[i + 1], 1, 3600, number)) {
            options.startTimeout = std::chrono::seconds(number);
            ++i;
        } else if (arg == "--timeout" && i + 1 < argc &&
                   brisquel::NumberArgument(argv[i + 1], 1, 86400, number)) {
            options.runTimeout = std::chrono::seconds(number);
            ++i;
        } else {
            return kUsage.Refuse();
        }
    }
    if (options.queues.empty() == !options.outsidePrint) return kUsage.Refuse();
    if (options.untick.empty() != options.tickWhen.empty()) return kUsage.Refuse();

    int qtArgc = 1;
    QApplication qt(qtArgc, argv);
    QApplication::setApplicationName(jobmanager::CSpindlecastApp::kProgramName);
    QApplication::setQuitOnLastWindowClosed(false);

    // The same guard as the program's: a job manager already running on this machine owns
    // the units.
    auto instance = std::make_unique<ipc::SingleInstance>(jobmanager::CSpindlecastApp::kInstanceName);
    std::string error;
    if (!instance->LockStartup(std::chrono::seconds(30), &error) || instance->IsAnotherInstanceRunning()) {
        std::fprintf(stderr, "trundlebay-drive: %s\n",
                     error.empty() ? "the job manager is already running" : error.c_str());
        return 2;
    }

    drive::DrivePrompter prompter(stdout);
    if (options.outsidePrint == false || refuseOutsidePrints) prompter.RefuseQuestions("external printjob");
    jobmanager::CSpindlecastApp app;
    app.InitInstance();
    int code = 2;
    bool workersLeft = false;
    {
        jobmanager::DialogOptions dialogOptions;
        dialogOptions.library = CRondelineDLL::DefaultLibraryPath();
        dialogOptions.prompter = &prompter;
        dialogOptions.instance = std::move(instance);
        jobmanager::CSpindlecastDlg dialog(app, std::move(dialogOptions));
        if (dialog.Start()) {
            drive::MainWindowDriver driver(dialog, prompter, options);
            code = driver.Run();
            workersLeft = dialog.WorkersLeftBehind();
        } else {
            prompter.Say("error=the main window closed at once");
        }
    }
    app.ExitInstance();
    if (workersLeft) {
        // The job manager quit with a library worker that did not stop: the library's own
        // clean-up at exit would wait for it.
        std::fflush(nullptr);
        std::_Exit(code);
    }
    return code;
}
