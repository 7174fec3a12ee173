#pragma once

#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace brisquel::jobmanager {

// Where workers hand work to the GUI thread. The program posts through its GUI bridge; tests
// queue the tasks and run them when they pump.
//
// Post is thread-safe and never waits. Every posted task is either run once on the GUI
// thread, in posting order, or destroyed without running (when the sink is torn down).
class EventSink {
public:
    virtual ~EventSink() = default;
    virtual void Post(std::function<void()> task) = 0;
};

// Runs fn on the GUI thread and waits for its result (a worker only; never call it on the
// GUI thread). Empty when the sink destroyed the task without running it. For fn returning
// void the result is a bool that is true when it ran.
template <class Fn>
auto InvokeOnGui(EventSink& sink, Fn&& fn) {
    using Result = std::invoke_result_t<Fn&>;
    using Value = std::conditional_t<std::is_void_v<Result>, bool, Result>;
    auto task = std::make_shared<std::packaged_task<Result()>>(std::forward<Fn>(fn));
    std::future<Result> future = task->get_future();
    sink.Post([task] { (*task)(); });
    task.reset();
    try {
        if constexpr (std::is_void_v<Result>) {
            future.get();
            return std::optional<Value>(true);
        } else {
            return std::optional<Value>(future.get());
        }
    } catch (const std::future_error&) {
        return std::optional<Value>();
    }
}

}  // namespace brisquel::jobmanager
