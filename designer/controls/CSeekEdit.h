#pragma once

#include "designer/controls/CAutoEdit.h"

namespace brisquel::designer {

// The edit that shows a seek button's value: connect the button's seekChanged to OnSeekChange.
class CSeekEdit : public CAutoEdit {
    Q_OBJECT
public:
    using CAutoEdit::CAutoEdit;

    int Value() const { return value_; }

public slots:
    // Shows the value ("%d") and repaints at once.
    void OnSeekChange(int controlId, int value);

private:
    int value_ = 0;
};

}  // namespace brisquel::designer
