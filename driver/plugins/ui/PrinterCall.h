#pragma once

#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "driver/plugins/ui/MaintenanceAccess.h"

// Printer exchanges off the GUI thread. The Properties window and its dialogs are written as
// one step after another ("ask the printer, then show what it said"); each exchange in such a
// step runs on a worker thread while the GUI thread goes on painting and handling events.
// While it runs, input to the program's windows is held back (no click piles up to fire
// later), and after a moment a busy window with Cancel shows over the active window. Cancel
// ends the wait at once: an exchange that has not started (it waits for the one before it)
// never starts; one under way finishes in the background and its answer is dropped.
namespace brisquel::driver::ui {

class PrinterCall {
public:
    // How long an exchange runs before the busy window shows.
    static constexpr std::chrono::milliseconds kBusyDelay{300};

    // Runs `call` on a worker thread and waits with events running; false when the user
    // cancelled. `call` must capture by value what it uses: after a cancel it outlives the wait.
    // `serial`: exchanges that share one lock never overlap, a cancelled one included.
    static bool Run(std::function<void()> call, const std::shared_ptr<std::mutex>& serial,
                    const QString& what = {});

    template <class T>
    static std::optional<T> Run(std::function<T()> call, const std::shared_ptr<std::mutex>& serial,
                                const QString& what = {}) {
        auto answer = std::make_shared<std::optional<T>>();
        if (!Run([call = std::move(call), answer] { *answer = call(); }, serial, what)) return std::nullopt;
        return std::move(*answer);
    }

    // Runs `call` on a worker thread after the exchanges before it and returns at once: for
    // clean-up the user does not wait for. `call` must capture by value what it uses.
    static void Start(std::function<void()> call, const std::shared_ptr<std::mutex>& serial);
};

// The same access with every printer exchange (transactions, file and packet prints, the
// release of held jobs) run through PrinterCall, one at a time. A cancelled transaction
// answers kPipeCancelledByUser; a cancelled print reports failure. Each transaction and print
// notes in `waitCancelled` whether the user stopped waiting for it.
// `serial`: the lock of the printer's exchanges (a new one when none is given).
MaintenanceAccess OffGuiThread(MaintenanceAccess access, std::shared_ptr<std::mutex> serial = {});

}  // namespace brisquel::driver::ui
