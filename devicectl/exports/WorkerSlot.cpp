#include "devicectl/exports/WorkerSlot.h"

#include <utility>

namespace rondelinectrl {

namespace {

void JoinUnlessSelf(std::thread& thread) {
    if (thread.joinable() && thread.get_id() != std::this_thread::get_id()) thread.join();
}

}  // namespace

WorkerSlot::~WorkerSlot() {
    JoinFor(kDestroyJoinLimit);
    // Left: a thread of this slot that destroys the slot from its own callback, or a worker
    // still stuck after the bound.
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
        auto ended = std::make_shared<Ended>();
        thread_ = std::thread([body = std::move(body), ended] {
            body();
            ended->Set();
        });
        ended_ = std::move(ended);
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

bool WorkerSlot::JoinFor(std::chrono::milliseconds limit) {
    std::shared_ptr<Ended> ended;
    {
        std::lock_guard guard(threadsMutex_);
        if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) ended = ended_;
    }
    // Only once the body has returned is the join sure to be short; a worker launched since
    // is not waited for.
    if (ended && !ended->WaitFor(limit)) return false;
    std::thread current;
    std::thread retired;
    {
        std::lock_guard guard(threadsMutex_);
        if (ended && ended_ == ended && thread_.joinable()) current = std::move(thread_);
        // A retired thread has launched the next worker from its end report: it is returning.
        if (retired_.joinable() && retired_.get_id() != std::this_thread::get_id())
            retired = std::move(retired_);
    }
    if (current.joinable()) current.join();
    if (retired.joinable()) retired.join();
    return true;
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
