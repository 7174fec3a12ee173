/*
 * Turns the device callbacks' wishes into changes of the main dialog and its windows. Prompts and
 * wait windows sit in fixed arrays of owning pointers, so opening one replaces the window in the
 * same place and closing it destroys that window; an index outside the arrays is ignored. Presses
 * travel the other way: a timer inside each window copies them into flags shared with the caller.
 * Post and Invoke bring work to the GUI thread, where the window methods have to run.
 */
#include "jobmanager/app/DialogCallbackUi.h"

#include <QComboBox>
#include <QTimer>

#include "jobmanager/app/CSpindlecastApp.h"
#include "jobmanager/app/CSpindlecastDlg.h"
#include "jobmanager/jobs/JobRecord.h"
#include "jobmanager/lists/CListCtrlBuddy.h"
#include "jobmanager/lists/CQueueListCtrl.h"
#include "jobmanager/lists/CSystemTray.h"
#include "jobmanager/shared/CMessageDlg.h"
#include "jobmanager/shared/CStartup.h"
#include "jobmanager/shared/WaitDlg.h"
#include "platform/ui/GuiBridge.h"
#include "platform/ui/Prompter.h"

namespace brisquel::jobmanager {
namespace {

constexpr int kPressPollMs = 100;

// The length is passed along because a string_view need not end with a null character.
QString FromView(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The list's progress text takes "%d" and "%%"; a status text is shown as it is.
std::string LiteralProgressText(std::string_view text) {
    std::string out;
    // "50% done" becomes "50%% done", which the list shows as "50% done" again.
    for (char c : text) {
        out += c;
        if (c == '%') out += '%';
    }
    return out;
}

}  // namespace

DialogCallbackUi::DialogCallbackUi(CSpindlecastDlg& dialog) : dialog_(dialog) {}

DialogCallbackUi::~DialogCallbackUi() = default;

void DialogCallbackUi::Post(std::function<void()> task) {
    dialog_.Bridge().Post(std::move(task));
}

// The task returns nothing, so the wrapper answers true once it has run; that sets it apart from
// the false given to the bridge as its other answer.
bool DialogCallbackUi::Invoke(std::function<void()> task) {
    return dialog_.Bridge().Call<bool>(
        [task = std::move(task)] {
            task();
            return true;
        },
        false);
}

bool DialogCallbackUi::MainWindowVisible() const {
    return dialog_.MainWindowShown();
}

int DialogCallbackUi::ActiveUnit() const {
    return dialog_.SharedActiveUnit();
}

ui::PromptAnswer DialogCallbackUi::Ask(std::string_view text, ui::PromptButtons buttons) {
    return dialog_.AskUser(text, buttons);
}

// The dialog may have no startup window; this call and the two below then do nothing.
void DialogCallbackUi::ShowStartupWindow(bool shown) {
    if (auto* window = dialog_.StartupWindow()) window->setVisible(shown);
}

void DialogCallbackUi::SetStartupText(std::string_view text) {
    if (auto* window = dialog_.StartupWindow()) window->SetText(std::string(text));
}

void DialogCallbackUi::SetStartupProgress(int percent) {
    if (auto* window = dialog_.StartupWindow()) window->SetProgress(percent);
}

// Gives the address of the owning pointer rather than the window, so that callers can replace or
// reset it. Null means a unit or slot outside the array; a valid place with no open window still
// gives an address, with an empty pointer behind it.
std::unique_ptr<appshared::CMessageDlg>* DialogCallbackUi::PromptSlotOf(int unit, PromptSlot slot) {
    const int index = static_cast<int>(slot);
    if (unit < 0 || unit >= kMaxUnits || index < 0 || index >= kPromptSlots) return nullptr;
    return &prompts_[static_cast<std::size_t>(unit)][static_cast<std::size_t>(index)];
}

// The lookup is shared with the methods that change the slots, so const is cast away for it;
// nothing is changed here.
appshared::CMessageDlg* DialogCallbackUi::Prompt(int unit, PromptSlot slot) const {
    auto* self = const_cast<DialogCallbackUi*>(this);
    auto* window = self->PromptSlotOf(unit, slot);
    return window != nullptr ? window->get() : nullptr;
}

void DialogCallbackUi::OpenPrompt(int unit, PromptSlot slot, const PromptSpec& spec,
                                  std::shared_ptr<PromptPresses> presses) {
    auto* window = PromptSlotOf(unit, slot);
    if (window == nullptr) return;
    // The old window goes before the new one is built, and its timer goes with it, so it can no
    // longer set the presses it was opened with.
    window->reset();
    auto prompt = std::make_unique<appshared::CMessageDlg>(
        &dialog_,
        appshared::CMessageDlg::StatusCaption(QString::fromStdString(dialog_.App().GetBranding().UnitModel)));
    prompt->showContinue = spec.showContinue ? 1 : 0;
    prompt->showCancel = spec.showCancel ? 1 : 0;
    // An outside print job's window tells that it prints; its Cancel is no fault to clear.
    prompt->informs = slot == PromptSlot::kExternalPrint;
    prompt->message = QString::fromStdString(spec.text);
    prompt->Create();
    // The buttons set the window's own flags; the callbacks read theirs.
    auto* poll = new QTimer(prompt.get());
    // The window is the timer's parent and the connection's context, so the raw pointer is not
    // used after the window is gone. The presses are shared, so they stay valid whichever side
    // lets go first. They are only ever set here; a press stays noted until its reader clears it.
    QObject::connect(poll, &QTimer::timeout, prompt.get(), [raw = prompt.get(), presses] {
        if (!presses) return;
        if (raw->ContinuePressed()) presses->continuePressed = true;
        if (raw->CancelPressed()) presses->cancelPressed = true;
    });
    poll->start(kPressPollMs);
    prompt->show();
    *window = std::move(prompt);
}

// A text for a prompt that is not open is dropped; it is not kept for the next OpenPrompt.
void DialogCallbackUi::SetPromptText(int unit, PromptSlot slot, std::string_view text) {
    if (auto* window = Prompt(unit, slot)) window->SetMessage(FromView(text));
}

void DialogCallbackUi::ClosePrompt(int unit, PromptSlot slot) {
    if (auto* window = PromptSlotOf(unit, slot)) window->reset();
}

void DialogCallbackUi::ShowBalloon(std::string_view text, std::string_view title, BalloonIcon icon,
                                   int seconds) {
    if (auto* tray = dialog_.Tray())
        tray->ShowBalloon(text, title,
                          icon == BalloonIcon::kWarning ? lists::CSystemTray::BalloonIcon::Warning
                                                        : lists::CSystemTray::BalloonIcon::Information,
                          seconds);
}

// Robot waits are counted by unit, the others by cancel slot, each with its own limit. The same
// index with another owner is therefore another window, and both can be open at once.
std::unique_ptr<appshared::WaitDlg>* DialogCallbackUi::WaitSlotOf(WaitOwner owner, int index) {
    if (owner == WaitOwner::kRobot)
        return index >= 0 && index < kMaxUnits ? &robotWaits_[static_cast<std::size_t>(index)] : nullptr;
    return index >= 0 && index < kCancelSlots ? &driveWaits_[static_cast<std::size_t>(index)] : nullptr;
}

appshared::WaitDlg* DialogCallbackUi::WaitWindow(WaitOwner owner, int index) const {
    auto* window = const_cast<DialogCallbackUi*>(this)->WaitSlotOf(owner, index);
    return window != nullptr ? window->get() : nullptr;
}

// Prepares the window without calling show; SetWaitTime does that.
void DialogCallbackUi::OpenWaitWindow(WaitOwner owner, int index, std::string_view action,
                                      std::string_view text, std::shared_ptr<std::atomic<bool>> cancelled) {
    auto* slot = WaitSlotOf(owner, index);
    if (slot == nullptr) return;
    slot->reset();
    auto window = std::make_unique<appshared::WaitDlg>(&dialog_, &dialog_.App().Trace());
    window->created = true;
    window->SetAction(std::string(action));
    window->SetText(std::string(text));
    auto* poll = new QTimer(window.get());
    QObject::connect(poll, &QTimer::timeout, window.get(), [raw = window.get(), cancelled] {
        // Once Cancel is pressed, the flag is stored again at each tick while the window lives, so
        // clearing it from outside does not last. It is atomic because the waiting code may read
        // it on another thread.
        if (cancelled && raw->Cancelled()) cancelled->store(true);
    });
    poll->start(kPressPollMs);
    *slot = std::move(window);
}

void DialogCallbackUi::SetWaitTime(WaitOwner owner, int index, unsigned seconds) {
    auto* window = WaitWindow(owner, index);
    if (window == nullptr) return;
    // The window is shown with the first time it gets, so a wait that is closed before any time
    // arrives does not call it up.
    if (!window->isVisible()) window->show();
    window->SetTime(seconds);
}

void DialogCallbackUi::CloseWaitWindow(WaitOwner owner, int index) {
    if (auto* slot = WaitSlotOf(owner, index)) slot->reset();
}

void DialogCallbackUi::SetRunningRowStatus(int unit, std::string_view text, std::optional<int> percent) {
    lists::CQueueListCtrl* list = dialog_.QueueList(unit);
    if (list == nullptr) return;
    // The row is asked for anew at each call, because the running job can have moved in the list
    // since the last one.
    const int row = list->GetRunningRow();
    const JobRecord* job = list->GetJob(row);
    if (job == nullptr) return;
    // An until-empty job has no bar in its Status cell (the go thread shows none).
    if (percent && job->UntilEmpty == 0) {
        // The bar and its text are set separately: for 40 and "Writing 40%" the bar goes to 40 and
        // the text is passed as "Writing 40%%".
        list->UpdateProgress(row, lists::CQueueListCtrl::kStatus, *percent);
        list->SetProgressText(row, lists::CQueueListCtrl::kStatus, LiteralProgressText(text));
    } else {
        // Plain cell text is not a progress format, so its percent signs are not doubled here.
        list->SetCellText(row, lists::CQueueListCtrl::kStatus, text);
    }
}

void DialogCallbackUi::SetDriveProgressPos(int burner, int percent) {
    dialog_.SetDriveProgressPos(burner, percent);
}

void DialogCallbackUi::SetDriveProgressText(int burner, std::string_view text) {
    dialog_.SetDriveProgressText(burner, text);
}

std::string DialogCallbackUi::UnitPrinterName(int unit) {
    return dialog_.UnitName(unit);
}

void DialogCallbackUi::CloseMainWindow() {
    dialog_.CloseForPowerOff();
}

}  // namespace brisquel::jobmanager
