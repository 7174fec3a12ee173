#pragma once

#include <QRect>
#include <QString>

namespace brisquel::designer {

class CTemplateFile;

// The side panels are laid out in dialog units. Across, a unit is a quarter of the average
// character width of the application's font, so that the captions fit whatever font the
// desktop gives; down, an eighth of 13 pixels, so that the panels keep to their halves of the
// window at its smallest size.
QRect DluRect(int x, int y, int width, int height);

// How the disc panel shows diameters for a "Units" value (0 millimetres, anything else inches).
struct DiameterUnits {
    const char* label;
    int decimals;
    double holeMinimum, holeMaximum;
    double outerMinimum, outerMaximum;  // also the business-card diameter
    double step;
};
DiameterUnits DiameterUnitsFor(int units);

// A diameter in inches as its edit shows it.
QString FormatDiameter(double inches, int units);
// An edit's text as inches.
double ReadDiameter(const QString& text, int units);

// The disc type (template object) whose hole, outer and full diameters all equal the values
// rounded to 2 decimals (halves away from zero): the last such object, or the object count
// when none matches.
int MatchDiscType(const CTemplateFile& printer, double hole, double outer, double full);

// One line or page step of a slider: the position moved by `delta`, taken only when the
// position lies at least `margin` inside the range on that side; otherwise it stays.
int SliderStep(int position, int minimum, int maximum, int delta, int margin);

}  // namespace brisquel::designer
