/*
 * Paints a preview by testing which fill page the parent widget is and drawing that page's values
 * over the whole button. Gradient and picture pages are asked through their own accessors, while
 * the hatch preview reads the pointers stored in the button. The base class's painting is not
 * called, so no push-button frame or text appears.
 */
#include "designer/controls/CSampleButton.h"

#include <QPainter>
#include <QPainterPath>

#include "designer/controls/CFillGradientDlg.h"
#include "designer/controls/CFillPatternDlg.h"
#include "designer/controls/CFillPictureDlg.h"
#include "designer/controls/SwatchPaint.h"
#include "designer/document/FillKit.h"
#include "designer/document/PictureCache.h"

namespace brisquel::designer {
namespace {

void PaintGradient(QPainter& painter, const QRect& r, const CFillGradientDlg& page) {
    const std::optional<CFillGradientDlg::Shown> shown = page.ShownGradient();
    if (!shown) return;
    const QColor first = ArgbToQColor(shown->colour);
    const QColor second = ArgbToQColor(shown->colour2);
    const int style = shown->style;
    if (shown->fillKind == 4) {
        // Styles of 4 and above are passed on as style 0 here.
        FillLinearGradient(painter, r, style < 4 ? style : 0, first, second);
    } else if (shown->fillKind == 3) {
        QPainterPath outline;
        outline.addRect(QRectF(r));
        if (style == 5)
            FillPathGradient(painter, outline, second, first);
        else
            FillPathGradient(painter, outline, first, second);
    }
}

void PaintPicture(QPainter& painter, const QRect& r, const CFillPictureDlg& page, const QString* path) {
    const int index = page.PlacementIndexShown();
    if (index < 0 || path == nullptr) return;
    const QImage image = LoadLabelPicture(path->toStdString(), {});
    if (image.isNull()) return;
    painter.setClipRect(r);
    if (index <= 3) {
        QBrush brush(WrapTile(image, index));
        // A texture brush is anchored at the painter's origin, so it is moved to the corner of r.
        brush.setTransform(QTransform::fromTranslate(r.x(), r.y()));
        painter.fillRect(r, brush);
    } else if (index == 4) {
        QPoint at = r.topLeft();
        // Centres only along an axis where the picture is smaller: 60 pixels in a width of 100
        // start at 20. A larger picture starts at the edge and the clip cuts the rest.
        if (r.width() > image.width()) at.rx() += (r.width() - image.width()) / 2;
        if (r.height() > image.height()) at.ry() += (r.height() - image.height()) / 2;
        painter.drawImage(at, image);
    } else {
        double sx = static_cast<double>(r.width()) / image.width();
        double sy = static_cast<double>(r.height()) / image.height();
        // The larger factor covers the rectangle without distortion: 50 x 50 in 100 x 50 gives 2
        // and 1, so 2 for both.
        if (index == 5) sx = sy = std::max(sx, sy);
        QBrush brush(image);
        brush.setTransform(QTransform::fromScale(sx, sy) * QTransform::fromTranslate(r.x(), r.y()));
        painter.fillRect(r, brush);
    }
}

}  // namespace

CSampleButton::CSampleButton(QWidget* parent) : QPushButton(parent) {
    setFocusPolicy(Qt::NoFocus);
}

void CSampleButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect r = rect();
    if (auto* gradient = qobject_cast<CFillGradientDlg*>(parentWidget())) {
        PaintGradient(painter, r, *gradient);
    } else if (auto* pattern = qobject_cast<CFillPatternDlg*>(parentWidget())) {
        pattern->WriteBack();
        if (hatch && fillColour && fillColour2) FillHatch(painter, r, *hatch, *fillColour, *fillColour2);
    } else if (auto* picturePage = qobject_cast<CFillPictureDlg*>(parentWidget())) {
        PaintPicture(painter, r, *picturePage, picture);
    }
}

}  // namespace brisquel::designer
