#include "designer/editor/properties/PanelControls.h"

#include <QGroupBox>
#include <QLabel>
#include <QSlider>

#include "designer/editor/view/CMAction.h"
#include "designer/editor/view/PropertyActions.h"

namespace brisquel::designer {

QLabel* MakeLabel(QWidget* panel, const QString& text, const QRect& geometry) {
    auto* label = new QLabel(text, panel);
    label->setGeometry(geometry);
    return label;
}

QGroupBox* MakeGroup(QWidget* panel, const QString& title, const QRect& geometry) {
    auto* group = new QGroupBox(title, panel);
    group->setGeometry(geometry);
    group->lower();
    return group;
}

QSlider* MakeSlider(QWidget* panel, int id, const QRect& geometry, int minimum, int maximum) {
    auto* slider = MakeControl<QSlider>(panel, id, geometry);
    slider->setOrientation(Qt::Horizontal);
    slider->setRange(minimum, maximum);
    return slider;
}

SpinEdit MakeSpinEdit(QWidget* panel, int editId, int spinId, const QRect& editGeometry, int minimum,
                      int maximum) {
    SpinEdit field;
    field.edit = MakeControl<QLineEdit>(panel, editId, editGeometry);
    field.spin = MakeControl<CNumSpinCtrl>(
        panel, spinId, QRect(editGeometry.right() + 1, editGeometry.top(), 16, editGeometry.height()));
    field.spin->SetBuddy(field.edit);
    field.spin->SetDecimalPlaces(0);
    field.spin->SetRangeAndDelta(minimum, maximum, 1);
    field.minimum = minimum;
    field.maximum = maximum;
    return field;
}

std::optional<int> ReadInteger(const SpinEdit& field, ui::Prompter* prompter) {
    bool ok = false;
    const int value = field.edit->text().trimmed().toInt(&ok);
    if (ok && value >= field.minimum && value <= field.maximum) return value;
    if (prompter == nullptr) return std::nullopt;
    const QString message = ok ? QStringLiteral("Please enter an integer between %1 and %2.")
                                     .arg(field.minimum)
                                     .arg(field.maximum)
                               : QStringLiteral("Please enter an integer.");
    prompter->Ok(message.toStdString(), "", ui::PromptIcon::Warning);
    return std::nullopt;
}

void ShowInteger(const SpinEdit& field, int value) {
    field.edit->setText(QString::number(value));
}

void EditSelection(ActionView& view, const ObjectPtrList& selection,
                   const std::function<void(CDrawObj&)>& change) {
    if (selection.empty()) return;
    auto action = BeginAction<CEditMultiAction>(view, selection);
    for (CDrawObj* object : selection) {
        change(*object);
        view.Update(kHintObject, object, nullptr);
    }
    CommitAction(view, std::move(action));
}

}  // namespace brisquel::designer
