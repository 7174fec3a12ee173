#pragma once

#include <QPointF>
#include <QPushButton>
#include <QRectF>
#include <QSizeF>

namespace brisquel::designer {

class CDrawDoc;
class CTemplateFile;

// Where a template's page sits in a button: the largest size that keeps its proportions,
// centred. Page inches (x, y) map to (offsetX + x * scale, offsetY + y * scale).
struct TemplateButtonLayout {
    double scale = 0;
    double offsetX = 0;
    double offsetY = 0;

    static TemplateButtonLayout Fit(QSizeF button, double pageWidth, double pageHeight);
    QPointF Map(double x, double y) const { return {offsetX + x * scale, offsetY + y * scale}; }
};

// The miniature of a label template: the page on grey and every printable shape, the shapes
// that print highlighted. A click on a shape of an enabled button switches its print flag. The
// flags belong to the document's loaded template list (the main window's own, never a const
// object), so printing follows a change at once.
class CTemplateButton : public QPushButton {
    Q_OBJECT
public:
    explicit CTemplateButton(QWidget* parent = nullptr);

    void SetTemplate(int index);
    void SetDocument(CDrawDoc* document);
    int TemplateIndex() const { return index_; }

    // Switches the print flag of every object whose unrotated bounds (button pixels) hold the
    // point, left and top inclusive. Nothing for a disabled button.
    void ToggleAt(QPointF point);

    // The miniature as drawn, for any size.
    QImage Render(QSize size) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    const CTemplateFile* Shown() const;

    int index_ = 0;
    CDrawDoc* document_ = nullptr;
};

}  // namespace brisquel::designer
