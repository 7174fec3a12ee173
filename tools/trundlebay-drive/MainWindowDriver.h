#pragma once

#include <QPointer>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QObject;

namespace brisquel::jobmanager {
class CSpindlecastDlg;
}

namespace brisquel::drive {

class DrivePrompter;

struct DriveOptions {
    // Queue files to load, each into a unit (0-based), in this order; GO is pressed on each
    // of these units, in the order of their first queue.
    std::vector<std::pair<int, std::filesystem::path>> queues;
    // Press Continue on every attention prompt that offers it.
    bool continueAttention = false;
    // Press Cancel on every attention prompt that offers it.
    bool cancelAttention = false;
    // The same, but only once this file exists: until then each attention prompt that shows
    // is reported ("attention-shown=") and left standing. Empty: as continueAttention says.
    std::filesystem::path continueAttentionWhen;
    // Run in wizard mode (Tools › Enable Wizard when the queue is on) instead of queue mode.
    bool wizard = false;
    // A picture of the main window while every driven unit runs: one grab per unit (the
    // window shows the active unit's queue), side by side. Empty: none.
    std::filesystem::path screenshot;
    // Measure, for the shown queue list, the time from a change of a Status cell to the
    // list's next repaint, and switch the shown unit every `cycle` so that every unit's
    // progress is seen; the samples are reported as "repaint=<microseconds>" lines, with
    // "cpu=<seconds>" of this process at the end. Zero: none of this.
    std::chrono::milliseconds latencyCycle{0};
    // No queue: wait for the external print question, answer it (yes: Yes), and with yes wait
    // until the print's wait window has come and gone; then close. Reported as "outside=".
    std::optional<bool> outsidePrint;
    // With outsidePrint yes: press Cancel on the print's wait window as soon as it shows.
    bool cancelOutsidePrint = false;
    // A GO that the window refuses with a message is pressed again once this file exists
    // (within the start timeout). Empty: a refused GO ends the drive ("refused=").
    std::filesystem::path goAgainWhen;
    // Stop (answered Yes) is pressed on every driven unit once this file exists. Empty: none.
    std::filesystem::path stopWhen;
    // With stopWhen: the Stop prompt's Cancel ("kill active discs") is pressed once Stop is
    // confirmed ("stop-cancel=").
    bool stopCancel = false;
    // Rows (unit and row, 0-based) whose Enable box is cleared with a click once their queue
    // is loaded, before GO, and ticked again with a click while the run runs, once `tickWhen`
    // exists ("ticked="); the file is then removed, so that its maker knows the rows are ticked.
    std::vector<std::pair<int, int>> untick;
    std::filesystem::path tickWhen;
    std::chrono::seconds startTimeout{60};
    std::chrono::seconds runTimeout{1800};
};

// Operates the job manager's main window as a user would: waits for the start-up, chooses
// each unit in the unit box, turns the queue on (Tools › Enable Queue) when it is off (or,
// for wizard mode, the wizard on when the queue is on), loads
// the queue file through File › Open, presses GO, answers what the run asks, waits until
// every driven unit's go thread has ended, writes every row's Status cell to the report and
// closes the window. GUI thread.
class MainWindowDriver {
public:
    MainWindowDriver(jobmanager::CSpindlecastDlg& dialog, DrivePrompter& prompter, DriveOptions options);
    ~MainWindowDriver();

    // 0 when every driven row ended "Finished..." (failed discs included), 1 when a row
    // ended otherwise, 2 when the window could not be operated or the run timed out.
    int Run();

private:
    bool ChooseUnit(int unit);
    bool LoadQueue(int unit, const std::filesystem::path& queue);
    bool PressGo(int unit);
    bool ClickEnable(int unit, int row);
    void TickWhenAsked();
    bool Running(int unit) const;
    void AnswerPrompts();
    // Presses Cancel on the Stop prompt that is shown; false when none is.
    bool CancelStopPrompt();
    bool AllRowsStarted() const;
    void WatchRepaints();
    void CycleShownUnit();
    void TakeScreenshot();
    int ReportRows();
    int RunOutsidePrint();
    void Close();

    jobmanager::CSpindlecastDlg& dialog_;
    DrivePrompter& prompter_;
    DriveOptions options_;
    std::vector<int> units_;
    // Attention windows answered, and reported as shown but not yet answered; each reads
    // null once its window is gone.
    std::vector<QPointer<QObject>> answered_;
    std::vector<QPointer<QObject>> reported_;
    static bool Holds(const std::vector<QPointer<QObject>>& windows, const QObject* window);
    std::vector<std::unique_ptr<QObject>> probes_;
    std::vector<long long> repaintMicros_;
    std::chrono::steady_clock::time_point changed_{};
    bool changePending_ = false;
    std::chrono::steady_clock::time_point lastCycle_{};
    std::size_t cycleIndex_ = 0;
    bool screenshotTaken_ = false;
    bool ticked_ = false;
};

}  // namespace brisquel::drive
