#include "platform/ui/GuiBridge.h"

#include <QCoreApplication>
#include <QThread>
#include <condition_variable>
#include <mutex>

namespace brisquel::ui {

// Shared with every queued function, so that one still queued when the bridge is gone
// finds a valid state (and the shut-down flag) instead of a dangling bridge.
struct GuiBridge::State {
    std::mutex mutex;
    std::condition_variable changed;
    bool shuttingDown = false;
};

GuiBridge::GuiBridge() : state_(std::make_shared<State>()), context_(std::make_unique<QObject>()) {}

GuiBridge::~GuiBridge() {
    Shutdown();
}

void GuiBridge::Shutdown() {
    {
        std::lock_guard lock(state_->mutex);
        state_->shuttingDown = true;
    }
    state_->changed.notify_all();
}

bool GuiBridge::ShuttingDown() const {
    std::lock_guard lock(state_->mutex);
    return state_->shuttingDown;
}

bool GuiBridge::OnGuiThread() const {
    return QThread::currentThread() == context_->thread();
}

void GuiBridge::Post(std::function<void()> fn) {
    if (ShuttingDown()) return;
    std::shared_ptr<State> state = state_;
    QMetaObject::invokeMethod(
        context_.get(),
        [state, fn = std::move(fn)] {
            {
                std::lock_guard lock(state->mutex);
                if (state->shuttingDown) return;
            }
            fn();
        },
        Qt::QueuedConnection);
}

bool GuiBridge::CallQueued(std::function<void()> fn) {
    struct Pending {
        bool done = false;
    };
    auto pending = std::make_shared<Pending>();
    std::shared_ptr<State> state = state_;
    {
        std::lock_guard lock(state->mutex);
        if (state->shuttingDown) return false;
    }
    QMetaObject::invokeMethod(
        context_.get(),
        [state, pending, fn = std::move(fn)] {
            {
                std::lock_guard lock(state->mutex);
                if (state->shuttingDown) return;
            }
            fn();
            {
                std::lock_guard lock(state->mutex);
                pending->done = true;
            }
            state->changed.notify_all();
        },
        Qt::QueuedConnection);
    std::unique_lock lock(state->mutex);
    state->changed.wait(lock, [&] { return pending->done || state->shuttingDown; });
    return pending->done;
}

}  // namespace brisquel::ui
