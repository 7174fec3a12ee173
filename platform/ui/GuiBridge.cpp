#include "platform/ui/GuiBridge.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <QThread>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>

namespace brisquel::ui {

// Shared with every waiting caller, so that one released by the bridge's destruction still
// finds a valid mutex when it wakes.
struct GuiBridge::State {
    std::mutex mutex;
    std::condition_variable changed;
    bool shuttingDown = false;
    std::deque<std::function<void()>> queue;
};

GuiBridge::GuiBridge()
    : state_(std::make_shared<State>()),
      context_(std::make_unique<QObject>()),
      wakeFd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    if (wakeFd_ < 0) {
        // Without a wake-up the bridge cannot reach the GUI thread: behave as shut down, so
        // callers get their fallbacks instead of waiting forever.
        state_->shuttingDown = true;
        return;
    }
    auto* notifier = new QSocketNotifier(wakeFd_, QSocketNotifier::Read, context_.get());
    QObject::connect(notifier, &QSocketNotifier::activated, context_.get(), [this] { Drain(); });
}

GuiBridge::~GuiBridge() {
    Shutdown();
    context_.reset();  // the notifier goes before its descriptor
    if (wakeFd_ >= 0) ::close(wakeFd_);
    std::lock_guard lock(state_->mutex);
    state_->queue.clear();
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

std::size_t GuiBridge::Queued() const {
    std::lock_guard lock(state_->mutex);
    return state_->queue.size();
}

bool GuiBridge::OnGuiThread() const {
    return QThread::currentThread() == context_->thread();
}

void GuiBridge::Drain() {
    std::uint64_t count = 0;
    while (::read(wakeFd_, &count, sizeof(count)) > 0) {
    }
    for (;;) {
        std::function<void()> fn;
        bool more = false;
        {
            std::lock_guard lock(state_->mutex);
            if (state_->shuttingDown) {
                state_->queue.clear();
                return;
            }
            if (state_->queue.empty()) return;
            fn = std::move(state_->queue.front());
            state_->queue.pop_front();
            more = !state_->queue.empty();
        }
        // The wake-ups of what waits behind fn were taken above. fn may run a nested event
        // loop (a message box) that only drains on a wake-up: without a new one, a caller
        // queued behind fn would wait until the box is closed.
        if (more) Wake();
        // Unlocked: fn may run a nested event loop that drains again.
        fn();
    }
}

void GuiBridge::Wake() {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t wrote = ::write(wakeFd_, &one, sizeof(one));
}

void GuiBridge::Post(std::function<void()> fn) {
    {
        std::lock_guard lock(state_->mutex);
        if (state_->shuttingDown) return;
        state_->queue.push_back(std::move(fn));
    }
    Wake();
}

bool GuiBridge::CallQueued(std::function<void()> fn) {
    // Kept alive by the waiter and by the queued function, whichever ends last.
    auto done = std::make_shared<bool>(false);
    std::shared_ptr<State> state = state_;
    Post([state, done, fn = std::move(fn)] {
        fn();
        {
            std::lock_guard lock(state->mutex);
            *done = true;
        }
        state->changed.notify_all();
    });
    std::unique_lock lock(state->mutex);
    state->changed.wait(lock, [&] { return *done || state->shuttingDown; });
    return *done;
}

}  // namespace brisquel::ui
