// qovas-mklabel OUT.png [DPI]: writes the sample disc label picture (600 dpi by default).
#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/ToolUsage.h"
#include "tools/qovas-print/Disc_Label.h"
#include "tools/qovas-print/Png_Image.h"

// Checks the arguments, draws the label at the wanted resolution and hands its pixels to Write_Png
// as a square picture. It returns 2 for a DPI out of range and 1 when the file cannot be written.
int main(int argc, char** argv) {
    constexpr brisquel::ToolUsage usage("qovas-mklabel", "usage: qovas-mklabel OUT.png [DPI]\n");
    if (usage.Asked(argc, argv)) return 0;
    if (const int status = usage.RefuseAnyOption(argc, argv)) return status;
    if (argc < 2 || argc > 3) return usage.Refuse();
    // Text that does not begin with a number reads as 0 and falls to the range check.
    const long dpi = argc == 3 ? std::strtol(argv[2], nullptr, 10) : 600;
    if (dpi < 50 || dpi > 1200) {
        std::fprintf(stderr, "qovas-mklabel: DPI must lie between 50 and 1200\n");
        return 2;
    }
    // Noise is on by default, so it is turned off here.
    const Disc_Label label = Make_Disc_Label(static_cast<uint32_t>(dpi), false);
    Rgb_Picture picture;
    picture.width = picture.height = label.size;
    picture.rgb = label.rgb;
    std::string error;
    if (!Write_Png(argv[1], picture, &error)) {
        std::fprintf(stderr, "qovas-mklabel: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
