#pragma once

#include <QPointer>
#include <array>
#include <atomic>
#include <memory>

#include "jobmanager/callbacks/CallbackUi.h"
#include "jobmanager/run/RunFlags.h"

namespace brisquel::appshared {
class CMessageDlg;
class WaitDlg;
}  // namespace brisquel::appshared

namespace brisquel::jobmanager {

class CSpindlecastDlg;

// The main dialog as the device callbacks see it: questions and windows go through the
// dialog's GUI bridge, prompts and wait windows are the shared status and countdown windows,
// progress goes to the running row's Status cell and the shown unit's drive bars.
// Post, Invoke, MainWindowVisible and ActiveUnit from any thread; the rest on the GUI thread.
class DialogCallbackUi final : public CallbackUi {
public:
    explicit DialogCallbackUi(CSpindlecastDlg& dialog);
    ~DialogCallbackUi() override;

    void Post(std::function<void()> task) override;
    bool Invoke(std::function<void()> task) override;
    bool MainWindowVisible() const override;
    int ActiveUnit() const override;

    ui::PromptAnswer Ask(std::string_view text, ui::PromptButtons buttons) override;

    void ShowStartupWindow(bool shown) override;
    void SetStartupText(std::string_view text) override;
    void SetStartupProgress(int percent) override;

    void OpenPrompt(int unit, PromptSlot slot, const PromptSpec& spec,
                    std::shared_ptr<PromptPresses> presses) override;
    void SetPromptText(int unit, PromptSlot slot, std::string_view text) override;
    void ClosePrompt(int unit, PromptSlot slot) override;

    void ShowBalloon(std::string_view text, std::string_view title, BalloonIcon icon, int seconds) override;

    void OpenWaitWindow(WaitOwner owner, int index, std::string_view action, std::string_view text,
                        std::shared_ptr<std::atomic<bool>> cancelled) override;
    void SetWaitTime(WaitOwner owner, int index, unsigned seconds) override;
    void CloseWaitWindow(WaitOwner owner, int index) override;

    void SetRunningRowStatus(int unit, std::string_view text, std::optional<int> percent) override;
    void SetDriveProgressPos(int burner, int percent) override;
    void SetDriveProgressText(int burner, std::string_view text) override;

    std::string UnitPrinterName(int unit) override;
    void CloseMainWindow() override;

    // The open prompt of a unit's slot (null: none); for tests and the dialog.
    appshared::CMessageDlg* Prompt(int unit, PromptSlot slot) const;
    appshared::WaitDlg* WaitWindow(WaitOwner owner, int index) const;

private:
    std::unique_ptr<appshared::CMessageDlg>* PromptSlotOf(int unit, PromptSlot slot);
    std::unique_ptr<appshared::WaitDlg>* WaitSlotOf(WaitOwner owner, int index);

    CSpindlecastDlg& dialog_;
    std::array<std::array<std::unique_ptr<appshared::CMessageDlg>, kPromptSlots>, kMaxUnits> prompts_;
    std::array<std::unique_ptr<appshared::WaitDlg>, kMaxUnits> robotWaits_;
    std::array<std::unique_ptr<appshared::WaitDlg>, kCancelSlots> driveWaits_;
};

}  // namespace brisquel::jobmanager
