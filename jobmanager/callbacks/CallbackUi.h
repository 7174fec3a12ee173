#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/ui/Prompter.h"

namespace brisquel::jobmanager {

// The four prompt slots each unit has: the attention prompt serves unit errors, ink low,
// nothing to pick and an empty printer tray; the others one condition each.
enum class PromptSlot : int { kAttention = 0, kCover = 1, kProperties = 2, kExternalPrint = 3 };
inline constexpr int kPromptSlots = 4;

// What a status prompt (CMessageDlg) shows.
struct PromptSpec {
    std::string text;
    bool showContinue = false;
    bool showCancel = false;
};

// The buttons the user pressed on a prompt. The GUI sets them as the buttons are pressed;
// the callbacks read them from their own threads.
struct PromptPresses {
    std::atomic<bool> continuePressed{false};
    std::atomic<bool> cancelPressed{false};
};

enum class BalloonIcon { kInformation, kWarning };

// Whose wait window: the robot wait of a unit (index 0-4) or the drive wait of a device
// (index 0-5, 5 the external drive). The two never share a window.
enum class WaitOwner { kRobot, kDrive };

// The main dialog as the device callbacks see it. The program implements it over its
// widgets and its GUI bridge; tests with a recorder.
//
// Threads. Post, Invoke, MainWindowVisible and ActiveUnit are called from any thread (the
// library's job, robot and burner threads, the discovery worker). Every other member is
// called on the GUI thread only, from inside a task given to Post or Invoke.
class CallbackUi {
public:
    virtual ~CallbackUi() = default;

    // Runs the task later on the GUI thread, in the order of the calls; never waits.
    virtual void Post(std::function<void()> task) = 0;
    // Runs the task on the GUI thread and waits until it has run (at once when called on the
    // GUI thread). False when it was dropped because the program is closing.
    virtual bool Invoke(std::function<void()> task) = 0;
    // Whether the main window is shown (not minimised to the tray); kept by the program for
    // readers on any thread.
    virtual bool MainWindowVisible() const = 0;
    // The unit whose queue and drive bars the main dialog shows; any thread.
    virtual int ActiveUnit() const = 0;

    // A message box, topmost and brought to the foreground; its answer.
    virtual ui::PromptAnswer Ask(std::string_view text, ui::PromptButtons buttons) = 0;

    // The start-up window (CStartup).
    virtual void ShowStartupWindow(bool shown) = 0;
    virtual void SetStartupText(std::string_view text) = 0;
    virtual void SetStartupProgress(int percent) = 0;

    // A unit's status prompt in one slot: created modeless over the main window and shown,
    // replacing a window the slot had; its buttons set `presses`. Closing a slot without a
    // window does nothing.
    virtual void OpenPrompt(int unit, PromptSlot slot, const PromptSpec& spec,
                            std::shared_ptr<PromptPresses> presses) = 0;
    virtual void SetPromptText(int unit, PromptSlot slot, std::string_view text) = 0;
    virtual void ClosePrompt(int unit, PromptSlot slot) = 0;

    // A tray balloon.
    virtual void ShowBalloon(std::string_view text, std::string_view title, BalloonIcon icon,
                             int seconds) = 0;

    // The wait window (WaitDlg) of a robot or drive wait: created modeless over the main
    // window with its action and text; Cancel sets `cancelled`. SetWaitTime shows it when
    // hidden and sets the seconds; CloseWaitWindow hides and ends it. Members for an owner
    // without a window do nothing.
    virtual void OpenWaitWindow(WaitOwner owner, int index, std::string_view action, std::string_view text,
                                std::shared_ptr<std::atomic<bool>> cancelled) = 0;
    virtual void SetWaitTime(WaitOwner owner, int index, unsigned seconds) = 0;
    virtual void CloseWaitWindow(WaitOwner owner, int index) = 0;

    // The Status cell of the running row of a unit's queue: its text and, when given, the
    // percentage of its progress bar.
    virtual void SetRunningRowStatus(int unit, std::string_view text, std::optional<int> percent) = 0;
    // The shown unit's drive bars (chosen by its drive count).
    virtual void SetDriveProgressPos(int burner, int percent) = 0;
    virtual void SetDriveProgressText(int burner, std::string_view text) = 0;

    // The printer name of a unit (its entry in the unit list).
    virtual std::string UnitPrinterName(int unit) = 0;

    // Asks the main window to close (which ends the program).
    virtual void CloseMainWindow() = 0;
};

}  // namespace brisquel::jobmanager
