/*
 * Turns the colour buttons, scroll bars and style buttons into a gradient fill and writes it
 * through the owner's six pointers. The controls hold the working state: ColoursShown reads both
 * end colours from them, RecomputeColours stores the result in the fill, and ShownGradient puts
 * the same result into a separate struct. Init must succeed before the user works the page,
 * because most handlers use the pointers unchecked. Init itself loads the controls without
 * changing the fill.
 */
#include "designer/controls/CFillGradientDlg.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QRadioButton>
#include <QScrollBar>

#include "designer/controls/CColourPicker.h"
#include "designer/controls/CNumSpinCtrl.h"
#include "designer/controls/CSampleButton.h"
#include "designer/controls/ControlId.h"
#include "designer/controls/FillPageRules.h"

namespace brisquel::designer {
namespace {

// The position in this table is the style number: it serves as button id, as the value stored in
// `*style` and as the argument of ApplyGradientStyle. Reordering the names would change what
// stored styles mean. The & marks the shortcut letter.
constexpr std::array<const char*, 6> kStyleNames{"Hori&zontal",    "&Vertical",    "Diagonal &up",
                                                 "Diagonal &down", "&From corner", "Fro&m center"};

// The range is a percentage, used both for the two transparencies and for the position of the grey
// shade.
QScrollBar* MakeBar(QWidget* parent, int id) {
    auto* bar = new QScrollBar(Qt::Horizontal, parent);
    bar->setRange(0, 100);
    bar->setSingleStep(1);
    bar->setPageStep(10);
    SetControlId(bar, id);
    return bar;
}

CColourPicker* MakePicker(QWidget* parent, int id) {
    auto* picker = new CColourPicker(parent);
    picker->clearText.clear();
    picker->SetEffectsText(QString());
    SetControlId(picker, id);
    return picker;
}

}  // namespace

CFillGradientDlg::CFillGradientDlg(QWidget* parent) : QWidget(parent) {
    showMessage = [this](const QString& text) { QMessageBox::warning(this, windowTitle(), text); };
    auto* grid = new QGridLayout(this);
    oneColour_ = new QRadioButton(QStringLiteral("O&ne color"), this);
    twoColours_ = new QRadioButton(QStringLiteral("&Two colors"), this);
    SetControlId(oneColour_, 1215);
    SetControlId(twoColours_, 1216);
    // Radio buttons with the same parent exclude one another unless they are grouped. Without
    // separate groups for the count and the style, choosing a style would uncheck the colour
    // count.
    auto* count = new QButtonGroup(this);
    count->addButton(oneColour_);
    count->addButton(twoColours_);
    first_ = MakePicker(this, 1099);
    second_ = MakePicker(this, 1047);
    shade_ = MakeBar(this, 1170);
    dark_ = new QLabel(QStringLiteral("Dark"), this);
    light_ = new QLabel(QStringLiteral("Light"), this);
    SetControlId(dark_, 1158);
    SetControlId(light_, 1156);

    auto* fromLabel = new QLabel(QStringLiteral("F&rom:"), this);
    fromBar_ = MakeBar(this, 1167);
    fromEdit_ = new QLineEdit(this);
    SetControlId(fromEdit_, 1139);
    fromSpin_ = new CNumSpinCtrl(this);
    SetControlId(fromSpin_, 1032);
    fromLabel->setBuddy(fromBar_);
    auto* toLabel = new QLabel(QStringLiteral("T&o:"), this);
    toBar_ = MakeBar(this, 1169);
    toEdit_ = new QLineEdit(this);
    SetControlId(toEdit_, 1138);
    toSpin_ = new CNumSpinCtrl(this);
    SetControlId(toSpin_, 1021);
    toLabel->setBuddy(toBar_);

    auto* styleGroup = new QButtonGroup(this);
    for (int i = 0; i < 6; ++i) {
        styles_[static_cast<std::size_t>(i)] =
            new QRadioButton(QString::fromUtf8(kStyleNames[static_cast<std::size_t>(i)]), this);
        SetControlId(styles_[static_cast<std::size_t>(i)], 1217 + i);
        // The explicit id makes idClicked deliver the style number straight to ChooseStyle.
        styleGroup->addButton(styles_[static_cast<std::size_t>(i)], i);
    }
    preview_ = new CSampleButton(this);
    SetControlId(preview_, 1161);
    preview_->setMinimumSize(96, 96);

    grid->addWidget(oneColour_, 0, 0);
    grid->addWidget(twoColours_, 1, 0);
    grid->addWidget(first_, 0, 1);
    grid->addWidget(second_, 1, 1);
    grid->addWidget(dark_, 2, 0);
    grid->addWidget(shade_, 2, 1);
    grid->addWidget(light_, 2, 2);
    grid->addWidget(fromLabel, 3, 0);
    grid->addWidget(fromBar_, 3, 1);
    grid->addWidget(fromEdit_, 3, 2);
    grid->addWidget(fromSpin_, 3, 3);
    grid->addWidget(toLabel, 4, 0);
    grid->addWidget(toBar_, 4, 1);
    grid->addWidget(toEdit_, 4, 2);
    grid->addWidget(toSpin_, 4, 3);
    // Two styles to a row: style 3 lands in row 5 + 3 / 2 = 6, column 3 % 2 = 1. The six fill rows
    // 5 to 7, which the preview spans beside them.
    for (int i = 0; i < 6; ++i) grid->addWidget(styles_[static_cast<std::size_t>(i)], 5 + i / 2, i % 2);
    grid->addWidget(preview_, 5, 2, 3, 2);

    // `clicked` comes from the user and not from setChecked, so Init can check a button without
    // changing the fill.
    connect(oneColour_, &QRadioButton::clicked, this, [this] { ChooseColours(1); });
    connect(twoColours_, &QRadioButton::clicked, this, [this] { ChooseColours(2); });
    connect(styleGroup, &QButtonGroup::idClicked, this, &CFillGradientDlg::ChooseStyle);
    // Unlike `clicked`, valueChanged also fires when code moves the bar, which is why Init blocks
    // the bars' signals.
    connect(fromBar_, &QScrollBar::valueChanged, this, [this] { BarMoved(fromBar_, fromEdit_); });
    connect(toBar_, &QScrollBar::valueChanged, this, [this] { BarMoved(toBar_, toEdit_); });
    connect(shade_, &QScrollBar::valueChanged, this, [this] { BarMoved(shade_, nullptr); });
    // The spins step the edits; a typed or stepped percentage moves its bar.
    for (auto [edit, bar] : {std::pair{fromEdit_, fromBar_}, std::pair{toEdit_, toBar_}}) {
        // textEdited is not emitted by setText, so the text BarMoved writes does not come back
        // here. Typing 150 asks for position 100; text that is no whole number, such as an emptied
        // edit, leaves the bar where it was.
        connect(edit, &QLineEdit::textEdited, bar, [bar](const QString& text) {
            bool ok = false;
            const int value = text.toInt(&ok);
            if (ok) bar->setValue(std::clamp(value, 0, 100));
        });
    }
    // The bar is the meeting point of spin and edit: ColoursShown reads the bars alone, so a step
    // counts once it has moved its bar.
    for (auto [spin, bar] : {std::pair{fromSpin_, fromBar_}, std::pair{toSpin_, toBar_}})
        connect(spin, &CNumSpinCtrl::valueChanged, bar,
                [bar](double value) { bar->setValue(static_cast<int>(value)); });
    for (CColourPicker* picker : {first_, second_}) {
        connect(picker, &CColourPicker::notify, this, [this](int code, quint32, int) {
            // Other codes from the picker are ignored, so the fill changes on a confirmed colour.
            if (code != UWM_COLOUR_SELENDOK) return;
            RecomputeColours();
            preview_->update();
        });
    }
}

// Tests the pointers before touching any control, so a failed call leaves the page as it was. The
// pointers are kept and written later, so what they lead to must live as long as the page is in
// use.
bool CFillGradientDlg::Init() {
    if (!gradientDirection || !fillColour2 || !fillColour || !fillKind || !style || !colours) {
        showMessage(QStringLiteral("Invalid pointers in CFillPattern"));
        return false;
    }
    // A style of 6 or more means none: no button is checked, and ShownGradient returns nothing.
    if (*style < 6) styles_[*style]->setChecked(true);
    for (QWidget* w : std::initializer_list<QWidget*>{first_, second_, shade_, dark_, light_}) w->hide();
    for (auto [spin, edit] : {std::pair{fromSpin_, fromEdit_}, std::pair{toSpin_, toEdit_}}) {
        spin->SetRangeAndDelta(0, 100, 1);
        spin->SetDecimalPlaces(0);
        spin->SetBuddy(edit);
    }
    // Without the blockers, each setValue below would run BarMoved, whose RecomputeColours would
    // write to the fill merely because the page opened. They last until Init returns.
    const QSignalBlocker blockShade(shade_), blockFrom(fromBar_), blockTo(toBar_);
    // A fill that is not a gradient yet opens on its colour count too, so that the page shows
    // a choice and a preview; the fill changes only when the user changes something here.
    const bool one = *colours != 2;
    (one ? oneColour_ : twoColours_)->setChecked(true);
    first_->show();
    second_->setVisible(!one);
    shade_->setVisible(one);
    dark_->setVisible(one);
    light_->setVisible(one);
    first_->SetColour(ArgbToRef(*fillColour));
    second_->SetColour(ArgbToRef(*fillColour2));
    shade_->setValue(0);
    // The pickers take a colour without its alpha; the two bars carry that part as a transparency
    // percentage, and ColoursShown joins them again.
    const int from = TransparencyFromAlpha(ArgbAlpha(*fillColour));
    const int to = TransparencyFromAlpha(ArgbAlpha(*fillColour2));
    fromBar_->setValue(from);
    toBar_->setValue(to);
    // Set by hand, because the blocked bars do not reach BarMoved, which normally keeps the edits
    // in step.
    fromEdit_->setText(QString::number(from));
    toEdit_->setText(QString::number(to));
    preview_->update();
    return true;
}

// `count` decides what is visible, but ColoursShown looks at the radio button. That agrees here
// because Qt has checked the button before it emits `clicked`; any other caller must check it
// first.
void CFillGradientDlg::ChooseColours(int count) {
    *colours = count;
    const bool one = count == 1;
    first_->show();
    second_->setVisible(!one);
    shade_->setVisible(one);
    dark_->setVisible(one);
    light_->setVisible(one);
    RecomputeColours();
    preview_->update();
}

void CFillGradientDlg::ChooseStyle(int chosen) {
    // Kind and direction are passed by reference, so the caller's fill is updated in place.
    ApplyGradientStyle(chosen, *fillKind, *gradientDirection);
    *style = static_cast<std::uint8_t>(chosen);
    preview_->update();
}

// `edit` is null for the shade bar, which has no number field.
void CFillGradientDlg::BarMoved(QScrollBar* bar, QLineEdit* edit) {
    // Rewriting equal text would throw the cursor to the end while the user is typing: typing 45
    // moves the bar to 45, and the edit is then left alone.
    if (edit != nullptr && edit->text() != QString::number(bar->value()))
        edit->setText(QString::number(bar->value()));
    // Until the owner has set the pointers, moving a bar changes only the controls. This one
    // pointer stands for all six, so they must be set together.
    if (!fillKind) return;
    RecomputeColours();
    preview_->update();
}

std::pair<Argb, Argb> CFillGradientDlg::ColoursShown() const {
    const ColorRef firstColour = first_->GetColour();
    ColorRef secondColour = second_->GetColour();
    // With one colour, the second end is a grey with equal red, green and blue from the shade bar,
    // and the hidden second picker is ignored. Its transparency still comes from the "To" bar.
    if (oneColour_->isChecked()) {
        const int grey = GreyFromPosition(shade_->value());
        secondColour = RgbRef(grey, grey, grey);
    }
    return {RefToArgb(firstColour, AlphaFromTransparency(fromBar_->value())),
            RefToArgb(secondColour, AlphaFromTransparency(toBar_->value()))};
}

void CFillGradientDlg::RecomputeColours() {
    ApplyGradientStyle(*style, *fillKind, *gradientDirection);
    std::tie(*fillColour, *fillColour2) = ColoursShown();
}

std::optional<CFillGradientDlg::Shown> CFillGradientDlg::ShownGradient() const {
    if (!fillKind || !style || *style >= 6) return std::nullopt;
    Shown shown;
    shown.style = *style;
    shown.fillKind = *fillKind;
    // The direction is computed because ApplyGradientStyle needs somewhere to put it, then
    // dropped. Kind and direction both go to locals, so the owner's fill stays untouched.
    int direction = 0;
    ApplyGradientStyle(shown.style, shown.fillKind, direction);
    std::tie(shown.colour, shown.colour2) = ColoursShown();
    return shown;
}

}  // namespace brisquel::designer
