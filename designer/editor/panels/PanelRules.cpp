/*
 * Does the arithmetic behind the side panels: dialog units to pixels, diameters to text and back,
 * the disc type that fits three diameters, and one slider step. Everything works on its arguments
 * alone except DluRect, which measures the application's font and so needs the QGuiApplication to
 * exist. Diameters are passed around in inches, and millimetres appear only in the edits' text.
 */
#include "designer/editor/panels/PanelRules.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <cmath>

#include "designer/document/TemplateFile.h"

namespace brisquel::designer {

namespace {

double RoundTo2(double value) {
    return std::round(value * 100.0) / 100.0;  // std::round takes halves away from zero
}

bool Same(double a, double b) {
    // Both sides sit on the 0.01 grid; the slack only absorbs the binary representation.
    return std::fabs(a - b) < 1e-9;
}

// Pixels per four horizontal dialog units: the font's average letter width, rounded.
int HorizontalBase() {
    const QFontMetrics metrics(QGuiApplication::font());
    const int letters =
        metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // Dividing the 52 letters' width by 26 gives twice the average, and (n + 1) / 2 rounds it: 364
    // pixels give 14, then 7.
    return (letters / 26 + 1) / 2;
}

}  // namespace

QRect DluRect(int x, int y, int width, int height) {
    const int base = HorizontalBase();
    return {x * base / 4, y * 13 / 8, width * base / 4, height * 13 / 8};
}

DiameterUnits DiameterUnitsFor(int units) {
    if (units == 0) return {"mm", 1, 10.0, 50.0, 50.0, 120.0, 0.1};
    return {"inches", 3, 0.5, 2.0, 2.0, 4.72, 0.01};
}

QString FormatDiameter(double inches, int units) {
    return units == 0 ? QString::asprintf("%3.1f", inches * 25.4) : QString::asprintf("%1.3f", inches);
}

double ReadDiameter(const QString& text, int units) {
    const double value = text.trimmed().toDouble();
    // Text that is no number reads as 0. The one decimal of millimetres survives MatchDiscType's
    // rounding: 4.72 inches show as 119.9, which reads back as 4.7205 and rounds to 4.72.
    return units == 0 ? value / 25.4 : value;
}

int MatchDiscType(const CTemplateFile& printer, double hole, double outer, double full) {
    hole = RoundTo2(hole);
    outer = RoundTo2(outer);
    full = RoundTo2(full);
    int match = -1;
    for (std::size_t i = 0; i < printer.objects.size(); ++i) {
        const auto& object = printer.objects[i];
        if (Same(object.heightOrHoleDiameter, hole) && Same(object.widthOrDiameter, outer) &&
            Same(object.bandHeight, full))
            match = static_cast<int>(i);
    }
    return match >= 0 ? match : static_cast<int>(printer.objects.size());
}

int SliderStep(int position, int minimum, int maximum, int delta, int margin) {
    // With maximum 300, margin 10 and delta 5, 290 moves to 295 but 291 stays. The result keeps
    // inside the range only while the margin is at least the step.
    if (delta > 0) return position <= maximum - margin ? position + delta : position;
    if (delta < 0) return position >= minimum + margin ? position + delta : position;
    return position;
}

}  // namespace brisquel::designer
