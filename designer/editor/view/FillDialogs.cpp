/*
 * Runs the pattern and gradient pages as modal property sheets and brings their results back to
 * the caller. Each method hands the page pointers to local copies, shows the sheet, and on OK has
 * the page bring those copies up to date before they go into the caller's choice.
 */
#include "designer/editor/view/FillDialogs.h"

#include "designer/controls/CEffectDlg.h"
#include "designer/controls/CFillGradientDlg.h"
#include "designer/controls/CFillPatternDlg.h"

namespace brisquel::designer {

bool SheetFillDialogs::EditPattern(PatternChoice& choice) {
    // The page edits this copy, so Cancel needs no undoing. It is declared before the sheet and
    // therefore outlives the page that points into it.
    PatternChoice edited = choice;
    auto* page = new CFillPatternDlg;  // owned by the sheet
    page->fillColour = &edited.colour;
    page->fillColour2 = &edited.colour2;
    page->hatch = &edited.hatch;
    page->fillKind = &edited.fillKind;
    CPropertiesSheet sheet(page, parent_);
    if (sheet.exec() != QDialog::Accepted) return false;
    page->WriteBack();
    choice = edited;
    return true;
}

bool SheetFillDialogs::EditGradient(GradientChoice& choice) {
    int direction = static_cast<int>(choice.direction);
    Argb colour = choice.colour, colour2 = choice.colour2;
    int fillKind = static_cast<int>(choice.fillKind);
    auto style = static_cast<std::uint8_t>(choice.styleIndex);
    int colours = choice.colourCount;
    auto* page = new CFillGradientDlg;  // owned by the sheet
    page->gradientDirection = &direction;
    page->fillColour = &colour;
    page->fillColour2 = &colour2;
    page->fillKind = &fillKind;
    page->style = &style;
    page->colours = &colours;
    CPropertiesSheet sheet(page, parent_);
    if (sheet.exec() != QDialog::Accepted) return false;
    // Must run before the locals are read back below.
    page->RecomputeColours();
    choice.direction = static_cast<std::uint32_t>(direction);
    choice.colour = colour;
    choice.colour2 = colour2;
    choice.fillKind = static_cast<std::uint32_t>(fillKind);
    choice.styleIndex = style;
    choice.colourCount = colours;
    return true;
}

}  // namespace brisquel::designer
