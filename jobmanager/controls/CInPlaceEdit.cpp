/*
 * Provides a one-line editor for a single cell that ends exactly once, on Enter, Escape or loss of
 * focus. Each of these paths leads to Finish, which emits EditEnded with the cell's position and
 * then schedules the editor's deletion. While the user types, the editor grows within its parent.
 */
#include "jobmanager/controls/CInPlaceEdit.h"

#include <QKeyEvent>
#include <algorithm>

namespace brisquel::controls {

CInPlaceEdit::CInPlaceEdit(int row, int column, const QString& initialText, QWidget* parent)
    : QLineEdit(initialText, parent), row_(row), column_(column) {
    if (parent) setFont(parent->font());
    setFrame(true);
    selectAll();
    connect(this, &QLineEdit::textEdited, this, &CInPlaceEdit::Widen);
}

bool CInPlaceEdit::event(QEvent* event) {
    // Enter, Escape and Ctrl chords belong to the editor, not to shortcuts or dialog keys.
    if (event->type() == QEvent::ShortcutOverride) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Escape ||
            key->key() == Qt::Key_Delete || (key->modifiers() & Qt::ControlModifier)) {
            event->accept();
            return true;
        }
    }
    return QLineEdit::event(event);
}

void CInPlaceEdit::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Escape:
            cancelled_ = true;
            Finish();
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            Finish();
            return;
        default:
            QLineEdit::keyPressEvent(event);
    }
}

void CInPlaceEdit::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    Finish();
}

void CInPlaceEdit::Finish() {
    if (finished_) return;
    // Set before the focus moves, because setFocus can trigger focusOutEvent and call Finish
    // again.
    finished_ = true;
    std::optional<QString> result;
    // Cancelling leaves the result without a value, which differs from an accepted empty text.
    if (!cancelled_) result = text();
    if (parentWidget()) parentWidget()->setFocus();
    hide();
    emit EditEnded(row_, column_, result);
    deleteLater();
}

void CInPlaceEdit::Widen() {
    const int wanted = fontMetrics().horizontalAdvance(text()) + 5;
    if (wanted <= width()) return;
    int limit = wanted;
    // With x at 180 in a parent 300 wide, a wanted width of 145 is cut to 120.
    if (parentWidget()) limit = std::min(wanted, parentWidget()->rect().right() + 1 - x());
    if (limit > width()) resize(limit, height());
}

}  // namespace brisquel::controls
