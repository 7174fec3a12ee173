#pragma once

#include <QBrush>
#include <QImage>
#include <QPoint>
#include <QTransform>

namespace brisquel::designer {

// The 53 two-colour 8 x 8 hatch patterns of the fill and paper dialogs (0 to 52). A pattern
// is fixed to device pixels: it repeats every 8 pixels whatever the drawing's scale.
inline constexpr int kHatchStyleCount = 53;

// Out-of-range styles are clamped to the nearest valid one.
int ClampHatchIndex(int style);

// One 8 x 8 tile: set bits in the foreground colour, the others in the background colour.
QImage HatchTile(int style, QRgb foreground, QRgb background);

// A brush whose pattern lies on device pixels shifted by the rendering origin, for a painter
// whose world transform is `world`.
QBrush HatchBrush(int style, QRgb foreground, QRgb background, QPoint renderingOrigin,
                  const QTransform& world);

// The rendering origin of a point given in world units: its device pixel modulo 8, the
// remainder taking the sign of the dividend.
QPoint HatchOrigin(QPointF worldPoint, const QTransform& world);

}  // namespace brisquel::designer
