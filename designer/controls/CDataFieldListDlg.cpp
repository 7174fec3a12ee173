/*
 * Shows the labels of the global data field list and lets the user add, edit, delete or insert an
 * entry. A row number in list_ is also the index in TheDataFieldList(), so each operation must
 * change both in the same way. Add and Edit run a CDataFieldDlg and store its field only when it
 * is accepted. Changes to the list end in Changed(), which calls onListChanged, while inserting a
 * label changes just the target text.
 */
#include "designer/controls/CDataFieldListDlg.h"

#include <QGridLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextEdit>
#include <memory>

#include "designer/controls/CDataFieldDlg.h"
#include "designer/controls/ControlId.h"
#include "designer/document/DataField.h"
#include "designer/document/DrawDoc.h"

namespace brisquel::designer {

// The insert calls of these three Qt classes replace selected text, or insert at the cursor
// without a selection. Plain text insertion keeps a label with markup characters literal. A null
// target or another widget type fails every cast and gives false.
bool ReplaceSelection(QWidget* target, const QString& text) {
    if (auto* line = qobject_cast<QLineEdit*>(target)) {
        line->insert(text);
        return true;
    }
    if (auto* plain = qobject_cast<QPlainTextEdit*>(target)) {
        plain->insertPlainText(text);
        return true;
    }
    if (auto* rich = qobject_cast<QTextEdit*>(target)) {
        rich->insertPlainText(text);
        return true;
    }
    return false;
}

CDataFieldListDlg::CDataFieldListDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Data Field List"));
    runFieldDialog = [](CDataFieldDlg& dialog) { return dialog.exec() == QDialog::Accepted; };
    list_ = new QListWidget(this);
    SetControlId(list_, 1130);
    const auto button = [this](int id, const char* text) {
        auto* made = new QPushButton(QString::fromUtf8(text), this);
        SetControlId(made, id);
        // Buttons in a QDialog are auto-default unless told otherwise, and Enter in the list could
        // then press one.
        made->setAutoDefault(false);
        return made;
    };
    add_ = button(1136, "Add");
    edit_ = button(1132, "Edit");
    delete_ = button(1134, "Delete");
    insert_ = button(1135, "Insert Data Field in Text");
    QPushButton* close = button(1, "Close");

    auto* grid = new QGridLayout(this);
    grid->addWidget(list_, 0, 0, 6, 1);
    grid->addWidget(add_, 0, 1);
    grid->addWidget(edit_, 1, 1);
    grid->addWidget(delete_, 2, 1);
    grid->addWidget(insert_, 3, 1);
    grid->setRowStretch(4, 1);
    grid->addWidget(close, 5, 1);

    for (const DATAFIELD& each : TheDataFieldList()) list_->addItem(QString::fromStdString(each.label));
    connect(list_, &QListWidget::currentRowChanged, this, [this] { UpdateButtons(); });
    // Needed beside currentRowChanged, because an item can lose its selection while it stays the
    // current row.
    connect(list_, &QListWidget::itemSelectionChanged, this, [this] { UpdateButtons(); });
    connect(add_, &QPushButton::clicked, this, &CDataFieldListDlg::OnAdd);
    connect(edit_, &QPushButton::clicked, this, &CDataFieldListDlg::OnEdit);
    connect(delete_, &QPushButton::clicked, this, &CDataFieldListDlg::OnDelete);
    connect(insert_, &QPushButton::clicked, this, &CDataFieldListDlg::OnInsert);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    UpdateButtons();
}

// Replaces any earlier onListChanged. The lambda holds a plain pointer, so the document must
// outlive its use here; with null a change is simply not reported.
void CDataFieldListDlg::SetDocument(CDrawDoc* document) {
    onListChanged = [document] {
        if (document != nullptr) document->SetModifiedFlag(true);
    };
}

void CDataFieldListDlg::UpdateButtons() {
    const int row = list_->currentRow();
    const bool selected = list_->count() > 0 && row >= 0 && list_->item(row)->isSelected();
    edit_->setEnabled(selected);
    delete_->setEnabled(selected);
    insert_->setEnabled(selected);
}

void CDataFieldListDlg::Changed() {
    if (onListChanged) onListChanged();
}

void CDataFieldListDlg::OnAdd() {
    CDataFieldDlg dialog(this);
    if (!runFieldDialog(dialog)) return;
    TheDataFieldList().push_back(dialog.field);
    list_->addItem(QString::fromStdString(dialog.field.label));
    UpdateButtons();
    Changed();
}

void CDataFieldListDlg::OnEdit() {
    const int row = list_->currentRow();
    DataFieldList& fields = TheDataFieldList();
    if (row < 0 || static_cast<std::size_t>(row) >= fields.size()) return;
    CDataFieldDlg dialog(this);
    // Edits a copy, so a cancelled dialog leaves the list entry as it was.
    dialog.field = fields[static_cast<std::size_t>(row)];
    if (!runFieldDialog(dialog)) return;
    fields[static_cast<std::size_t>(row)] = dialog.field;
    list_->item(row)->setText(QString::fromStdString(dialog.field.label));
    Changed();
}

void CDataFieldListDlg::OnDelete() {
    const int row = list_->currentRow();
    DataFieldList& fields = TheDataFieldList();
    // currentRow is -1 without a current item. The upper check keeps erase within the list.
    if (row < 0 || static_cast<std::size_t>(row) >= fields.size()) return;
    fields.erase(fields.begin() + row);
    // takeItem hands ownership to the caller, and the temporary unique_ptr deletes the item at
    // once. Deleting row 1 of A, B, C leaves A, C in both lists.
    std::unique_ptr<QListWidgetItem>(list_->takeItem(row));
    // As after deleting from a list box: nothing is selected any more.
    list_->setCurrentRow(-1);
    list_->clearSelection();
    UpdateButtons();
    Changed();
}

void CDataFieldListDlg::OnInsert() {
    const int row = list_->currentRow();
    const DataFieldList& fields = TheDataFieldList();
    if (row < 0 || static_cast<std::size_t>(row) >= fields.size()) return;
    // Only the label text goes in, and nothing happens if the target is not a supported edit.
    ReplaceSelection(target_, QString::fromStdString(fields[static_cast<std::size_t>(row)].label));
}

}  // namespace brisquel::designer
