#pragma once

#include <chrono>
#include <filesystem>
#include <set>
#include <utility>
#include <vector>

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
    // A picture of the main window while every driven unit runs: one grab per unit (the
    // window shows the active unit's queue), side by side. Empty: none.
    std::filesystem::path screenshot;
    std::chrono::seconds startTimeout{60};
    std::chrono::seconds runTimeout{1800};
};

// Operates the job manager's main window as a user would: waits for the start-up, chooses
// each unit in the unit box, turns the queue on (Tools › Enable Queue) when it is off, loads
// the queue file through File › Open, presses GO, answers what the run asks, waits until
// every driven unit's go thread has ended, writes every row's Status cell to the report and
// closes the window. GUI thread.
class MainWindowDriver {
public:
    MainWindowDriver(jobmanager::CSpindlecastDlg& dialog, DrivePrompter& prompter, DriveOptions options);

    // 0 when every driven row ended "Finished..." (failed discs included), 1 when a row
    // ended otherwise, 2 when the window could not be operated or the run timed out.
    int Run();

private:
    bool ChooseUnit(int unit);
    bool LoadQueue(int unit, const std::filesystem::path& queue);
    bool PressGo(int unit);
    bool Running(int unit) const;
    void AnswerPrompts();
    bool AllRowsStarted() const;
    void TakeScreenshot();
    int ReportRows();
    void Close();

    jobmanager::CSpindlecastDlg& dialog_;
    DrivePrompter& prompter_;
    DriveOptions options_;
    std::vector<int> units_;
    std::set<const void*> answered_;
    bool screenshotTaken_ = false;
};

}  // namespace brisquel::drive
