/*
 * Paints a square RGB test picture pixel by pixel: each pixel's distance and angle from the centre
 * decide whether it stays white or takes a gradient colour, which noise and dark strokes may then
 * change.
 */
#include "tools/qovas-print/Disc_Label.h"

#include <cmath>

Disc_Label Make_Disc_Label(uint32_t dpi, bool noise) {
    constexpr double kDiscInches = 4.9, kBleedInches = 0.05, kHoleInches = 0.86;
    Disc_Label label;
    // The bleed is added on both sides: at 600 dpi, (4.9 + 0.1) * 600 gives 3000 pixels.
    label.size = static_cast<uint32_t>(std::lround((kDiscInches + 2 * kBleedInches) * dpi));
    label.rgb.assign(size_t{label.size} * label.size * 3, 255);
    const double centre = label.size / 2.0;
    const double outer = (kDiscInches / 2 + kBleedInches) * dpi, hole = kHoleInches / 2 * dpi;
    uint32_t seed = 0x1234567u;
    for (uint32_t y = 0; y < label.size; ++y)
        for (uint32_t x = 0; x < label.size; ++x) {
            // Stepped before the skip below, so a pixel's noise depends only on its position and
            // the picture's size.
            seed = seed * 1664525u + 1013904223u;
            const double dx = x - centre, dy = y - centre, r = std::sqrt(dx * dx + dy * dy);
            if (r > outer || r < hole) continue;
            const double angle = std::atan2(dy, dx);
            const double t = (r - hole) / (outer - hole);
            // The top four bits give 0 to 15, hence a jitter of -8 to 7.
            const int jitter = noise ? static_cast<int>(seed >> 28) - 8 : 0;
            auto clamp = [](double v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); };
            uint8_t* p = &label.rgb[(size_t{y} * label.size + x) * 3];
            p[0] = clamp(255 * t + jitter);
            p[1] = clamp(128 + 127 * std::sin(angle * 3) + jitter);
            p[2] = clamp(255 * (1 - t) * (0.5 + 0.5 * std::cos(angle)) + jitter);
            // Text strokes: dark bars of a line of "characters" across the lower half.
            const double ty = (y - centre) / dpi, tx = (x - centre) / dpi;
            if (ty > 0.9 && ty < 1.1 && std::fabs(tx) < 1.5) {
                const double phase = std::fmod((tx + 1.5) * 20.0, 1.0);
                // Twenty strokes an inch, each a quarter period wide, joined by a thin bar.
                if (phase < 0.25 || std::fabs(ty - 1.0) < 0.012) p[0] = p[1] = p[2] = 20;
            }
        }
    return label;
}
