/*
 * Draws a strip of four picture buttons and turns mouse input into row commands on a bound list.
 * Painting, hit testing and tooltips take the button positions from ButtonRect, so they agree. The
 * mouse handlers keep hot_ and pressed_, from which paintEvent draws the edge. A press holds hot_
 * still until the release, which compares it with the button under the pointer and only on a match
 * calls RunCommand.
 */
#include "jobmanager/lists/CListCtrlBuddy.h"

#include <QFontDatabase>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include "jobmanager/lists/CXListCtrl.h"
#include "jobmanager/lists/ListsResources.h"

namespace brisquel::lists {

CListCtrlBuddy::CListCtrlBuddy(QWidget* parent) : QWidget(parent) {
    LoadListsResources();
    pictures_ = QPixmap(QStringLiteral(":/jobmanager/lists/buddy.xpm"));
    setObjectName(QString::number(kControlId));
    setMouseTracking(true);
    setMinimumHeight(kButtonHeight);
}

QRect CListCtrlBuddy::ButtonRect(int button) const {
    if (button < 0 || button >= kButtonCount) return {};
    // Counts back from the right edge: in a strip 200 wide, button 1 starts at 200 - 88 + 22 =
    // 134.
    const int left = width() - kButtonCount * kButtonWidth + kButtonWidth * button;
    return QRect(left, (height() - kButtonHeight) / 2, kButtonWidth, kButtonHeight);
}

int CListCtrlBuddy::ButtonAt(const QPoint& point) const {
    for (int button = 0; button < kButtonCount; ++button)
        if (ButtonRect(button).contains(point)) return button;
    return kNone;
}

QString CListCtrlBuddy::ToolTipText(int button) {
    switch (button) {
        case kNewJob:
            return QStringLiteral("New Job");
        case kDeleteJob:
            return QStringLiteral("Delete Job");
        case kMoveUp:
            return QStringLiteral("Move Up");
        case kMoveDown:
            return QStringLiteral("Move Down");
        default:
            return {};
    }
}

void CListCtrlBuddy::RunCommand(int button) {
    // The list is held by a QPointer, which turns null when the list is destroyed, so a late click
    // does nothing.
    if (!list_) return;
    const int selected = list_->GetSelectedRow();
    switch (button) {
        case kNewJob:
            list_->AddRow("Enable");
            break;
        case kDeleteJob:
            if (selected < 0) break;
            // The neighbour is chosen with the indexes from before the delete: of five rows,
            // deleting row 2 selects row 3, and deleting row 4, the last, also selects row 3. With
            // a single row the index is -1.
            list_->SelectRow(selected < list_->GetRowCount() - 1 ? selected + 1 : selected - 1);
            list_->DeleteRow(selected, true);
            break;
        case kMoveUp:
            if (selected >= 0) list_->MoveRow(selected, selected - 1);
            break;
        case kMoveDown:
            if (selected >= 0) list_->MoveRow(selected, selected + 1);
            break;
        default:
            break;
    }
}

void CListCtrlBuddy::SetHot(int button) {
    if (button == hot_) return;
    const int old = hot_;
    hot_ = button;
    // The old edge may wait for the next paint, while the new one is drawn at once.
    if (old != kNone) update(ButtonRect(old));
    if (hot_ != kNone) repaint(ButtonRect(hot_));
}

void CListCtrlBuddy::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QPalette& colours = palette();
    painter.fillRect(rect(), colours.color(QPalette::Active, QPalette::Button));
    if (!windowTitle().isEmpty()) {
        painter.setFont(QFontDatabase::systemFont(QFontDatabase::GeneralFont));
        painter.setPen(colours.color(QPalette::Active, QPalette::WindowText));
        painter.drawText(rect(), static_cast<int>(Qt::AlignLeft | Qt::AlignVCenter) | Qt::TextSingleLine,
                         windowTitle());
    }
    // One picture holds all four buttons, so it is drawn once, from the first button's corner.
    if (!pictures_.isNull()) painter.drawPixmap(ButtonRect(0).topLeft(), pictures_);
    if (hot_ == kNone) return;

    // A one-pixel edge: raised while hot, sunken while pressed.
    const QRect button = ButtonRect(hot_);
    const QColor light = colours.color(QPalette::Active, QPalette::Light);
    const QColor shadow = colours.color(QPalette::Active, QPalette::Mid);
    const int l = button.left(), t = button.top(), r = button.right(), b = button.bottom();
    painter.setPen(pressed_ ? shadow : light);
    painter.drawLine(l, t, r, t);
    painter.drawLine(l, t, l, b);
    painter.setPen(pressed_ ? light : shadow);
    painter.drawLine(l, b, r, b);
    painter.drawLine(r, t, r, b);
}

void CListCtrlBuddy::mouseMoveEvent(QMouseEvent* event) {
    // While a button is held, hot_ must stay the pressed one, or the release could not tell that
    // the pointer had moved to another.
    if (!pressed_) SetHot(ButtonAt(event->position().toPoint()));
}

void CListCtrlBuddy::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    SetHot(ButtonAt(event->position().toPoint()));
    if (hot_ != kNone) {
        pressed_ = true;
        repaint(ButtonRect(hot_));
    }
}

void CListCtrlBuddy::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const int under = ButtonAt(event->position().toPoint());
    // Worked out before pressed_ and hot_ are overwritten below. The command itself runs last,
    // when the strip is no longer in its pressed state.
    const bool run = pressed_ && under == hot_ && under != kNone;
    pressed_ = false;
    hot_ = under;
    update();
    if (run) RunCommand(under);
}

void CListCtrlBuddy::leaveEvent(QEvent*) {
    if (!pressed_) SetHot(kNone);
}

bool CListCtrlBuddy::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const int button = ButtonAt(help->pos());
        if (button == kNone)
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), ToolTipText(button), this, ButtonRect(button));
        // Handled here even between buttons, so that QWidget does not go on to its own tooltip.
        return true;
    }
    return QWidget::event(event);
}

}  // namespace brisquel::lists
