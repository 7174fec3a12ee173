/*
 * Tags widgets with a numeric id in a dynamic property and walks the widget tree by that id or by
 * parent.
 */
#include "designer/controls/ControlId.h"

#include <QVariant>

namespace brisquel::designer {

void SetControlId(QWidget* widget, int id) {
    if (widget) widget->setProperty(kControlIdProperty, id);
}

int ControlId(const QWidget* widget) {
    if (!widget) return 0;
    bool ok = false;
    const int id = widget->property(kControlIdProperty).toInt(&ok);
    // A property that was never set, or holds no number, reads as 0, so FindControl with id 0
    // returns the first untagged child widget.
    return ok ? id : 0;
}

QWidget* FindControl(const QWidget* parent, int id) {
    if (!parent) return nullptr;
    for (QObject* child : parent->children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        if (widget && ControlId(widget) == id) return widget;
    }
    return nullptr;
}

QWidget* DirectChildOf(QWidget* widget, const QWidget* dialog) {
    while (widget && widget->parentWidget() && widget->parentWidget() != dialog)
        widget = widget->parentWidget();
    return widget;
}

}  // namespace brisquel::designer
