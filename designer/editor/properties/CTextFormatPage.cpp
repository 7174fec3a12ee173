#include "designer/editor/properties/CTextFormatPage.h"

#include <algorithm>
#include <cstdlib>
#include <tuple>

#include <QCheckBox>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>

#include "designer/controls/CAutoEdit.h"
#include "designer/controls/CColourPicker.h"
#include "designer/document/DrawText.h"
#include "designer/editor/properties/PropertyMappings.h"
#include "designer/editor/view/CNetworkView.h"
#include "designer/editor/view/DrawDefaults.h"

namespace brisquel::designer {
namespace {

constexpr std::uint32_t kPathLock = 0x100;

// Texts keep their lines apart with CR LF; the edit shows plain line breaks.
QString ToEditText(const std::string& text) {
    return QString::fromStdString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

std::string FromEditText(QString text) {
    return text.replace(QStringLiteral("\n"), QStringLiteral("\r\n")).toStdString();
}

}  // namespace

CTextFormatPage::CTextFormatPage(ui::Prompter& prompter, DataFieldDialogs& dataFields, QWidget* parent)
    : CToolTipDialog(parent), prompter_(prompter), dataFields_(dataFields) {
    setWindowFlags(Qt::Widget);
    BuildControls();
    OnInitDialog();
    ConnectControls();
    initialised_ = true;
    // The controls are read into the members once.
    ReadControls(Change::Centre);
}

void CTextFormatPage::BuildControls() {
    setFixedSize(184, 440);
    MakeGroup(this, "Text Format", QRect(2, 2, 180, 434));
    MakeLabel(this, "Color:", QRect(8, 22, 70, 20));
    colourPicker_ = MakeControl<CColourPicker>(this, 1008, QRect(86, 20, 90, 22));
    // "Curved Clockwise" needs the group's whole width: the path list has a row of its own
    // below its label, and the text box gives up that row's height.
    MakeLabel(this, "Style:", QRect(8, 48, 70, 20));
    pathList_ = MakeControl<QComboBox>(this, 1104, QRect(8, 68, 168, 22));
    pathList_->addItems({"Straight", "Curved Clockwise", "Curved CCW", "Spiral CW", "Spiral CCW"});
    MakeLabel(this, "Justify:", QRect(8, 96, 70, 20));
    justifyList_ = MakeControl<QComboBox>(this, 1070, QRect(56, 94, 120, 22));
    justifyList_->addItems({"Left", "Centered", "Right"});
    centre_ = MakeControl<QPushButton>(this, 1152, QRect(8, 120, 60, 22));
    centre_->setText("Center");
    lock_ = MakeControl<QCheckBox>(this, 1227, QRect(8, 144, 168, 22));
    lock_->setText("Lock Aspect Ratio");
    MakeLabel(this, "Rotation:", QRect(8, 172, 80, 20));
    rotationEdit_ = MakeControl<CAutoEdit>(this, 1265, QRect(96, 170, 60, 20));
    rotationSpin_ = MakeControl<CNumSpinCtrl>(this, 1031, QRect(157, 170, 16, 20));
    MakeLabel(this, "Tracking:", QRect(8, 196, 80, 20));
    trackingEdit_ = MakeSpinEdit(this, 1263, 1029, QRect(96, 194, 60, 20), -1000, 1000);
    MakeLabel(this, "Leading:", QRect(8, 220, 80, 20));
    leadingEdit_ = MakeSpinEdit(this, 1264, 1030, QRect(96, 218, 60, 20), -1000, 1000);
    MakeLabel(this, "Transparency:", QRect(8, 244, 86, 20));
    transparencyEdit_ = MakeSpinEdit(this, 1085, 1028, QRect(96, 242, 60, 20), 0, 100);
    slider_ = MakeSlider(this, 1238, QRect(8, 266, 168, 22), 0, 100);
    textEdit_ = MakeControl<QPlainTextEdit>(this, 1083, QRect(8, 292, 168, 74));
    insertField_ = MakeControl<QPushButton>(this, 1120, QRect(8, 372, 168, 24));
    insertField_->setText("Insert Data Field");
    fieldList_ = MakeControl<QPushButton>(this, 1128, QRect(8, 402, 168, 24));
    fieldList_->setText("Data Field List");

    // The rotation: a short decimal, checked when the edit is left, shown with one decimal.
    validator_ = std::make_unique<CRealValidate>();
    rotationEdit_->SetValidChars(QStringLiteral(".0123456789"));
    rotationEdit_->SetTextLimit(5);
    rotationEdit_->SetValidator(validator_.get());
    rotationEdit_->SetDefaultText(QStringLiteral("0"));
    rotationSpin_->SetBuddy(rotationEdit_);
    rotationSpin_->SetDecimalPlaces(1);
    rotationSpin_->SetRangeAndDelta(0.0, 359.9, 0.1);
    slider_->setValue(transparency_);
}

void CTextFormatPage::ConnectControls() {
    connect(pathList_, &QComboBox::activated, this, &CTextFormatPage::OnPathChosen);
    connect(justifyList_, &QComboBox::activated, this, [this] { Apply(Change::Justify); });
    connect(lock_, &QCheckBox::clicked, this, [this] { Apply(Change::Lock); });
    connect(centre_, &QPushButton::clicked, this, &CTextFormatPage::OnCenter);
    connect(insertField_, &QPushButton::clicked, this, &CTextFormatPage::OnInsertDataField);
    connect(fieldList_, &QPushButton::clicked, this, &CTextFormatPage::OnDataFieldList);
    connect(colourPicker_, &CColourPicker::notify, this, [this](int code) {
        if (code == UWM_COLOUR_SELENDOK) Apply(Change::Colour);
    });
    connect(textEdit_, &QPlainTextEdit::textChanged, this, [this] { Apply(Change::Text); });
    connect(rotationEdit_, &QLineEdit::textChanged, this, [this] { Apply(Change::Rotation); });
    connect(trackingEdit_.edit, &QLineEdit::textChanged, this, [this] { Apply(Change::Tracking); });
    connect(leadingEdit_.edit, &QLineEdit::textChanged, this, [this] { Apply(Change::Leading); });
    connect(transparencyEdit_.edit, &QLineEdit::textChanged, this, [this] {
        bool ok = false;
        const int value = transparencyEdit_.edit->text().toInt(&ok);
        if (ok) {
            const QSignalBlocker quiet(slider_);
            slider_->setValue(value);
        }
        Apply(Change::Transparency);
    });
    // A slider movement shows in the edit, whose change applies it.
    connect(slider_, &QSlider::valueChanged, this, [this](int value) {
        if (!loading_) ShowInteger(transparencyEdit_, value);
    });
}

void CTextFormatPage::SetView(CNetworkView* view, ObjectPtrList* selection) {
    view_ = view;
    selection_ = selection;
}

void CTextFormatPage::RefillJustify(int pathKind) {
    justifyList_->clear();
    justifyList_->addItems(JustifyEntries(pathKind));
}

void CTextFormatPage::ShowMembers() {
    textEdit_->setPlainText(ToEditText(text_));
    pathList_->setCurrentIndex(pathKind_);
    justifyList_->setCurrentIndex(justification_);
    colourPicker_->SetColour(colour_);
    colourPicker_->update();
    ShowInteger(transparencyEdit_, transparency_);
    slider_->setValue(transparency_);
    ShowInteger(trackingEdit_, tracking_);
    ShowInteger(leadingEdit_, leading_);
}

void CTextFormatPage::LoadFromObject(const CDrawText& text) {
    loading_ = true;
    rotationEdit_->setText(QString::asprintf("%.1f", static_cast<double>(text.rotation)));
    text_ = text.text;
    pathKind_ = static_cast<int>(text.PathKind());
    colour_ = ArgbToRef(text.textColour);
    colourPicker_->fill.fillColour = text.textColour;
    transparency_ = text.transparency;
    tracking_ = text.tracking;
    leading_ = text.leading;
    lock_->setChecked((text.pathStyle & kPathLock) != 0);
    lock_->setEnabled(pathKind_ > 0);
    RefillJustify(pathKind_);
    justification_ = static_cast<int>(text.justification);
    ShowMembers();
    loading_ = false;
    StoreDefaults();
}

void CTextFormatPage::LoadDefaults() {
    loading_ = true;
    const DrawDefaults& d = TheDrawDefaults();
    text_ = d.text;
    pathKind_ = static_cast<int>(d.pathStyle & 0xFF);
    justification_ = static_cast<int>(d.justification);
    colour_ = ArgbToRef(d.textColour);
    transparency_ = d.transparency;
    tracking_ = d.tracking;
    leading_ = d.leading;
    lock_->setChecked((d.pathStyle & kPathLock) != 0);
    lock_->setEnabled(pathKind_ >= 1);
    ShowMembers();
    rotationEdit_->setText(QString::asprintf("%.1f", static_cast<double>(d.rotation)));
    loading_ = false;
}

double CTextFormatPage::RotationShown() const {
    // Whatever number the text starts with, as the validator may not have seen it yet.
    const std::string text = rotationEdit_->text().toStdString();
    return std::strtod(text.c_str(), nullptr);
}

std::uint32_t CTextFormatPage::PathStyle() const {
    return static_cast<std::uint32_t>(pathKind_) | (lock_->isChecked() ? kPathLock : 0);
}

bool CTextFormatPage::ReadControls(Change change) {
    text_ = FromEditText(textEdit_->toPlainText());
    pathKind_ = std::max(0, pathList_->currentIndex());
    justification_ = std::max(0, justifyList_->currentIndex());
    colour_ = colourPicker_->GetColour();
    return ReadIntegers<Change>({{&transparencyEdit_, &transparency_, Change::Transparency},
                                 {&trackingEdit_, &tracking_, Change::Tracking},
                                 {&leadingEdit_, &leading_, Change::Leading}},
                                change, prompter_);
}

void CTextFormatPage::WriteFormat(CDrawText& text, Change change) const {
    std::string newText = text.text;
    std::uint32_t pathStyle = text.pathStyle;
    ArgbColour colour = text.textColour;
    std::uint32_t justification = text.justification;
    std::uint8_t transparency = text.transparency;
    double rotation = text.rotation;
    std::int32_t tracking = text.tracking;
    std::int32_t leading = text.leading;
    switch (change) {
        case Change::Text:
            newText = text_;
            break;
        case Change::Colour:
            colour = RefToArgb(colour_);
            break;
        case Change::Path:
            pathStyle = PathStyle();
            // A spiral has no third justification.
            if (IsSpiralKind(pathKind_) && justification >= 2) justification = 0;
            break;
        case Change::Justify:
            justification = static_cast<std::uint32_t>(justification_);
            break;
        case Change::Lock:
            pathStyle = (pathStyle & ~kPathLock) | (lock_->isChecked() ? kPathLock : 0);
            break;
        case Change::Rotation:
            rotation = RotationShown();
            break;
        case Change::Tracking:
            tracking = tracking_;
            break;
        case Change::Leading:
            leading = leading_;
            break;
        case Change::Transparency:
            transparency = static_cast<std::uint8_t>(transparency_);
            break;
        case Change::Centre:
            break;
    }
    text.SetFormat(std::move(newText), pathStyle, colour, justification, transparency, rotation, tracking,
                   leading);
}

void CTextFormatPage::StoreDefaults() const {
    DrawDefaults& d = TheDrawDefaults();
    d.text = text_;
    d.pathStyle = PathStyle();
    d.textColour = RefToArgb(colour_);
    d.justification = static_cast<std::uint32_t>(justification_);
    d.transparency = static_cast<std::uint8_t>(transparency_);
    d.tracking = tracking_;
    d.leading = leading_;
    d.rotation = static_cast<float>(RotationShown());
}

void CTextFormatPage::Apply(Change change) {
    if (!initialised_ || loading_) return;
    if (!ReadControls(change)) return;
    if (view_ != nullptr && selection_ != nullptr && !selection_->empty()) {
        EditSelection(*view_, *selection_, [this, change](CDrawObj& object) {
            auto* text = dynamic_cast<CDrawText*>(&object);
            if (text == nullptr) return;  // cloned into the step, left alone
            if (fitRequest_) {
                const double ppi = view_->LogicalPerInch();
                PlaceWithAspect(*text, DiameterSquare(view_->Document().GetOuterDiameter(), ppi, ppi));
                view_->InvalidateAll();
            }
            if (centreRequest_) {
                PlaceWithAspect(*text, CentredOnOrigin(text->position));
                view_->InvalidateAll();
            }
            WriteFormat(*text, change);
        });
    }
    fitRequest_ = false;
    centreRequest_ = false;
    StoreDefaults();
}

void CTextFormatPage::OnPathChosen() {
    if (selection_ == nullptr || selection_->empty()) return;
    const int before = pathKind_;
    const int kind = std::max(0, pathList_->currentIndex());
    if (kind != before) {
        int justify = std::max(0, justifyList_->currentIndex());
        if (kind > 0) {
            fitRequest_ = true;
            if (IsSpiralKind(kind) && justify >= 2) justify = 0;
            lock_->setEnabled(true);
        } else {
            lock_->setEnabled(false);
        }
        loading_ = true;
        RefillJustify(kind);
        justifyList_->setCurrentIndex(justify);
        loading_ = false;
    }
    Apply(Change::Path);
}

void CTextFormatPage::OnCenter() {
    centreRequest_ = true;
    Apply(Change::Centre);
}

void CTextFormatPage::OnInsertDataField() {
    const auto result = dataFields_.EditNewField(this);
    if (!result) return;
    TheDataFieldList().push_back(result->field);
    // The fields are stored with the label.
    if (view_ != nullptr) view_->Document().SetModifiedFlag(true);
    // Replacing the selection is one change of the edit, so one undo step.
    textEdit_->insertPlainText(result->tag);
}

void CTextFormatPage::OnDataFieldList() {
    dataFields_.ShowList(this, textEdit_);
}

}  // namespace brisquel::designer
