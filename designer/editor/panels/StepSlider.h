#pragma once

#include <QSlider>

namespace brisquel::designer {

// A horizontal slider whose line and page steps move by a set amount only while the result
// keeps a margin inside the range (SliderStep); Home, End and the thumb work as usual.
// valueChanged reports the user's moves; owners set the position with signals blocked.
class StepSlider : public QSlider {
    Q_OBJECT
public:
    explicit StepSlider(QWidget* parent = nullptr);

    void SetSteps(int line, int lineMargin, int page, int pageMargin);

private:
    void OnAction(int action);

    int line_ = 1, lineMargin_ = 10, page_ = 10, pageMargin_ = 100;
};

}  // namespace brisquel::designer
