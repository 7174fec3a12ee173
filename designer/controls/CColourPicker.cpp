/*
 * Draws the colour button and turns the pop-up's signals into notify codes. A click runs DropDown,
 * which creates the pop-up and connects it; OnSelChange handles each preview, and OnSelEndOk or
 * OnSelEndCancel ends the choice, stores the colour through SetColour and tells the listeners. The
 * pop-up changes the public fill before it reports, so the paint that SetColour starts already
 * shows the new fill. popup_ and popupOpen hold whether a choice is under way.
 */
#include "designer/controls/CColourPicker.h"

#include <qdrawutil.h>
#include <QApplication>
#include <QColorDialog>
#include <QFileInfo>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

#include "designer/controls/CColourPopupWnd.h"
#include "designer/controls/CEffectDlg.h"
#include "designer/controls/ControlId.h"
#include "designer/controls/SwatchPaint.h"

namespace brisquel::designer {

CColourPicker::CColourPicker(QWidget* parent)
    : QPushButton(parent),
      faceColour(QColorToRef(palette().color(QPalette::Button))),
      captionColour(QColorToRef(palette().color(QPalette::ButtonText))) {
    setMinimumWidth(2 * kEdge + 2 * kArrowSide);
    customChooser_ = &CColourPicker::SystemColourDialog;
    effectsRunner_ = [](CEffectDlg& dialog) { return dialog.exec() == QDialog::Accepted; };
    connect(this, &QPushButton::clicked, this, &CColourPicker::DropDown);
}

CColourPicker::~CColourPicker() {
    // The pop-up is also a child widget of this button. Deleting it here removes it while the
    // picker's own members still exist; the QPointer is null if it has gone already.
    if (popup_) delete popup_.data();
}

std::optional<ColorRef> CColourPicker::SystemColourDialog(ColorRef initial, QWidget* parent) {
    const QColor chosen = QColorDialog::getColor(RefToQColor(initial), parent);
    if (!chosen.isValid()) return std::nullopt;
    return QColorToRef(chosen);
}

CColourPopupWnd* CColourPicker::Popup() const {
    return popup_.data();
}

ColorRef CColourPicker::GetColour() const {
    return mode == 1 ? captionColour : faceColour;
}

void CColourPicker::SetColour(ColorRef colour) {
    // In text mode the next lines replace this value at once. In background mode it stays, so the
    // text remains readable on the new face colour.
    captionColour = CaptionColourFor(colour);
    if (mode == 1)
        captionColour = colour;
    else
        faceColour = colour;
    Repaint();
}

void CColourPicker::SetFaceColour(ColorRef colour) {
    faceColour = colour;
    Repaint();
}

void CColourPicker::SetCaptionColour(ColorRef colour) {
    captionColour = colour;
    Repaint();
}

void CColourPicker::SetEffectsText(const QString& text) {
    effectsText = text.isNull() ? QString() : text;
}
void CColourPicker::SetHideEffects(bool hide) {
    hideEffects = hide ? 1 : 0;
}
void CColourPicker::SetShowPicture(bool show) {
    showPicture = show ? 1 : 0;
}

void CColourPicker::Repaint() {
    // Paints at once, where update() would wait for the event loop.
    repaint();
}

QSize CColourPicker::sizeHint() const {
    QSize size = QPushButton::sizeHint();
    size.setWidth(std::max(size.width(), 2 * kEdge + 2 * kArrowSide));
    return size;
}

QSize CColourPicker::minimumSizeHint() const {
    return QSize(2 * kEdge + 2 * kArrowSide, kArrowSide);
}

QRect CColourPicker::ArrowRect() const {
    // QRect counts both corner points as inside, hence the -1: the width comes out as exactly
    // kArrowSide, with kEdge left free at the right.
    return QRect(QPoint(width() - kArrowSide - kEdge, kEdge),
                 QPoint(width() - kEdge - 1, height() - kEdge - 1));
}

QRect CColourPicker::SwatchRect() const {
    return rect().adjusted(kEdge, kEdge, -kEdge - ArrowRect().width(), -kEdge);
}

const QImage* CColourPicker::SwatchPicture() {
    if (!showPicture) return nullptr;
    // A picture is decoded once per path and modification time, not at every paint.
    const QDateTime stamp = QFileInfo(fill.picture).lastModified();
    if (!pictures_ || picturePath_ != fill.picture || pictureStamp_ != stamp) {
        pictures_.emplace();
        picturePath_ = fill.picture;
        pictureStamp_ = stamp;
    }
    // The pointer is meant for the current paint only, as a later call may replace the cache it
    // was taken from.
    return &pictures_->Refresh(fill.picture.toStdString(), {}, false);
}

void CColourPicker::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QStyleOption arrow;
    arrow.initFrom(this);
    arrow.rect = ArrowRect();
    const bool pushed = popupOpen || isDown();
    qDrawShadePanel(&painter, arrow.rect, palette(), pushed, 1, &palette().brush(QPalette::Button));
    if (pushed) arrow.rect.translate(1, 1);
    if (pushed) arrow.state |= QStyle::State_Sunken;
    style()->drawPrimitive(QStyle::PE_IndicatorArrowDown, &arrow, &painter, this);
    // No brush is passed, so only the frame is drawn and the arrow painted before it stays
    // visible.
    qDrawShadePanel(&painter, rect(), palette(), true, kEdge);

    const QRect swatch = SwatchRect();
    SwatchOptions options;
    options.colour = GetColour();
    options.hideEffects = hideEffects != 0;
    options.picture = fill.fillKind == 2 ? SwatchPicture() : nullptr;
    if (fill.fillKind == 2 && !showPicture) options.picture = nullptr;
    // This sets the member and not a local copy, so the black caption outlasts this paint. The
    // swatch itself was painted with the colour read into options beforehand.
    if (PaintSwatch(painter, swatch, fill, options)) captionColour = 0;

    if (!text().isEmpty()) {
        if (isEnabled()) {
            painter.setPen(RefToQColor(captionColour));
            painter.drawText(swatch, Qt::AlignCenter | Qt::TextSingleLine, text());
        } else {
            // A light copy one pixel down and right, with the dark text over it, gives the
            // engraved look of a disabled caption.
            painter.setPen(palette().color(QPalette::Light));
            painter.drawText(swatch.translated(1, 1), Qt::AlignCenter | Qt::TextSingleLine, text());
            painter.setPen(palette().color(QPalette::Dark));
            painter.drawText(swatch, Qt::AlignCenter | Qt::TextSingleLine, text());
        }
    }
    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = swatch.adjusted(1, 1, -1, -1);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
    }
}

void CColourPicker::DropDown() {
    // One pop-up at a time: a second call while one is open does nothing.
    if (popup_) return;
    popupOpen = 1;
    // With no effect pages to offer, the empty text makes the pop-up leave that entry out.
    const QString effects = effectPages == 0 ? QString() : effectsText;
    // The position is the button's lower left corner in screen coordinates. The constructor shows
    // the pop-up itself, so no show() follows.
    auto* popup = new CColourPopupWnd(mapToGlobal(QPoint(0, height())), GetColour(), this, defaultText,
                                      customText, effects, clearText);
    popup_ = popup;
    connect(popup, &CColourPopupWnd::selChange, this, &CColourPicker::OnSelChange);
    connect(popup, &CColourPopupWnd::selEndOk, this, &CColourPicker::OnSelEndOk);
    connect(popup, &CColourPopupWnd::selEndCancel, this, &CColourPicker::OnSelEndCancel);
    update();
    emit notify(UWM_COLOUR_DROPDOWN, GetColour(), ControlId(this));
}

void CColourPicker::OnSelChange(ColorRef colour) {
    // Without trackSelection the button keeps its colour, while listeners still hear of each step.
    if (trackSelection) SetColour(colour);
    emit notify(UWM_COLOUR_SELCHANGE, colour, ControlId(this));
}

void CColourPicker::OnSelEndOk(ColorRef colour) {
    // The state is reset before the signals go out. The pop-up is deleted only later, and with
    // popup_ still set a listener that calls DropDown would open nothing.
    popupOpen = 0;
    popup_ = nullptr;  // it deletes itself
    SetColour(colour);
    emit notify(UWM_COLOUR_CLOSEUP, colour, ControlId(this));
    emit notify(UWM_COLOUR_SELENDOK, colour, ControlId(this));
}

void CColourPicker::OnSelEndCancel(ColorRef colour) {
    popupOpen = 0;
    popup_ = nullptr;
    // The pop-up passes the colour it started from, so this takes back what tracking has changed.
    SetColour(colour);
    emit notify(UWM_COLOUR_CLOSEUP, colour, ControlId(this));
    emit notify(UWM_COLOUR_SELENDCANCEL, colour, ControlId(this));
}

void DDX_PickerColour(QWidget* dialog, bool saving, int controlId, ColorRef& value) {
    auto* picker = qobject_cast<CColourPicker*>(FindControl(dialog, controlId));
    // A missing control, or one of another type, leaves value untouched.
    if (picker == nullptr) return;
    if (saving)
        value = picker->GetColour();
    else
        picker->SetColour(value);
}

}  // namespace brisquel::designer
