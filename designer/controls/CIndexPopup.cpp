/*
 * Runs a pop-up list in which the mouse or the keyboard moves a highlight and then confirms or
 * cancels. The derived classes supply geometry, names, key movement and painting, and their
 * constructors call Open, since the base constructor cannot reach those overrides. Highlight
 * changes go through ChangeHighlight and endings through EndSelection, where ending_ ensures a
 * single result signal. highlighted_ is the item last pointed at or moved to, marked_ the one
 * chosen on opening, and current_ the value to report.
 */
#include "designer/controls/CIndexPopup.h"
#include "designer/controls/PopupKeys.h"

#include <qdrawutil.h>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QToolTip>

#include "designer/controls/IndexItemPaint.h"
#include "designer/controls/IndexPickerRules.h"

namespace brisquel::designer {

CIndexPopup::CIndexPopup(QPoint position, int initial, QWidget* owner)
    : QWidget(owner, Qt::Popup | Qt::FramelessWindowHint),
      position_(position),
      initial_(initial),
      current_(initial),
      owner_(owner) {
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
}

void CIndexPopup::Open(QSize size) {
    QRect window(position_, size);
    QScreen* screen = owner_ ? owner_->screen() : QGuiApplication::primaryScreen();
    if (screen != nullptr) window = KeepOnScreen(window, screen->geometry(), owner_ ? owner_->height() : 0);
    setGeometry(window);
    // An initial value outside the list marks nothing, yet current_ keeps it and reports it if no
    // item is highlighted.
    marked_ = initial_ >= 0 && initial_ < ItemCount() ? initial_ : -1;
    show();
    setFocus();
}

QString CIndexPopup::ToolTipAt(QPoint client) const {
    const int item = ItemAt(client);
    return item < 0 ? QString() : ItemName(item);
}

bool CIndexPopup::event(QEvent* e) {
    if (e->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(e);
        const int item = ItemAt(help->pos());
        // Passing the item's rectangle lets Qt drop the tip as soon as the pointer leaves that
        // item.
        if (item < 0)
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), ItemName(item), this, ItemRect(item));
        return true;
    }
    // Hiding the window in EndSelection can deactivate it; ending_ keeps that from being taken for
    // a cancel.
    if (e->type() == QEvent::WindowDeactivate && !ending_) {
        EndSelection(false);
        return true;
    }
    return QWidget::event(e);
}

void CIndexPopup::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QPalette& pal = palette();
    for (int item = 0; item < ItemCount(); ++item) {
        const QRect r = ItemRect(item);
        // The highlight wins where both fall on one item: it gets the raised panel and plain fill
        // instead of the sunken, lighter mark.
        const bool marked = item == marked_ && item != highlighted_;
        painter.fillRect(r, marked ? pal.color(QPalette::Light) : pal.color(QPalette::Button));
        if (item == highlighted_)
            qDrawShadePanel(&painter, r, pal, false, 1);
        else if (item == marked_)
            qDrawShadePanel(&painter, r, pal, true, 1);
        PaintItem(painter, r.adjusted(4, 4, -4, -4), item);
    }
    qDrawShadePanel(&painter, rect(), pal, false, 2);
}

void CIndexPopup::ChangeHighlight(int item) {
    const int old = highlighted_;
    highlighted_ = item;
    if (old >= 0) update(ItemRect(old));
    update(ItemRect(item));
    current_ = item;
    emit selChange(current_);
}

void CIndexPopup::mouseMoveEvent(QMouseEvent* event) {
    const int item = ItemAt(event->position().toPoint());
    // Off the items the last highlight stays, and current_ with it.
    if (item < 0 || item == highlighted_) return;
    ChangeHighlight(item);
}

void CIndexPopup::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || ending_) return;
    // A release in the margin confirms as well, since only the window's bounds are tested: opened
    // on 3 with nothing highlighted, it reports 3.
    EndSelection(rect().contains(event->position().toPoint()));
}

void CIndexPopup::keyPressEvent(QKeyEvent* event) {
    if (ending_) return;
    const PopupKeyPress press = ClassifyPopupKey(event->key());
    if (press.action == PopupKeyAction::Confirm || press.action == PopupKeyAction::Cancel) {
        EndSelection(press.action == PopupKeyAction::Confirm);
        return;
    }
    // The move starts from highlighted_, which is -1 until an item has been highlighted.
    const std::optional<int> next =
        press.action == PopupKeyAction::Move ? NextItem(press.move, highlighted_) : std::nullopt;
    if (!next) {
        QWidget::keyPressEvent(event);
        return;
    }
    // A move that lands on the same item uses up the key without a signal.
    if (*next != highlighted_) ChangeHighlight(*next);
}

void CIndexPopup::closeEvent(QCloseEvent* event) {
    // Qt closes a pop-up on a click outside it: that cancels the choice.
    if (!ending_) EndSelection(false);
    event->accept();
}

void CIndexPopup::EndSelection(bool confirm) {
    if (ending_) return;
    // Set before hide(), whose window events can call back into this class.
    ending_ = true;
    hide();
    // A cancel takes back the changes already announced through selChange.
    if (!confirm) current_ = initial_;
    if (confirm)
        emit selEndOk(current_);
    else
        emit selEndCancel(current_);
    // Deferred because this is called from the pop-up's own event handlers, which must not lose
    // the object they run on.
    deleteLater();
}

CArrowWnd::CArrowWnd(QPoint position, int initial, QWidget* owner) : CIndexPopup(position, initial, owner) {
    // The size, the item rectangles and the hit test must share one margin, or clicks would miss
    // the painted items.
    Open(ArrowPopupSize(kMargin));
}
int CArrowWnd::ItemCount() const {
    return kArrowItemCount;
}
QRect CArrowWnd::ItemRect(int item) const {
    return ArrowItemRect(item, kMargin);
}
int CArrowWnd::ItemAt(QPoint client) const {
    return ArrowItemAt(client, kMargin);
}
std::optional<int> CArrowWnd::NextItem(PopupKey key, int current) const {
    return NextArrowItem(key, current);
}
QString CArrowWnd::ItemName(int item) const {
    // The index is not checked here: callers must first discard the -1 of ItemAt.
    return QString::fromUtf8(kArrowNames[static_cast<std::size_t>(item)]);
}
void CArrowWnd::PaintItem(QPainter& painter, const QRect& content, int item) const {
    PaintArrowItem(painter, content, item);
}

CLineWnd::CLineWnd(QPoint position, int initial, QWidget* owner) : CIndexPopup(position, initial, owner) {
    Open(LinePopupSize(kMargin));
}
int CLineWnd::ItemCount() const {
    return kLineItemCount;
}
QRect CLineWnd::ItemRect(int item) const {
    return LineItemRect(item, kMargin);
}
int CLineWnd::ItemAt(QPoint client) const {
    return LineItemAt(client, kMargin);
}
std::optional<int> CLineWnd::NextItem(PopupKey key, int current) const {
    return NextLineItem(key, current);
}
QString CLineWnd::ItemName(int item) const {
    // As with the arrow names, only a valid item may be passed.
    return QString::fromUtf8(kLineNames[static_cast<std::size_t>(item)]);
}
void CLineWnd::PaintItem(QPainter& painter, const QRect& content, int item) const {
    PaintDashItem(painter, content, item);
}

}  // namespace brisquel::designer
