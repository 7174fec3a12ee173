#pragma once

#include <QPushButton>
#include <memory>

#include "designer/controls/RepeatTimer.h"

namespace brisquel::designer {

// A push button that changes an integer while it is held: one step at the press, then, after the
// first delay, a step every repeat delay that grows by one each time (step, step + 1, step + 2,
// ...), the value kept within its limits. Every change, a limit reached included, emits
// seekChanged(control id, value). The value lives in the button; an owner whose two buttons
// change one value keeps the other button in step with SetValue. Without a target the button
// ignores the mouse for seeking and is a plain push button.
class CSeekButton : public QPushButton {
    Q_OBJECT
public:
    explicit CSeekButton(QWidget* parent = nullptr);
    ~CSeekButton() override;

    void SetTarget(int value, bool negate, int step, int minimum, int maximum, int firstDelayMs,
                   int repeatDelayMs);
    bool HasTarget() const { return hasTarget_; }

    int Value() const { return value_; }
    void SetValue(int value) { value_ = value; }

    // Replaces the repeat timer (tests tick their own).
    void SetRepeatTimer(std::unique_ptr<RepeatTimer> timer);

signals:
    void seekChanged(int controlId, int value);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void OnRepeat();

    std::unique_ptr<RepeatTimer> timer_;
    bool hasTarget_ = false;
    int currentStep_ = 0;
    int repeatDelayMs_ = 0;
    int firstDelayMs_ = 0;
    int value_ = 0;
    bool negate_ = false;
    int step_ = 0;
    int minimum_ = 0;
    int maximum_ = 0;
};

}  // namespace brisquel::designer
