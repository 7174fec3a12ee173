#pragma once

#include <QFont>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QString>

#include "designer/document/DrawObj.h"

namespace brisquel::designer {

// Text on a straight line, an arc or a spiral, with edge and shadow effects.
class CDrawText : public CDrawObj {
public:
    CDrawText() = default;
    explicit CDrawText(const LabelRect& position) : CDrawObj(position) {}

    std::string_view ClassName() const override { return "CDrawText"; }
    void Serialize(archive::Writer& out) const override;
    void Serialize(archive::Reader& in, LabelLayout layout) override;
    // The clone's text path stays empty until it joins a document.
    std::unique_ptr<CDrawObj> Clone() const override {
        auto clone = std::unique_ptr<CDrawText>(new CDrawText(*this));
        clone->textPath = QPainterPath();
        return clone;
    }

    void UpdateLayout() override { RecalcPath(); }
    void SetFormat(std::string text, std::uint32_t pathStyle, ArgbColour textColour,
                   std::uint32_t justification, std::uint8_t transparency, double rotation,
                   std::int32_t tracking, std::int32_t leading);
    void SetFont(std::string name, std::int32_t size, std::uint32_t style);
    void SetEffects(ArgbColour edgeColour, std::uint8_t edgeStyle, std::uint8_t edgeSize,
                    std::uint8_t edgeBlur, std::uint8_t edgeTransparency, std::int32_t shadow,
                    std::int32_t shadowX, std::int32_t shadowY, std::uint8_t shadowBlur,
                    std::uint8_t shadowTransparency);
    void SetTextColor(std::uint32_t colour) override;

    // Rebuilds the glyph outlines from the text with the data fields' current values; a
    // straight text also sizes its rectangle to the text around its centre.
    void RecalcPath();

    int GetHandleCount() const override { return PathKind() == 0 ? 1 : 9; }
    LabelPoint GetHandle(int handle) const override;
    LabelRect GetHandleRect(int handle) const override;
    HandleCursor GetHandleCursor(int handle) const override;
    void DrawTracker(QPainter& painter, int state) const override;
    bool Intersects(const LabelRect& rect) const override;
    bool IsInside(const LabelRect& rect) const override;
    void MoveHandleTo(int handle, LabelPoint point, const ViewContext* view = nullptr) override;
    LabelRect GetExtent(const LabelRect& rect) const override;
    void CopyAttributes(const CDrawObj& source) override;

    std::uint32_t PathKind() const { return pathStyle & 0xFF; }

    // Lines are separated by CR LF; a text without one (or empty) is one line.
    static int CountLines(const QString& text);
    static QString GetLine(const QString& text, int n);
    // Width of a string with the tracking added per character; never below 0.1.
    static double MeasureLine(const QString& text, const QFont& font, std::int32_t tracking);
    // The font of the text at a resolution: em size = points x dpi / 72 pixels.
    static QFont MakeFont(const std::string& name, std::int32_t points, std::uint32_t style, double dpi);
    // The step of the ellipse angle (degrees) whose chord from (px, py) has length `chord`;
    // the ellipse of w x h shrinks by (travelled + step) / 360 x growth. Gives the chord's end
    // and its direction in degrees.
    static double FindChordStep(double px, double py, double w, double h, double chord, double angle,
                                double travelled, double growth, bool clockwise, QPointF* end,
                                double* direction);

    // Glyph outlines relative to the lower-left corner of the rectangle; not stored.
    QPainterPath textPath;
    float bandWidth = 0.0f;  // the ring arc and spiral text occupy

    std::string text = "Text";  // lines separated by CR LF; may hold data-field labels
    float rotation = 90.0f;
    ArgbColour textColour = kOpaqueBlack;
    std::string faceReserveString;
    ArgbColour faceReserveColour = kOpaqueBlack;
    std::uint32_t faceReserveKind = 0;
    std::int32_t faceReserveValue = 0;
    std::string fontName = "Arial";
    std::int32_t fontSize = 12;  // points
    std::uint32_t fontStyle = 0;
    std::uint32_t pathStyle = 0;  // low byte the path kind, bit 0x100 the aspect lock
    std::uint32_t styleReserve = 0;
    std::uint32_t justification = 1;
    std::uint8_t transparency = 0;
    std::uint8_t edgeStyle = 0;
    ArgbColour edgeColour = 0;
    std::string edgeReserveString;
    ArgbColour edgeReserveColour = kOpaqueBlack;
    std::uint32_t edgeReserveKind = 0;
    std::int32_t edgeReserveValue = 0;
    std::uint8_t edgeSize = 1;
    std::uint8_t edgeBlur = 0;
    std::uint8_t edgeTransparency = 0;
    std::int32_t shadow = 0;
    std::int32_t shadowX = 0, shadowY = 0;
    std::uint8_t shadowBlur = 0;
    std::uint8_t shadowTransparency = 0;
    std::int32_t tracking = 0;
    std::int32_t leading = 0;

    // Font sizes a label can hold; a crafted file's size is brought into this range.
    static constexpr std::int32_t kMinFontSize = 1;
    static constexpr std::int32_t kMaxFontSize = 1638;
    // Measuring and outlining happen at the editing view's resolution.
    static constexpr double kLayoutDpi = 300.0;

protected:
    void OnDraw(QPainter& painter, double dpiX, double dpiY) override;

private:
    struct Layout;
    void LayoutStraight(const QString& text, Layout& layout);
    void LayoutLineStraight(const QString& line, Layout& layout, const QRectF& lineRect, int alignment);
    void LayoutCurved(const QString& text, Layout& layout);
    void LayoutArcLine(const QString& line, Layout& layout, const QRectF& r, bool clockwise, double start);
    void LayoutSpiral(const QString& line, Layout& layout, const QRectF& r, bool clockwise, double start,
                      double lineHeight);
    void DrawBlurredLayer(QPainter& painter, const QRectF& r, bool stroke, const QColor& colour,
                          double penWidth, int blur, QPointF offset) const;
};

}  // namespace brisquel::designer
