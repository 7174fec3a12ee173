#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "common/CMyRondelinectrlApp.h"
#include "common/Clock.h"
#include "devicectl/printer/CPrinter.h"
#include "devicectl/printer/PrinterClaim.h"
#include "devicectl/printer/ProcessNow.h"

namespace brisquel::devicectl {

// How the label designer is run in print mode.
struct DesignerRun {
    std::filesystem::path program;  // absolute; see DefaultDesignerProgram
    std::filesystem::path folder;   // its working folder
    // Unset: the machine value DesignerTimeLimit (seconds) under Software\Torvane\RondelineCtrl,
    // else kDefaultDesignerTimeLimit.
    std::optional<std::chrono::milliseconds> timeLimit;
    ProcessNow::LogLine log;  // the designer's error output and why a run failed
};

inline constexpr std::chrono::seconds kDefaultDesignerTimeLimit{120};
inline constexpr std::string_view kDesignerProgramName = "glimmerpad";

// The designer beside the library by the layout rule of installed programs: "../bin/" from
// the library's folder when it is there (an installed tree), else the library's own folder
// (the build tree, where programs and libraries share one folder).
std::filesystem::path DefaultDesignerProgram(const std::filesystem::path& moduleFolder);

// The designer beside the library, started in the library's folder, its error output and
// failures written to the library's debug trace; the time limit from the machine settings.
DesignerRun DefaultDesignerRun(CMyRondelinectrlApp& app);

// The designer's time limit as the machine settings give it.
std::chrono::milliseconds DesignerTimeLimit();

// A unit's label hand-off: labels go to its printer, printer files (.prn, any case) as raw
// jobs of their own, anything else through the label designer. It keeps the unit's two
// counters: labels sent and not yet printed, and the job id of the last label (-1 at start),
// and the spooler jobs of the labels it handed off (the last kKnownLabels). While a run holds
// the printer (Claim), each label's job is named to the printer's daemon as it is handed off.
// The counters are safe to use from any thread; a hand-off runs on the caller's thread.
class LabelHandOff {
public:
    LabelHandOff(CPrinter& printer, DesignerRun designer, Clock& clock = SystemClock());

    // 1 when a job id of 1 or more came back (prints sent + 1), 0 otherwise; the last label
    // job is the id, or the failure value, in both cases.
    int SendPrint(std::string_view printerName, const std::filesystem::path& file);
    // A label that the caller spooled itself: prints sent + 1, last label job = jobId; gives it.
    int PrintSent(int jobId);
    // 1 while the last label job waits at the spooler, 0 once it has ended or is unknown.
    int CheckPrint() const;

    int PrintsSent() const;
    int LastLabelJob() const;
    // Prints sent changes by `delta` (-1 after a print action or a discarded print).
    void AddPrintsSent(int delta);

    // Whose label the spooler job `jobId` is: one handed off here since the last BeginRun, one
    // handed off here before it, or none handed off here.
    enum class Owner { None, ThisRun, EarlierRun };
    Owner LabelOwner(int jobId) const;
    // Whether the spooler job `jobId` is a label handed off here that the designer printed:
    // its pages go through the queue's filter, which reports each page it has done. A printer
    // file (a raw job) and a label the caller spooled itself have no such report.
    bool PrintedByDesigner(int jobId) const;
    // A run starts: the labels handed off so far are an earlier run's. `highestJobBefore` is
    // the highest job id the spooler had as the run began, asked just before its hold on the
    // printer was taken (unset: the spooler did not say): a job with a higher id reached the
    // spooler during the run.
    void BeginRun(std::optional<int> highestJobBefore = std::nullopt);
    // The last run's highestJobBefore; unset before the first run.
    std::optional<int> HighestJobBeforeRun() const;
    // The run's hold on the printer.
    PrinterClaim& Claim() { return claim_; }

    static constexpr std::size_t kKnownLabels = 256;

    // True for a name that ends in ".prn" in any case.
    static bool IsPrinterFile(const std::filesystem::path& file);

private:
    int RunDesigner(std::string_view printerName, const std::filesystem::path& file) const;

    CPrinter& printer_;
    DesignerRun designer_;
    Clock& clock_;
    mutable std::mutex mutex_;
    int printsSent_ = 0;
    int lastLabelJob_ = -1;
    struct Label {
        int jobId;
        std::uint64_t run;
        bool designer;
    };
    std::deque<Label> labels_;
    std::uint64_t run_ = 0;
    std::optional<int> highestJobBeforeRun_;
    PrinterClaim claim_;

    void NoteLabelLocked(int jobId, bool designer);
};

}  // namespace brisquel::devicectl
