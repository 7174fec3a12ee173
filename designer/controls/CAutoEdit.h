#pragma once

#include <QLineEdit>
#include <QString>
#include <optional>

#include "designer/controls/CEditValidate.h"
#include "designer/controls/CInfoWnd.h"

namespace brisquel::designer {

// The designer's edit for numbers and short values.
//
// Typing: the advance character (a blank) moves the focus to the next control and is not
// inserted. With a set of valid characters, a printable character outside it beeps and is
// dropped; control characters (Backspace, ...) keep their normal handling. A character that is
// inserted and brings the text (less its selection) to the limit moves the focus on.
//
// Losing the focus: unless the focus goes to the dialog's Cancel button (control id 2 in the
// parent, else in the parent's parent), the validator checks the text and may rewrite it. An
// error brings the focus back (queued, after the focus change has settled), selects the text and
// shows the error in the hint window above the edit; a later passing check hides the hint.
class CAutoEdit : public QLineEdit {
    Q_OBJECT
public:
    static constexpr int kCancelId = 2;

    explicit CAutoEdit(QWidget* parent = nullptr);

    // The characters that may be typed; std::nullopt: any.
    void SetValidChars(std::optional<QString> chars) { validChars_ = std::move(chars); }
    // -1: no limit. Also the edit's own maximum length.
    void SetTextLimit(int limit);
    void SetDefaultText(const QString& text) { defaultText_ = text; }
    // Not owned: the owner keeps the validator alive while the edit uses it. nullptr: no check.
    void SetValidator(const CEditValidate* validator) { validator_ = validator; }
    // Shows the text, or the default text when it is empty.
    void SetText(const QString& text);

    int TextLimit() const { return limit_; }
    CInfoWnd* InfoWnd() const { return info_; }

protected:
    // The refusal of a typed character: the system beep.
    virtual void Beep();

    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    QWidget* CancelButton() const;
    void ShowError(const QString& error);

    QChar advance_ = QLatin1Char(' ');
    int limit_ = -1;
    std::optional<QString> validChars_;
    QString defaultText_;
    const CEditValidate* validator_ = nullptr;
    CInfoWnd* info_;  // a tool window owned by this edit
};

}  // namespace brisquel::designer
