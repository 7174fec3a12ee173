/*
 * Replaces Qt's line and page steps with SliderStep's rule. Qt announces an action after moving
 * the slider position but before the value follows, so OnAction can still put another position in
 * its place. SetSteps supplies the amounts and margins that OnAction reads.
 */
#include "designer/editor/panels/StepSlider.h"

#include "designer/editor/panels/PanelRules.h"

namespace brisquel::designer {

StepSlider::StepSlider(QWidget* parent) : QSlider(Qt::Horizontal, parent) {
    connect(this, &QAbstractSlider::actionTriggered, this, &StepSlider::OnAction);
}

void StepSlider::SetSteps(int line, int lineMargin, int page, int pageMargin) {
    line_ = line;
    lineMargin_ = lineMargin;
    page_ = page;
    pageMargin_ = pageMargin;
    // Qt gets the same amounts, but it has no notion of the margins, so those are applied in
    // OnAction.
    setSingleStep(line);
    setPageStep(page);
}

void StepSlider::OnAction(int action) {
    // Qt has moved the position by its own rule already; value() still holds the old one.
    const int from = value();
    switch (action) {
        case SliderSingleStepAdd:
            setSliderPosition(SliderStep(from, minimum(), maximum(), line_, lineMargin_));
            break;
        case SliderSingleStepSub:
            // The negated amount makes SliderStep test the minimum's side, with the same margin as
            // upwards.
            setSliderPosition(SliderStep(from, minimum(), maximum(), -line_, lineMargin_));
            break;
        case SliderPageStepAdd:
            setSliderPosition(SliderStep(from, minimum(), maximum(), page_, pageMargin_));
            break;
        case SliderPageStepSub:
            setSliderPosition(SliderStep(from, minimum(), maximum(), -page_, pageMargin_));
            break;
        // Other actions keep the position Qt chose.
        default:
            break;
    }
}

}  // namespace brisquel::designer
