#pragma once

#include <QLineEdit>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "designer/controls/NumSpinRules.h"

class QToolButton;

namespace brisquel::designer {

// An up-down control that steps a decimal value shown in its buddy edit. The value lives in the
// buddy's text; the control's own integer position (0 to the integer range) only mirrors it.
// Each arrow step writes the new value into the buddy and emits valueChanged; the buddy's own
// textChanged follows as for any edit. Holding an arrow repeats the step.
class CNumSpinCtrl : public QWidget {
    Q_OBJECT
public:
    explicit CNumSpinCtrl(QWidget* parent = nullptr);

    // The edit that shows the value; not owned. nullptr for none.
    void SetBuddy(QLineEdit* buddy);
    QLineEdit* Buddy() const { return buddy_; }

    void SetRangeAndDelta(double minimum, double maximum, double step);
    void SetPos(double value);
    // The buddy's text as a number; 0.0 without a buddy or for text that is no number.
    double GetPos() const;

    void SetDecimalPlaces(int places) { format_.decimalPlaces = places; }
    void SetTrimTrailingZeros(bool trim) { format_.trimTrailingZeros = trim; }
    // A printf format taking one double; an empty one restores the built-in formatting.
    void SetFormatString(const QString& format) { format_.formatString = format.toStdString(); }
    void SetReverse(bool reverse) { reverse_ = reverse; }
    // Past a limit the value goes to the other limit instead of stopping.
    void SetWrap(bool wrap) { wrap_ = wrap; }

    double Minimum() const { return minimum_; }
    double Maximum() const { return maximum_; }
    double Step() const { return step_; }
    int IntegerRange() const { return integerRange_; }
    int IntegerPosition() const { return position_; }
    bool Wrap() const { return wrap_; }
    bool Reverse() const { return reverse_; }

    // One arrow step: delta +1 for the up arrow, -1 for the down arrow.
    void StepBy(int delta);

signals:
    void valueChanged(double value, int controlId);

private:
    void WriteBuddy(double value);
    void SetPositionFromValue(double value);

    QToolButton* up_;
    QToolButton* down_;
    QPointer<QLineEdit> buddy_;
    bool reverse_ = false;
    bool wrap_ = false;
    double minimum_ = 0.0;
    double maximum_ = 100.0;
    double step_ = 1.0;
    int integerRange_ = 100;
    int position_ = 0;
    NumSpinFormat format_;
};

}  // namespace brisquel::designer
