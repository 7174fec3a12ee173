/*
 * Shows the current choice beside an arrow button and, on a click, opens a pop-up whose signals it
 * turns into notify calls. The base class handles the frame, the layout and the pop-up's life
 * cycle, while the arrow and line pickers supply the pop-up and paint the selected item. popupOpen
 * and popup_ are both set when the list opens and both cleared when it ends, before the owner
 * hears of it.
 */
#include "designer/controls/CIndexPicker.h"

#include <qdrawutil.h>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

#include "designer/controls/CIndexPopup.h"
#include "designer/controls/ControlId.h"
#include "designer/controls/IndexItemPaint.h"

namespace brisquel::designer {

CIndexPicker::CIndexPicker(PickerCodes codes, QWidget* parent) : QPushButton(parent), codes_(codes) {
    setMinimumWidth(2 * kEdge + 2 * kArrowSide);
    setFixedHeight(kArrowSide + 2 * kEdge);
    connect(this, &QPushButton::clicked, this, &CIndexPicker::DropDown);
}

CIndexPicker::~CIndexPicker() {
    // popup_ is null once a pop-up has ended or been destroyed, so only an open one is deleted
    // here.
    if (popup_) delete popup_.data();
}

CIndexPopup* CIndexPicker::Popup() const {
    return popup_.data();
}

QSize CIndexPicker::sizeHint() const {
    return QSize(std::max(QPushButton::sizeHint().width(), 2 * kEdge + 2 * kArrowSide),
                 kArrowSide + 2 * kEdge);
}

QRect CIndexPicker::ArrowRect() const {
    // QRect's corner points are inclusive, hence the - 1: the arrow area is exactly kArrowSide
    // wide and stops kEdge short of the right border.
    return QRect(QPoint(width() - kArrowSide - kEdge, kEdge),
                 QPoint(width() - kEdge - 1, height() - kEdge - 1));
}

QRect CIndexPicker::InnerRect() const {
    return rect().adjusted(kEdge, kEdge, -kEdge - ArrowRect().width(), -kEdge);
}

void CIndexPicker::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QStyleOption arrow;
    arrow.initFrom(this);
    arrow.rect = ArrowRect();
    const bool pushed = popupOpen || isDown();
    qDrawShadePanel(&painter, arrow.rect, palette(), pushed, 1, &palette().brush(QPalette::Button));
    if (pushed) arrow.rect.translate(1, 1);
    style()->drawPrimitive(QStyle::PE_IndicatorArrowDown, &arrow, &painter, this);
    // Without a fill brush this draws only the sunken border, so the arrow already painted stays.
    qDrawShadePanel(&painter, rect(), palette(), true, kEdge);
    const QRect inner = InnerRect();
    painter.fillRect(inner, palette().color(QPalette::Button));
    PaintSelection(painter, inner);
}

void CIndexPicker::DropDown() {
    if (popup_) return;
    popupOpen = 1;
    CIndexPopup* popup = MakePopup(mapToGlobal(QPoint(0, height())), selection);
    popup_ = popup;
    // With trackSelection the button follows the highlight: from 2, hovering over item 5 makes
    // selection 5, and a cancel brings back 2 because the pop-up then sends its initial value.
    // Without it, selection waits for the end.
    connect(popup, &CIndexPopup::selChange, this, [this](int value) {
        if (trackSelection) {
            selection = value;
            update();
        }
        emit notify(codes_.selChange, value, ControlId(this));
    });
    // The state is settled before notify, so a handler already sees a closed list and the final
    // selection. popup_ is cleared by hand because the pop-up is destroyed later, from the event
    // loop. closeUp goes out before the result code.
    connect(popup, &CIndexPopup::selEndOk, this, [this](int value) {
        popupOpen = 0;
        popup_ = nullptr;  // it deletes itself
        selection = value;
        update();
        emit notify(codes_.closeUp, value, ControlId(this));
        emit notify(codes_.selEndOk, value, ControlId(this));
    });
    connect(popup, &CIndexPopup::selEndCancel, this, [this](int value) {
        popupOpen = 0;
        popup_ = nullptr;  // it deletes itself
        selection = value;
        update();
        emit notify(codes_.closeUp, value, ControlId(this));
        emit notify(codes_.selEndCancel, value, ControlId(this));
    });
    update();
    emit notify(codes_.dropDown, selection, ControlId(this));
}

CArrowPicker::CArrowPicker(QWidget* parent) : CIndexPicker(kArrowCodes, parent) {}

CIndexPopup* CArrowPicker::MakePopup(QPoint position, int initial) {
    return new CArrowWnd(position, initial, this);
}

void CArrowPicker::PaintSelection(QPainter& painter, const QRect& inner) {
    const QRect r = inner.adjusted(15, 0, -15, 0);
    PaintArrowItem(painter, r, selection);
    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = r.adjusted(1, 1, -1, -1);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
    }
}

CLinePicker::CLinePicker(QWidget* parent) : CIndexPicker(kLineCodes, parent) {}

CIndexPopup* CLinePicker::MakePopup(QPoint position, int initial) {
    return new CLineWnd(position, initial, this);
}

void CLinePicker::PaintSelection(QPainter& painter, const QRect& inner) {
    PaintDashItem(painter, inner.adjusted(2, 0, -2, 0), selection);
}

void DDX_PickerIndex(QWidget* dialog, bool saving, int controlId, int& value) {
    auto* picker = qobject_cast<CIndexPicker*>(FindControl(dialog, controlId));
    // A missing control or one of another type leaves both value and control unchanged.
    if (picker == nullptr) return;
    if (saving)
        value = picker->GetSelection();
    else
        picker->SetSelection(value);
}

}  // namespace brisquel::designer
