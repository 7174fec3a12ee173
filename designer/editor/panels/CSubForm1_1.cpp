/*
 * Shows and edits the three disc diameters, each as an edit, a spin control and a slider, next to
 * a list of disc types. Every change, whether typed, dragged, picked from the list or loaded from
 * the document, ends in OnEditChanged, which parses the edit's text, moves the slider, stores the
 * value in the document and selects the matching disc type. The edit's text is therefore the value
 * that counts, and units_ must be current before it is formatted or parsed. writeFlag_ is shared
 * state: loading clears it, the slider and the list set it, and it goes along with each value
 * stored.
 */
#include "designer/editor/panels/CSubForm1_1.h"

#include <algorithm>

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>

#include "designer/controls/CAutoEdit.h"
#include "designer/controls/CNumSpinCtrl.h"
#include "designer/controls/CTemplateSelector.h"
#include "designer/controls/ControlId.h"
#include "designer/controls/UnitsSetting.h"
#include "designer/editor/panels/PanelRules.h"
#include "designer/editor/panels/StepSlider.h"
#include "designer/editor/view/CNetworkView.h"

namespace brisquel::designer {

namespace {

// The order matters: OnDiscType uses the position in this list directly as the index of a template
// object, and SelectMatchingDiscType selects by the same index.
constexpr const char* kDiscTypes[] = {"Standard CD/DVD",
                                      "FullFace CD/DVD",
                                      "Mini CD/DVD",
                                      "FullFace Mini CD/DVD",
                                      "63mm Business Card CD/DVD",
                                      "61mm Business Card CD/DVD",
                                      "57mm Business Card CD/DVD",
                                      "Custom"};

// One diameter's caption, control ids, vertical place and slider range. The range is in
// thousandths of an inch whatever units are shown, so 500 to 2000 means 0.5 to 2 inches.
struct DiameterRow {
    const char* caption;
    int labelId, editId, spinId, unitId, sliderId;
    int top;  // dialog units of the caption
    int sliderMinimum, sliderMaximum;
};
// The row number is also the index into edits_, spins_, sliders_ and validators_, and must agree
// with Hole, Outer and Business and with the value arrays in LoadDiameters and OnDiscType.
constexpr DiameterRow kRows[] = {
    {"Inner Diameter", 1156, 1013, 1234, 1251, 1010, 56, 500, 2000},
    {"Outer Diameter", 1067, 1016, 1235, 1252, 1015, 87, 2000, 4720},
    {"Business Diameter", 1069, 1035, 1236, 1253, 1033, 114, 2000, 4720},
};

}  // namespace

CSubForm1_1::CSubForm1_1(QWidget* parent) : CToolTipDialog(parent) {
    setFixedSize(DluRect(0, 0, 127, 153).size());
    auto* select = new QPushButton(QStringLiteral("Select Template"), this);
    SetControlId(select, 1057);
    select->setGeometry(DluRect(5, 3, 117, 16));
    auto* group = new QGroupBox(QStringLiteral("CD/DVD Disc Settings"), this);
    group->setGeometry(DluRect(5, 23, 117, 126));
    discType_ = new QComboBox(this);
    SetControlId(discType_, 1056);
    discType_->setGeometry(DluRect(9, 34, 109, 12));
    for (const char* name : kDiscTypes) discType_->addItem(QString::fromUtf8(name));
    // The longest disc names are wider than the group: like the captions below, the list
    // takes a smaller font, only as much smaller as they need.
    const double fullSize = discType_->font().pointSizeF();
    // Shrinks in quarter-point steps until the list fits its width or reaches 80 percent of the
    // first size: from 10 points it stops at 8 at the latest, even if a name is still too wide.
    for (QFont font = discType_->font();
         discType_->minimumSizeHint().width() > discType_->width() && font.pointSizeF() > fullSize * 0.8;) {
        font.setPointSizeF(std::max(fullSize * 0.8, font.pointSizeF() - 0.25));
        discType_->setFont(font);
    }

    for (int i = 0; i < 3; ++i) {
        const DiameterRow& row = kRows[i];
        auto* caption = new QLabel(QString::fromUtf8(row.caption), this);
        SetControlId(caption, row.labelId);
        // The captions are long for their room: a smaller font, and a second line down to the
        // slider where a caption needs it.
        caption->setGeometry(DluRect(9, row.top - 3, 49, 17));
        caption->setWordWrap(true);
        QFont small = caption->font();
        small.setPointSizeF(small.pointSizeF() * 0.8);
        caption->setFont(small);
        edits_[i] = new CAutoEdit(this);
        SetControlId(edits_[i], row.editId);
        edits_[i]->setGeometry(DluRect(58, row.top - 2, 26, 12));
        spins_[i] = new CNumSpinCtrl(this);
        SetControlId(spins_[i], row.spinId);
        spins_[i]->setGeometry(DluRect(84, row.top - 2, 11, 12));
        unitLabels_[i] = new QLabel(this);
        SetControlId(unitLabels_[i], row.unitId);
        unitLabels_[i]->setGeometry(DluRect(96, row.top, 24, 9));
        sliders_[i] = new StepSlider(this);
        SetControlId(sliders_[i], row.sliderId);
        sliders_[i]->setGeometry(DluRect(9, row.top + 14, 109, 12));
        sliders_[i]->setRange(row.sliderMinimum, row.sliderMaximum);
        sliders_[i]->SetSteps(1, 10, 10, 100);

        edits_[i]->SetTextLimit(5);
        edits_[i]->SetValidChars(QStringLiteral(".0123456789"));
        edits_[i]->SetValidator(&validators_[i]);
        edits_[i]->SetDefaultText(QStringLiteral("0"));
        spins_[i]->SetBuddy(edits_[i]);
        spins_[i]->SetTrimTrailingZeros(false);

        connect(edits_[i], &QLineEdit::textChanged, this, [this, i] { OnEditChanged(i); });
        connect(sliders_[i], &QSlider::valueChanged, this,
                [this, i](int position) { OnSliderMoved(i, position); });
    }
    connect(select, &QPushButton::clicked, this, &CSubForm1_1::OnSelectTemplate);
    connect(discType_, &QComboBox::activated, this, &CSubForm1_1::OnDiscType);
    // The default runs the selector as a modal dialog and counts only acceptance as a choice; as a
    // replaceable function it lets a caller answer without the dialog.
    runSelector = [](CTemplateSelector& selector) { return selector.exec() == QDialog::Accepted; };

    OnInitDialog();
    // The tip table's entry for this id is the line panel's "Line Style"; this button has none.
    select->setToolTip(QString());
}

CSubForm1_1::~CSubForm1_1() = default;

// Stores the current units for all later formatting and parsing, then adapts labels, decimals and
// ranges. The hole has limits of its own, while the outer and business diameters share theirs. The
// diameters are put into the edits in these units by LoadDiameters.
void CSubForm1_1::SetUnits() {
    units_ = UnitsSetting();
    const DiameterUnits units = DiameterUnitsFor(units_);
    for (int i = 0; i < 3; ++i) {
        unitLabels_[i]->setText(QString::fromUtf8(units.label));
        spins_[i]->SetDecimalPlaces(units.decimals);
        if (i == Hole)
            spins_[i]->SetRangeAndDelta(units.holeMinimum, units.holeMaximum, units.step);
        else
            spins_[i]->SetRangeAndDelta(units.outerMinimum, units.outerMaximum, units.step);
    }
}

void CSubForm1_1::LoadDiameters() {
    writeFlag_ = false;
    if (view_ == nullptr) return;
    CDrawDoc& doc = view_->Document();
    // Showing the document's own values changes nothing in it.
    const bool modified = doc.IsModified();
    // All three are read before any edit is set, because each SetText that changes a text runs
    // OnEditChanged, which writes to the document.
    const double values[] = {doc.GetInnerDiameter(), doc.GetOuterDiameter(), doc.GetBusDiameter()};
    for (int i = 0; i < 3; ++i) edits_[i]->SetText(FormatDiameter(values[i], units_));
    doc.SetModifiedFlag(modified);
}

// The slider is updated even without a view; everything after that needs the document.
void CSubForm1_1::OnEditChanged(int which) {
    const double inches = ReadDiameter(edits_[which]->text(), units_);
    {
        // Unblocked, the slider would answer through OnSliderMoved, which sets writeFlag_ and
        // rewrites the text while the user is still typing.
        const QSignalBlocker block(sliders_[which]);
        // The cast drops fractions, so 0.5909 inches gives position 590, and the slider holds
        // values outside its range at its ends. The document still gets the full parsed value.
        sliders_[which]->setValue(static_cast<int>(inches * 1000));
    }
    if (view_ == nullptr) return;
    CDrawDoc& doc = view_->Document();
    switch (which) {
        case Hole:
            doc.SetInnerDiameter(inches, writeFlag_);
            break;
        case Outer:
            doc.SetOuterDiameter(inches, writeFlag_);
            break;
        default:
            doc.SetBusDiameter(inches, writeFlag_);
            break;
    }
    if (which == Outer) {
        // A disc printer's page is as large as the outer diameter.
        view_->InitZoom();
        view_->ZoomToFit();
    }
    SelectMatchingDiscType();
}

// Works from the edits' texts rather than the document, and only for a disc printer's template.
void CSubForm1_1::SelectMatchingDiscType() {
    if (view_ == nullptr || !view_->Document().IsPrinterTemplate()) return;
    const CTemplateFile* printer = view_->Document().GetTemplate();
    const int index = MatchDiscType(*printer, ReadDiameter(edits_[Hole]->text(), units_),
                                    ReadDiameter(edits_[Outer]->text(), units_),
                                    ReadDiameter(edits_[Business]->text(), units_));
    // An index beyond the list clears the selection. Setting the index in code does not emit
    // activated, so OnDiscType is not called back from here.
    discType_->setCurrentIndex(index < discType_->count() ? index : -1);
}

// Positions are thousandths of an inch: 1500 becomes 1.5.
void CSubForm1_1::OnSliderMoved(int which, int position) {
    writeFlag_ = true;
    ShowDiameter(which, position / 1000.0);
}

// Both branches reach OnEditChanged, which parses the text again, so the document receives the
// value as rounded by the formatting, not `inches` itself.
void CSubForm1_1::ShowDiameter(int which, double inches) {
    const QString text = FormatDiameter(inches, units_);
    // An edit set to the text it already shows reports no change; the value still applies.
    if (edits_[which]->text() == text)
        OnEditChanged(which);
    else
        edits_[which]->SetText(text);
}

void CSubForm1_1::OnDiscType(int index) {
    if (view_ == nullptr || !view_->Document().IsPrinterTemplate()) return;
    CDrawDoc& doc = view_->Document();
    // An entry with no object of the same index in the template leaves the diameters as they are.
    const CTemplateFile::CTemplateObject* object =
        index < doc.GetTemplateObjectCount() ? doc.GetTemplateObject(index) : nullptr;
    if (object == nullptr) return;
    writeFlag_ = true;
    // Copies first: each edit change re-reads the template.
    const double values[] = {object->heightOrHoleDiameter, object->widthOrDiameter, object->bandHeight};
    // Each call also matches the disc type again, with old and new diameters mixed until the third
    // is in, so the list's selection may change in between; the last match counts.
    for (int i = 0; i < 3; ++i) ShowDiameter(i, values[i]);
}

// A cancelled selector changes nothing here. After a choice the callback runs before the zoom is
// worked out again, so whatever it changes is already in place when the view is fitted.
void CSubForm1_1::OnSelectTemplate() {
    if (view_ == nullptr) return;
    CTemplateSelector selector(this);
    selector.SetDocument(&view_->Document());
    if (!runSelector(selector)) return;
    if (onTemplateChosen) onTemplateChosen();
    view_->InitZoom();
    view_->ZoomToFit();
}

}  // namespace brisquel::designer
