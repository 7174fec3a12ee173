// mkfailurelabels reject|blank OUT.png: the picture of a placeholder failure label, 120 mm
// square at 300 dpi (qovas-print's draft input). "reject" marks the disc as spoiled (a red
// ring and cross); "blank" prints no ink at all, so a failed disc still passes the printer.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "common/ToolUsage.h"
#include "tools/qovas-print/Png_Image.h"

namespace {

constexpr std::uint32_t kSize = 1417;  // 120 mm at 300 dpi

}  // namespace

int main(int argc, char** argv) {
    constexpr brisquel::ToolUsage usage("mkfailurelabels", "usage: mkfailurelabels reject|blank OUT.png\n");
    if (usage.Asked(argc, argv)) return 0;
    if (const int status = usage.RefuseAnyOption(argc, argv)) return status;
    if (argc != 3 || (std::strcmp(argv[1], "reject") != 0 && std::strcmp(argv[1], "blank") != 0))
        return usage.Refuse();
    const bool reject = std::strcmp(argv[1], "reject") == 0;
    Rgb_Picture picture;
    picture.width = picture.height = kSize;
    picture.rgb.assign(static_cast<std::size_t>(kSize) * kSize * 3, 255);
    if (reject) {
        const double centre = (kSize - 1) / 2.0;
        const double outer = kSize / 2.0 - 20, stroke = 60;
        for (std::uint32_t y = 0; y < kSize; ++y)
            for (std::uint32_t x = 0; x < kSize; ++x) {
                const double dx = x - centre, dy = y - centre;
                const double radius = std::hypot(dx, dy);
                const bool ring = radius <= outer && radius >= outer - stroke;
                const bool cross =
                    radius <= outer && (std::abs(dx - dy) < stroke / 1.4 || std::abs(dx + dy) < stroke / 1.4);
                if (ring || cross) {
                    std::uint8_t* pixel = &picture.rgb[(static_cast<std::size_t>(y) * kSize + x) * 3];
                    pixel[0] = 210;
                    pixel[1] = 20;
                    pixel[2] = 30;
                }
            }
    }
    std::string error;
    if (!Write_Png(argv[2], picture, &error)) {
        std::fprintf(stderr, "mkfailurelabels: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
