#pragma once

#include <QImage>
#include <QPushButton>

namespace brisquel::appshared {

// A standard push button with a picture drawn over it after the style has drawn the
// button: at its natural size, vertically centred, its horizontal centre at
// right - trunc(width x 0.25 x factor) (1.0 the right quarter, 2.0 the middle, 3.0 the left
// quarter). The main window's GO button and the about boxes' logo use it.
class CIconButton : public QPushButton {
    Q_OBJECT
public:
    explicit CIconButton(QWidget* parent = nullptr);

    // The picture to draw (a null image draws none); repaints the whole button.
    void SetImage(QImage image);
    // Every user sets the factor before the button is shown.
    void SetImagePosition(double factor);
    // The job manager's shorthand: factor 1.0 for the right side, 3.0 for the left.
    void SetImageSide(bool rightSide) { SetImagePosition(rightSide ? 1.0 : 3.0); }

    double ImagePosition() const { return factor_; }
    const QImage& Image() const { return image_; }
    // Horizontal centre of the picture for a button whose right edge is `right` (the last
    // pixel column, as QRect::right gives it) and whose width is `width`.
    static int ImageCentreX(int right, int width, double factor);
    // Where the picture is drawn in the button's rectangle.
    QRect ImageRect() const;

    // Wide and tall enough that the centred text and a picture in a side quarter do not
    // overlap (a middle picture is not made room for).
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage image_;
    double factor_ = 1.0;
};

}  // namespace brisquel::appshared
