// A unit's prompt slots. The slot model lives here and is changed under the unit's lock;
// each change posts the matching window operation before the lock is let go, so the GUI
// sees one unit's operations in the order they were decided, whichever of the unit's
// threads decided them. The pressed flags are read from the shared atomics, never from a
// window.
#include <memory>
#include <string>
#include <utility>

#include "devicectl/exports/CallbackProtocol.h"
#include "jobmanager/callbacks/DeviceCallbacks.h"

namespace brisquel::jobmanager {
namespace {

constexpr std::string_view kBalloonTitle = "Trundlebay";
constexpr int kBalloonSeconds = 10;

}  // namespace

void DeviceCallbacks::Balloon(std::string text, BalloonIcon icon) {
    CallbackUi* ui = &ui_;
    ui_.Post(
        [ui, text = std::move(text), icon] { ui->ShowBalloon(text, kBalloonTitle, icon, kBalloonSeconds); });
}

void DeviceCallbacks::ShowNewPrompt(int unit, PromptSlot slotId, PromptSpec spec, BalloonIcon icon,
                                    bool keepWhenHidden) {
    ClosePromptLocked(unit, slotId);
    const bool visible = ui_.MainWindowVisible();
    if (!visible) Balloon(spec.text, icon);
    if (!visible && !keepWhenHidden) return;
    Slot& slot = units_[static_cast<std::size_t>(unit)].prompts[static_cast<std::size_t>(slotId)];
    slot.exists = true;
    slot.spec = std::move(spec);
    slot.presses = std::make_shared<PromptPresses>();
    if (visible) OpenWindow(unit, slotId);
}

void DeviceCallbacks::OpenWindow(int unit, PromptSlot slotId) {
    Slot& slot = units_[static_cast<std::size_t>(unit)].prompts[static_cast<std::size_t>(slotId)];
    CallbackUi* ui = &ui_;
    ui_.Post([ui, unit, slotId, spec = slot.spec, presses = slot.presses] {
        ui->OpenPrompt(unit, slotId, spec, presses);
    });
    slot.window = true;
}

void DeviceCallbacks::ClosePromptLocked(int unit, PromptSlot slotId) {
    Slot& slot = units_[static_cast<std::size_t>(unit)].prompts[static_cast<std::size_t>(slotId)];
    if (slot.window) {
        CallbackUi* ui = &ui_;
        ui_.Post([ui, unit, slotId] { ui->ClosePrompt(unit, slotId); });
    }
    slot = Slot{};
}

bool DeviceCallbacks::PromptExists(int unit, PromptSlot slotId) const {
    return units_[static_cast<std::size_t>(unit)].prompts[static_cast<std::size_t>(slotId)].exists;
}

void DeviceCallbacks::Pump(int unit, PromptSlot slotId) {
    const Slot& slot = units_[static_cast<std::size_t>(unit)].prompts[static_cast<std::size_t>(slotId)];
    if (slot.exists && !slot.window && ui_.MainWindowVisible()) OpenWindow(unit, slotId);
}

bool DeviceCallbacks::CancelPressed(int unit, PromptSlot slotId) const {
    const Slot& slot = units_[static_cast<std::size_t>(unit)].prompts[static_cast<std::size_t>(slotId)];
    return slot.exists && slot.presses && slot.presses->cancelPressed.load();
}

std::uint32_t DeviceCallbacks::ReadPresses(int unit, PromptSlot slotId) {
    const Slot& slot = units_[static_cast<std::size_t>(unit)].prompts[static_cast<std::size_t>(slotId)];
    if (!slot.exists) return 0;
    std::uint32_t answer = 0;
    if (slot.presses->cancelPressed.load()) answer = rondelinectrl::CallbackAnswer::Abort;
    // Both pressed before this event: the user meant to go on.
    if (slot.presses->continuePressed.load()) answer = rondelinectrl::CallbackAnswer::Continue;
    if (answer != 0) ClosePromptLocked(unit, slotId);
    return answer;
}

}  // namespace brisquel::jobmanager
