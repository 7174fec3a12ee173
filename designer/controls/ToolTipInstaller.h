#pragma once

#include <QObject>
#include <QWidget>

#include "designer/controls/ToolTipTable.h"

namespace brisquel::designer {

// The process-wide switch for the dialogs' tool tips; on from the start.
bool TipsOn();
void SetTipsOn(bool on);

// Gives a dialog's controls their tool tips from a tip table without code per control. Install()
// runs once, from the dialog's initialisation: every direct child of the dialog, in child order,
// whose control id has an entry gets that text as its tool tip. Widgets inside such a control
// (the edit of a combo box) have no tip of their own, so Qt hands their tool-tip request up to
// the control. Controls made after Install() get none.
//
// The helper is a child of the dialog. Tips show only while the switch is on and was on at
// Install(). GUI thread only.
class ToolTipInstaller : public QObject {
    Q_OBJECT
public:
    explicit ToolTipInstaller(QWidget* dialog, const ToolTipTable& table = ToolTipTable::Designer());

    // Returns the number of controls that got a tip.
    int Install();

    // Any dialog (one that does not derive from CToolTipDialog, such as the shared about box)
    // takes the tips with one call.
    static ToolTipInstaller* InstallOn(QWidget* dialog, const ToolTipTable& table = ToolTipTable::Designer());

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* dialog_;
    const ToolTipTable& table_;
    bool active_ = false;
};

}  // namespace brisquel::designer
