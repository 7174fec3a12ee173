#pragma once

#include <QPushButton>

#include "designer/controls/ColourRef.h"

namespace brisquel::designer {

// The preview of a fill page. It paints by the page it sits on (gradient, pattern or picture
// page; on any other parent it paints nothing), from the values its page points it at.
class CSampleButton : public QPushButton {
    Q_OBJECT
public:
    explicit CSampleButton(QWidget* parent = nullptr);

    Argb* fillColour2 = nullptr;
    Argb* fillColour = nullptr;
    int* hatch = nullptr;
    int* fillKind = nullptr;
    QString* picture = nullptr;

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace brisquel::designer
