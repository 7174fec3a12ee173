// The wait window of a robot or drive that does not answer. The library reports the wait
// with kind 28: code 1 begins it, 2 gives the reason, 3 ticks with the milliseconds waited,
// 4 ends it. The window appears only once the wait passes 30 seconds.
#include <memory>

#include "jobmanager/callbacks/DeviceCallbacks.h"
#include "jobmanager/callbacks/ProgressTexts.h"

namespace brisquel::jobmanager {
namespace {

constexpr double kShowAfterSeconds = 30.0;

}  // namespace

std::uint32_t DeviceCallbacks::WaitStep(WaitOwner owner, int index, Wait& wait, std::uint32_t code,
                                        std::uint32_t value) {
    CallbackUi* ui = &ui_;
    switch (code) {
        case 1:
            if (wait.window && !wait.ended)
                ui_.Post([ui, owner, index] { ui->CloseWaitWindow(owner, index); });
            wait = Wait{};
            wait.exists = true;
            wait.cancelled = std::make_shared<std::atomic<bool>>(false);
            return 1;
        case 2:
            if (wait.exists) {
                std::string action, text;
                if (WaitReasonTexts(value, &action, &text)) {
                    wait.action = std::move(action);
                    wait.text = std::move(text);
                }
            }
            return 1;
        case 3: {
            const double seconds = value / 1000.0;
            if (!(seconds > kShowAfterSeconds) || !wait.exists) return 1;
            if (wait.ended) return 0;
            if (!wait.window) {
                ui_.Post(
                    [ui, owner, index, action = wait.action, text = wait.text, cancelled = wait.cancelled] {
                        ui->OpenWaitWindow(owner, index, action, text, cancelled);
                    });
                wait.window = true;
                return 1;
            }
            if (wait.cancelled->load()) {
                // A cancelled wait answers 0 until it ends.
                ui_.Post([ui, owner, index] { ui->CloseWaitWindow(owner, index); });
                wait.ended = true;
                return 0;
            }
            const auto whole = static_cast<unsigned>(seconds);
            ui_.Post([ui, owner, index, whole] { ui->SetWaitTime(owner, index, whole); });
            return 1;
        }
        case 4:
            if (wait.window && !wait.ended)
                ui_.Post([ui, owner, index] { ui->CloseWaitWindow(owner, index); });
            wait = Wait{};
            return 1;
        default:
            return 1;
    }
}

std::uint32_t DeviceCallbacks::EndWait(WaitOwner owner, int index, Wait& wait) {
    if (wait.window && !wait.ended) {
        CallbackUi* ui = &ui_;
        ui_.Post([ui, owner, index] { ui->CloseWaitWindow(owner, index); });
    }
    wait.ended = true;
    return 0;
}

}  // namespace brisquel::jobmanager
