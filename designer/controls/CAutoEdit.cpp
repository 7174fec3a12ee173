#include "designer/controls/CAutoEdit.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>

#include "designer/controls/ControlId.h"

namespace brisquel::designer {
namespace {

// QLineEdit's own default maximum length.
constexpr int kNoMaxLength = 32767;

}  // namespace

CAutoEdit::CAutoEdit(QWidget* parent) : QLineEdit(parent), info_(new CInfoWnd) {
    info_->CreateHint(this);
}

void CAutoEdit::SetTextLimit(int limit) {
    limit_ = limit;
    setMaxLength(limit > 0 ? limit : kNoMaxLength);
}

void CAutoEdit::SetText(const QString& text) {
    setText(text.isEmpty() ? defaultText_ : text);
}

void CAutoEdit::Beep() {
    QApplication::beep();
}

void CAutoEdit::keyPressEvent(QKeyEvent* event) {
    const QString typed = event->text();
    if (typed.size() != 1) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    const QChar c = typed.front();
    if (c == advance_) {
        event->accept();
        focusNextChild();
        return;
    }
    if (validChars_ && !validChars_->contains(c)) {
        if (c.isPrint()) {
            event->accept();
            Beep();
        } else {
            QLineEdit::keyPressEvent(event);
        }
        return;
    }
    QLineEdit::keyPressEvent(event);
    if (limit_ >= 0 && text().size() - selectedText().size() >= limit_) focusNextChild();
}

QWidget* CAutoEdit::CancelButton() const {
    QWidget* parent = parentWidget();
    if (!parent) return nullptr;
    if (QWidget* cancel = FindControl(parent, kCancelId)) return cancel;
    return FindControl(parent->parentWidget(), kCancelId);
}

void CAutoEdit::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    // The edit's own context menu takes the focus for a moment; the user has not left the field.
    if (event->reason() == Qt::PopupFocusReason) return;
    // Qt names the widget that gains the focus before the old one hears of the change.
    QWidget* next = QApplication::focusWidget();
    QWidget* cancel = CancelButton();
    if (!validator_ || (cancel && next == cancel)) return;

    QString checked = text();
    const QString error = validator_->Validate(checked);
    setText(checked);
    if (error.isEmpty()) {
        info_->HideHint();
        return;
    }
    ShowError(error);
}

void CAutoEdit::ShowError(const QString& error) {
    // Taking the focus back inside the focus change would be undone by it.
    QMetaObject::invokeMethod(
        this,
        [this, error] {
            setFocus(Qt::OtherFocusReason);
            selectAll();
            info_->HideHint();
            info_->ShowHint(this, error);
        },
        Qt::QueuedConnection);
}

}  // namespace brisquel::designer
