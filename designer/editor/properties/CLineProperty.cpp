/*
 * Runs the panel that edits the shape, fill, border and arrow settings of drawing objects.
 * LoadFromObject or LoadDefaults copies attributes into the members and picker states and then
 * shows them in the controls. A change by the user goes the other way: Apply reads the controls
 * back, writes the changed attribute to the selected objects and stores the whole state as
 * defaults for new objects. While loading_ is set or initialised_ is not, Apply ignores the
 * controls' signals, so filling the panel does not edit anything.
 */
#include "designer/editor/properties/CLineProperty.h"

#include <initializer_list>
#include <tuple>
#include <utility>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>

#include "designer/controls/CColourPicker.h"
#include "designer/controls/CIndexPicker.h"
#include "designer/document/DrawPoly.h"
#include "designer/document/DrawRect.h"
#include "designer/document/DrawText.h"
#include "designer/editor/properties/PropertyMappings.h"
#include "designer/editor/view/CNetworkView.h"
#include "designer/editor/view/DrawDefaults.h"

namespace brisquel::designer {
namespace {

constexpr int kFillPagesAll = 7;
constexpr int kFillPagesGradient = 1;
// Bits of an object's flags that are set when the outline or the fill is present. The pickers hold
// the opposite as `cleared`, so the value is inverted on the way in and out.
constexpr std::uint8_t kOutlineBit = 1;
constexpr std::uint8_t kFillBit = 2;

// True for the rectangles whose shape number can be chosen in the shape list. The two line shapes
// are CDrawRect objects too, but have no entry there, so a dynamic_cast alone would not do.
bool IsShapeListObject(const CDrawObj& object) {
    const auto* rect = dynamic_cast<const CDrawRect*>(&object);
    return rect != nullptr && rect->ShapeNumber() != CDrawRect::line &&
           rect->ShapeNumber() != CDrawRect::lineWithArrows;
}

std::uint8_t WithBit(std::uint8_t flags, std::uint8_t bit, bool set) {
    // The operators promote to int, hence the casts back. Other bits survive: flags 3 with bit 2
    // cleared gives 1.
    return set ? static_cast<std::uint8_t>(flags | bit) : static_cast<std::uint8_t>(flags & ~bit);
}

}  // namespace

CLineProperty::CLineProperty(ui::Prompter& prompter, QWidget* parent)
    : CToolTipDialog(parent), prompter_(prompter) {
    // Plain widget flags make the dialog sit inside its parent instead of opening as a window of
    // its own.
    setWindowFlags(Qt::Widget);
    BuildControls();
    OnInitDialog();
    ConnectControls();
    // Set last, so that signals raised during construction cannot reach the half-built panel
    // through Apply.
    initialised_ = true;
}

void CLineProperty::BuildControls() {
    // The shape list has the group's whole width for "Round Rectangle"; Center goes below it.
    setFixedSize(192, 496);
    MakeGroup(this, "Shape", QRect(4, 2, 184, 176));
    shapeList_ = MakeControl<QComboBox>(this, 1086, QRect(10, 20, 172, 22));
    // The order matters: an entry's index is written to the object as its shape number, and a
    // loaded shape number selects the entry.
    shapeList_->addItems({"Rectangle", "Round Rectangle", "Ellipse", "Arc", "Halo"});
    centre_ = MakeControl<QPushButton>(this, 1152, QRect(10, 46, 62, 22));
    centre_->setText("Center");
    lock_ = MakeControl<QCheckBox>(this, 1227, QRect(10, 72, 170, 20));
    lock_->setText("Lock Aspect Ratio");
    MakeLabel(this, "Color:", QRect(10, 98, 80, 20));
    fillPicker_ = MakeControl<CColourPicker>(this, 1001, QRect(96, 96, 86, 22));
    fillPicker_->effectPages = kFillPagesAll;
    MakeLabel(this, "Transparency:", QRect(10, 124, 84, 20));
    transparencyEdit_ = MakeSpinEdit(this, 1076, 1025, QRect(96, 122, 50, 20), 0, 100);
    slider_ = MakeSlider(this, 1237, QRect(10, 148, 172, 22), 0, 100);

    MakeGroup(this, "Border", QRect(4, 182, 184, 130));
    MakeLabel(this, "Color:", QRect(10, 202, 80, 20));
    borderPicker_ = MakeControl<CColourPicker>(this, 1006, QRect(96, 200, 86, 22));
    borderPicker_->effectPages = kFillPagesGradient;
    borderPicker_->SetEffectsText("Gradient");
    MakeLabel(this, "Size:", QRect(10, 228, 80, 20));
    sizeEdit_ = MakeSpinEdit(this, 1068, 1257, QRect(96, 226, 50, 20), 0, 100);
    MakeLabel(this, "Dash Style:", QRect(10, 254, 80, 20));
    dashPicker_ = MakeControl<CLinePicker>(this, 1057, QRect(96, 252, 86, 22));
    // "Triangle End" needs more than the pickers' column: the cap list starts after its label.
    QLabel* capLabel = MakeLabel(this, "Cap Style:", QRect(10, 280, 80, 20));
    capLabel->adjustSize();
    // The list fills what is left up to x = 182, the right edge of the controls above: if the
    // label ends at 70, the list starts at 76 and is 106 wide.
    const int capLeft = capLabel->geometry().right() + 6;
    capList_ = MakeControl<QComboBox>(this, 1081, QRect(capLeft, 278, 182 - capLeft, 22));
    // CapListToDashCap and DashCapToCapList translate between this list's index and the stored
    // cap, so entries cannot be reordered here alone.
    capList_->addItems({"Flat End", "Round End", "Triangle End"});

    MakeGroup(this, "Arrow", QRect(4, 316, 184, 140));
    MakeLabel(this, "Begin Style:", QRect(10, 336, 80, 20));
    beginPicker_ = MakeControl<CArrowPicker>(this, 1038, QRect(96, 334, 86, 22));
    MakeLabel(this, "Begin Size:", QRect(10, 362, 80, 20));
    beginSizeEdit_ = MakeSpinEdit(this, 1063, 1256, QRect(96, 360, 50, 20), 0, 100);
    MakeLabel(this, "End Style:", QRect(10, 388, 80, 20));
    endPicker_ = MakeControl<CArrowPicker>(this, 1040, QRect(96, 386, 86, 22));
    MakeLabel(this, "End Size:", QRect(10, 414, 80, 20));
    endSizeEdit_ = MakeSpinEdit(this, 1066, 1034, QRect(96, 412, 50, 20), 0, 100);
    defaults_ = MakeControl<QPushButton>(this, 1079, QRect(60, 464, 72, 24));
    defaults_->setText("Defaults");
}

void CLineProperty::ConnectControls() {
    // QComboBox::activated and QCheckBox::clicked fire for user actions only, not for
    // setCurrentIndex or setChecked, so showing an object does not trigger them. The lock shares
    // the Shape change because both are stored in one shape value.
    connect(shapeList_, &QComboBox::activated, this, [this] { Apply(Change::Shape); });
    connect(lock_, &QCheckBox::clicked, this, [this] { Apply(Change::Shape); });
    connect(capList_, &QComboBox::activated, this, [this] { Apply(Change::DashCap); });
    connect(centre_, &QPushButton::clicked, this, &CLineProperty::OnCenter);
    connect(defaults_, &QPushButton::clicked, this, &CLineProperty::OnDefaults);
    // Pickers apply their final choice only.
    connect(fillPicker_, &CColourPicker::notify, this, [this](int code) {
        if (code == UWM_COLOUR_SELENDOK) Apply(Change::Fill);
    });
    connect(borderPicker_, &CColourPicker::notify, this, [this](int code) {
        if (code == UWM_COLOUR_SELENDOK) Apply(Change::Border);
    });
    connect(dashPicker_, &CIndexPicker::notify, this, [this](int code) {
        if (code == UWM_LINE_SELENDOK) Apply(Change::DashStyle);
    });
    connect(beginPicker_, &CIndexPicker::notify, this, [this](int code) {
        if (code == UWM_ARROW_SELENDOK) Apply(Change::BeginStyle);
    });
    connect(endPicker_, &CIndexPicker::notify, this, [this](int code) {
        if (code == UWM_ARROW_SELENDOK) Apply(Change::EndStyle);
    });
    const std::pair<const SpinEdit*, Change> edits[] = {{&transparencyEdit_, Change::Transparency},
                                                        {&sizeEdit_, Change::Width},
                                                        {&beginSizeEdit_, Change::BeginSize},
                                                        {&endSizeEdit_, Change::EndSize}};
    // Unlike activated, textChanged also fires when the program sets the text; loading_ keeps
    // Apply from acting on it then.
    for (const auto& [field, change] : edits)
        connect(field->edit, &QLineEdit::textChanged, this, [this, change] { Apply(change); });
    // A second slot on the same signal, run after the one that applies the value; it makes the
    // slider follow the typed number. Text that is no number, such as an empty edit, leaves the
    // slider where it is.
    connect(transparencyEdit_.edit, &QLineEdit::textChanged, this, [this] {
        bool ok = false;
        const int value = transparencyEdit_.edit->text().toInt(&ok);
        if (!ok) return;
        // Without the blocker the slider's valueChanged would call ShowInteger on the very edit
        // the user is typing in.
        const QSignalBlocker quiet(slider_);
        slider_->setValue(value);
    });
    // Every slider movement shows in the edit and applies (through the edit's change).
    connect(slider_, &QSlider::valueChanged, this, [this](int value) {
        if (!loading_) ShowInteger(transparencyEdit_, value);
    });
}

// Keeps both pointers without owning them. They are used at every later Apply, so they must stay
// valid until replaced. With a null view, or a null or empty selection, changes go into the
// defaults only.
void CLineProperty::SetView(CNetworkView* view, ObjectPtrList* selection) {
    view_ = view;
    selection_ = selection;
}

void CLineProperty::SetShapeControls(bool enabled, int shape, bool locked) {
    shapeList_->setEnabled(enabled);
    // Index -1 leaves the list without a choice; ReadControls then reads -1, and WriteAttributes
    // leaves the shape of the objects alone.
    shapeList_->setCurrentIndex(enabled ? shape : -1);
    lock_->setEnabled(enabled);
    lock_->setChecked(enabled && locked);
    centre_->setEnabled(enabled);
}

// Fills the members and both pickers' fill states from an object, without touching the controls'
// displayed values; ShowMembers does that next. LoadDefaults passes a sample object, so loaded
// objects and defaults share this path.
void CLineProperty::TakeAttributes(const CDrawObj& source) {
    dashCap_ = source.dashCap;
    borderSize_ = source.lineWidth;
    fillColour_ = ArgbToRef(source.fillColour);
    FillState& fill = fillPicker_->fill;
    fill.fillColour = source.fillColour;
    fill.fillColour2 = source.fillColour2;
    fill.fillKind = static_cast<int>(source.fillKind);
    fill.gradientDirection = static_cast<int>(source.gradientDirection);
    fill.picture = QString::fromStdString(source.picturePath);
    fill.hatch = source.hatchStyle;
    fill.wrap = static_cast<int>(source.pictureWrapMode);
    fill.centreSwap = source.gradientCentreSwap;
    fill.fit = source.pictureFit;
    // Inverts the flag bit: flags of 1 mean an outline but no fill, so the fill picker is cleared
    // and the border picker is not.
    fill.cleared = (source.flags & kFillBit) == 0 ? 1 : 0;
    borderColour_ = ArgbToRef(source.lineColour);
    FillState& border = borderPicker_->fill;
    border.fillColour = source.lineColour;
    border.fillColour2 = source.lineColour2;
    border.fillKind = static_cast<int>(source.lineFillKind);
    border.gradientDirection = static_cast<int>(source.lineGradientMode);
    border.cleared = (source.flags & kOutlineBit) == 0 ? 1 : 0;
    dashStyle_ = static_cast<int>(source.dashStyle);
    transparency_ = source.fillTransparency;
    beginSize_ = source.leftArrowSize;
    endSize_ = source.rightArrowSize;
    // The arrow pickers work with indexes, the object with cap values; ArrowIndexToCap converts
    // back when writing.
    beginStyle_ = CapToArrowIndex(source.leftArrow);
    endStyle_ = CapToArrowIndex(source.rightArrow);
}

void CLineProperty::EnableGroups() {
    for (QWidget* w : std::initializer_list<QWidget*>{beginPicker_, beginSizeEdit_.edit, beginSizeEdit_.spin,
                                                      endPicker_, endSizeEdit_.edit, endSizeEdit_.spin})
        w->setEnabled(arrowsEnabled_);
    for (QWidget* w : std::initializer_list<QWidget*>{fillPicker_, slider_, transparencyEdit_.edit,
                                                      transparencyEdit_.spin})
        w->setEnabled(!fillDisabled_);
    if (!fillDisabled_) slider_->setRange(0, 100);
}

// Call this with loading_ set, as both loaders do. Setting the edits raises textChanged, and
// without the guard Apply would read back controls that partly still show the previous object and
// write the mixture to the selection.
void CLineProperty::ShowMembers() {
    fillPicker_->SetColour(fillColour_);
    borderPicker_->SetColour(borderColour_);
    ShowInteger(transparencyEdit_, transparency_);
    slider_->setValue(transparency_);
    ShowInteger(sizeEdit_, borderSize_);
    dashPicker_->SetSelection(dashStyle_);
    capList_->setCurrentIndex(DashCapToCapList(dashCap_));
    beginPicker_->SetSelection(beginStyle_);
    ShowInteger(beginSizeEdit_, beginSize_);
    endPicker_->SetSelection(endStyle_);
    ShowInteger(endSizeEdit_, endSize_);
    // TakeAttributes changed the pickers' fill states directly, so a repaint is requested even
    // where the colour or index set above is unchanged.
    for (QWidget* w :
         std::initializer_list<QWidget*>{fillPicker_, borderPicker_, dashPicker_, beginPicker_, endPicker_})
        w->update();
}

// Shows an object's attributes in the panel. The object itself is not changed, but the defaults
// for new objects are.
void CLineProperty::LoadFromObject(const CDrawObj& object) {
    loading_ = true;
    if (IsShapeListObject(object)) {
        const auto& rect = static_cast<const CDrawRect&>(object);
        SetShapeControls(true, static_cast<int>(rect.ShapeNumber()), rect.AspectLocked());
    } else {
        // Lines, polygons and other objects outside the list get the shape controls switched off
        // and emptied.
        SetShapeControls(false, -1, false);
    }
    TakeAttributes(object);
    const auto* rect = dynamic_cast<const CDrawRect*>(&object);
    const auto* poly = dynamic_cast<const CDrawPoly*>(&object);
    const bool line = rect != nullptr && (rect->ShapeNumber() == CDrawRect::line ||
                                          rect->ShapeNumber() == CDrawRect::lineWithArrows);
    arrowsEnabled_ = rect != nullptr && rect->ShapeNumber() == CDrawRect::lineWithArrows;
    // Both line shapes, polylines and curves have their fill controls disabled; their fill
    // attributes are still loaded, and so reach the defaults below.
    fillDisabled_ = line || (poly != nullptr &&
                             (poly->polyShape == CDrawPoly::polyline || poly->polyShape == CDrawPoly::curve));
    EnableGroups();
    ShowMembers();
    loading_ = false;
    // The properties of the object last shown become those of new objects.
    StoreDefaults();
}

// Shows the defaults for a shape about to be drawn. The low byte of shapeValue is the shape number
// and 0x100 the aspect lock: 0x102 selects entry 2, Ellipse, with the lock ticked. Numbers above 4
// have no list entry.
void CLineProperty::LoadDefaults(int shapeValue) {
    loading_ = true;
    // A picture fill is not carried over to the next shape drawn.
    if (!TheDrawDefaults().picturePath.empty()) ResetDefaults();
    // Remembered for OnDefaults, which loads the same shape again after the reset.
    defaultsShape_ = shapeValue;
    const int shape = shapeValue & 0xFF;
    if (shape > 4)
        SetShapeControls(false, -1, false);
    else
        SetShapeControls(true, shape, (shapeValue & 0x100) != 0);
    // A throwaway object carries the defaults into TakeAttributes.
    CDrawRect sample;
    ApplyDefaults(sample);
    TakeAttributes(sample);
    // The sample does not carry the requested shape, so the number decides which groups are
    // enabled, where LoadFromObject asks the object.
    arrowsEnabled_ = shape == 10;
    fillDisabled_ = shape == 9 || shape == 10 || shape == 8 || shape == 6;
    EnableGroups();
    ShowMembers();
    loading_ = false;
}

// Reads every control, not just the changed one, because StoreDefaults saves the full state
// afterwards. A false result makes Apply drop the change before any object or default is touched.
bool CLineProperty::ReadControls(Change change) {
    shapeIndex_ = shapeList_->currentIndex();
    fillColour_ = fillPicker_->GetColour();
    borderColour_ = borderPicker_->GetColour();
    dashStyle_ = dashPicker_->GetSelection();
    // The list holds an index, so it is translated to the cap value that objects store.
    dashCap_ = CapListToDashCap(capList_->currentIndex());
    beginStyle_ = beginPicker_->GetSelection();
    endStyle_ = endPicker_->GetSelection();
    // Only the edit the user changed is refused aloud; the others keep their last good value.
    return ReadIntegers<Change>({{&transparencyEdit_, &transparency_, Change::Transparency},
                                 {&sizeEdit_, &borderSize_, Change::Width},
                                 {&beginSizeEdit_, &beginSize_, Change::BeginSize},
                                 {&endSizeEdit_, &endSize_, Change::EndSize}},
                                change, prompter_);
}

// For fill kind 0 the picker's plain colour counts, converted to ARGB. For the other kinds the
// first colour is already ARGB in the fill state and is taken from there. BorderColourArgb follows
// the same rule.
Argb CLineProperty::FillColourArgb() const {
    return fillPicker_->fill.fillKind == 0 ? RefToArgb(fillColour_) : fillPicker_->fill.fillColour;
}

Argb CLineProperty::BorderColourArgb() const {
    return borderPicker_->fill.fillKind == 0 ? RefToArgb(borderColour_) : borderPicker_->fill.fillColour;
}

// Writes only the attributes that belong to `change`, so objects in a mixed selection keep their
// other differences: changing the width of three objects leaves their three colours alone.
// Everything covers all attributes except the shape, and Centre writes none, since Apply has
// already moved the object.
void CLineProperty::WriteAttributes(CDrawObj& object, Change change) const {
    const bool all = change == Change::Everything;
    const FillState& fill = fillPicker_->fill;
    const FillState& border = borderPicker_->fill;
    // The type check comes first because the cast below is unchecked; lines and other objects in
    // the selection are skipped.
    if (change == Change::Shape && IsShapeListObject(object) && shapeIndex_ >= 0) {
        // With no shape chosen in the list the objects keep theirs.
        static_cast<CDrawRect&>(object).shape =
            static_cast<std::uint32_t>(shapeIndex_) | (lock_->isChecked() ? CDrawRect::kAspectLock : 0);
    }
    // One choice in the fill picker can alter kind, colours, picture and hatch together, so they
    // are written as a group.
    if (all || change == Change::Fill) {
        object.fillKind = static_cast<std::uint32_t>(fill.fillKind);
        object.fillColour2 = fill.fillColour2;
        object.gradientDirection = static_cast<std::uint32_t>(fill.gradientDirection);
        object.hatchStyle = fill.hatch;
        object.picturePath = fill.picture.toStdString();
        object.pictureWrapMode = static_cast<std::uint32_t>(fill.wrap);
        object.gradientCentreSwap = fill.centreSwap;
        object.pictureFit = fill.fit;
        object.fillColour = FillColourArgb();
        object.flags = WithBit(object.flags, kFillBit, !fill.cleared);
    }
    if (all || change == Change::Border) {
        object.lineFillKind = static_cast<std::uint32_t>(border.fillKind);
        object.lineColour2 = border.fillColour2;
        object.lineGradientMode = static_cast<std::uint32_t>(border.gradientDirection);
        object.lineColour = BorderColourArgb();
        object.flags = WithBit(object.flags, kOutlineBit, !border.cleared);
    }
    if (all || change == Change::Transparency)
        object.fillTransparency = static_cast<std::uint8_t>(transparency_);
    if (all || change == Change::Width) object.lineWidth = static_cast<std::uint8_t>(borderSize_);
    if (all || change == Change::DashStyle) object.dashStyle = static_cast<std::uint32_t>(dashStyle_);
    if (all || change == Change::DashCap) object.dashCap = dashCap_;
    if (all || change == Change::BeginStyle) object.leftArrow = ArrowIndexToCap(beginStyle_);
    if (all || change == Change::BeginSize) object.leftArrowSize = static_cast<std::uint8_t>(beginSize_);
    if (all || change == Change::EndStyle) object.rightArrow = ArrowIndexToCap(endStyle_);
    if (all || change == Change::EndSize) object.rightArrowSize = static_cast<std::uint8_t>(endSize_);
}

// Saves the panel's state for new objects. It reads the members and picker states, not the
// controls, so they must be current: Apply calls ReadControls first, and LoadFromObject calls
// TakeAttributes. The shape is not among the stored values.
void CLineProperty::StoreDefaults() const {
    DrawDefaults& d = TheDrawDefaults();
    const FillState& fill = fillPicker_->fill;
    const FillState& border = borderPicker_->fill;
    d.dashCap = dashCap_;
    d.fillKind = static_cast<std::uint32_t>(fill.fillKind);
    d.lineFillKind = static_cast<std::uint32_t>(border.fillKind);
    d.fillColour2 = fill.fillColour2;
    d.lineColour2 = border.fillColour2;
    d.lineWidth = static_cast<std::uint8_t>(borderSize_);
    d.gradientDirection = static_cast<std::uint32_t>(fill.gradientDirection);
    d.lineGradientMode = static_cast<std::uint32_t>(border.gradientDirection);
    d.hatchStyle = fill.hatch;
    // A path stored here makes the next LoadDefaults reset the defaults.
    d.picturePath = fill.picture.toStdString();
    d.pictureWrapMode = static_cast<std::uint32_t>(fill.wrap);
    d.gradientCentreSwap = fill.centreSwap;
    d.pictureFit = fill.fit;
    d.leftArrowSize = static_cast<std::uint8_t>(beginSize_);
    d.rightArrowSize = static_cast<std::uint8_t>(endSize_);
    d.leftArrow = ArrowIndexToCap(beginStyle_);
    d.rightArrow = ArrowIndexToCap(endStyle_);
    d.dashStyle = static_cast<std::uint32_t>(dashStyle_);
    d.fillColour = FillColourArgb();
    d.fillTransparency = static_cast<std::uint8_t>(transparency_);
    d.lineColour = BorderColourArgb();
    // Starts from the existing flags, so bits other than fill and outline stay as they were.
    d.flags = WithBit(WithBit(d.flags, kFillBit, !fill.cleared), kOutlineBit, !border.cleared);
}

// The common end of every control's signal: read the controls, edit the selection, store the
// defaults. Without a selection the middle step is skipped, and the panel just sets up the next
// object drawn.
void CLineProperty::Apply(Change change) {
    // Signals raised while the panel is being built or filled are not edits by the user.
    if (!initialised_ || loading_) return;
    if (!ReadControls(change)) return;
    if (view_ != nullptr && selection_ != nullptr && !selection_->empty()) {
        EditSelection(*view_, *selection_, [this, change](CDrawObj& object) {
            if (dynamic_cast<const CDrawText*>(&object) != nullptr) return;  // cloned, left alone
            // Both conditions must hold, so an object is moved only for the Center button and not
            // by another change.
            if (change == Change::Centre && centreRequest_) {
                PlaceWithAspect(object, CentredOnOrigin(object.position));
                // The object leaves its old place, so the whole view is redrawn rather than one
                // area.
                view_->InvalidateAll();
            }
            WriteAttributes(object, change);
        });
    }
    // The request holds for one pass; it is cleared after the loop so that each selected object
    // gets centred.
    centreRequest_ = false;
    StoreDefaults();
}

void CLineProperty::OnCenter() {
    // Must precede Apply, which moves objects only while this is set.
    centreRequest_ = true;
    Apply(Change::Centre);
}

void CLineProperty::OnDefaults() {
    // The order counts: reset the stored defaults, show them in the panel, then apply the panel to
    // the selection. Apply reads the controls, so they must show the new values by then.
    ResetDefaults();
    LoadDefaults(defaultsShape_);
    // Everything leaves out the shape, so the selected objects keep their shape and aspect lock.
    Apply(Change::Everything);
    // The defaults carry no shape: the panel shows the shape of the object it edits.
    if (selection_ != nullptr && !selection_->empty() && IsShapeListObject(*selection_->front())) {
        const auto& rect = static_cast<const CDrawRect&>(*selection_->front());
        // LoadDefaults set these controls from defaultsShape_, which can differ from the selected
        // object's shape. Doing this outside loading_ starts no edit, because the list and the
        // check box signal user actions only.
        SetShapeControls(true, static_cast<int>(rect.ShapeNumber()), rect.AspectLocked());
    }
}

}  // namespace brisquel::designer
