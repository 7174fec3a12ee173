#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "designer/controls/CRealValidate.h"
#include "designer/controls/CToolTipDialog.h"
#include "designer/controls/ColourRef.h"
#include "designer/editor/properties/DataFieldDialogs.h"
#include "designer/editor/properties/PanelControls.h"

class QCheckBox;
class QComboBox;
class QPlainTextEdit;
class QPushButton;
class QSlider;

namespace brisquel::designer {

class CAutoEdit;
class CColourPicker;
class CDrawText;
class CNetworkView;

// The text panel's first page: text, colour, path, justification, rotation, tracking, leading
// and transparency, and the data-field commands. Every change is applied at once to what it
// edits on the selected text objects (other objects are cloned into the step, left alone) as
// one undoable edit, and the page's values become the tools' text defaults.
class CTextFormatPage : public CToolTipDialog {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 327;

    enum class Change {
        Text,
        Colour,
        Path,
        Justify,
        Lock,
        Rotation,
        Tracking,
        Leading,
        Transparency,
        Centre
    };

    CTextFormatPage(ui::Prompter& prompter, DataFieldDialogs& dataFields, QWidget* parent = nullptr);

    void SetView(CNetworkView* view, ObjectPtrList* selection);
    void LoadFromObject(const CDrawText& text);
    void LoadDefaults();
    void Apply(Change change);

    // The path list's final choice, "Center", "Insert Data Field", "Data Field List".
    void OnPathChosen();
    void OnCenter();
    void OnInsertDataField();
    void OnDataFieldList();

private:
    void BuildControls();
    void ConnectControls();
    void RefillJustify(int pathKind);
    void ShowMembers();
    bool ReadControls(Change change);
    double RotationShown() const;
    std::uint32_t PathStyle() const;
    void WriteFormat(CDrawText& text, Change change) const;
    void StoreDefaults() const;

    ui::Prompter& prompter_;
    DataFieldDialogs& dataFields_;
    CColourPicker* colourPicker_ = nullptr;
    QComboBox* pathList_ = nullptr;
    QComboBox* justifyList_ = nullptr;
    QPushButton* centre_ = nullptr;
    QCheckBox* lock_ = nullptr;
    CAutoEdit* rotationEdit_ = nullptr;
    CNumSpinCtrl* rotationSpin_ = nullptr;
    SpinEdit trackingEdit_;
    SpinEdit leadingEdit_;
    SpinEdit transparencyEdit_;
    QSlider* slider_ = nullptr;
    QPlainTextEdit* textEdit_ = nullptr;
    QPushButton* insertField_ = nullptr;
    QPushButton* fieldList_ = nullptr;
    bool loading_ = false;

    bool fitRequest_ = false;
    bool centreRequest_ = false;
    bool initialised_ = false;
    ObjectPtrList* selection_ = nullptr;
    CNetworkView* view_ = nullptr;
    std::unique_ptr<CRealValidate> validator_;
    int justification_ = 1;
    int transparency_ = 0;
    int tracking_ = 0;
    int leading_ = 0;
    int pathKind_ = 0;
    std::string text_;
    ColorRef colour_ = 0;
};

}  // namespace brisquel::designer
