#include "designer/editor/properties/ModalDataFieldDialogs.h"

#include <QPlainTextEdit>

#include "designer/controls/CDataFieldDlg.h"
#include "designer/controls/CDataFieldListDlg.h"
#include "designer/document/DrawDoc.h"

namespace brisquel::designer {

std::optional<DataFieldDialogs::NewField> ModalDataFieldDialogs::EditNewField(QWidget* parent) {
    CDataFieldDlg dialog(parent);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return NewField{dialog.field, QString::fromStdString(dialog.field.label)};
}

void ModalDataFieldDialogs::ShowList(QWidget* parent, QPlainTextEdit* target) {
    CDataFieldListDlg dialog(parent);
    dialog.SetTarget(target);
    dialog.onListChanged = [this] { doc_.SetModifiedFlag(true); };
    dialog.exec();
}

}  // namespace brisquel::designer
