/*
 * Moves and scales the background already set for the current area, writing each change straight
 * to the document and repainting. Showing the panel loads the document's placement into the
 * controls; from then on a nudge or an edit updates its sister controls and then the document. The
 * slider reaches the document only through the scale edit, whose change handler does the storing.
 * The loading_ flag and the signal blockers on the slider stop these updates from echoing back.
 * OnFinish executes the action that the settings panel left held.
 */
#include "designer/editor/panels/CSubForm2_2.h"

#include <QGroupBox>
#include <QLabel>
#include <QPainter>
#include <QPolygonF>
#include <QPushButton>
#include <QSignalBlocker>

#include "designer/controls/CAutoEdit.h"
#include "designer/controls/CImageButton.h"
#include "designer/controls/CNumSpinCtrl.h"
#include "designer/controls/CSeekEdit.h"
#include "designer/controls/ControlId.h"
#include "designer/editor/panels/PanelRules.h"
#include "designer/editor/panels/StepSlider.h"
#include "designer/editor/view/CNetworkView.h"

namespace brisquel::designer {

namespace {

constexpr int kNudgeSide = 40;
// In the order of the Nudge enum (Up, Left, Right, Down), because the ids, the places and nudges_
// share one index.
constexpr int kNudgeIds[] = {1027, 1020, 1024, 1022};

// A nudge button's picture: an arrow pointing its way on a face of the given shade.
QPixmap ArrowPicture(int which, const QColor& face) {
    QPixmap pixmap(kNudgeSide, kNudgeSide);
    pixmap.fill(face);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::darkGray, 1));
    painter.drawRect(0, 0, kNudgeSide - 1, kNudgeSide - 1);
    QPolygonF arrow({{20, 8}, {32, 24}, {8, 24}});  // up
    // The last operation added applies first to a point: shift the centre to the origin, turn,
    // shift back. For Right, the tip (20, 8) becomes (0, -12), then (12, 0), then (32, 20).
    QTransform turn;
    turn.translate(20, 20);
    turn.rotate(which == CSubForm2_2::Up      ? 0
                : which == CSubForm2_2::Left  ? -90
                : which == CSubForm2_2::Right ? 90
                                              : 180);
    turn.translate(-20, -20);
    painter.setBrush(QColor(40, 60, 120));
    painter.drawPolygon(turn.map(arrow));
    return pixmap;
}

CSeekEdit* OffsetEdit(QWidget* parent, int id, const CIntValidate* validate) {
    auto* edit = new CSeekEdit(parent);
    SetControlId(edit, id);
    edit->SetTextLimit(6);
    edit->SetValidChars(QStringLiteral("-0123456789"));
    edit->SetValidator(validate);
    edit->SetDefaultText(QStringLiteral("0"));
    return edit;
}

}  // namespace

CSubForm2_2::CSubForm2_2(QWidget* parent) : CToolTipDialog(parent) {
    setFixedSize(DluRect(0, 0, 127, 153).size());
    auto* group = new QGroupBox(QStringLiteral("Background Adjustment"), this);
    group->setGeometry(DluRect(5, 4, 117, 145));
    const QRect places[] = {DluRect(51, 17, 26, 24), DluRect(24, 31, 26, 24), DluRect(78, 32, 26, 24),
                            DluRect(51, 45, 26, 24)};
    for (int i = 0; i < 4; ++i) {
        nudges_[i] = new CImageButton(this);
        SetControlId(nudges_[i], kNudgeIds[i]);
        nudges_[i]->SetBitmaps(ArrowPicture(i, QColor(0xe8, 0xe8, 0xe8)),
                               ArrowPicture(i, QColor(0xa8, 0xb8, 0xd8)),
                               ArrowPicture(i, QColor(0xf8, 0xf8, 0xff)), kNudgeSide, kNudgeSide, false);
        // The picture's size is fixed in pixels while the places come from DluRect, so each button
        // is centred on its place rather than stretched to it.
        nudges_[i]->setGeometry(QRect(places[i].center() - QPoint(kNudgeSide / 2, kNudgeSide / 2),
                                      QSize(kNudgeSide, kNudgeSide)));
        nudges_[i]->setFocusPolicy(Qt::NoFocus);
    }
    auto* xLabel = new QLabel(QStringLiteral("X"), this);
    SetControlId(xLabel, 1071);
    xLabel->setGeometry(DluRect(16, 78, 8, 9));
    xEdit_ = OffsetEdit(this, 1042, &xValidate_);
    xEdit_->setGeometry(DluRect(26, 76, 27, 14));
    auto* yLabel = new QLabel(QStringLiteral("Y"), this);
    SetControlId(yLabel, 1073);
    yLabel->setGeometry(DluRect(74, 78, 8, 9));
    yEdit_ = OffsetEdit(this, 1031, &yValidate_);
    yEdit_->setGeometry(DluRect(84, 76, 27, 14));
    auto* scaleLabel = new QLabel(QStringLiteral("Background Scale"), this);
    SetControlId(scaleLabel, 1074);
    scaleLabel->setGeometry(DluRect(10, 96, 66, 9));
    scaleEdit_ = new CAutoEdit(this);
    SetControlId(scaleEdit_, 1018);
    scaleEdit_->setGeometry(DluRect(77, 96, 25, 14));
    scaleSpin_ = new CNumSpinCtrl(this);
    SetControlId(scaleSpin_, 1239);
    scaleSpin_->setGeometry(DluRect(102, 96, 11, 14));
    scaleSlider_ = new StepSlider(this);
    SetControlId(scaleSlider_, 1017);
    scaleSlider_->setGeometry(DluRect(9, 112, 109, 14));
    finish_ = new QPushButton(QStringLiteral("Finish"), this);
    SetControlId(finish_, 1107);
    finish_->setGeometry(DluRect(16, 130, 95, 14));
    OnInitDialog();

    // Up and left add, down and right subtract; each pair changes one value.
    nudges_[Up]->SetTarget(0, false, 1, -1000, 1000, 500, 10);
    nudges_[Down]->SetTarget(0, true, 1, -1000, 1000, 500, 10);
    nudges_[Left]->SetTarget(0, false, 1, -1000, 1000, 500, 10);
    nudges_[Right]->SetTarget(0, true, 1, -1000, 1000, 500, 10);
    for (CImageButton* nudge : nudges_) connect(nudge, &CSeekButton::seekChanged, this, &CSubForm2_2::OnSeek);

    // Thousandths, so the slider spans 0.010 to 5.000, less than the 99.999 the spin allows;
    // OnScaleChanged has to cope with larger values.
    scaleSlider_->setRange(10, 5000);
    scaleSlider_->SetSteps(10, 10, 100, 100);
    scaleEdit_->SetTextLimit(6);
    scaleEdit_->SetValidChars(QStringLiteral(".0123456789"));
    scaleEdit_->SetValidator(&scaleValidate_);
    scaleEdit_->SetDefaultText(QStringLiteral("0"));
    scaleSpin_->SetBuddy(scaleEdit_);
    scaleSpin_->SetDecimalPlaces(3);
    scaleSpin_->SetTrimTrailingZeros(false);
    scaleSpin_->SetRangeAndDelta(0.05, 99.999, 0.005);

    connect(xEdit_, &QLineEdit::textChanged, this, &CSubForm2_2::OnXChanged);
    connect(yEdit_, &QLineEdit::textChanged, this, &CSubForm2_2::OnYChanged);
    connect(scaleEdit_, &QLineEdit::textChanged, this, &CSubForm2_2::OnScaleChanged);
    connect(scaleSlider_, &QSlider::valueChanged, this, &CSubForm2_2::OnScaleSlider);
    connect(finish_, &QPushButton::clicked, this, &CSubForm2_2::OnFinish);
}

CSubForm2_2::~CSubForm2_2() = default;

void CSubForm2_2::showEvent(QShowEvent* event) {
    LoadFromDocument();
    CToolTipDialog::showEvent(event);
}

void CSubForm2_2::LoadFromDocument() {
    if (view_ != nullptr) {
        int x = 0, y = 0;
        double scale = 1.0;
        view_->Document().GetPicturePlacement(x, y, scale);
        // Setting the texts fires the change handlers, which would write the shown, rounded values
        // back. A scale of 1.23456 is shown as 1.235 and would be stored so without this flag.
        loading_ = true;
        x_ = x;
        y_ = y;
        xEdit_->SetText(QString::asprintf("%i", x));
        yEdit_->SetText(QString::asprintf("%i", y));
        scaleEdit_->SetText(QString::asprintf("%2.3f", scale));
        {
            // OnScaleSlider does not look at loading_, so the slider itself is silenced: position
            // 1234, cut from 1.23456, would otherwise rewrite the edit as 1.234.
            const QSignalBlocker block(scaleSlider_);
            scaleSlider_->setValue(static_cast<int>(scale * 1000));
        }
        loading_ = false;
        nudges_[Up]->SetValue(y);
        nudges_[Down]->SetValue(y);
        nudges_[Left]->SetValue(x);
        nudges_[Right]->SetValue(x);
    }
    // Also reached without a view. A pattern can be moved but not scaled.
    const bool picture = pictureMode != 0;
    scaleEdit_->setEnabled(picture);
    scaleSpin_->setEnabled(picture);
    scaleSlider_->setEnabled(picture);
}

// Takes value as the new offset, not as a step. Both buttons of the pair get it, so that after Up
// has reached 12 a press of Down continues from 12.
void CSubForm2_2::OnSeek(int controlId, int value) {
    const bool vertical = controlId == kNudgeIds[Up] || controlId == kNudgeIds[Down];
    if (vertical) {
        y_ = value;
        nudges_[Up]->SetValue(value);
        nudges_[Down]->SetValue(value);
        yEdit_->OnSeekChange(controlId, value);
    } else {
        x_ = value;
        nudges_[Left]->SetValue(value);
        nudges_[Right]->SetValue(value);
        xEdit_->OnSeekChange(controlId, value);
    }
    PlacePicture();
}

void CSubForm2_2::PlacePicture() {
    if (view_ == nullptr) return;
    CDrawDoc& doc = view_->Document();
    doc.SetPicturePlacement(x_, y_, doc.GetPictureScale());
    view_->InvalidateAll();
}

void CSubForm2_2::OnXChanged() {
    if (loading_) return;
    // toInt gives 0 for text that is no number, so an emptied field or a lone minus sign puts the
    // offset at 0.
    x_ = xEdit_->text().toInt();
    nudges_[Left]->SetValue(x_);
    nudges_[Right]->SetValue(x_);
    if (view_ == nullptr) return;
    view_->Document().SetPictureOffsetX(x_);
    view_->InvalidateAll();
}

void CSubForm2_2::OnYChanged() {
    if (loading_) return;
    y_ = yEdit_->text().toInt();
    nudges_[Up]->SetValue(y_);
    nudges_[Down]->SetValue(y_);
    if (view_ == nullptr) return;
    view_->Document().SetPictureOffsetY(y_);
    view_->InvalidateAll();
}

void CSubForm2_2::OnScaleChanged() {
    if (loading_) return;
    const double scale = scaleEdit_->text().toDouble();
    {
        // The slider stops at 5000. For a typed 7.5 it is asked for 7500 and goes to its end;
        // unblocked, its signal would put 5.000 in the edit in place of the typed scale.
        const QSignalBlocker block(scaleSlider_);
        scaleSlider_->setValue(static_cast<int>(scale * 1000));
    }
    if (view_ == nullptr) return;
    view_->Document().SetPictureScale(scale);
    view_->InvalidateAll();
}

// Position 1250 becomes the text "1.250", and the edit's change handler then stores 1.25 in the
// document.
void CSubForm2_2::OnScaleSlider(int position) {
    scaleEdit_->SetText(QString::asprintf("%2.3f", position / 1000.0));
}

// Switches back even without a view. The action is executed only now, after the placement has
// reached the document change by change.
void CSubForm2_2::OnFinish() {
    if (view_ != nullptr) view_->ExecuteHeldAction();
    if (showLowerPanel) showLowerPanel(0);
}

}  // namespace brisquel::designer
