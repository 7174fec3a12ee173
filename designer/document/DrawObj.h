#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "designer/document/LabelLayout.h"
#include "designer/document/PaintLayerCache.h"
#include "designer/document/PictureCache.h"
#include "platform/archive/Reader.h"
#include "platform/archive/Writer.h"

class QColor;
class QPainter;
class QPainterPath;
class QRectF;

namespace brisquel::designer {

class CDrawDoc;
class CDrawObj;
struct LineStyle;

// A rectangle in label units (1/300 inch, y up), not normalised: a line keeps its two end
// points in it.
struct LabelRect {
    std::int32_t left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const LabelRect&) const = default;
};

struct LabelPoint {
    std::int32_t x = 0, y = 0;
    bool operator==(const LabelPoint&) const = default;
};

// An ARGB colour as GDI+ keeps it: alpha in the top byte.
using ArgbColour = std::uint32_t;
inline constexpr ArgbColour kOpaqueBlack = 0xFF000000;
inline constexpr ArgbColour kOpaqueWhite = 0xFFFFFFFF;

// Colours are stored as the bytes alpha, red, green, blue.
void WriteArgb(archive::Writer& out, ArgbColour colour);
ArgbColour ReadArgb(archive::Reader& in);
std::uint8_t ClampPercent(std::uint8_t percent);

// The rectangle with left <= right and top <= bottom (as numbers).
LabelRect Normalized(const LabelRect& rect);
bool RectsIntersect(const LabelRect& a, const LabelRect& b);

// Cursors of the handles, as the editing view shows them.
enum class HandleCursor { SizeNWSE, SizeNS, SizeNESW, SizeWE, SizeAll };

// What an editing view lends to an edit: the modifier keys held, the grid step of an Alt drag
// (in units; below 1 leaves that axis free) and how to redraw one object. Edits made without
// a view redraw through the document.
struct ViewContext {
    bool shift = false;
    bool alt = false;
    int snapStepX = 0, snapStepY = 0;
    std::function<void(CDrawObj&)> invalidate;
};

// What the gradient page of the fill dialog starts from and gives back: the linear direction,
// the two colours, the fill kind, how many colours are offered (2 when colour 2 has any red,
// green or blue) and the style (0 to 3 the linear directions, 4 and 5 the two path
// gradients, 5 with the centre and the edge swapped).
struct GradientChoice {
    std::uint32_t direction = 0;
    ArgbColour colour = 0;
    ArgbColour colour2 = 0;
    std::uint32_t fillKind = 0;
    int colourCount = 1;
    int styleIndex = 0;
};

// Arrow selectors of SetArrow and GetArrow.
inline constexpr std::uint32_t kLeftArrowSelector = 61465;
inline constexpr std::uint32_t kRightArrowSelector = 61466;

// The base of every object a label holds: position, outline and fill attributes, arrow
// ends and the picture fill. The stored fields are plain data; drawing builds on them.
class CDrawObj {
public:
    CDrawObj() = default;
    explicit CDrawObj(const LabelRect& position);
    virtual ~CDrawObj() = default;

    // The class name under which the object is stored ("CDrawRect", ...).
    virtual std::string_view ClassName() const = 0;
    // Writes or reads the common part, then (in the overrides) the class's own part.
    virtual void Serialize(archive::Writer& out) const;
    virtual void Serialize(archive::Reader& in, LabelLayout layout);
    // Called when the object joins a document; text objects rebuild their text path here.
    virtual void UpdateLayout() {}
    virtual std::unique_ptr<CDrawObj> Clone() const = 0;

    void RecomputeAspectRatio();

    // Paints the object in label units (y up) on a painter already mapped to them. The
    // painter's state is the same afterwards.
    void Draw(QPainter& painter, double dpiX = 300, double dpiY = 300);
    // Selection handles in state 1 (selected) or 2 (active); other states draw nothing.
    virtual void DrawTracker(QPainter& painter, int state) const;
    // One handle square: an inner and an outer frame around the point, 2 units wide.
    static void DrawHandleSquare(QPainter& painter, LabelPoint h, const QColor& inner, const QColor& outer);

    // Handles are numbered from 1; 0 is none.
    virtual int GetHandleCount() const { return 8; }
    virtual LabelPoint GetHandle(int handle) const;
    virtual LabelRect GetHandleRect(int handle) const;
    virtual HandleCursor GetHandleCursor(int handle) const;
    // Not selected: 1 inside the position, else 0. Selected: the highest handle whose square
    // holds the point, 0 for none.
    int HitTest(LabelPoint point, bool selected) const;
    virtual bool Intersects(const LabelRect& rect) const;
    virtual bool IsInside(const LabelRect& rect) const;

    virtual void MoveTo(const LabelRect& rect, const ViewContext* view = nullptr);
    virtual void MoveHandleTo(int handle, LabelPoint point, const ViewContext* view = nullptr);
    virtual void Offset(int dx, int dy);
    // The area a repaint of the object must cover, for the rectangle given (either way
    // round), with its outline's width and arrows; normalised, its top below its bottom.
    virtual LabelRect GetExtent(const LabelRect& rect) const;

    // colour is 0x00BBGGRR; only text objects take it.
    virtual void SetTextColor(std::uint32_t /*colour*/) {}
    void SetArrow(std::uint32_t selector, std::uint32_t style);
    std::uint32_t GetArrow(std::uint32_t selector) const;
    // The line colour as 0x00BBGGRR.
    std::uint32_t GetLineColor() const;
    // Every attribute but the position, the aspect ratio and the document.
    virtual void CopyAttributes(const CDrawObj& source);
    // The changes of the three fill commands; the editor shows their dialogs and records
    // each change as one undoable edit.
    void SetPictureFill(std::string path);
    void SetPatternFill(ArgbColour background, ArgbColour foreground, int hatch);
    GradientChoice GetGradientChoice() const;
    void SetGradientFill(const GradientChoice& choice);
    // Asks the view (when given) or the document to redraw the object.
    void Invalidate(const ViewContext* view = nullptr);

    LabelRect position;
    double aspectRatio = 1.0;
    CDrawDoc* document = nullptr;
    // The folder of the document's label file: relative picture names are taken from there.
    std::filesystem::path DocumentFolder() const;
    std::uint8_t flags = 7;  // bit 0 outline drawn, bit 1 fill drawn
    std::uint32_t dashStyle = 0;
    std::uint32_t dashCap = 0;
    std::uint32_t fillKind = 0;  // 0 solid, 1 hatch, 2 picture, 3 path gradient, 4 linear gradient
    std::uint32_t lineFillKind = 0;
    std::uint32_t reserved = 0;
    std::uint8_t fillTransparency = 0;  // percent
    ArgbColour fillColour = kOpaqueWhite;
    ArgbColour fillColour2 = kOpaqueBlack;
    ArgbColour lineColour = kOpaqueBlack;
    ArgbColour lineColour2 = kOpaqueBlack;
    std::uint8_t lineWidth = 1;
    std::uint32_t gradientDirection = 2;
    std::uint32_t lineGradientMode = 2;
    std::int32_t hatchStyle = 0;  // 0 to 52; -1 none
    std::uint8_t leftArrowSize = 2;
    std::uint8_t rightArrowSize = 4;
    std::uint32_t leftArrow = 241;
    std::uint32_t rightArrow = 19;
    std::string picturePath;
    std::uint32_t pictureWrapMode = 4;
    std::uint8_t gradientCentreSwap = 0;
    std::uint8_t pictureFit = 1;

protected:
    CDrawObj(const CDrawObj&) = default;
    CDrawObj& operator=(const CDrawObj&) = default;

    virtual void OnDraw(QPainter& /*painter*/, double /*dpiX*/, double /*dpiY*/) {}

    // The paint set-up shared by the shapes: the normalised bounds of the position, the fill
    // of an area by the fill kind (the path gradient spreads over gradientPath), the outline.
    QRectF Bounds() const;
    void FillArea(QPainter& painter, const QPainterPath& area, const QPainterPath& gradientPath,
                  const QRectF& bounds);
    LineStyle OutlineStyle(const QRectF& bounds) const;
    // The picture fill: stretched (fit 1) or at its own size, centred (wrap 4), clipped to the
    // path (or not clipped when clip is null). False when the fill is no picture of that kind.
    bool DrawPictureFill(QPainter& painter, const QRectF& bounds, const QPainterPath* clip);
    // Whether the rectangle touches the segment widened by (line width + 10) / 2 on each side.
    bool SegmentBandHit(LabelPoint a, LabelPoint b, const LabelRect& rect) const;

    PictureCache picture_;

protected:
    // The object's off-screen layers (shared by its clones: a layer is a function of its key).
    std::shared_ptr<PaintLayerCache> layers_ = std::make_shared<PaintLayerCache>();

public:
    // Lets the object's held layers go.
    void ReleasePaintLayers() { layers_->Clear(); }
};

}  // namespace brisquel::designer
