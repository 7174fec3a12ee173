/*
 * Copies tip texts onto a dialog's direct children and then filters their tool-tip events.
 * Install() sets the texts even while the switch is off; eventFilter() decides at each request
 * whether one may show. The installer belongs to the dialog and keeps only a reference to the
 * table, which must outlive it.
 */
#include "designer/controls/ToolTipInstaller.h"

#include <QEvent>
#include <atomic>

#include "designer/controls/ControlId.h"

namespace brisquel::designer {
namespace {

std::atomic<bool>& TipsFlag() {
    // A function-local static is ready at first use, even from another file's static
    // initialisation.
    static std::atomic<bool> on{true};
    return on;
}

}  // namespace

bool TipsOn() {
    return TipsFlag().load();
}
void SetTipsOn(bool on) {
    TipsFlag().store(on);
}

ToolTipInstaller::ToolTipInstaller(QWidget* dialog, const ToolTipTable& table)
    : QObject(dialog), dialog_(dialog), table_(table) {}

int ToolTipInstaller::Install() {
    active_ = TipsOn();
    int count = 0;
    for (QObject* child : dialog_->children()) {
        auto* control = qobject_cast<QWidget*>(child);
        // Layouts and the installer itself are children too, but not widgets, so the cast gives
        // null.
        if (!control || control->isWindow()) continue;
        const auto tip = table_.Find(ControlId(control));
        if (!tip) continue;
        control->setToolTip(*tip);
        control->installEventFilter(this);
        ++count;
    }
    return count;
}

ToolTipInstaller* ToolTipInstaller::InstallOn(QWidget* dialog, const ToolTipTable& table) {
    auto* installer = new ToolTipInstaller(dialog, table);  // owned by the dialog
    installer->Install();
    return installer;
}

bool ToolTipInstaller::eventFilter(QObject* watched, QEvent* event) {
    // With the switch off the request is answered here, so neither the control nor its dialog
    // shows anything.
    if (event->type() == QEvent::ToolTip && !(active_ && TipsOn())) {
        event->accept();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace brisquel::designer
