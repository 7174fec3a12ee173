#pragma once

#include <cstdint>

#include <QColor>

namespace brisquel::designer {

// A colour as the pickers and their owners exchange it: 0x00BBGGRR, red in the low byte.
using ColorRef = std::uint32_t;
// A fill colour as the document keeps it: 0xAARRGGBB, alpha on top.
using Argb = std::uint32_t;

inline constexpr ColorRef RgbRef(int r, int g, int b) {
    return static_cast<ColorRef>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}
inline constexpr int RefRed(ColorRef c) {
    return static_cast<int>(c & 0xFF);
}
inline constexpr int RefGreen(ColorRef c) {
    return static_cast<int>((c >> 8) & 0xFF);
}
inline constexpr int RefBlue(ColorRef c) {
    return static_cast<int>((c >> 16) & 0xFF);
}

// The one pair of conversions between the two layouts. The reference colour drops the alpha;
// the ARGB colour gets the alpha given (opaque unless said otherwise).
inline constexpr Argb RefToArgb(ColorRef c, std::uint8_t alpha = 0xFF) {
    return (static_cast<Argb>(alpha) << 24) | (static_cast<Argb>(RefRed(c)) << 16) |
           (static_cast<Argb>(RefGreen(c)) << 8) | static_cast<Argb>(RefBlue(c));
}
inline constexpr ColorRef ArgbToRef(Argb c) {
    return RgbRef(static_cast<int>((c >> 16) & 0xFF), static_cast<int>((c >> 8) & 0xFF),
                  static_cast<int>(c & 0xFF));
}

inline constexpr std::uint8_t ArgbAlpha(Argb c) {
    return static_cast<std::uint8_t>(c >> 24);
}

// The colour with its alpha replaced, red, green and blue kept. It lives in a namespace of its
// own: the drawing kit's ColorWithAlpha(QRgb, int) takes a transparency percentage, and an
// unqualified call with an int would silently pick that one.
namespace argb {
inline constexpr Argb ColorWithAlpha(Argb c, std::uint8_t alpha) {
    return (c & 0x00FFFFFFu) | (static_cast<Argb>(alpha) << 24);
}
}  // namespace argb

// The value 0xFF000000 (the default entry's "automatic" colour) paints black.
inline QColor RefToQColor(ColorRef c) {
    if (c == 0xFF000000u) return QColor(0, 0, 0);
    return QColor(RefRed(c), RefGreen(c), RefBlue(c));
}
inline ColorRef QColorToRef(const QColor& c) {
    return RgbRef(c.red(), c.green(), c.blue());
}
inline QColor ArgbToQColor(Argb c) {
    return QColor::fromRgba(static_cast<QRgb>(c));
}

// Caption colour that stays readable on a swatch of that colour: white on dark colours
// (R + G + B below 385), black otherwise.
inline constexpr ColorRef CaptionColourFor(ColorRef c) {
    return RefRed(c) + RefGreen(c) + RefBlue(c) < 385 ? RgbRef(255, 255, 255) : RgbRef(0, 0, 0);
}

}  // namespace brisquel::designer
