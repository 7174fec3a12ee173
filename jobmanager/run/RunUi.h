#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace brisquel::jobmanager {

enum class GoPicture { kGo, kStop };

// What the run shows the user. The program implements it over the main dialog; tests with
// a recorder. Every member is called on the GUI thread only; workers post to it through
// the EventSink.
class RunUi {
public:
    virtual ~RunUi() = default;

    // The device index of the unit whose queue and GO button are shown.
    virtual int ActiveUnit() const = 0;

    // A message box with OK, topmost and brought to the foreground.
    virtual void ShowMessage(std::string_view text) = 0;
    // The same with Yes and No; true for Yes.
    virtual bool AskYesNo(std::string_view text) = 0;

    // The GO button (it always shows the active unit): "GO" when that unit is idle,
    // "Stop" or "Stopping" while its go thread runs.
    virtual std::string GoButtonText() const = 0;
    virtual void SetGoButtonText(std::string_view text) = 0;
    virtual void SetGoButtonPicture(GoPicture picture) = 0;
    virtual void EnableGoButton(bool enabled) = 0;

    // Moves the job panel's control values into the selected job (before a run starts).
    virtual void CommitPanel() = 0;

    // The modeless STOP status prompt of a unit, with a Cancel button. cancelPressed runs on
    // the GUI thread each time Cancel is pressed; the prompt may disable Cancel after the
    // first press. CloseStopPrompt destroys it (nothing when none is open).
    virtual void OpenStopPrompt(int unit, std::string_view text, std::function<void()> cancelPressed) = 0;
    virtual void CloseStopPrompt(int unit) = 0;

    // A modeless wait message without buttons, shown and painted at once.
    virtual void OpenWaitMessage(std::string_view text) = 0;
    virtual void CloseWaitMessage() = 0;

    // How the user knows a unit (its entry in the unit list) and an entry of the source drive
    // list (the drive's name); empty when not known, and the messages then give the number.
    virtual std::string UnitName(int /*unit*/) const { return {}; }
    virtual std::string SourceDriveName(std::int32_t /*drive*/) const { return {}; }
};

}  // namespace brisquel::jobmanager
