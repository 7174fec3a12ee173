#pragma once

#include <QDialog>

#include "designer/controls/ToolTipInstaller.h"

namespace brisquel::designer {

// Base of the designer's dialogs and panels whose controls show the tip table's tool tips.
// A derived dialog creates its controls (each with its control id) and then calls
// OnInitDialog(); controls it makes later get no tip.
class CToolTipDialog : public QDialog {
    Q_OBJECT
public:
    explicit CToolTipDialog(QWidget* parent = nullptr, const ToolTipTable& table = ToolTipTable::Designer());

protected:
    void OnInitDialog();

private:
    ToolTipInstaller* installer_;  // child of this dialog
};

}  // namespace brisquel::designer
