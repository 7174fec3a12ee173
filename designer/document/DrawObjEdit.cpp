// Handles, hit tests and moves shared by every draw object.
#include <algorithm>
#include <cmath>

#include <QPainter>
#include <QPainterPath>

#include "designer/document/DrawDoc.h"
#include "designer/document/DrawObj.h"

namespace brisquel::designer {

LabelRect Normalized(const LabelRect& r) {
    return {std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right),
            std::max(r.top, r.bottom)};
}

// The overlap runs from the larger of the two lower edges to the smaller of the two upper ones.
// The comparison is strict, so rectangles that only share an edge don't intersect, and one without
// width or height meets nothing: 0 to 10 against 10 to 20 gives l = r = 10 and false.
bool RectsIntersect(const LabelRect& a, const LabelRect& b) {
    const LabelRect x = Normalized(a), y = Normalized(b);
    const std::int32_t l = std::max(x.left, y.left), r = std::min(x.right, y.right);
    const std::int32_t t = std::max(x.top, y.top), btm = std::min(x.bottom, y.bottom);
    return l < r && t < btm;
}

// Numbers run round the rectangle from the left/top corner, odd ones on corners and even ones on
// the middles of sides; MoveHandleTo and GetHandleCursor rely on the same numbering. The middle is
// rounded towards left or top: 0 to 25 gives 12, but 25 to 0 gives 13. A number outside 2 to 8
// yields the first corner.
LabelPoint CDrawObj::GetHandle(int handle) const {
    const LabelRect& p = position;
    const std::int32_t cx = p.left + (p.right - p.left) / 2, cy = p.top + (p.bottom - p.top) / 2;
    switch (handle) {
        case 2:
            return {cx, p.top};
        case 3:
            return {p.right, p.top};
        case 4:
            return {p.right, cy};
        case 5:
            return {p.right, p.bottom};
        case 6:
            return {cx, p.bottom};
        case 7:
            return {p.left, p.bottom};
        case 8:
            return {p.left, cy};
        default:
            return {p.left, p.top};
    }
}

// The half side of 12 matches the outer frame that DrawHandleSquare draws, so the area that reacts
// to a click follows the visible square.
LabelRect CDrawObj::GetHandleRect(int handle) const {
    const LabelPoint h = GetHandle(handle);
    return {h.x - 12, h.y - 12, h.x + 12, h.y + 12};
}

HandleCursor CDrawObj::GetHandleCursor(int handle) const {
    switch (handle) {
        case 2:
        case 6:
            return HandleCursor::SizeNS;
        case 3:
        case 7:
            return HandleCursor::SizeNESW;
        case 4:
        case 8:
            return HandleCursor::SizeWE;
        default:
            return HandleCursor::SizeNWSE;
    }
}

int CDrawObj::HitTest(LabelPoint point, bool selected) const {
    if (!selected) {
        const LabelRect& p = position;
        return (p.left <= point.x && point.x <= p.right && p.top <= point.y && point.y <= p.bottom) ? 1 : 0;
    }
    // Runs downwards so that the higher number wins where squares overlap: on an object of zero
    // size all eight base handles coincide and 8 is returned. The count and the squares come from
    // virtual calls, so a class with its own handles is served by the same loop.
    for (int n = GetHandleCount(); n >= 1; --n) {
        const LabelRect r = GetHandleRect(n);
        if (r.left <= point.x && point.x <= r.right && r.top <= point.y && point.y <= r.bottom) return n;
    }
    return 0;
}

bool CDrawObj::Intersects(const LabelRect& rect) const {
    return RectsIntersect(position, rect);
}

// Touching the border from within counts as inside. A flat position is first made one unit thick,
// so a horizontal line at y = 50 is tested as 50 to 51: it is inside 0 to 51 but not inside 0 to
// 50.
bool CDrawObj::IsInside(const LabelRect& rect) const {
    LabelRect p = Normalized(position);
    const LabelRect r = Normalized(rect);
    if (p.bottom == p.top) p.bottom += 1;
    if (p.right == p.left) p.right += 1;
    return r.left <= p.left && r.top <= p.top && p.right <= r.right && p.bottom <= r.bottom;
}

// The view's callback takes precedence and the document is then not told. With neither callback
// set, nothing happens.
void CDrawObj::Invalidate(const ViewContext* view) {
    if (view != nullptr && view->invalidate) {
        view->invalidate(*this);
        return;
    }
    if (document != nullptr && document->onObjectInvalidated) document->onObjectInvalidated(this);
}

void CDrawObj::MoveTo(const LabelRect& rect, const ViewContext* view) {
    if (rect == position) return;
    // Asked once before the change and once after it, so that both the area being left and the new
    // one are repainted. An unchanged rectangle returns earlier and costs no redraw.
    Invalidate(view);
    position = rect;
    RecomputeAspectRatio();
    Invalidate(view);
}

// Only the edges that the handle sits on move; the opposite ones stay as the anchor. Dragging past
// the anchor leaves the rectangle reversed on purpose of numbering: handle 4 pulled from 100 to
// -20 with left at 0 gives right = -20, and it is still handle 4. The result goes through the
// virtual MoveTo, which handles redraw and aspect ratio.
void CDrawObj::MoveHandleTo(int handle, LabelPoint point, const ViewContext* view) {
    LabelRect r = position;
    switch (handle) {
        case 2:
            r.top = point.y;
            break;
        case 3:
            r.right = point.x;
            r.top = point.y;
            break;
        case 4:
            r.right = point.x;
            break;
        case 5:
            r.right = point.x;
            r.bottom = point.y;
            break;
        case 6:
            r.bottom = point.y;
            break;
        case 7:
            r.left = point.x;
            r.bottom = point.y;
            break;
        case 8:
            r.left = point.x;
            break;
        default:
            r.left = point.x;
            r.top = point.y;
            break;
    }
    MoveTo(r, view);
}

// Both sides shift equally, so the aspect ratio stays valid without recomputing. Unlike MoveTo,
// this asks for no redraw.
void CDrawObj::Offset(int dx, int dy) {
    position.left += dx;
    position.right += dx;
    position.top += dy;
    position.bottom += dy;
}

// With the default width 1 and arrow sizes 2 and 4 the margin is 1 + 6 * 1 + 5 = 12 units on each
// side. Both arrow sizes count whatever the arrow styles are.
LabelRect CDrawObj::GetExtent(const LabelRect& rect) const {
    // Grown outwards whichever way the rectangle runs: a label's rectangles have y up, their
    // top above their bottom.
    const std::int32_t grow = lineWidth + (leftArrowSize + rightArrowSize) * lineWidth + 5;
    const LabelRect n = Normalized(rect);
    return {n.left - grow, n.top - grow, n.right + grow, n.bottom + grow};
}

// An unknown selector changes neither end but still asks for a redraw.
void CDrawObj::SetArrow(std::uint32_t selector, std::uint32_t style) {
    if (selector == kLeftArrowSelector) leftArrow = style;
    if (selector == kRightArrowSelector) rightArrow = style;
    Invalidate();
}

std::uint32_t CDrawObj::GetArrow(std::uint32_t selector) const {
    if (selector == kLeftArrowSelector) return leftArrow;
    if (selector == kRightArrowSelector) return rightArrow;
    return 16;
}

// Alpha is dropped and red and blue trade places: 0xFF102030 becomes 0x00302010.
std::uint32_t CDrawObj::GetLineColor() const {
    const std::uint32_t r = (lineColour >> 16) & 0xFF, g = (lineColour >> 8) & 0xFF, b = lineColour & 0xFF;
    return r | (g << 8) | (b << 16);
}

// The list is written out by hand, so a new attribute has to be added here as well as to both
// Serialize methods. The picture cache and the layers aren't copied, and no redraw is asked for.
void CDrawObj::CopyAttributes(const CDrawObj& s) {
    flags = s.flags;
    dashStyle = s.dashStyle;
    dashCap = s.dashCap;
    fillKind = s.fillKind;
    lineFillKind = s.lineFillKind;
    reserved = s.reserved;
    fillTransparency = s.fillTransparency;
    fillColour = s.fillColour;
    fillColour2 = s.fillColour2;
    lineColour = s.lineColour;
    lineColour2 = s.lineColour2;
    lineWidth = s.lineWidth;
    gradientDirection = s.gradientDirection;
    lineGradientMode = s.lineGradientMode;
    hatchStyle = s.hatchStyle;
    leftArrowSize = s.leftArrowSize;
    rightArrowSize = s.rightArrowSize;
    leftArrow = s.leftArrow;
    rightArrow = s.rightArrow;
    picturePath = s.picturePath;
    pictureWrapMode = s.pictureWrapMode;
    gradientCentreSwap = s.gradientCentreSwap;
    pictureFit = s.pictureFit;
}

void CDrawObj::SetPictureFill(std::string path) {
    picturePath = std::move(path);
    fillKind = 2;
    pictureWrapMode = 4;
    pictureFit = 1;
    hatchStyle = -1;
    Invalidate();
}

// The foreground goes into fillColour and the background into fillColour2. A hatch of 60 is held
// at 52, and any negative one becomes -1.
void CDrawObj::SetPatternFill(ArgbColour background, ArgbColour foreground, int hatch) {
    picturePath.clear();
    fillColour2 = background;
    fillColour = foreground;
    hatchStyle = hatch < 0 ? -1 : std::min(hatch, 52);
    fillKind = 1;
    Invalidate();
}

GradientChoice CDrawObj::GetGradientChoice() const {
    GradientChoice c;
    c.direction = gradientDirection;
    c.colour = fillColour;
    c.colour2 = fillColour2;
    c.fillKind = fillKind;
    // The mask leaves alpha out, so opaque black, 0xFF000000, counts as no second colour.
    c.colourCount = (fillColour2 & 0x00FFFFFF) != 0 ? 2 : 1;
    c.styleIndex = fillKind == 3   ? gradientCentreSwap + 4
                   : fillKind == 4 ? static_cast<int>(gradientDirection)
                                   : 0;
    return c;
}

// Takes back what GetGradientChoice gives. The style index decides only the swap (4 clears it, 5
// sets it); fill kind and direction are taken as they stand in the choice, so they must already
// agree with the style.
void CDrawObj::SetGradientFill(const GradientChoice& choice) {
    picturePath.clear();
    gradientDirection = choice.direction;
    fillColour2 = choice.colour2;
    fillColour = choice.colour;
    fillKind = choice.fillKind;
    gradientCentreSwap = choice.styleIndex >= 5 ? 1 : 0;
    Invalidate();
}

bool CDrawObj::SegmentBandHit(LabelPoint a, LabelPoint b, const LabelRect& rect) const {
    // Whole units: a line width of 1 gives 11 / 2 = 5.
    const int hw = (lineWidth + 10) / 2;
    const double dx = static_cast<double>(a.x) - b.x, dy = static_cast<double>(a.y) - b.y;
    const double len = std::sqrt(dx * dx + dy * dy);
    QPainterPath band;
    if (len == 0) {
        // Both ends equal: the band has no direction; a square of the half width around the
        // point stands in for it.
        band.addRect(a.x - hw, a.y - hw, 2 * hw, 2 * hw);
    } else {
        // (-dy, dx) is at right angles to the segment; scaled by hw / len it reaches the band's
        // edge. From a = (100, 0) to b = (0, 0) with hw = 5, ox is 0 and oy is 5, giving the
        // corners (100, 5), (100, -5), (0, -5), (0, 5). They go round in order, so the outline
        // doesn't cross itself.
        const auto ox = static_cast<std::int32_t>(dy * hw / len);
        const auto oy = static_cast<std::int32_t>(dx * hw / len);
        band.addPolygon(QPolygonF({QPointF(a.x - ox, a.y + oy), QPointF(a.x + ox, a.y - oy),
                                   QPointF(b.x + ox, b.y - oy), QPointF(b.x - ox, b.y + oy)}));
        band.closeSubpath();
    }
    band.setFillRule(Qt::WindingFill);
    // QRectF is built from a width and a height, which would be negative for a reversed rectangle.
    const LabelRect r = Normalized(rect);
    return band.intersects(QRectF(r.left, r.top, r.right - r.left, r.bottom - r.top));
}

void CDrawObj::DrawTracker(QPainter& painter, int state) const {
    if (state != 1 && state != 2) return;
    // DrawHandleSquare changes the pen and doesn't put it back, so the state is saved around the
    // whole loop. Without a brush the squares stay hollow and the drawing shows through.
    painter.save();
    painter.setBrush(Qt::NoBrush);
    for (int n = 1; n <= GetHandleCount(); ++n) DrawHandleSquare(painter, GetHandle(n), Qt::black, Qt::white);
    painter.restore();
}

// A pen 2 units wide covers one unit either side of its line, so the frames at 10 and 12 cover 9
// to 11 and 11 to 13 from the point and meet without a gap.
void CDrawObj::DrawHandleSquare(QPainter& painter, LabelPoint h, const QColor& inner, const QColor& outer) {
    painter.setPen(QPen(inner, 2.0));
    painter.drawRect(QRect(h.x - 10, h.y - 10, 20, 20));
    painter.setPen(QPen(outer, 2.0));
    painter.drawRect(QRect(h.x - 12, h.y - 12, 24, 24));
}

}  // namespace brisquel::designer
