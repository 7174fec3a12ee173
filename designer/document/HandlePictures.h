#pragma once

#include <QPointF>
#include <QSize>

class QPainter;

namespace brisquel::designer {

// The pictures of the special selection handles. They are drawn in code, in document units
// like the handle squares, so they grow and shrink with the view's zoom and are drawn sharp
// at whatever device pixel ratio the view paints at.
enum class HandlePicture {
    // A four-headed arrow: the handle moves freely (corner roundness, ring thickness).
    Move,
    // A straight double-headed arrow along the picture's vertical axis, black with a white rim:
    // turned to lie along the way the handle moves (rotation, start and end angles).
    StraightArrow,
};

// How far a handle's square or picture reaches from the handle's point, document units.
inline constexpr int kHandleReach = 27;

// The size a text's start handle answers to hits over: the curved arrow's picture, larger
// than a handle square.
inline constexpr QSize kStartHandleHitSize{50, 51};

// Draws the picture centred on `at`, turned by `degrees` (counterclockwise in the label's
// y-up coordinates).
void DrawHandlePicture(QPainter& painter, HandlePicture picture, QPointF at, double degrees);

}  // namespace brisquel::designer
