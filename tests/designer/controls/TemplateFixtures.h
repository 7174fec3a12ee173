/*
 * Builds small templates in memory, so tests need no template files. One helper fills in a disc,
 * and two builders use it to make a square printer page with three concentric discs and a sheet
 * with two areas. Tests depend on the exact sizes, so changing a number here shifts their expected
 * pixels and click points.
 */
#pragma once

#include <string>

#include "designer/document/TemplateFile.h"

namespace brisquel::test {

// Small templates made in the tests: a disc printer's page with one or more discs, and an
// 8 x 4 inch sheet with a disc and a rectangle.
inline designer::CTemplateFile::CTemplateObject Disc(const std::string& name, int area, double x, double y,
                                                     double diameter, double hole, double band) {
    designer::CTemplateFile::CTemplateObject disc;
    disc.name = name;
    disc.areaNumber = area;
    disc.shape = designer::CTemplateFile::Disc;
    disc.x = x;
    disc.y = y;
    // The shape decides how the next two fields are read: diameter and hole here, width and height
    // for a rectangle.
    disc.widthOrDiameter = diameter;
    disc.heightOrHoleDiameter = hole;
    disc.bandHeight = band;
    return disc;
}

inline designer::CTemplateFile PrinterTemplate(const std::string& name = "Disc printer") {
    designer::CTemplateFile t;
    t.name = name;
    t.kind = designer::CTemplateFile::Printer;
    t.pageWidth = t.pageHeight = 4.72;
    t.areaCount = 1;
    t.objects = {Disc("Standard", 1, 2.36, 2.36, 4.65, 1.5, 4.72),
                 Disc("FullFace", 1, 2.36, 2.36, 4.72, 0.9, 4.72),
                 Disc("Mini", 1, 2.36, 2.36, 3.15, 0.9, 4.72)};
    return t;
}

inline designer::CTemplateFile SheetTemplate(const std::string& name = "Sheet") {
    designer::CTemplateFile t;
    t.name = name;
    t.kind = designer::CTemplateFile::Sheet;
    t.pageWidth = 8;
    t.pageHeight = 4;
    t.areaCount = 2;
    designer::CTemplateFile::CTemplateObject spine;
    spine.name = "Spine";
    spine.areaNumber = 2;
    spine.shape = designer::CTemplateFile::Rectangle;
    // The position is the centre: width 2 and height 3 around (6, 2) cover x 5 to 7 and y 0.5 to
    // 3.5.
    spine.x = 6;
    spine.y = 2;
    spine.widthOrDiameter = 2;
    spine.heightOrHoleDiameter = 3;
    spine.perforations.push_back({0, 5.5, 0.5, 5.5, 3.5});
    t.objects = {Disc("Disc", 1, 2, 2, 3.5, 1, 3.5), spine};
    return t;
}

}  // namespace brisquel::test
