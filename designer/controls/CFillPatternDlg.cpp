/*
 * Edits a hatch fill: a pattern from the well and two colours from the pickers. Init copies the
 * owner's fill into the controls and gives the preview the owner's pointers. After that the
 * controls hold the choice, and WriteBack copies colours and hatch to the fill. The handlers for a
 * chosen hatch or colour do not write those themselves; they set the fill kind and ask the preview
 * to repaint.
 */
#include "designer/controls/CFillPatternDlg.h"

#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>

#include "designer/controls/CColourPicker.h"
#include "designer/controls/CHatchWellWnd.h"
#include "designer/controls/CSampleButton.h"
#include "designer/controls/ControlId.h"
#include "designer/controls/HatchNames.h"

namespace brisquel::designer {

CFillPatternDlg::CFillPatternDlg(QWidget* parent) : QWidget(parent) {
    showMessage = [this](const QString& text) { QMessageBox::warning(this, windowTitle(), text); };
    auto* grid = new QGridLayout(this);
    auto* patternLabel = new QLabel(QStringLiteral("Pattern:"), this);
    well_ = new CHatchWellWnd(this);
    SetControlId(well_, 1087);
    well_->LayOut();
    // The size is fixed after LayOut, so that the grid cannot stretch or squeeze the well away
    // from it.
    well_->setFixedSize(well_->size());
    name_ = new QLabel(this);
    SetControlId(name_, 1164);
    auto* foregroundLabel = new QLabel(QStringLiteral("Foreground:"), this);
    foreground_ = new CColourPicker(this);
    SetControlId(foreground_, 1088);
    auto* backgroundLabel = new QLabel(QStringLiteral("Background"), this);
    background_ = new CColourPicker(this);
    SetControlId(background_, 1090);
    for (CColourPicker* picker : {foreground_, background_}) {
        picker->clearText.clear();
        picker->SetEffectsText(QString());
        // Both pickers share one handler, which reads the two colours again and so need not know
        // which picker sent the notice.
        connect(picker, &CColourPicker::notify, this, [this](int code, quint32, int) {
            if (code == UWM_COLOUR_SELENDOK) ColourConfirmed();
        });
    }
    foregroundLabel->setBuddy(foreground_);
    backgroundLabel->setBuddy(background_);
    preview_ = new CSampleButton(this);
    SetControlId(preview_, 1092);
    preview_->setMinimumSize(96, 64);

    grid->addWidget(patternLabel, 0, 0);
    grid->addWidget(name_, 0, 1);
    grid->addWidget(well_, 1, 0, 1, 3);
    grid->addWidget(foregroundLabel, 2, 0);
    grid->addWidget(foreground_, 2, 1);
    grid->addWidget(preview_, 2, 2, 2, 1);
    grid->addWidget(backgroundLabel, 3, 0);
    grid->addWidget(background_, 3, 1);

    connect(well_, &CHatchWellWnd::notify, this, [this](int code, int hatch) {
        if (code == UWM_HATCH_CHOSEN) HatchChosen(hatch);
    });
}

bool CFillPatternDlg::Init() {
    if (!fillColour2 || !fillColour || !hatch || !fillKind) {
        showMessage(QStringLiteral("Invalid pointers in CFillPattern"));
        return false;
    }
    // The preview gets the pointers and not copies, so it sees later writes to the fill. The
    // values must therefore outlive the page's use.
    preview_->fillColour = fillColour;
    preview_->fillColour2 = fillColour2;
    preview_->hatch = hatch;
    preview_->fillKind = fillKind;
    foreground_->SetColour(ArgbToRef(*fillColour));
    background_->SetColour(ArgbToRef(*fillColour2));
    // Selection and colours go in before LayOut, so the well is laid out with the current fill
    // already in it.
    well_->selection = *hatch;
    well_->foreground = *fillColour;
    well_->background = *fillColour2;
    well_->LayOut();
    preview_->update();
    return true;
}

// Leaves `fillKind` alone, since the kind changes when the user picks a hatch or colour. The test
// lets it be called before the pointers are set, when it does nothing.
void CFillPatternDlg::WriteBack() {
    if (!fillColour || !fillColour2 || !hatch) return;
    *fillColour = RefToArgb(foreground_->GetColour());
    *fillColour2 = RefToArgb(background_->GetColour());
    *hatch = well_->selection;
}

void CFillPatternDlg::HatchChosen(int chosen) {
    preview_->update();
    // A number outside the name table keeps the previous name on show, but still makes the fill a
    // pattern below.
    if (chosen >= 0 && chosen < kHatchNameCount)
        name_->setText(QString::fromUtf8(kHatchNames[static_cast<std::size_t>(chosen)]));
    if (fillKind) *fillKind = 1;
    // The well follows the pointer while it has the focus; a choice hands the focus on.
    if (QWidget* host = parentWidget()) host->setFocus();
}

void CFillPatternDlg::ColourConfirmed() {
    // update() only queues the repaint, so the well has its new colours before the preview is
    // painted.
    preview_->update();
    well_->foreground = RefToArgb(foreground_->GetColour());
    well_->background = RefToArgb(background_->GetColour());
    well_->update();
    if (fillKind) *fillKind = 1;
}

}  // namespace brisquel::designer
