/*
 * Sends labels to the printer by one of two routes and remembers the spooler jobs that came of
 * them. SendPrint picks the route by file extension, names the job to the claim and then records
 * it; PrintSent does the same for a job spooled elsewhere. Each record carries the run number
 * current at that moment, which BeginRun advances and LabelOwner compares. The counters and
 * records share one mutex.
 */
#include "devicectl/printer/LabelHandOff.h"

#include <algorithm>
#include <cctype>

#include "devicectl/printer/JobStatusWord.h"
#include "platform/settings/Key.h"

namespace brisquel::devicectl {
namespace {

constexpr std::string_view kSettingsKey = "Software\\Torvane\\RondelineCtrl";
constexpr std::string_view kTimeLimitValue = "DesignerTimeLimit";

}  // namespace

std::filesystem::path DefaultDesignerProgram(const std::filesystem::path& moduleFolder) {
    // A trailing slash leaves no filename, so "/opt/x/lib/" is first cut to "/opt/x/lib"; the
    // program is then looked for in "/opt/x/bin".
    const std::filesystem::path folder =
        moduleFolder.has_filename() ? moduleFolder : moduleFolder.parent_path();
    const auto installed = folder.parent_path() / "bin" / kDesignerProgramName;
    std::error_code ec;
    // With the error_code overload a failed check does not throw but falls through to the
    // library's own folder.
    if (folder.filename() != "bin" && std::filesystem::exists(installed, ec)) return installed;
    return folder / kDesignerProgramName;
}

DesignerRun DefaultDesignerRun(CMyRondelinectrlApp& app) {
    DesignerRun run;
    run.program = DefaultDesignerProgram(app.ModuleFolder());
    run.folder = app.ModuleFolder();
    // The lambda keeps a reference, so the app must outlive the returned DesignerRun and its
    // copies.
    run.log = [&app](std::string_view line) { app.DebugTrace(line); };
    return run;
}

std::chrono::milliseconds DesignerTimeLimit() {
    const settings::Key key(settings::Hive::Machine, kSettingsKey);
    const auto seconds = key.GetDword(kTimeLimitValue);
    if (!seconds || *seconds == 0) return kDefaultDesignerTimeLimit;
    return std::chrono::seconds(*seconds);
}

LabelHandOff::LabelHandOff(CPrinter& printer, DesignerRun designer, Clock& clock)
    : printer_(printer), designer_(std::move(designer)), clock_(clock) {}

bool LabelHandOff::IsPrinterFile(const std::filesystem::path& file) {
    constexpr std::string_view kExtension = ".prn";
    const std::string name = file.string();
    if (name.size() < kExtension.size()) return false;
    // Only the name's side is lowered, so kExtension must stay lower case. "A.PRN" matches; the
    // size test above keeps the start of the range inside the string.
    return std::equal(kExtension.begin(), kExtension.end(), name.end() - kExtension.size(),
                      [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
}

int LabelHandOff::RunDesigner(std::string_view printerName, const std::filesystem::path& file) const {
    // Each value is an argument of its own: names and paths with blanks or quotes need no
    // quoting, and the path keeps its case.
    std::vector<std::string> arguments = {"-PRINTER", std::string(printerName), "-PRINT", file.string()};
    ProcessNow run(designer_.program, std::move(arguments), designer_.folder,
                   designer_.timeLimit.value_or(DesignerTimeLimit()), designer_.log, clock_);
    return run.run();
}

int LabelHandOff::SendPrint(std::string_view printerName, const std::filesystem::path& file) {
    const bool designer = !IsPrinterFile(file);
    const int jobId = designer ? RunDesigner(printerName, file) : printer_.PrintPRNFile(file);
    // Named to the daemon first: the printer takes nothing of it until it is.
    if (jobId >= 1) claim_.AddLabel(jobId);
    // Locked only now, so that a designer run, which can last minutes, does not block threads
    // reading the counters.
    std::lock_guard lock(mutex_);
    lastLabelJob_ = jobId;
    if (jobId < 1) return 0;
    ++printsSent_;
    NoteLabelLocked(jobId, designer);
    return 1;
}

int LabelHandOff::PrintSent(int jobId) {
    if (jobId >= 1) claim_.AddLabel(jobId);
    std::lock_guard lock(mutex_);
    // Counted even for an id below 1, unlike in SendPrint; NoteLabelLocked then records no label
    // for it.
    ++printsSent_;
    lastLabelJob_ = jobId;
    NoteLabelLocked(jobId, false);
    return jobId;
}

// The caller must hold mutex_. Past 256 labels the oldest is dropped, and LabelOwner then gives
// None for it.
void LabelHandOff::NoteLabelLocked(int jobId, bool designer) {
    if (jobId < 1) return;
    labels_.push_back({jobId, run_, designer});
    while (labels_.size() > kKnownLabels) labels_.pop_front();
}

LabelHandOff::Owner LabelHandOff::LabelOwner(int jobId) const {
    std::lock_guard lock(mutex_);
    // Searched from the newest, so if an id occurs twice the latest hand-off decides.
    for (auto it = labels_.rbegin(); it != labels_.rend(); ++it)
        if (it->jobId == jobId) return it->run == run_ ? Owner::ThisRun : Owner::EarlierRun;
    return Owner::None;
}

bool LabelHandOff::PrintedByDesigner(int jobId) const {
    std::lock_guard lock(mutex_);
    for (auto it = labels_.rbegin(); it != labels_.rend(); ++it)
        if (it->jobId == jobId) return it->designer;
    return false;
}

void LabelHandOff::BeginRun(std::optional<int> highestJobBefore) {
    std::lock_guard lock(mutex_);
    ++run_;
    highestJobBeforeRun_ = highestJobBefore;
}

std::optional<int> LabelHandOff::HighestJobBeforeRun() const {
    std::lock_guard lock(mutex_);
    return highestJobBeforeRun_;
}

int LabelHandOff::CheckPrint() const {
    // LastLabelJob releases the mutex before the spooler is asked. An unreachable spooler gives 1,
    // still waiting.
    return LabelJobEnded(printer_.GetJobStatus(LastLabelJob())) ? 0 : 1;
}

int LabelHandOff::PrintsSent() const {
    std::lock_guard lock(mutex_);
    return printsSent_;
}

int LabelHandOff::LastLabelJob() const {
    std::lock_guard lock(mutex_);
    return lastLabelJob_;
}

void LabelHandOff::AddPrintsSent(int delta) {
    std::lock_guard lock(mutex_);
    // There is no lower bound: -1 on a count of 0 leaves -1.
    printsSent_ += delta;
}

}  // namespace brisquel::devicectl
