#pragma once

#include <QPoint>
#include <QSize>

namespace brisquel::designer {

inline constexpr double kFitZoom = 0.99;
// Zooming stops at these factors: without a bound the device size overflowed.
inline constexpr double kMinZoom = 0.05;
inline constexpr double kMaxZoom = 64.0;

double ClampZoom(double factor);

// The zoomed label's size in screen pixels: the area (in hundredths of an inch) scaled to fit
// the window on both axes, times the zoom factor, truncated toward zero.
QSize CalcDeviceSize(QSize window, QSize areaHundredths, double zoom);

// Scroll steps: the page step is a tenth and the line step a hundredth of the zoomed label's
// height, on both axes.
struct ScrollSizes {
    QSize page, line;
};
ScrollSizes CalcScrollSizes(QSize deviceSize);

// The screen mapping: logical units (1/300 inch, y up, origin at the area's centre) to
// pixels of the whole zoomed label (before scrolling and centring), and back.
QPoint LogicalToDevice(QPoint logical, QSize totalLogical, QSize totalDevice);
QPoint DeviceToLogical(QPoint device, QSize totalLogical, QSize totalDevice);

}  // namespace brisquel::designer
