/*
 * Shows a short text in a small window above a control without taking the focus. CreateHint must
 * come first, as ShowHint does nothing without an owner. ShowHint then pads and measures the text,
 * places the window and shows it; a new text is accepted only once the window is hidden again.
 */
#include "designer/controls/CInfoWnd.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>

namespace brisquel::designer {
namespace {

// The text rectangle sits this far inside the window: the window reaches past it to the left
// and top.
constexpr int kWindowLeftExtra = 3;
constexpr int kWindowTopExtra = 1;

}  // namespace

CInfoWnd::CInfoWnd(QColor background) : background_(background) {
    setObjectName(QStringLiteral("ST_InfoWnd"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
}

void CInfoWnd::CreateHint(QWidget* owner) {
    owner_ = owner;
    // A tool-tip kind of tool window: never activated, so the field keeps the focus it just
    // took back.
    setParent(owner, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
    setAttribute(Qt::WA_ShowWithoutActivating);
}

QRect CInfoWnd::HintGeometry(const QRect& controlOnScreen, QSize textSize) {
    const QRect text(controlOnScreen.left(), controlOnScreen.top() - kGapY - textSize.height(),
                     textSize.width(), textSize.height());
    // For a control at (100, 200) and a text of 80 by 20, the text starts at (100, 178) and the
    // window at (97, 177), 83 by 20.
    return QRect(text.left() - kWindowLeftExtra, text.top() - kWindowTopExtra,
                 text.width() + kWindowLeftExtra, text.height());
}

QFont CInfoWnd::HintFont() const {
    // Measuring and painting both use this font, so the computed size matches the text drawn.
    const QWidget* dialog = owner_ && owner_->parentWidget() ? owner_->parentWidget() : owner_;
    return dialog ? dialog->font() : QApplication::font();
}

void CInfoWnd::ShowHint(const QWidget* control, const QString& text) {
    if (!owner_ || isVisible() || !QApplication::focusWidget() || !control) return;
    text_ = QLatin1Char(' ') + text + QLatin1Char(' ');
    const QFontMetrics metrics(HintFont());
    const QSize textSize(metrics.horizontalAdvance(text_) + 2, metrics.height() + metrics.descent() + 2);
    const QRect onScreen(control->mapToGlobal(QPoint(0, 0)), control->size());
    setGeometry(HintGeometry(onScreen, textSize));
    show();
    raise();
}

void CInfoWnd::HideHint() {
    hide();
}

void CInfoWnd::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), background_);
    painter.setPen(Qt::black);
    // The outline of drawRect reaches one pixel past its rectangle, so it is shrunk to keep the
    // right and bottom edges visible.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    painter.setFont(HintFont());
    // Offsets the window's extra left and top, so the text starts at the control's left edge.
    const QRect textRect(kWindowLeftExtra, kWindowTopExtra, width() - kWindowLeftExtra, height());
    painter.drawText(textRect, Qt::TextWordWrap, text_);
}

}  // namespace brisquel::designer
