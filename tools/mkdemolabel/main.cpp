// mkdemolabel [--serial N] OUT.qlb: writes the sample disc label the demo prints: a gradient
// background ring, a title on an arc, a subtitle, a data field with a serial number (1001
// unless --serial gives the next one to print) and a few shapes.
#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "common/ToolUsage.h"
#include "designer/document/DrawDoc.h"
#include "designer/document/DrawRect.h"
#include "designer/document/DrawText.h"

using namespace brisquel::designer;

namespace {

std::unique_ptr<CDrawText> Text(LabelRect position, const char* text, int points, ArgbColour colour) {
    auto t = std::make_unique<CDrawText>(position);
    t->text = text;
    t->fontSize = points;
    t->textColour = colour;
    t->fontStyle = 1;  // bold
    return t;
}

constexpr brisquel::ToolUsage kUsage("mkdemolabel", "usage: mkdemolabel [--serial N] OUT.qlb\n");

}  // namespace

int main(int argc, char** argv) {
    if (kUsage.Asked(argc, argv)) return 0;
    long next = 1001;
    if (argc == 4 && std::string_view(argv[1]) == "--serial") {
        char* end = nullptr;
        next = std::strtol(argv[2], &end, 10);
        if (end == argv[2] || *end != '\0' || next < 0 || next > 999999999) return kUsage.Refuse();
        argv[1] = argv[3];
        argc = 2;
    }
    if (const int status = kUsage.RefuseAnyOption(argc, argv)) return status;
    if (argc != 2) return kUsage.Refuse();
    // Text objects lay themselves out with the application's fonts; no display is needed.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication app(argc, argv);
    CDrawDoc doc;
    doc.OnNewDocument();
    doc.SetBackgroundColor(0xF2E6D9);  // COLORREF: a light blue-grey paper

    auto ring = std::make_unique<CDrawRect>(LabelRect{-690, 690, 690, -690});
    ring->shape = CDrawRect::halo;
    ring->thicknessX = ring->thicknessY = 170;
    ring->fillKind = 3;  // path gradient from the centre
    ring->fillColour = 0xFF1E5AA8;
    ring->fillColour2 = 0xFF9AD0F5;
    ring->flags = 2;
    doc.AddObject(std::move(ring));

    auto band = std::make_unique<CDrawRect>(LabelRect{-560, -240, 560, -420});
    band->shape = CDrawRect::roundRectangle;
    band->roundness = {120, 120};
    band->fillKind = 4;  // linear gradient
    band->fillColour = 0xFFF5A623;
    band->fillColour2 = 0xFFD0021B;
    band->lineColour = 0xFF7A1010;
    band->lineWidth = 6;
    doc.AddObject(std::move(band));

    auto title = Text(LabelRect{-650, 650, 650, -650}, "BRISQUEL DEMO DISC", 26, 0xFF0B2545);
    title->pathStyle = 1;  // curved clockwise, along the top
    title->rotation = 90.0f;
    doc.AddObject(std::move(title));

    doc.AddObject(Text(LabelRect{-520, 330, 520, 200}, "Burned and printed on Linux", 14, 0xFF333333));

    DATAFIELD serial = NewDataField(TheDataFieldList());
    serial.kind = DFT_SERIAL;
    serial.serial = static_cast<std::uint64_t>(next);
    TheDataFieldList().push_back(serial);
    doc.AddObject(
        Text(LabelRect{-500, -280, 500, -390}, ("Disc No. " + serial.label).c_str(), 16, 0xFFFFFFFF));

    std::string error;
    if (!doc.OnSaveDocument(argv[1], &error)) {
        std::fprintf(stderr, "mkdemolabel: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
