#pragma once

#include <QWidget>

class QLineEdit;

namespace brisquel::dialogs {

// Up and down arrows for a read-only number edit (its buddy): each step moves the edit's
// number by one within the range; an empty edit starts from the range's low end.
class OffsetSpin : public QWidget {
    Q_OBJECT
public:
    OffsetSpin(QLineEdit* buddy, int minimum, int maximum, QWidget* parent);
    void Step(int delta);
    const QLineEdit* buddy() const { return buddy_; }
    int minimum() const { return minimum_; }
    int maximum() const { return maximum_; }

private:
    QLineEdit* buddy_;
    int minimum_;
    int maximum_;
};

}  // namespace brisquel::dialogs
