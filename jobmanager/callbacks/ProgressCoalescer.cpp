/*
 * Keeps the newest update per key in a map shared with the posted task, which holds its own
 * reference to it.
 */
#include "jobmanager/callbacks/ProgressCoalescer.h"

#include <utility>

#include "jobmanager/callbacks/CallbackUi.h"

namespace brisquel::jobmanager {

ProgressCoalescer::ProgressCoalescer(CallbackUi& ui) : ui_(ui) {}

void ProgressCoalescer::Put(const Key& key, std::function<void()> apply) {
    bool first = false;
    {
        std::lock_guard lock(pending_->mutex);
        first = pending_->updates.empty();
        pending_->updates[key] = std::move(apply);
    }
    // Only the update that finds nothing waiting posts a drain; the others ride along.
    if (first) ui_.Post([pending = pending_] { Drain(*pending); });
}

void ProgressCoalescer::Drain(Pending& pending) {
    std::map<Key, std::function<void()>> updates;
    {
        std::lock_guard lock(pending.mutex);
        // Emptying the map under the lock makes the next Put post a new drain. The updates then
        // run unlocked, so one may call Put itself.
        updates.swap(pending.updates);
    }
    for (auto& [key, apply] : updates) apply();
}

}  // namespace brisquel::jobmanager
