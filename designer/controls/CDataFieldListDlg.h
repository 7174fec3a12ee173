#pragma once

#include <QDialog>
#include <QPointer>
#include <functional>

class QListWidget;
class QPushButton;

namespace brisquel::designer {

class CDataFieldDlg;
class CDrawDoc;

// "Data Field List": the open label's data fields (TheDataFieldList) by label, with "Add" 1136,
// "Edit" 1132, "Delete" 1134, "Insert Data Field in Text" 1135 and "Close" 1 around the list
// 1130. The dialog changes the list directly; every add, edit or delete also calls
// `onListChanged`, so that the caller marks the label modified (the fields are stored in the
// label file).
class CDataFieldListDlg : public QDialog {
    Q_OBJECT
public:
    explicit CDataFieldListDlg(QWidget* parent = nullptr);

    // The text control whose selection "Insert Data Field in Text" replaces: a QLineEdit, a
    // QPlainTextEdit or a QTextEdit; not owned. Set before the dialog is shown.
    void SetTarget(QWidget* target) { target_ = target; }

    std::function<void()> onListChanged;
    // Shorthand for the usual caller: every change marks this document modified.
    void SetDocument(CDrawDoc* document);
    // Shows a field dialog modally; true for OK. Tests answer it without a window.
    std::function<bool(CDataFieldDlg& dialog)> runFieldDialog;

    QListWidget* List() const { return list_; }

    void OnAdd();
    void OnEdit();
    void OnDelete();
    void OnInsert();

private:
    void UpdateButtons();
    void Changed();

    QListWidget* list_;
    QPushButton* add_;
    QPushButton* edit_;
    QPushButton* delete_;
    QPushButton* insert_;
    QPointer<QWidget> target_;
};

// Replaces the selection of a text control (QLineEdit, QPlainTextEdit, QTextEdit) with text, as
// if typed. False for any other widget or none.
bool ReplaceSelection(QWidget* target, const QString& text);

}  // namespace brisquel::designer
