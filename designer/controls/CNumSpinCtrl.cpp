/*
 * Adds up and down arrows to a line edit, the buddy, whose text is the real store of the value.
 * Each step reads that text, computes the new value and writes it back, so typed changes count.
 * position_ is a parallel integer position, updated by conversion from a value or by the step
 * itself.
 */
#include "designer/controls/CNumSpinCtrl.h"

#include <QToolButton>
#include <QVBoxLayout>
#include <clocale>

#include "designer/controls/ControlId.h"

namespace brisquel::designer {
namespace {

char LocaleDecimalPoint() {
    const std::lconv* conventions = std::localeconv();
    // Only the first byte is taken; a missing or empty separator falls back to '.'.
    return conventions && conventions->decimal_point && conventions->decimal_point[0]
               ? conventions->decimal_point[0]
               : '.';
}

QToolButton* MakeArrow(Qt::ArrowType arrow, QWidget* parent) {
    auto* button = new QToolButton(parent);  // child of the spin
    button->setArrowType(arrow);
    // Holding the arrow repeats clicked, and so StepBy; refusing the focus leaves it in the edit
    // meanwhile.
    button->setAutoRepeat(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    return button;
}

}  // namespace

CNumSpinCtrl::CNumSpinCtrl(QWidget* parent)
    : QWidget(parent), up_(MakeArrow(Qt::UpArrow, this)), down_(MakeArrow(Qt::DownArrow, this)) {
    // Read once, as the formatting that writes the buddy uses the same locale.
    format_.decimalPoint = LocaleDecimalPoint();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(up_);
    layout->addWidget(down_);
    connect(up_, &QToolButton::clicked, this, [this] { StepBy(1); });
    connect(down_, &QToolButton::clicked, this, [this] { StepBy(-1); });
    SetRangeAndDelta(minimum_, maximum_, step_);
}

void CNumSpinCtrl::SetBuddy(QLineEdit* buddy) {
    buddy_ = buddy;
    SetPositionFromValue(GetPos());
}

void CNumSpinCtrl::SetRangeAndDelta(double minimum, double maximum, double step) {
    minimum_ = minimum;
    maximum_ = maximum;
    step_ = step;
    // If no integer range can be formed, the previous one stays in use.
    if (const auto range = NumSpinIntegerRange(minimum, maximum, step)) integerRange_ = *range;
    SetPositionFromValue(GetPos());
}

void CNumSpinCtrl::SetPos(double value) {
    // The value is not clamped to the limits here, and no valueChanged is emitted.
    WriteBuddy(value);
    SetPositionFromValue(value);
}

double CNumSpinCtrl::GetPos() const {
    if (!buddy_) return 0.0;
    return NumSpinReadValue(buddy_->text().toStdWString());
}

void CNumSpinCtrl::StepBy(int delta) {
    const double value = NumSpinStep(GetPos(), step_, delta, minimum_, maximum_, reverse_, wrap_);
    WriteBuddy(value);
    // Advanced by the step count, not converted from the new value; the signal follows once text
    // and position are both updated.
    position_ = NumSpinPositionAfterStep(position_, delta, integerRange_, wrap_);
    emit valueChanged(value, ControlId(this));
}

void CNumSpinCtrl::WriteBuddy(double value) {
    if (!buddy_) return;
    buddy_->setText(QString::fromStdString(NumSpinText(value, format_)));
}

void CNumSpinCtrl::SetPositionFromValue(double value) {
    // The position travels as a 16-bit value.
    if (const auto position = NumSpinPosition(value, minimum_, maximum_, integerRange_))
        position_ = static_cast<short>(*position);
}

}  // namespace brisquel::designer
