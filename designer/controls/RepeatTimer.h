#pragma once

#include <QTimer>
#include <functional>

namespace brisquel::designer {

// The repeat timer of a held button, behind an interface so tests tick it by hand. Start()
// (re)starts a periodic timer; every expiry calls the tick handler until Stop().
class RepeatTimer {
public:
    virtual ~RepeatTimer() = default;

    virtual void Start(int intervalMs) = 0;
    virtual void Stop() = 0;

    void SetTickHandler(std::function<void()> onTick) { onTick_ = std::move(onTick); }

protected:
    void Tick() {
        if (onTick_) onTick_();
    }

private:
    std::function<void()> onTick_;
};

// The real one, on a QTimer of the GUI thread.
class QtRepeatTimer : public RepeatTimer {
public:
    QtRepeatTimer();

    void Start(int intervalMs) override { timer_.start(intervalMs); }
    void Stop() override { timer_.stop(); }

private:
    QTimer timer_;
};

}  // namespace brisquel::designer
