#pragma once

#include <functional>
#include <initializer_list>
#include <optional>
#include <tuple>

#include <QLineEdit>
#include <QRect>
#include <QString>

#include "designer/controls/CNumSpinCtrl.h"
#include "designer/controls/ControlId.h"
#include "designer/editor/view/ActionView.h"
#include "platform/ui/Prompter.h"

class QGroupBox;
class QLabel;
class QSlider;

namespace brisquel::designer {

// The pieces the property panels are laid out with. Every control is a direct child of its
// panel and carries its control id, so the tool-tip table reaches it and tests find it.
template <class W>
W* MakeControl(QWidget* panel, int id, const QRect& geometry) {
    auto* widget = new W(panel);  // owned by the panel
    SetControlId(widget, id);
    widget->setGeometry(geometry);
    return widget;
}
QLabel* MakeLabel(QWidget* panel, const QString& text, const QRect& geometry);
QGroupBox* MakeGroup(QWidget* panel, const QString& title, const QRect& geometry);
QSlider* MakeSlider(QWidget* panel, int id, const QRect& geometry, int minimum, int maximum);

// An integer edit with its spin (the spin as the edit's buddy control) and the range both
// keep to.
struct SpinEdit {
    QLineEdit* edit = nullptr;
    CNumSpinCtrl* spin = nullptr;
    int minimum = 0;
    int maximum = 100;
};
SpinEdit MakeSpinEdit(QWidget* panel, int editId, int spinId, const QRect& editGeometry, int minimum,
                      int maximum);

// Reads the edit as an integer within the range. Text that is no such number gives nothing (the
// caller keeps its value); with a prompter it is refused with the dialog framework's message.
std::optional<int> ReadInteger(const SpinEdit& field, ui::Prompter* prompter);
void ShowInteger(const SpinEdit& field, int value);

// Reads each integer field into its member. Only the field of the change being made reports
// bad input through the prompter and fails the read; the others keep their members.
template <class Change>
bool ReadIntegers(std::initializer_list<std::tuple<const SpinEdit*, int*, Change>> edits, Change change,
                  ui::Prompter& prompter) {
    for (const auto& [field, member, which] : edits) {
        const auto value = ReadInteger(*field, which == change ? &prompter : nullptr);
        if (value)
            *member = *value;
        else if (which == change)
            return false;
    }
    return true;
}

// The panels' one way to change the selection: one property edit over the whole selection,
// made through the view's pending-action protocol (the open action is closed first, the new
// one cloned before the change and executed after it). Does nothing for an empty selection.
void EditSelection(ActionView& view, const ObjectPtrList& selection,
                   const std::function<void(CDrawObj&)>& change);

}  // namespace brisquel::designer
