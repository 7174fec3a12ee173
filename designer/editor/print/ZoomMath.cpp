/*
 * Computes the zoomed label's size and scroll steps, and converts points between logical units and
 * its pixels. CalcDeviceSize gives the device size that the other functions take.
 */
#include "designer/editor/print/ZoomMath.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace brisquel::designer {

double ClampZoom(double factor) {
    return std::clamp(factor, kMinZoom, kMaxZoom);
}

QSize CalcDeviceSize(QSize window, QSize areaHundredths, double zoom) {
    if (areaHundredths.width() <= 0 || areaHundredths.height() <= 0) return {0, 0};
    const double w = areaHundredths.width() / 100.0, h = areaHundredths.height() / 100.0;
    // The smaller of the two ratios wins, so the label fits on both axes: a 800x600 window and a
    // 4x2 inch area give min(200, 300) = 200, so zoom 0.5 yields 400x200.
    double scale = window.width() / w;
    if (window.height() / h < scale) scale = window.height() / h;
    return {static_cast<int>(std::trunc(w * scale * zoom)), static_cast<int>(std::trunc(h * scale * zoom))};
}

ScrollSizes CalcScrollSizes(QSize device) {
    // Integer division: a label less than 100 pixels high gets a line step of 0.
    const int page = std::abs(device.height() / 10), line = std::abs(device.height() / 100);
    return {{page, page}, {line, line}};
}

QPoint LogicalToDevice(QPoint logical, QSize totalLogical, QSize totalDevice) {
    // An empty size would divide by zero below.
    if (totalLogical.isEmpty()) return {};
    const double sx = double(totalDevice.width()) / totalLogical.width();
    const double sy = double(totalDevice.height()) / totalLogical.height();
    // With 1200x600 logical units on 400x200 pixels, (0, 0) lands on (200, 100) and (-600, 300) on
    // (0, 0).
    return {static_cast<int>(std::lround((logical.x() + totalLogical.width() / 2.0) * sx)),
            static_cast<int>(std::lround((totalLogical.height() / 2.0 - logical.y()) * sy))};
}

QPoint DeviceToLogical(QPoint device, QSize totalLogical, QSize totalDevice) {
    if (totalDevice.isEmpty()) return {};
    const double sx = double(totalLogical.width()) / totalDevice.width();
    const double sy = double(totalLogical.height()) / totalDevice.height();
    return {static_cast<int>(std::lround(device.x() * sx - totalLogical.width() / 2.0)),
            static_cast<int>(std::lround(totalLogical.height() / 2.0 - device.y() * sy))};
}

}  // namespace brisquel::designer
