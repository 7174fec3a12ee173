/*
 * Steps an integer while the left button is held. The press takes one step and starts the timer
 * with the first delay; each tick restarts it with the repeat delay and steps again until the
 * release stops it. SetTarget must come first, since press and tick do nothing without it.
 */
#include "designer/controls/CSeekButton.h"

#include <QMouseEvent>
#include <limits>

#include "designer/controls/ControlId.h"
#include "designer/controls/SeekRules.h"

namespace brisquel::designer {

CSeekButton::CSeekButton(QWidget* parent) : QPushButton(parent) {
    SetRepeatTimer(std::make_unique<QtRepeatTimer>());
}

CSeekButton::~CSeekButton() = default;

void CSeekButton::SetTarget(int value, bool negate, int step, int minimum, int maximum, int firstDelayMs,
                            int repeatDelayMs) {
    hasTarget_ = true;
    value_ = value;
    negate_ = negate;
    step_ = step;
    minimum_ = minimum;
    maximum_ = maximum;
    firstDelayMs_ = firstDelayMs;
    repeatDelayMs_ = repeatDelayMs;
}

void CSeekButton::SetRepeatTimer(std::unique_ptr<RepeatTimer> timer) {
    // The handler set below captures this button, and the new timer must not be null.
    if (timer_) timer_->Stop();
    timer_ = std::move(timer);
    timer_->SetTickHandler([this] { OnRepeat(); });
}

void CSeekButton::mousePressEvent(QMouseEvent* event) {
    QPushButton::mousePressEvent(event);
    if (!hasTarget_ || event->button() != Qt::LeftButton) return;
    value_ = SeekStep(value_, step_, negate_, minimum_, maximum_);
    emit seekChanged(ControlId(this), value_);
    // Each hold starts afresh: with a step of 5 the press moves by 5 and the ticks by 5, 6, 7.
    currentStep_ = step_;
    timer_->Start(firstDelayMs_);
}

void CSeekButton::mouseReleaseEvent(QMouseEvent* event) {
    if (hasTarget_ && event->button() == Qt::LeftButton) timer_->Stop();
    QPushButton::mouseReleaseEvent(event);
}

void CSeekButton::OnRepeat() {
    if (!hasTarget_) return;
    timer_->Start(repeatDelayMs_);
    value_ = SeekStep(value_, currentStep_, negate_, minimum_, maximum_);
    // Stops at the int maximum, because incrementing beyond it would be signed overflow.
    if (currentStep_ < std::numeric_limits<int>::max()) ++currentStep_;
    emit seekChanged(ControlId(this), value_);
}

}  // namespace brisquel::designer
