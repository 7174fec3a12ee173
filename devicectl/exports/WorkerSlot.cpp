#include "devicectl/exports/WorkerSlot.h"

#include <utility>

namespace rondelinectrl {

namespace {

void JoinUnlessSelf(std::thread& thread) {
    if (thread.joinable() && thread.get_id() != std::this_thread::get_id()) thread.join();
}

}  // namespace

WorkerSlot::~WorkerSlot() {
    Join();
    // Only a thread of this slot that destroys the slot from its own callback is left.
    if (thread_.joinable()) thread_.detach();
    if (retired_.joinable()) retired_.detach();
}

void WorkerSlot::Launch(std::function<void()> body) {
    std::lock_guard guard(threadsMutex_);
    // The previous worker has reported its end (the slot is free), so joining it waits at
    // most for its return; when the previous worker is the caller, it is kept for later.
    JoinUnlessSelf(retired_);
    if (thread_.joinable()) {
        if (thread_.get_id() == std::this_thread::get_id()) {
            retired_ = std::move(thread_);
        } else {
            thread_.join();
        }
    }
    running_.store(true, std::memory_order_release);
    try {
        thread_ = std::thread(std::move(body));
    } catch (...) {
        running_.store(false, std::memory_order_release);
        throw;
    }
}

void WorkerSlot::Join() {
    std::thread current;
    std::thread retired;
    {
        std::lock_guard guard(threadsMutex_);
        if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id())
            current = std::move(thread_);
        if (retired_.joinable() && retired_.get_id() != std::this_thread::get_id())
            retired = std::move(retired_);
    }
    if (current.joinable()) current.join();
    if (retired.joinable()) retired.join();
}

void WorkerSlot::LaunchOperation(std::recursive_mutex& unitLock, std::function<std::uint32_t()> operation,
                                 std::uint32_t failed, std::function<void(std::uint32_t)> finish) {
    Launch([this, &unitLock, operation = std::move(operation), failed, finish = std::move(finish)] {
        std::uint32_t result;
        try {
            result = operation();
        } catch (...) {
            result = failed;
        }
        std::lock_guard end(unitLock);
        Clear();
        finish(result);
    });
}

}  // namespace rondelinectrl
