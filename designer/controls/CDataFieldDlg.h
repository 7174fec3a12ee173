#pragma once

#include <QString>
#include <functional>

#include "designer/controls/CToolTipDialog.h"
#include "designer/document/DataField.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace brisquel::designer {

class CNumSpinCtrl;

// "Data Field": edits one data field, its label and its kind with the kind's options.
//
// The dialog starts with a new field of the open label's list (NewDataField). A caller that
// edits an existing field assigns it to `field` before the dialog is shown; after OK `field`
// holds the result. Every change of a control is copied into `field` as it happens. Controls
// carry their dialog ids (ControlId.h): label 1137, kind radios 1201 1203 1205 1207 1212 1213
// 1214, options 1142 1143 1144 1141 1147 1145 1146 1122 1121 1123 1125 1126 1127 1131 1133
// 1124 1129, OK 1 and Cancel 2.
class CDataFieldDlg : public CToolTipDialog {
    Q_OBJECT
public:
    explicit CDataFieldDlg(QWidget* parent = nullptr);

    DATAFIELD field;

    // The open-file dialog of "Browse", starting in a folder; an empty result is a cancel.
    std::function<QString(QWidget* parent, const QString& folder)> chooseFile;

    // The kind selected in the radio group; -1 for none.
    int SelectedKind() const;

    // Puts the field into the controls; done once when the dialog is first shown, callable
    // earlier by a caller that wants the controls filled before that.
    void InitControls();

    // "Browse": the chosen data file goes into the edit and the field.
    void OnBrowse();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void EnableForKind(int kind);
    void OnKindChosen(int kind);
    QLineEdit* NumberEdit(int id);

    bool initialising_ = true;
    bool filled_ = false;
    QLineEdit* label_;
    QButtonGroup* kinds_;
    QCheckBox* twoDigit_;
    QCheckBox* monthNames_;
    QCheckBox* dayNames_;
    QCheckBox* hours24_;
    QCheckBox* seconds_;
    QLineEdit* discNumber_;
    QLineEdit* discCount_;
    QLineEdit* serial_;
    QLineEdit* serialStep_;
    CNumSpinCtrl* serialStepSpin_;
    QLineEdit* dataFile_;
    QPushButton* browse_;
    QComboBox* delimiter_;
    QLineEdit* dataIndex_;
    CNumSpinCtrl* dataIndexSpin_;
    QLineEdit* dataStep_;
    CNumSpinCtrl* dataStepSpin_;
    QPushButton* ok_;
};

// The leading decimal digits of a text as a number, as the dialog reads its edits: blanks
// before them skipped, no digits 0, a value past the type's end held at its largest value.
std::uint64_t ParseDecimalU64(const QString& text);
std::uint32_t ParseDecimalU32(const QString& text);

}  // namespace brisquel::designer
