/*
 * Creates the tip installer with the dialog but runs it only when OnInitDialog is called.
 */
#include "designer/controls/CToolTipDialog.h"

namespace brisquel::designer {

CToolTipDialog::CToolTipDialog(QWidget* parent, const ToolTipTable& table)
    : QDialog(parent), installer_(new ToolTipInstaller(this, table)) {}

void CToolTipDialog::OnInitDialog() {
    installer_->Install();
}

}  // namespace brisquel::designer
