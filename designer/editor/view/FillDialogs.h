#pragma once

#include "designer/document/DrawObj.h"

class QWidget;

namespace brisquel::designer {

// What the pattern page edits.
struct PatternChoice {
    ArgbColour colour = 0;   // the hatch's foreground (the fill colour)
    ArgbColour colour2 = 0;  // its background (the fill colour 2)
    int hatch = 0;
    int fillKind = 0;
};

// The pattern and gradient pages, each alone in a "Properties" sheet. True on OK, with the
// choice changed; Cancel leaves it as it was.
class FillDialogs {
public:
    virtual ~FillDialogs() = default;
    virtual bool EditPattern(PatternChoice& choice) = 0;
    virtual bool EditGradient(GradientChoice& choice) = 0;
};

// The sheets themselves, modal over the parent.
class SheetFillDialogs : public FillDialogs {
public:
    explicit SheetFillDialogs(QWidget* parent) : parent_(parent) {}
    bool EditPattern(PatternChoice& choice) override;
    bool EditGradient(GradientChoice& choice) override;

private:
    QWidget* parent_;
};

}  // namespace brisquel::designer
