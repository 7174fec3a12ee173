#pragma once

#include <QColor>
#include <QImage>
#include <QRect>
#include <algorithm>

namespace brisquel::test {

// Pixels of exactly `colour` inside `area` of an image.
inline int CountColour(const QImage& image, const QRect& area, const QColor& colour) {
    int count = 0;
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            if (image.pixelColor(x, y).rgb() == colour.rgb()) ++count;
    return count;
}

// Pixels of a text drawn in pure red or green, antialiased edges included: the channel
// exceeds both others by more than 100.
enum Channel { kRedChannel, kGreenChannel };
inline int CountDominant(const QImage& image, const QRect& area, Channel channel) {
    int count = 0;
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            const int main = channel == kRedChannel ? c.red() : c.green();
            const int other =
                channel == kRedChannel ? std::max(c.green(), c.blue()) : std::max(c.red(), c.blue());
            if (main - other > 100) ++count;
        }
    return count;
}

// The colour as stored in an 8-bit image, for comparison with a pixel.
inline QColor Rgb(const QColor& colour) {
    return QColor(colour.rgb());
}

inline QColor Pixel(const QImage& image, int x, int y) {
    return QColor(image.pixelColor(x, y).rgb());
}

}  // namespace brisquel::test
