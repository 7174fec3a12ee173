/*
 * Draws a template's page and shapes as a miniature and turns clicks into changes of print flags.
 * Painting and clicking both compute their layout from the button's size with
 * TemplateButtonLayout::Fit, so a click meets the shapes where they were drawn. The template is
 * looked up in the document by index each time, so nothing of it is cached here. The document is a
 * plain pointer and must outlive its use by the button.
 */
#include "designer/controls/CTemplateButton.h"

#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTransform>
#include <cmath>
#include <numbers>

#include "designer/document/DrawDoc.h"
#include "designer/document/TemplateFile.h"

namespace brisquel::designer {

namespace {

const QColor kSurround(192, 192, 192);
const QColor kHighlight(251, 242, 204);

QTransform RotationAbout(QPointF centre, double degrees) {
    // The calls apply to a point in reverse order: the centre goes to the origin, the point is
    // turned, then moved back. About (10, 10), 90 degrees takes (12, 10) to (10, 12).
    QTransform transform;
    transform.translate(centre.x(), centre.y());
    transform.rotate(degrees);
    transform.translate(-centre.x(), -centre.y());
    return transform;
}

// A disc's outline: the circle, or the circle cut by the two chords of its band when it is
// wider than the band, with the hole.
QPainterPath DiscPath(QPointF centre, double diameter, double hole, double band) {
    const QRectF disc(centre.x() - diameter / 2, centre.y() - diameter / 2, diameter, diameter);
    QPainterPath path;
    if (diameter > band && band > 0) {
        // Half the angle each remaining arc spans. A diameter of 100 and a band of 50 give
        // asin(0.5) = 30 degrees, so the arcs run from -30 to 30 and from 150 to 210, and the
        // chords lie 25 above and below the centre.
        const double a = std::asin(band / diameter) * 180.0 / std::numbers::pi;
        path.arcMoveTo(disc, -a);
        path.arcTo(disc, -a, 2 * a);
        // arcTo first draws a line from the end of the previous arc, which makes the upper chord;
        // closeSubpath adds the lower one.
        path.arcTo(disc, 180.0 - a, 2 * a);
        path.closeSubpath();
    } else {
        path.addEllipse(disc);
    }
    // The path's default odd-even fill leaves this inner circle unfilled.
    path.addEllipse(centre, hole / 2, hole / 2);
    return path;
}

// An object's unrotated bounds in button pixels.
QRectF Bounds(const CTemplateFile::CTemplateObject& object, const TemplateButtonLayout& layout) {
    // The object's position is its centre, so half the size is taken off each way. A disc's second
    // dimension is its hole, so its diameter serves as the height too.
    const QPointF centre = layout.Map(object.x, object.y);
    const double width = object.widthOrDiameter * layout.scale;
    const double height =
        (object.shape == CTemplateFile::Disc ? object.widthOrDiameter : object.heightOrHoleDiameter) *
        layout.scale;
    return {centre.x() - width / 2, centre.y() - height / 2, width, height};
}

}  // namespace

TemplateButtonLayout TemplateButtonLayout::Fit(QSizeF button, double pageWidth, double pageHeight) {
    TemplateButtonLayout layout;
    // The default layout has scale 0, so every point maps to (0, 0); returning here also avoids
    // dividing by zero.
    if (pageWidth <= 0 || pageHeight <= 0 || button.isEmpty()) return layout;
    // The axis where the page is larger relative to the button sets the scale. A 5 x 10 page in a
    // 100 x 100 button gets scale 10 from the height and is 50 wide, so offsetX is 25.
    if (pageWidth / button.width() > pageHeight / button.height()) {
        layout.scale = button.width() / pageWidth;
        layout.offsetY = (button.height() - pageHeight * layout.scale) / 2;
    } else {
        layout.scale = button.height() / pageHeight;
        layout.offsetX = (button.width() - pageWidth * layout.scale) / 2;
    }
    return layout;
}

CTemplateButton::CTemplateButton(QWidget* parent) : QPushButton(parent) {}

void CTemplateButton::SetTemplate(int index) {
    index_ = index;
    update();
}

void CTemplateButton::SetDocument(CDrawDoc* document) {
    document_ = document;
    update();
}

const CTemplateFile* CTemplateButton::Shown() const {
    return document_ ? document_->GetTemplate(index_) : nullptr;
}

QImage CTemplateButton::Render(QSize size) const {
    QImage image(size, QImage::Format_RGB32);
    image.fill(kSurround);
    const CTemplateFile* shown = Shown();
    if (shown == nullptr) return image;
    const auto layout = TemplateButtonLayout::Fit(QSizeF(size), shown->pageWidth, shown->pageHeight);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(QRectF(layout.offsetX, layout.offsetY, shown->pageWidth * layout.scale,
                            shown->pageHeight * layout.scale),
                     Qt::white);
    const bool printer = shown->kind == CTemplateFile::Printer;
    // Of a printer template at most the first object is drawn.
    const std::size_t count =
        printer ? std::min<std::size_t>(shown->objects.size(), 1) : shown->objects.size();
    QPen outline(Qt::black, 1);
    QPen dashed(Qt::black, 1, Qt::DashLine);
    for (std::size_t i = 0; i < count; ++i) {
        const auto& object = shown->objects[i];
        const QPointF centre = layout.Map(object.x, object.y);
        const QTransform rotation = RotationAbout(centre, object.rotation);
        QPainterPath path;
        if (object.shape == CTemplateFile::Disc) {
            path = DiscPath(centre, object.widthOrDiameter * layout.scale,
                            object.heightOrHoleDiameter * layout.scale, object.bandHeight * layout.scale);
        } else {
            path.addRect(Bounds(object, layout));
        }
        path = rotation.map(path);
        // Printer templates and disabled buttons show no highlight, whatever the flags hold.
        const bool highlighted = !printer && isEnabled() && object.printFlag != 0;
        if (highlighted) painter.fillPath(path, kHighlight);
        painter.strokePath(path, outline);
        if (object.shape != CTemplateFile::Disc) {
            // strokePath is given its own pen, so this one affects only the perforation lines,
            // which turn with their object.
            painter.setPen(dashed);
            for (const auto& perf : object.perforations)
                painter.drawLine(
                    rotation.map(QLineF(layout.Map(perf.x1, perf.y1), layout.Map(perf.x2, perf.y2))));
        }
    }
    return image;
}

void CTemplateButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawImage(0, 0, Render(size()));
}

void CTemplateButton::ToggleAt(QPointF point) {
    if (!isEnabled()) return;
    const CTemplateFile* shown = Shown();
    if (shown == nullptr) return;
    const auto layout = TemplateButtonLayout::Fit(QSizeF(size()), shown->pageWidth, shown->pageHeight);
    // The list the document reads is the main window's mutable one (see the class comment).
    auto* flags = const_cast<CTemplateFile*>(shown);
    // There is no early exit, so overlapping shapes all switch. With the right and bottom edges
    // left out, a click on an edge shared by two abutting shapes switches just one of them.
    for (auto& object : flags->objects) {
        const QRectF bounds = Bounds(object, layout);
        if (point.x() >= bounds.left() && point.x() < bounds.right() && point.y() >= bounds.top() &&
            point.y() < bounds.bottom())
            object.printFlag = object.printFlag != 0 ? 0 : 1;
    }
    update();
}

void CTemplateButton::mousePressEvent(QMouseEvent* event) {
    // Switched before the base class handles the press, so slots connected to pressed already see
    // the new flag.
    if (event->button() == Qt::LeftButton) ToggleAt(event->position());
    QPushButton::mousePressEvent(event);
}

}  // namespace brisquel::designer
