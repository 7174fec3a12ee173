#pragma once

#include <QObject>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>

namespace brisquel::ui {

// The way from a worker thread (device callbacks, the update thread) to the widgets, which
// live on the GUI thread only.
//
// - Post(fn): fn runs later on the GUI thread; the caller goes on at once (progress).
// - Call(fn, fallback): fn runs on the GUI thread and its answer is returned (questions).
//   On the GUI thread itself fn runs inline. Once Shutdown() has been called, or while a
//   caller waits and Shutdown() comes, the caller gets `fallback` at once, so a worker that
//   waits on a question never holds up a closing window that joins it.
//
// fn may run a nested event loop (a message box): what is posted or called behind it runs
// inside that loop, so a box never holds another caller until it is closed.
//
// fn must capture by value what it uses: after Shutdown() a queued fn may still run on the
// GUI thread while its caller has already returned. A fn that has not started when the
// bridge is shut down or destroyed never runs.
//
// Make the bridge on the GUI thread (the thread of QCoreApplication); Post, Call and
// Shutdown may be called from any thread. Functions travel in the bridge's own locked queue
// and the GUI thread is woken through an eventfd, so every hand-over is ordered by one mutex
// (no allocation crosses threads inside Qt's event queue).
class GuiBridge {
public:
    GuiBridge();
    ~GuiBridge();
    GuiBridge(const GuiBridge&) = delete;
    GuiBridge& operator=(const GuiBridge&) = delete;

    void Post(std::function<void()> fn);

    template <class T>
    T Call(std::function<T()> fn, T fallback) {
        if (OnGuiThread()) return ShuttingDown() ? fallback : fn();
        auto answer = std::make_shared<std::optional<T>>();
        if (!CallQueued([fn = std::move(fn), answer] { *answer = fn(); })) return fallback;
        // CallQueued returned true: fn finished and its answer is in place.
        return answer->has_value() ? std::move(**answer) : fallback;
    }

    // From now on Post drops, Call returns its fallback; waiting callers are released.
    void Shutdown();
    bool ShuttingDown() const;
    bool OnGuiThread() const;
    // Functions posted or called that wait for the GUI thread.
    std::size_t Queued() const;

private:
    struct State;
    // Runs fn on the GUI thread and waits; false when released by Shutdown before fn ended.
    bool CallQueued(std::function<void()> fn);

    void Drain();
    void Wake();

    std::shared_ptr<State> state_;
    std::unique_ptr<QObject> context_;  // lives on the GUI thread; owns the wake-up notifier
    int wakeFd_ = -1;
};

}  // namespace brisquel::ui
