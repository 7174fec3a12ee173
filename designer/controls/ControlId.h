#pragma once

#include <QWidget>

namespace brisquel::designer {

// Every designer control carries its dialog's control id in the widget property "controlId",
// so tool tips, the Cancel-button lookup and tests address controls by the ids the dialogs
// are laid out with.
inline constexpr const char* kControlIdProperty = "controlId";

void SetControlId(QWidget* widget, int id);

// The widget's control id; 0 for none.
int ControlId(const QWidget* widget);

// The direct child of the parent with that control id, or nullptr.
QWidget* FindControl(const QWidget* parent, int id);

// The ancestor of the widget (or the widget itself) whose parent is the dialog; when the chain
// ends without reaching the dialog, its top-most widget.
QWidget* DirectChildOf(QWidget* widget, const QWidget* dialog);

}  // namespace brisquel::designer
