/*
 * Lets the user give the current area's paper a picture, a pattern or a plain colour, and hands
 * over to the adjustment panel. The handlers that change the paper edit a copy of the document's
 * PAPERINFO and put it back whole with SetPaper. The order around that is fixed: finalize whatever
 * action is pending, hold a new CPaperAction while the old paper is still in the document, change
 * the paper, execute. A cancelled dialog returns before any action is touched.
 */
#include "designer/editor/panels/CSubForm2_1.h"

#include <QEvent>
#include <QGroupBox>
#include <QPushButton>

#include "designer/controls/CColourPicker.h"
#include "designer/controls/ColourRef.h"
#include "designer/controls/ControlId.h"
#include "designer/controls/PictureFolders.h"
#include "designer/editor/panels/CSubForm2_2.h"
#include "designer/editor/panels/PanelRules.h"
#include "designer/editor/view/CNetworkView.h"
#include "designer/editor/view/FillDialogs.h"
#include "designer/editor/view/PropertyActions.h"
#include "platform/ui/Prompter.h"

namespace brisquel::designer {

namespace {

constexpr ColorRef kWhite = RgbRef(255, 255, 255);

}  // namespace

CSubForm2_1::CSubForm2_1(QWidget* parent)
    : CToolTipDialog(parent), fillDialogs_(std::make_unique<SheetFillDialogs>(this)) {
    setFixedSize(DluRect(0, 0, 127, 96).size());
    auto* group = new QGroupBox(QStringLiteral("Background Settings"), this);
    group->setGeometry(DluRect(5, 4, 117, 88));
    const auto button = [this](int id, const char* text, QRect place) {
        auto* made = new QPushButton(QString::fromUtf8(text), this);
        SetControlId(made, id);
        made->setGeometry(place);
        return made;
    };
    imageButton_ = button(1003, "Background Image", DluRect(23, 17, 80, 14));
    patternButton_ = button(1007, "Background Pattern", DluRect(23, 34, 80, 14));
    adjustButton_ = button(1005, "Adjust Background", DluRect(23, 51, 80, 14));
    picker_ = new CColourPicker(this);
    SetControlId(picker_, 1000);
    picker_->setGeometry(DluRect(23, 68, 80, 14));
    picker_->setText(QStringLiteral("Background Color"));
    OnInitDialog();

    picker_->SetColour(kWhite);
    picker_->effectPages = 4;
    picker_->SetHideEffects(true);
    connect(imageButton_, &QPushButton::clicked, this, &CSubForm2_1::OnBackgroundImage);
    connect(patternButton_, &QPushButton::clicked, this, &CSubForm2_1::OnBackgroundPattern);
    connect(adjustButton_, &QPushButton::clicked, this, &CSubForm2_1::OnAdjustBackground);
    connect(picker_, &CColourPicker::notify, this, &CSubForm2_1::OnPickerNotify);
}

CSubForm2_1::~CSubForm2_1() = default;

void CSubForm2_1::SetFillDialogs(std::unique_ptr<FillDialogs> dialogs) {
    fillDialogs_ = std::move(dialogs);
}

void CSubForm2_1::showEvent(QShowEvent* event) {
    UpdateAdjustButton();
    CToolTipDialog::showEvent(event);
}

void CSubForm2_1::UpdateAdjustButton() {
    if (view_ == nullptr) return;
    const CDrawDoc& doc = view_->Document();
    // A hatch style of 0 is a pattern too; only a negative one means none. Style 0 without a
    // picture enables the button, -1 with an empty path disables it.
    const bool effect = doc.GetHatchStyle() >= 0 || !doc.GetPicturePath().empty();
    if (adjustButton_->isEnabled() != effect) adjustButton_->setEnabled(effect);
}

// Reads view_ unchecked, so call it only after a null check, as both dialog handlers do.
void CSubForm2_1::ShowPaperColour() {
    picker_->SetColour(view_->Document().GetBackgroundColor());
    UpdateAdjustButton();
}

void CSubForm2_1::OnBackgroundImage() {
    if (view_ == nullptr || prompter_ == nullptr) return;
    ui::FileRequest request;
    request.folder = PictureStartFolder("Backgrounds").string();
    request.defaultExtension = ".jpg";
    request.filter = kPictureFilter;
    request.startupView = 3;
    const std::optional<std::string> path = prompter_->OpenFile(request);
    // A cancelled dialog and an empty path are treated alike: the pending action and the paper
    // stay as they were.
    if (!path || path->empty()) return;

    view_->FinalizePendingAction();
    view_->HoldPendingAction(std::make_unique<CPaperAction>(*view_));
    CDrawDoc& doc = view_->Document();
    // Starting from a copy keeps the fields not set below, such as colour2.
    PAPERINFO paper = doc.Paper();
    paper.offsetX = 0;
    paper.offsetY = 0;
    paper.scale = 1.0;
    paper.picturePath = *path;
    paper.wrapMode = 4;  // drawn once
    paper.fit = 1;       // fitted, keeping its proportions
    // -1 removes a pattern, so the picture replaces it instead of both being set.
    paper.hatchStyle = -1;
    paper.colour = kWhite;
    doc.SetPaper(paper);
    view_->InvalidateAll();
    view_->ExecuteHeldAction();
    ShowPaperColour();
}

void CSubForm2_1::OnBackgroundPattern() {
    if (view_ == nullptr || !fillDialogs_) return;
    CDrawDoc& doc = view_->Document();
    PatternChoice choice;
    choice.colour = RefToArgb(doc.GetBackgroundColor());
    choice.colour2 = RefToArgb(doc.GetBackgroundColor2());
    choice.hatch = doc.GetHatchStyle();
    choice.fillKind = 1;
    if (!fillDialogs_->EditPattern(choice)) return;

    view_->FinalizePendingAction();
    view_->HoldPendingAction(std::make_unique<CPaperAction>(*view_));
    PAPERINFO paper = doc.Paper();
    // The pattern takes the picture's place, but offsets and scale are carried over from the old
    // paper.
    paper.picturePath.clear();
    paper.colour = ArgbToRef(choice.colour);
    paper.colour2 = ArgbToRef(choice.colour2);
    paper.hatchStyle = choice.hatch;
    doc.SetPaper(paper);
    view_->InvalidateAll();
    view_->ExecuteHeldAction();
    ShowPaperColour();
}

void CSubForm2_1::OnAdjustBackground() {
    if (view_ == nullptr) return;
    // Set before the panel is switched, because the adjustment panel reads pictureMode when it is
    // shown to decide whether its scale controls are enabled.
    if (adjust_ != nullptr) adjust_->pictureMode = view_->Document().GetPicturePath().empty() ? 0 : 1;
    view_->FinalizePendingAction();
    // Held, not executed: "Finish" records the whole adjustment as one step.
    view_->HoldPendingAction(std::make_unique<CPaperAction>(*view_));
    if (showLowerPanel) showLowerPanel(1);
}

void CSubForm2_1::OnPickerNotify(int code, quint32, int controlId) {
    if (controlId != 1000 || view_ == nullptr) return;
    CDrawDoc& doc = view_->Document();
    if (code == UWM_COLOUR_DROPDOWN) {
        // Opening the pop-up changes nothing in the label; a picker that carries no picture
        // puts the picture back in place only when a choice is confirmed (one undo step).
        resetPlacement_ = picker_->fill.picture.isEmpty();
        const PAPERINFO& paper = doc.Paper();
        FillState& fill = picker_->fill;
        fill.hatch = paper.hatchStyle;
        fill.fillColour = RefToArgb(paper.colour);
        fill.fillColour2 = paper.hatchStyle >= 0 ? RefToArgb(paper.colour2) : 0;
        // Overwrites the picture that resetPlacement_ was just taken from; loading it earlier
        // would make the flag describe the document's paper instead of what the picker carried.
        fill.picture = QString::fromStdString(paper.picturePath);
        fill.wrap = paper.wrapMode;
        fill.fit = paper.fit;
        // A picture outranks a pattern: with a path set the kind is 2 whatever the hatch style,
        // otherwise 1 for a style of 0 or more and 0 for a plain colour.
        fill.fillKind = !paper.picturePath.empty() ? 2 : (paper.hatchStyle >= 0 ? 1 : 0);
        return;
    }
    if (code != UWM_COLOUR_SELENDOK) return;
    view_->FinalizePendingAction();
    view_->HoldPendingAction(std::make_unique<CPaperAction>(*view_));
    PAPERINFO paper = doc.Paper();
    if (resetPlacement_) {
        paper.offsetX = 0;
        paper.offsetY = 0;
        paper.scale = 1.0;
    }
    const FillState& fill = picker_->fill;
    paper.hatchStyle = fill.hatch;
    // With a pattern both colours come from the picker's fill; without one the colour is the
    // picker's plain colour and colour2 keeps its old value.
    if (fill.hatch >= 0) {
        paper.colour = ArgbToRef(fill.fillColour);
        paper.colour2 = ArgbToRef(fill.fillColour2);
    } else {
        paper.colour = picker_->GetColour();
    }
    paper.picturePath = fill.picture.toStdString();
    paper.wrapMode = fill.wrap;
    paper.fit = fill.fit;
    doc.SetPaper(paper);
    view_->InvalidateAll();
    view_->ExecuteHeldAction();
    // The choice came from the picker, so its colour is not set again; only the button has to
    // follow the new paper.
    UpdateAdjustButton();
}

}  // namespace brisquel::designer
