/*
 * Runs one blocking call at a time on its own thread and posts the completion back through the
 * bridge, where the busy flag is cleared before `done` runs.
 */
#include "jobmanager/dialogs/DeviceCallWorker.h"

#include "platform/ui/GuiBridge.h"

namespace brisquel::dialogs {

DeviceCallWorker::DeviceCallWorker(ui::GuiBridge& bridge, std::function<void(bool busy)> onBusy)
    : bridge_(bridge), onBusy_(std::move(onBusy)) {}

DeviceCallWorker::~DeviceCallWorker() {
    alive_->store(false);
    if (thread_.joinable()) thread_.join();
}

bool DeviceCallWorker::Run(std::function<void()> call, std::function<void()> done) {
    if (busy_) return false;
    if (thread_.joinable()) thread_.join();  // the last call has ended: its `done` ran
    busy_ = true;
    if (onBusy_) onBusy_(true);
    thread_ = std::thread([this, call = std::move(call), done = std::move(done), alive = alive_]() mutable {
        call();
        bridge_.Post([this, done = std::move(done), alive] {
            if (!alive->load()) return;
            busy_ = false;
            if (done) done();
            // `done` may itself start the next call through Run; `busy_` is then set again, and
            // the free signal is left to that call.
            if (onBusy_ && !busy_) onBusy_(false);
        });
    });
    return true;
}

}  // namespace brisquel::dialogs
