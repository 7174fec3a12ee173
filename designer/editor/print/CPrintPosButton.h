#pragma once

#include <QPushButton>

namespace brisquel::designer {

// A ruler of the print position calibration: lettered bands C to K of yellow, red, blue and
// green stripes under a reference arrow. With no offset the band of G sits under the arrow;
// each 0.00375 inch of offset moves the bands by a sixteenth of the ruler toward its start.
class CPrintPosButton : public QPushButton {
    Q_OBJECT
public:
    explicit CPrintPosButton(QWidget* parent = nullptr);

    void SetOffset(float inches);
    float Offset() const { return offset_; }
    void SetHorizontal(bool horizontal) { horizontal_ = horizontal; }
    bool Horizontal() const { return horizontal_; }
    // Where the centre of the band of letter `index` (0 for C) lies on the ruler's axis.
    double BandCentre(int index) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    float offset_ = 0.0f;
    bool horizontal_ = false;
};

}  // namespace brisquel::designer
